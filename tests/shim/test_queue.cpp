// The posted-message queue and timers of the headless core.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "recorder.h"
#include "shim/timers.h"

namespace {

// Feeds the posted-message queue and the timers, partly from other threads, then has a flush or a
// bounded run loop deliver to recorded windows and judges the result by the Recorder's log. The
// queue is initialised once for the suite, and each test gets a new frame in view. Teardown
// empties the queue before the windows go and clears the log last, so neither waiting messages nor
// the traffic of destruction reach the next test.
class Queue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SHIM_Internal_PostMessage_Init(); }
  void SetUp() override {
    Recorder::get().clear();
    view = make_recorded_frame();
  }
  void TearDown() override {
    SHIM_MessageQueue_Clear(nullptr);
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
  }
  Recorder& rec = Recorder::get();
  HWND view = nullptr;
};

TEST_F(Queue, MessagesFromManyThreadsArriveInPostingOrderPerThread) {
  // 4 × 200 = 800 messages stay below the queue's limit of 1024, so every post must succeed.
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) ASSERT_TRUE(PostMessage(view, WM_USER, (WPARAM)t, i));
    });
  for (auto& th : threads) th.join();
  EXPECT_TRUE(rec.of(WM_USER).empty()) << "nothing is delivered before the flush";
  SHIM_MessageQueue_Flush();
  auto got = rec.of(WM_USER);
  ASSERT_EQ(got.size(), (size_t)kThreads * kEach);
  std::vector<LPARAM> next(kThreads, 0);
  // wp names the posting thread and lp is its running number. Threads may interleave freely, but
  // each one's numbers must come out as 0, 1, 2 and so on.
  for (const Msg& m : got) EXPECT_EQ(m.lp, next[m.wp]++);
  EXPECT_EQ(SHIM_MessageQueue_Count(), 0);
}

TEST_F(Queue, AtMost1024MessagesWaitEvenWithSpareNodes) {
  // Timer requests from another thread leave spare nodes behind after a flush.
  std::thread([this] {
    // The interval of 100 seconds keeps these timers from firing during the test; they are here
    // only for the queue nodes that their requests use.
    for (UINT_PTR id = 1; id <= 10; ++id) EXPECT_EQ(SetTimer(view, id, 100000, nullptr), id);
  }).join();
  SHIM_MessageQueue_Flush();
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(PostMessage(view, WM_USER, 0, i));
  // The limit applies to waiting messages, not to nodes, so the 1025th post fails although spare
  // nodes remain.
  EXPECT_FALSE(PostMessage(view, WM_USER, 0, 1024));
  EXPECT_EQ(SHIM_MessageQueue_Count(), 1024);
  SHIM_MessageQueue_Flush();
  EXPECT_EQ(rec.of(WM_USER).size(), 1024u);
  EXPECT_TRUE(PostMessage(view, WM_USER, 0, 0)) << "delivered nodes are reused";
  EXPECT_TRUE(KillTimer(view, (UINT_PTR)-1));
}

TEST_F(Queue, MessagePostedDuringAFlushWaitsForTheNextOne) {
  // The handler posts while its own message is being delivered. A flush takes no messages posted
  // after it began, so a handler that keeps posting cannot keep one flush going for ever.
  rec.hooks[view] = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_USER + 1) PostMessage(h, WM_USER + 2, 0, 0);
    return false;
  };
  PostMessage(view, WM_USER + 1, 0, 0);
  SHIM_MessageQueue_Flush();
  EXPECT_EQ(rec.of(WM_USER + 1).size(), 1u);
  EXPECT_TRUE(rec.of(WM_USER + 2).empty());
  SHIM_MessageQueue_Flush();
  EXPECT_EQ(rec.of(WM_USER + 2).size(), 1u);
}

TEST_F(Queue, DestroyedWindowsLoseTheirMessagesEvenMidFlush) {
  HWND a = make_recorded_child(view, 0, 0, 10, 10);
  HWND b = make_recorded_child(view, 0, 0, 10, 10);
  rec.hooks[a] = [b](HWND, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_USER) DestroyWindow(b);
    return false;
  };
  // Handling a's message destroys b, so b's two messages (lp 1 and 2) vanish although the flush
  // has already begun. The last one, for view, shows that the flush carries on past them.
  PostMessage(a, WM_USER, 0, 0);
  PostMessage(b, WM_USER, 0, 1);
  PostMessage(b, WM_USER, 0, 2);
  PostMessage(view, WM_USER, 0, 3);
  SHIM_MessageQueue_Flush();
  auto got = rec.of(WM_USER);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].hwnd, a);
  EXPECT_EQ(got[1].lp, 3);
  EXPECT_FALSE(PostMessage(b, WM_USER, 0, 0)) << "a destroyed window takes no posts";
  EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
}

int g_fired = 0;
void count_timer(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++g_fired;
}

TEST_F(Queue, WindowlessTimersGetTheirOwnIdsAndCanBeKilled) {
  // The counter is shared by all windowless timers of the test, so it has to start from zero.
  g_fired = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 5, count_timer);
  ASSERT_NE(id, 0u);
  EXPECT_NE(SetTimer(nullptr, 0, 5, count_timer), id) << "each windowless timer is its own";
  // Without a window or a function there is nobody to tell, so no timer is made. A window timer
  // with id 0 is refused as well.
  EXPECT_EQ(SetTimer(nullptr, 0, 5, nullptr), 0u);
  EXPECT_EQ(SetTimer(view, 0, 5, nullptr), 0u);
  SHIM_RunRunLoop(40);
  EXPECT_GT(g_fired, 0);
  // Two timers are running, so 2 × (40 / 5) = 16.
  EXPECT_EQ(g_fired, 16) << "on the driven clock each 5 ms timer fires 8 times in 40 ms";
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_FALSE(KillTimer(nullptr, id));
}

TEST_F(Queue, WindowTimersDeliverWmTimerAndTheRestrictedLoopRunsOnlyOneWindowsTimers) {
  HWND other = make_recorded_child(view, 0, 0, 10, 10);
  ASSERT_EQ(SetTimer(view, 3, 10, nullptr), 3u);
  ASSERT_EQ(SetTimer(other, 4, 10, nullptr), 4u);
  // Both timers fall due within the 60 ms, but only those of other may fire.
  SHIM_RunRunLoopEx(60, other);
  for (const Msg& m : rec.of(WM_TIMER)) {
    EXPECT_EQ(m.hwnd, other);
    EXPECT_EQ(m.wp, 4u);
  }
  EXPECT_FALSE(rec.of(WM_TIMER).empty());
  // Only the log is emptied, so the next loop is judged by its own messages.
  rec.log.clear();
  SHIM_RunRunLoop(60);
  bool main_fired = false;
  for (const Msg& m : rec.of(WM_TIMER)) main_fired |= (m.hwnd == view && m.wp == 3u);
  EXPECT_TRUE(main_fired) << "the restriction ends with the loop";
  EXPECT_TRUE(KillTimer(ShimWindow_Frame(view), 3)) << "a frame stands for its content view";
}

TEST_F(Queue, TimerRequestsFromOtherThreadsAreMergedAndActOnTheMainThread) {
  std::thread([this] {
    EXPECT_EQ(SetTimer(view, 5, 10, nullptr), 5u);
    EXPECT_EQ(SetTimer(view, 5, 100000, nullptr), 5u) << "the same window and id update the queued request";
    EXPECT_EQ(SetTimer(nullptr, 0, 10, count_timer), 0u) << "a windowless request cannot be carried";
    EXPECT_FALSE(KillTimer(nullptr, 9));
  }).join();
  // On the main thread KillTimer answers at once from the timers that exist, and the queued
  // request has not made one yet.
  EXPECT_FALSE(KillTimer(view, 5)) << "no timer is made before the flush";
  std::thread([this] { EXPECT_EQ(SetTimer(view, 5, 100000, nullptr), 5u); }).join();
  SHIM_MessageQueue_Flush();
  // A 10 ms timer would have fired several times in this span.
  SHIM_RunRunLoop(60);
  EXPECT_TRUE(rec.of(WM_TIMER).empty()) << "the later, long interval won";
  // From another thread TRUE means that the request was queued; the timer goes at the next flush.
  std::thread([this] { EXPECT_TRUE(KillTimer(view, 5)); }).join();
  SHIM_MessageQueue_Flush();
  EXPECT_FALSE(KillTimer(view, 5)) << "the queued kill removed it";
}

TEST_F(Queue, QueueTimerFlushesWhileTheLoopRuns) {
  PostMessage(view, WM_USER, 0, 0);
  // Nothing flushes by hand here; the loop only has to run long enough for the queue's own timer
  // to fire.
  SHIM_RunRunLoop(120);
  EXPECT_EQ(rec.of(WM_USER).size(), 1u);
}

}  // namespace
