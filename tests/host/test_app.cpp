// The application's own entry in the window layer's function table.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/app.h"
#include "shim/app.h"
#include "shim/winapi.h"
#include "shim/window.h"

TEST(HostApp, CenterWindowIsInTheLayersTableAndCentresTheWindowOfAView) {
  auto center = reinterpret_cast<void (*)(HWND)>(SHIMAPI_GetFunc("CenterWindow"));
  ASSERT_EQ(center, &CenterWindow);
  RECT screen;
  SHIM_GetViewPort(&screen, nullptr, true);
  for (bool byView : {true, false}) {
    HWND frame = ShimFrame_Create(10, 20, 300, 200, 0, nullptr);
    HWND view = ShimView_Create(ShimFrame_Content(frame), nullptr, 0);
    ASSERT_NE(view, nullptr);
    center(byView ? view : frame);
    RECT r;
    GetWindowRect(frame, &r);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_LE(std::abs((r.left + r.right) - (screen.left + screen.right)), 1) << byView;
    EXPECT_LE(std::abs((r.top + r.bottom) - (screen.top + screen.bottom)), 1) << byView;
    DestroyWindow(frame);
  }
  center(nullptr);  // nothing
}
