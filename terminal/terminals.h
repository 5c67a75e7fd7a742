#pragma once
// The program's two terminal windows, from their start to their end.

#include <memory>

#include "terminal/form1.h"

class Terminals {
 public:
  // The start: the main window, its link set to port 3, the second window,
  // its link set to port 4, the second window shown, both links opened again.
  Terminals();
  // The end: the second window, then the main one, is destroyed; each link
  // closes its port and stores its settings, each saver the placement.
  ~Terminals();
  Terminals(const Terminals&) = delete;
  Terminals& operator=(const Terminals&) = delete;

  TForm1& Main() const { return *main_; }
  TForm1& Second() const { return *second_; }

 private:
  std::unique_ptr<TForm1> main_;
  std::unique_ptr<TForm1> second_;
};

// Closing the main window ends the application's message loop; closing the
// second one only hides it.
void QuitWhenClosed(TForm1& mainWindow);
