#pragma once
// The primary screen's size in pixels, and the size of the part of it that
// windows may take (without the desktop's panels). Tests can script them.

int ScreenWidth();
int ScreenHeight();
int AvailableScreenWidth();
int AvailableScreenHeight();

// While it lives, the screen is this size, all of it available.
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
