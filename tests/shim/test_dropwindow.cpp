// Files dropped from a view of the program: the window they are dragged
// within keeps its represented file meanwhile.
#include <gtest/gtest.h>

#include <vector>

#include "base/heapbuf.h"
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

// A view may destroy itself, or the view around it, while it is offered the
// drop: one that took it ends the walk; after a refusal the drop goes on to
// the parent only while that is still there.
std::vector<HWND> g_offered;  // the views that were offered the drop, in order
bool refuse_and_destroy_self(HWND h, const std::vector<std::string>&, int, int) {
  g_offered.push_back(h);
  DestroyWindow(h);
  return false;
}
bool refuse_and_destroy_parent(HWND h, const std::vector<std::string>&, int, int) {
  g_offered.push_back(h);
  DestroyWindow(GetParent(h));
  return false;
}
bool take(HWND h, const std::vector<std::string>&, int, int) {
  g_offered.push_back(h);
  return true;
}

TEST(DropWithinAWindow, ViewThatDestroysItselfOrItsParentWhileOfferedTheDropIsNotReadAfterwards) {
  Recorder& rec = Recorder::get();
  enum Child { TakesAndDestroysItself, RefusesAndDestroysItself, RefusesAndDestroysItsParent };
  const struct {
    const char* what;
    Child child;
    bool taken;
    int offered;  // 1: the child alone, 2: the child, then its parent
  } cases[] = {
      {"the child takes it and goes", TakesAndDestroysItself, true, 1},
      {"the child refuses and goes", RefusesAndDestroysItself, true, 2},
      {"the child refuses and takes its parent along", RefusesAndDestroysItsParent, false, 1},
  };
  for (const auto& c : cases) {
    rec.clear();
    g_offered.clear();
    HWND content = make_recorded_frame();
    HWND holder = make_recorded_child(content, 10, 10, 200, 200);
    HWND child = make_recorded_child(holder, 10, 10, 100, 100);
    ShimView_SetDropHandler(holder, take);
    if (c.child == TakesAndDestroysItself) {
      child->supports_ddrop = true;
      rec.hooks[child] = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_DROPFILES) return false;
        g_offered.push_back(h);
        DestroyWindow(h);
        *r = 1;
        return true;
      };
    } else {
      ShimView_SetDropHandler(
          child, c.child == RefusesAndDestroysItself ? refuse_and_destroy_self : refuse_and_destroy_parent);
    }
    EXPECT_EQ(ShimView_Drop(content, {"/tmp/x.wav"}, 30, 30, nullptr), c.taken) << c.what;
    std::vector<HWND> offered{child, holder};
    offered.resize((size_t)c.offered);
    EXPECT_EQ(g_offered, offered) << c.what;
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
  }
  rec.clear();
}

}  // namespace

// A walk from the view under the pointer up to the window whose list of views
// cannot grow (the chain is deeper than its first block holds): nothing is
// delivered, and every view it kept goes with its window afterwards.
TEST(DropWithinAWindow, WalkThatCannotGrowItsChainDeliversNothingAndKeepsNoView) {
  Recorder& rec = Recorder::get();
  const struct {
    const char* what;
    UINT msg;
    bool (*walk)(HWND content);
  } cases[] = {
      {"drop", WM_DROPFILES, [](HWND content) { return ShimView_Drop(content, {"/tmp/x.wav"}, 1, 1, nullptr); }},
      {"non-client hit", WM_NCHITTEST,
       [](HWND content) {
         ShimMouseEvent e;
         e.type = ShimMouseEvent::Press;
         e.button = 1;
         e.x = e.y = 1;
         return ShimWindow_RouteNonClient(content, e);
       }},
  };
  for (const auto& c : cases) {
    HWND content = make_recorded_frame();
    HWND deepest = content;
    for (int i = 0; i < 200; ++i) {
      deepest = make_recorded_child(deepest, 0, 0, 10, 10);
      deepest->supports_ddrop = true;
      rec.hooks[deepest] = caption_strip(10);
    }
    rec.log.clear();
    BASE_FailHeapAllocationsAfter(1);
    bool answered = c.walk(content);
    BASE_FailHeapAllocationsAfter(-1);
    EXPECT_FALSE(answered) << c.what;
    EXPECT_TRUE(rec.of(c.msg).empty()) << c.what;
    EXPECT_TRUE(c.walk(content)) << c.what << ": with memory the walk goes on";
    DestroyWindow(content);
    EXPECT_FALSE(ShimWindow_IsLive(deepest)) << c.what << ": a view the failed walk kept";
    rec.clear();
  }
}
