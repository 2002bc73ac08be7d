// Threads, events, socket events and child processes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <unistd.h>

#include "shim/handles.h"
#include "shim/threads.h"

namespace {

// Checks threads, events, sockets and child processes mainly by what a wait on their handle
// returns: signalled, timed out or failed. Thread bodies poll globals such as g_release, so the
// test decides when a thread may finish; the flag must be set back to false before a thread that
// uses it is created. Short waits show that something has not happened yet, while the 60-second
// ones are only upper bounds that turn a lost wake-up into a failure.
std::atomic<bool> g_release{false};

DWORD wait_for_release(void*) {
  while (!g_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 42;
}

TEST(Threads, WaitTimesOutWhileRunningAndJoinsOnceFinished) {
  g_release = false;
  DWORD id = 0;
  HANDLE t = CreateThread(nullptr, 0, wait_for_release, nullptr, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  // A timeout of 0 only polls; the 20 ms wait below really blocks. Neither may join the thread,
  // since it is still running.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  g_release = true;
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "a second wait does not join again";
  EXPECT_FALSE(SetThreadPriority(t, 0)) << "the thread has finished";
  EXPECT_TRUE(CloseHandle(t));
  EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

HANDLE g_self = nullptr;
std::atomic<DWORD> g_self_wait{0};

// An endless wait on its own handle could never end by joining, so it has to fail at once. The
// result is stored for the creator to check.
DWORD wait_for_itself(void*) {
  while (!g_self) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_self_wait = WaitForSingleObject(g_self, INFINITE);
  return 0;
}

void (*g_destroy)(SHIM_HandleHeader*) = nullptr;
// The promise hands the id of the freeing thread back to the test. It is fulfilled after the real
// destroy hook has run, so once the future is ready the handle is already gone.
std::promise<std::thread::id> g_destroyer;

// A thread handle's destroy hook that reports the thread running it, then frees.
void record_destroy(SHIM_HandleHeader* h) {
  std::thread::id self = std::this_thread::get_id();
  g_destroy(h);
  g_destroyer.set_value(self);
}

TEST(Threads, AThreadNeverJoinsItselfAndMayOutliveItsCreatorsHandle) {
  HANDLE t = CreateThread(nullptr, 0, wait_for_itself, nullptr, 0, nullptr);
  g_self = t;
  // This wait must come first: g_self_wait is final only when the thread has finished.
  EXPECT_EQ(WaitForSingleObject(t, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(g_self_wait, WAIT_FAILED);
  CloseHandle(t);

  // Closed by its creator first: the thread drops the last reference itself.
  // The handle's destroy hook is wrapped to see who frees it, and when.
  g_release = false;
  HANDLE u = CreateThread(nullptr, 0, wait_for_release, nullptr, 0, nullptr);
  ASSERT_NE(u, nullptr);
  SHIM_HandleHeader* header = static_cast<SHIM_HandleHeader*>(u);
  g_destroy = header->destroy;
  // A promise can be fulfilled only once, so each use needs a new one.
  g_destroyer = std::promise<std::thread::id>();
  std::future<std::thread::id> destroyer = g_destroyer.get_future();
  // The hook can be swapped here because the thread is still held by g_release, so the last
  // reference cannot go before the wrapper is in place. The test's own reference is dropped only
  // afterwards.
  header->destroy = record_destroy;
  EXPECT_TRUE(CloseHandle(u));
  EXPECT_NE(destroyer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the thread still holds it";
  g_release = true;
  ASSERT_EQ(destroyer.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the thread never freed it";
  EXPECT_NE(destroyer.get(), std::this_thread::get_id()) << "freed by the thread, not by its creator";
}

TEST(Events, AutoResetWakesOneWaitManualResetStays) {
  HANDLE a = CreateEvent(nullptr, FALSE, FALSE);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  // The pause gives the main thread time to block, so the wait is normally woken by the event
  // rather than finding it already set.
  std::thread([a] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(a);
  }).detach();
  EXPECT_EQ(WaitForSingleObject(a, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT) << "the wait cleared it";

  // The two flags are manual reset and initial state, so this event starts out signalled and stays
  // so through both waits until ResetEvent.
  HANDLE m = CreateEvent(nullptr, TRUE, TRUE);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(m, 10), WAIT_OBJECT_0);
  ResetEvent(m);
  EXPECT_EQ(WaitForSingleObject(m, 10), WAIT_TIMEOUT);
  EXPECT_FALSE(SetEvent(nullptr));
  CloseHandle(a);
  CloseHandle(m);
}

TEST(Events, SocketEventsAreReadableDescriptorsAndTheAnyWaitReportsIndices) {
  HANDLE s[3] = {CreateEventAsSocket(nullptr, FALSE, FALSE), CreateEventAsSocket(nullptr, TRUE, FALSE),
                 CreateEvent(nullptr, FALSE, TRUE)};
  ASSERT_NE(s[0], nullptr);
  EXPECT_GE(SHIM_GetEventSocket(s[0]), 0);
  // s[2] is signalled from the start but has no descriptor, so this wait passes over it and times
  // out.
  EXPECT_EQ(WaitForAnySocketObject(3, s, 10), WAIT_TIMEOUT) << "plain events are not descriptors";
  SetEvent(s[1]);
  // Setting an event that is already signalled is allowed. The wait below reports index 1, as s[0]
  // is still quiet.
  SetEvent(s[1]);
  EXPECT_EQ(WaitForAnySocketObject(3, s, 60000), 1u);
  EXPECT_EQ(WaitForSingleObject(s[1], 0), WAIT_OBJECT_0) << "a manual-reset socket event stays signalled";
  ResetEvent(s[1]);
  SetEvent(s[0]);
  // The wait also consumes the signal of the auto-reset event it reports, which is why polling
  // s[0] next times out.
  EXPECT_EQ(WaitForAnySocketObject(3, s, 60000), 0u);
  EXPECT_EQ(WaitForSingleObject(s[0], 0), WAIT_TIMEOUT) << "the auto-reset byte was taken";
  EXPECT_EQ(WaitForAnySocketObject(0, s, 0), WAIT_TIMEOUT);
  std::vector<HANDLE> many(300, s[0]);
  EXPECT_EQ(WaitForAnySocketObject(300, many.data(), 0), WAIT_FAILED) << "an index of 258 would read as a timeout";
  for (HANDLE h : s) CloseHandle(h);
}

TEST(Processes, RedirectedChildEchoesAndReportsItsExitCode) {
  // The child reads one line, answers on standard output, writes to standard error and ends with a
  // code of its own, so each pipe and the exit code can be checked separately.
  const char* args[] = {"-c", "read line; echo \"got $line\"; echo oops >&2; exit 3"};
  HANDLE p = SHIM_CreateProcessIO("sh", 2, args, true);
  ASSERT_NE(p, nullptr);
  char line[] = "hello\n";
  // The second argument picks the stream: 0 writes to the child's input, 1 reads its output and 2
  // its errors.
  EXPECT_EQ(SHIM_ReadWriteProcessIO(p, 0, line, 6), 6);
  char buf[64] = {};
  std::string out;
  // A pipe may deliver the line in pieces, so reading goes on until the newline, or until the
  // stream ends or fails.
  while (out.find('\n') == std::string::npos) {
    int n = SHIM_ReadWriteProcessIO(p, 1, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, (size_t)n);
  }
  EXPECT_EQ(out, "got hello\n");
  EXPECT_EQ(WaitForSingleObject(p, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(SHIM_GetProcessExitCode(p), 3);
  // Output left in the pipe can still be read after the child has ended. The result may be
  // negative, so it is raised to 0 before being used as a length.
  int n = SHIM_ReadWriteProcessIO(p, 2, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, (size_t)std::max(n, 0)), "oops\n");
  EXPECT_EQ(SHIM_ReadWriteProcessIO(p, 0, line, 6), 0) << "writing to an ended child fails quietly";
  CloseHandle(p);

  const char* sleep_args[] = {"10"};
  HANDLE q = SHIM_CreateProcess("sleep", 1, sleep_args);
  ASSERT_NE(q, nullptr);
  // A child that is still running gives -3, distinct from the -1 for a null handle, so a caller
  // can tell both from a real exit code.
  EXPECT_EQ(SHIM_GetProcessExitCode(q), -3);
  EXPECT_EQ(WaitForSingleObject(q, 0), WAIT_TIMEOUT);
  EXPECT_EQ(SHIM_TerminateProcess(q), 0);
  EXPECT_EQ(WaitForSingleObject(q, INFINITE), WAIT_OBJECT_0);
  // 15 is SIGTERM; a child ended by a signal reports 128 plus its number, as shells do.
  EXPECT_EQ(SHIM_GetProcessExitCode(q), 128 + 15);
  EXPECT_EQ(SHIM_ReadWriteProcessIO(q, 1, buf, sizeof buf), 0) << "no pipes without redirection";
  CloseHandle(q);
  // A program that cannot be started gives null straight away, not a handle to a child that ends
  // at once.
  EXPECT_EQ(SHIM_CreateProcess("/nonexistent/program", 0, nullptr), nullptr);
  EXPECT_EQ(SHIM_GetProcessExitCode(nullptr), -1);
}

TEST(Threads, ADetachedThreadIsWaitedForByItsFinishedFlag) {
  g_release = false;
  HANDLE t = CreateThreadNS(nullptr, 0, wait_for_release, nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  // The flag is raised about 20 ms later by a helper thread, so if g_release is true after the
  // endless wait, the wait did not return early.
  std::thread release([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_release = true;
  });
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0) << "returns once the thread has finished, not before";
  EXPECT_TRUE(g_release);
  release.join();
  EXPECT_TRUE(CloseHandle(t));
}

TEST(Events, DescriptorHandlesWaitForTheirDescriptor) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // This handle lives on the stack and only wraps the read end of the pipe. The test goes on
  // owning both descriptors and closes them itself at the end.
  SHIM_DescriptorHandle d;
  d.fd = fds[0];
  HANDLE any[2] = {CreateEventAsSocket(nullptr, FALSE, FALSE), &d.header};
  EXPECT_EQ(WaitForSingleObject(&d.header, 10), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForAnySocketObject(2, any, 10), WAIT_TIMEOUT);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  EXPECT_EQ(WaitForSingleObject(&d.header, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(&d.header, 0), WAIT_OBJECT_0) << "a wait leaves the caller's bytes alone";
  // The waits only look at the descriptor, so the unread byte keeps it ready. Index 1 is the pipe,
  // as the socket event at 0 was never set.
  EXPECT_EQ(WaitForAnySocketObject(2, any, 60000), 1u);
  char c;
  // Reading the only byte empties the pipe, so the handle stops being signalled.
  ASSERT_EQ(read(fds[0], &c, 1), 1);
  EXPECT_EQ(WaitForSingleObject(&d.header, 0), WAIT_TIMEOUT);
  EXPECT_FALSE(CloseHandle(&d.header)) << "the caller keeps a descriptor handle";
  SHIM_DescriptorHandle none;
  EXPECT_EQ(WaitForSingleObject(&none.header, 0), WAIT_FAILED) << "no descriptor to wait on";
  CloseHandle(any[0]);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
