// The editor on the test display: a fresh plug-in that fails the test on any
// message it reports, a temporary folder, and a window to show its view in
// (opened by the test, so each test picks its own document first).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "editor/vexel.h"
#include "fx/gtk/guiwindow.h"

namespace edittest {

class EditorOnScreen : public ::testing::Test {
 protected:
  // Starts the display and the desktop once, then makes the folder and the
  // plug-in (fitWindow: the host's answer to a size change, may be empty).
  // Skips or fails the test without a display: the caller's SetUp returns
  // when IsSkipped() or HasFatalFailure().
  void StartEditor(std::function<void(int width, int height)> fitWindow = nullptr);
  // Brightness of a colour 0xRRGGBB: the sum of its three channels (0..765).
  static int Brightness(unsigned c) { return int((c >> 16) & 255) + int((c >> 8) & 255) + int(c & 255); }

  std::string mDir;
  std::unique_ptr<Vexel> mPlug;
  GuiWindow mWin;
};

}  // namespace edittest
