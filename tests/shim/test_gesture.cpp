// Touch gestures become pairs of WM_GESTURE messages with clamped arguments.
#include <gtest/gtest.h>

#include <vector>

#include "recorder.h"
#include "shim/events.h"
#include "shim/winapi.h"

namespace {

// Feeds gesture amounts and swipe distances into a recorded window, whose hook stores each decoded
// WM_GESTURE message, then checks every begin/end pair against a table and finally sends one
// gesture through a child view.
TEST(Gestures, EachGestureSendsBeginAndEndWithItsClampedArgument) {
  Recorder& rec = Recorder::get();
  HWND v = make_recorded_frame(100, 100, 400, 300);
  std::vector<GESTUREINFO> got;
  rec.hooks[v] = [&](HWND, UINT m, WPARAM wp, LPARAM lp, LRESULT*) {
    if (m != WM_GESTURE) return false;
    GESTUREINFO g;
    EXPECT_TRUE(SHIM_GetGestureInfo(lp, &g));
    EXPECT_EQ((std::uint64_t)wp, g.ullArguments);
    got.push_back(g);
    return true;
  };
  const struct {
    const char* what;
    DWORD id;
    double amount, dx, dy;
    // Zoom scales 1024 by 1 + amount and stays within 512 to 2048: 0.25 gives 1280, -0.9 stops at
    // 512. Rotation ends around 32767, so 30 gives 49151. A tiny amount still moves one step:
    // 0.0001 gives 1025, not a rounded 1024.
    std::uint64_t begin, end;
    // A swipe ends one view size away along its larger axis: 50 + 400 = 450 across, 60 - 300 =
    // -240 for a positive dy.
    int end_x, end_y;
  } cases[] = {
      {"zoom in", SHIM_GID_ZOOM, 0.25, 0, 0, 1024, 1280, 50, 60},
      {"zoom in a little", SHIM_GID_ZOOM, 0.0001, 0, 0, 1024, 1025, 50, 60},
      {"zoom out a little", SHIM_GID_ZOOM, -0.0001, 0, 0, 1024, 1023, 50, 60},
      {"zoom in far", SHIM_GID_ZOOM, 3, 0, 0, 1024, 2048, 50, 60},
      {"zoom out far", SHIM_GID_ZOOM, -0.9, 0, 0, 1024, 512, 50, 60},
      {"rotate left", SHIM_GID_ROTATE, 30, 0, 0, 0, 49151, 50, 60},  // 32767 + 16383.5, rounded
      {"rotate right a little", SHIM_GID_ROTATE, -0.0001, 0, 0, 0, 0x7FFE, 50, 60},
      {"rotate left far", SHIM_GID_ROTATE, 200, 0, 0, 0, 0xFFFF, 50, 60},
      {"rotate right far", SHIM_GID_ROTATE, -200, 0, 0, 0, 0, 50, 60},
      {"swipe right", SHIM_GID_SWIPE, 0, 900, 30, 0, 0, 450, 60},
      {"swipe left", SHIM_GID_SWIPE, 0, -900, 0, 0, 0, -350, 60},
      {"swipe down", SHIM_GID_SWIPE, 0, 0, 500, 0, 0, 50, -240},
      {"swipe up", SHIM_GID_SWIPE, 0, 0, -500, 0, 0, 50, 360},
  };
  for (const auto& c : cases) {
    got.clear();
    ShimView_Gesture(v, c.id, c.amount, c.dx, c.dy, 50, 60);
    // Stops the test here on a wrong count, since got[0] and got[1] are read below.
    ASSERT_EQ(got.size(), 2u) << c.what;
    EXPECT_EQ(got[0].cbSize, 56u);
    EXPECT_EQ(got[0].dwFlags, SHIM_GF_BEGIN) << c.what;
    EXPECT_EQ(got[1].dwFlags, SHIM_GF_END) << c.what;
    for (const GESTUREINFO& g : got) {
      EXPECT_EQ(g.dwID, c.id) << c.what;
      EXPECT_EQ(g.hwndTarget, v) << c.what;
    }
    EXPECT_EQ(got[0].ullArguments, c.begin) << c.what;
    EXPECT_EQ(got[0].x, 50);
    EXPECT_EQ(got[0].y, 60);
    EXPECT_EQ(got[1].ullArguments, c.end) << c.what;
    EXPECT_EQ(got[1].x, c.end_x) << c.what;
    EXPECT_EQ(got[1].y, c.end_y) << c.what;
  }
  // A gesture over a child the child does not answer goes up to its window.
  HWND child = make_recorded_child(v, 10, 10, 50, 50);
  got.clear();
  ShimView_Gesture(child, SHIM_GID_ZOOM, 0.5, 0, 0, 0, 0);
  // Only v has a hook that stores gestures, so both messages must have come up from the child.
  EXPECT_EQ(got.size(), 2u);
  DestroyWindow(v);
  rec.clear();
}

}  // namespace
