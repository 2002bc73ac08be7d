// Files dropped from a view of the program: the window they are dragged
// within keeps its represented file meanwhile.
#include <gtest/gtest.h>

#include <vector>

#include "recorder.h"
#include "shim/events.h"
#include "shim/winapi.h"

namespace {

TEST(DropWithinAWindow, ContentViewRefusesRepresentedFileOnlyDuringADropFromItsOwnWindow) {
  Recorder& rec = Recorder::get();
  HWND content = make_recorded_frame();
  HWND target = make_recorded_child(content, 10, 10, 100, 100);
  HWND sibling = make_recorded_child(content, 150, 10, 50, 50);
  target->supports_ddrop = true;
  HWND other = make_recorded_frame(600, 100, 200, 200);
  HANDLE during = (HANDLE)-1;
  rec.hooks[target] = [&](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_DROPFILES) during = GetProp(content, "SHIM_DisableWindowRepre");
    return m == WM_DROPFILES;
  };
  const struct {
    const char* what;
    HWND source;
    HANDLE during;
  } cases[] = {
      {"from a view of the same window", sibling, (HANDLE)1},
      {"from the target itself", target, (HANDLE)1},
      {"from another window", ShimFrame_Content(ShimWindow_Frame(other)), nullptr},
      {"from another program", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    during = (HANDLE)-1;
    EXPECT_TRUE(ShimView_Drop(content, {"/tmp/x.wav"}, 20, 20, c.source)) << c.what;
    EXPECT_EQ(during, c.during) << c.what;
    EXPECT_EQ(GetProp(content, "SHIM_DisableWindowRepre"), nullptr) << c.what << ": removed again";
  }
  for (HWND f : ShimFrame_List()) DestroyWindow(f);
  rec.clear();
}

// A view that destroys itself while it is offered the drop is not read
// afterwards: one that took it ends the walk, one that refused hands the drop
// on to its parent.
TEST(DropWithinAWindow, ViewThatDestroysItselfWhileOfferedTheDropIsNotReadAfterwards) {
  Recorder& rec = Recorder::get();
  for (bool child_takes : {true, false}) {
    rec.clear();
    HWND content = make_recorded_frame();
    HWND holder = make_recorded_child(content, 10, 10, 200, 200);
    HWND child = make_recorded_child(holder, 10, 10, 100, 100);
    holder->supports_ddrop = true;
    if (child_takes) {
      child->supports_ddrop = true;
      rec.hooks[child] = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_DROPFILES) return false;
        DestroyWindow(h);
        *r = 1;
        return true;
      };
    } else {
      ShimView_SetDropHandler(child, [](HWND h, const std::vector<std::string>&, int, int) {
        DestroyWindow(h);
        return false;
      });
    }
    EXPECT_TRUE(ShimView_Drop(content, {"/tmp/x.wav"}, 30, 30, nullptr));
    std::vector<HWND> heard;
    for (const Msg& m : rec.of(WM_DROPFILES)) heard.push_back(m.hwnd);
    EXPECT_EQ(heard, std::vector<HWND>{child_takes ? child : holder}) << (child_takes ? "taken" : "refused");
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
  }
  rec.clear();
}

}  // namespace
