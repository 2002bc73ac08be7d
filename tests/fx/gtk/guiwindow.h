// A GUI view shown in a window-layer frame on the test display, for tests that
// drive it with real pointer moves, clicks and keys (xdotool) and read its
// pixels back from the screen. Main thread only; the frame is the test's until
// Close.
#pragma once

#include <string>

#include "shim/gtk/display.h"
#include "shim/types.h"

class IGraphics;

struct GuiWindow {
  // Opens gui's view in a new titled frame of the GUI's size at (x, y) of the
  // screen, waits until the view has its place on the root window
  // (WaitForPlace) and has drawn its picture (WaitForPicture), then lets it
  // run for settleMs. A fatal test failure when no view opens, it never gets
  // its place or it never draws.
  void Open(IGraphics* gui, const std::string& title, int x, int y, int settleMs);
  // Runs the loop until gui has drawn a frame and has nothing left to draw:
  // what it shows is current, changes made before the call included (not
  // those that reach it later, such as a delayed recomputation). At most
  // limitMs (generous: a loaded machine draws late); false when it never
  // got there.
  static bool WaitForPicture(IGraphics* gui, int limitMs = kHangMs);
  // Runs the loop until view has its place on the root window (a minute at
  // most: a loaded machine maps it late); false when it never got there.
  static bool WaitForPlace(HWND view);
  // Destroys the frame (if one is open) and lets the desktop take it down.
  void Close();
  // A point of the view (from its top left) on the root window, as xdotool
  // takes it: "X Y".
  std::string At(int x, int y) const;
  // Gives the frame the desktop's focus and the view the keyboard, then lets
  // the view run for settleMs.
  void Focus(int settleMs = 50) const;

  HWND frame = nullptr, view = nullptr;
  long xid = 0;  // the frame's X window
};
