#pragma once
// The primary screen's size in pixels. Tests can script it.

int ScreenWidth();
int ScreenHeight();

// While it lives, ScreenWidth and ScreenHeight give these values.
class ScriptedScreenSize {
 public:
  ScriptedScreenSize(int width, int height);
  ~ScriptedScreenSize();
  ScriptedScreenSize(const ScriptedScreenSize&) = delete;
  ScriptedScreenSize& operator=(const ScriptedScreenSize&) = delete;

 private:
  bool hadSize_;
  int savedWidth_, savedHeight_;
};
