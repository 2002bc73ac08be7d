/*
 * Opens, watches and closes a GUI view while the event loop keeps running. At and Focus use the
 * view and xid that Open stores, so Open must come first.
 */
#include "guiwindow.h"

#include <gtest/gtest.h>

#include "fx/igraphics.h"
#include "shim/gtk/display.h"
#include "shim/timers.h"
#include "shim/winapi.h"

void GuiWindow::Open(IGraphics* gui, const std::string& title, int x, int y, int settleMs) {
  frame = ShimFrame_Create(x, y, gui->Width(), gui->Height(), SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE, nullptr);
  HWND content = ShimFrame_Content(frame);
  SetDlgItemText(content, 0, title.c_str());
  view = (HWND)gui->OpenWindow(content);
  ASSERT_NE(view, nullptr) << "no OpenGL 2 view";
  ShowWindow(content, SW_SHOW);
  // Looked up by title, so the title is set and the window shown before this.
  xid = window_id(title);
  ASSERT_NE(xid, 0);
  ASSERT_TRUE(WaitForPlace(view)) << "the view never got its place on the screen";
  ASSERT_TRUE(WaitForPicture(gui)) << "the view never drew its picture";
  SHIM_RunRunLoop(settleMs);
}

bool GuiWindow::WaitForPlace(HWND view) {
  return pump_until([&] {
    int ox, oy;
    screen_origin(view, &ox, &oy);
    // A negative x counts as not placed yet.
    return ox >= 0;
  });
}

bool GuiWindow::WaitForPicture(IGraphics* gui, int limitMs) {
  // The frame count alone would accept an outdated picture once a first frame was drawn.
  return pump_until([&] { return gui->FramesDrawn() > 0 && !gui->FrameNeeded(); }, limitMs);
}

void GuiWindow::Close() {
  if (frame) DestroyWindow(frame);
  // Cleared so that a second Close destroys nothing.
  frame = view = nullptr;
  SHIM_RunRunLoop(20);
}

std::string GuiWindow::At(int x, int y) const {
  int ox, oy;
  screen_origin(view, &ox, &oy);
  return std::to_string(ox + x) + " " + std::to_string(oy + y);
}

void GuiWindow::Focus(int settleMs) const {
  run_pumping("xdotool windowfocus --sync " + std::to_string(xid));
  SetFocus(view);
  SHIM_RunRunLoop(settleMs);
}
