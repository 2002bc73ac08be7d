/*
 * Gives threads, events and child processes one kind of waitable handle, built on pthreads,
 * condition variables, socket pairs and posix_spawn. Each object begins with a SHIM_HandleHeader,
 * whose type tag picks the wait routine in WaitForSingleObject and whose destroy function frees
 * the object after its last reference. Socket events show their state as a readable descriptor, so
 * WaitForAnySocketObject can poll several of them together with descriptor handles. Exit codes,
 * waits and termination of a child all go through process_ended, which reaps it and remembers the
 * status.
 */
#include "shim/threads.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shim/handles.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Gives null for a null handle or one of another type. The header has to stay the first member of
// the handle structs, since callers cast the result straight to the full struct.
SHIM_HandleHeader* header_of(HANDLE h, int type) {
  SHIM_HandleHeader* hh = static_cast<SHIM_HandleHeader*>(h);
  return (hh && hh->type == type) ? hh : nullptr;
}

// Milliseconds left until deadline (0 when past), for poll().
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // The cap keeps the value within int. Fractions were dropped above, so 0.6 ms left gives 0 and
  // poll returns at once.
  return left > 0 ? (int)std::min<long long>(left, 1 << 30) : 0;
}

// ---- Threads ------------------------------------------------------------------------------

struct ThreadHandle {
  SHIM_HandleHeader header;
  LPTHREAD_START_ROUTINE fn;
  void* param;
  pthread_t thread;
  std::atomic<DWORD> result{0};
  std::atomic<bool> finished{false};
  std::mutex join_mutex;
  bool joined = false;    // joined or detached, under join_mutex
  bool detached = false;  // started detached: waits watch the finished flag
};

ThreadHandle* thread_of(HANDLE h) { return reinterpret_cast<ThreadHandle*>(header_of(h, SHIM_HANDLE_THREAD)); }

// Joins the thread once; false when asked on the thread itself or the join failed.
bool join_once(ThreadHandle* t) {
  std::lock_guard<std::mutex> lock(t->join_mutex);
  if (t->joined) return true;
  if (pthread_equal(pthread_self(), t->thread)) return false;
  if (pthread_join(t->thread, nullptr) != 0) return false;
  t->joined = true;
  return true;
}

void destroy_thread(SHIM_HandleHeader* h) {
  ThreadHandle* t = reinterpret_cast<ThreadHandle*>(h);
  {
    std::lock_guard<std::mutex> lock(t->join_mutex);
    // The thread dropping the last reference itself cannot join itself: it detaches.
    if (!t->joined && pthread_equal(pthread_self(), t->thread)) {
      pthread_detach(t->thread);
      t->joined = true;
    }
  }
  // Returns at once after the detach above. Otherwise another thread dropped the last reference,
  // so this one has already given up its own at the end of thread_main and the join is short.
  join_once(t);
  delete t;
}

void* thread_main(void* p) {
  ThreadHandle* t = static_cast<ThreadHandle*>(p);
  // The result is stored before finished is set, so whoever sees the flag finds the result ready.
  // CloseHandle comes last because it may free t.
  t->result = t->fn ? t->fn(t->param) : 0;
  t->finished = true;
  CloseHandle(&t->header);
  return nullptr;
}

DWORD wait_thread(ThreadHandle* t, DWORD ms) {
  if (pthread_equal(pthread_self(), t->thread)) return WAIT_FAILED;
  if (!t->finished && ms == 0) return WAIT_TIMEOUT;
  // An endless wait on a joinable thread skips this loop and blocks in pthread_join. Timed waits
  // and detached threads cannot use a plain join, so they look at finished every millisecond; with
  // INFINITE the deadline is not consulted.
  if (!t->finished && (ms != INFINITE || t->detached)) {
    auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
    while (!t->finished) {
      if (ms != INFINITE && Clock::now() >= deadline) return WAIT_TIMEOUT;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return join_once(t) ? WAIT_OBJECT_0 : WAIT_FAILED;
}

HANDLE start_thread(LPTHREAD_START_ROUTINE fn, void* param, DWORD* thread_id, bool detached) {
  ThreadHandle* t = new ThreadHandle;
  t->header.type = SHIM_HANDLE_THREAD;
  t->header.refcnt = 2;  // the caller's and the thread's own
  t->header.destroy = destroy_thread;
  t->fn = fn;
  t->param = param;
  // Counting a detached thread as joined keeps join_once and destroy_thread from calling
  // pthread_join or pthread_detach on it, which would be undefined.
  t->detached = t->joined = detached;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (detached) pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int failed = pthread_create(&t->thread, &attr, thread_main, t);
  pthread_attr_destroy(&attr);
  if (failed) {
    // No thread started, so nobody holds the second reference and the object is deleted directly.
    delete t;
    return nullptr;
  }
  // The low 32 bits of the pthread_t, cut the same way as in GetCurrentThreadId, so both give the
  // same number for one thread.
  if (thread_id) *thread_id = (DWORD)(uintptr_t)t->thread;
  return &t->header;
}

// ---- Events -------------------------------------------------------------------------------

struct EventHandle {
  SHIM_HandleHeader header;
  std::mutex mutex;
  std::condition_variable cond;
  bool signalled;
  bool manual_reset;
};

void destroy_event(SHIM_HandleHeader* h) { delete reinterpret_cast<EventHandle*>(h); }

// The predicates ignore spurious wakeups and notice a signal set before the wait began; ms 0 just
// tests the state. An auto-reset event is cleared under the same lock, so one signal satisfies a
// single waiter.
DWORD wait_event(EventHandle* e, DWORD ms) {
  std::unique_lock<std::mutex> lock(e->mutex);
  if (ms == INFINITE)
    e->cond.wait(lock, [e] { return e->signalled; });
  else if (!e->cond.wait_for(lock, std::chrono::milliseconds(ms), [e] { return e->signalled; }))
    return WAIT_TIMEOUT;
  if (!e->manual_reset) e->signalled = false;
  return WAIT_OBJECT_0;
}

// A byte waiting on read_fd means signalled. SetEvent puts it there through write_fd; ResetEvent
// or an auto-reset wait reads it away.
struct SocketEvent {
  SHIM_HandleHeader header;
  int read_fd, write_fd;
  bool auto_reset;
};

void destroy_socket_event(SHIM_HandleHeader* h) {
  SocketEvent* s = reinterpret_cast<SocketEvent*>(h);
  if (s->read_fd >= 0) close(s->read_fd);
  if (s->write_fd >= 0) close(s->write_fd);
  delete s;
}

bool readable_within(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

// Reads the waiting bytes (at most 128); true when there were any.
bool drain(int fd) {
  char buf[128];
  return read(fd, buf, sizeof buf) > 0;
}

// Waits for fd to become readable; an auto-reset event takes the waiting bytes.
DWORD wait_readable(int fd, bool auto_reset, DWORD ms) {
  if (fd < 0) {
    // Sleeps before failing, so a caller that retries in a loop does not spin: 1 ms for INFINITE,
    // 0.1 ms for 0, otherwise the full ms.
    std::this_thread::sleep_for(
        ms == INFINITE ? std::chrono::microseconds(1000)
                       : (ms == 0 ? std::chrono::microseconds(100) : std::chrono::microseconds((long long)ms * 1000)));
    return WAIT_FAILED;
  }
  // The deadline is fixed once, so rounds lost to another waiter do not lengthen the wait.
  auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    if (!readable_within(fd, ms == INFINITE ? -1 : ms_left(deadline))) return WAIT_TIMEOUT;
    // Another waiter may have taken the byte: then wait on.
    if (!auto_reset || drain(fd)) return WAIT_OBJECT_0;
  }
}

// The descriptor a socket event or a descriptor handle waits on (-1 for other
// handles), and whether a wait takes the signal.
int readable_fd(HANDLE h, bool* auto_reset) {
  *auto_reset = false;
  // Here auto_reset stays false: a wait leaves the data for whoever reads the descriptor.
  if (auto* d = header_of(h, SHIM_HANDLE_DESCRIPTOR)) return reinterpret_cast<SHIM_DescriptorHandle*>(d)->fd;
  auto* e = header_of(h, SHIM_HANDLE_SOCKETEVENT);
  if (!e) return -1;
  *auto_reset = reinterpret_cast<SocketEvent*>(e)->auto_reset;
  return reinterpret_cast<SocketEvent*>(e)->read_fd;
}

// ---- Processes ------------------------------------------------------------------------------

struct ProcessHandle {
  SHIM_HandleHeader header;
  pid_t pid;
  int in_fd, out_fd, err_fd;  // -1 without redirection
  std::mutex mutex;
  bool exited = false;
  int status = 0;
};

void destroy_process(SHIM_HandleHeader* h) {
  ProcessHandle* p = reinterpret_cast<ProcessHandle*>(h);
  for (int fd : {p->in_fd, p->out_fd, p->err_fd})
    if (fd >= 0) close(fd);
  delete p;
}

// Reaps the child when it has ended; true once it has.
bool process_ended(ProcessHandle* p, bool block) {
  // Held across waitpid so that one caller reaps the child and the others find the stored status.
  // After the reaping the pid may be reused, so it must not be waited for again.
  std::lock_guard<std::mutex> lock(p->mutex);
  if (p->exited) return true;
  int st = 0;
  pid_t r = waitpid(p->pid, &st, block ? 0 : WNOHANG);
  if (r == p->pid) {
    p->exited = true;
    // An exit code is kept as it is, and death by a signal becomes 128 plus its number: SIGTERM
    // (15) gives 143.
    p->status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  } else if (r < 0) {
    p->exited = true;  // no such child any more
    p->status = -1;
  }
  return p->exited;
}

DWORD wait_process(ProcessHandle* p, DWORD ms) {
  if (ms == INFINITE) return process_ended(p, true) ? WAIT_OBJECT_0 : WAIT_FAILED;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  // waitpid has no timeout, so the child is checked every millisecond. The check comes before the
  // deadline test, so ms 0 still notices a child that has ended.
  while (!process_ended(p, false)) {
    if (Clock::now() >= deadline) return WAIT_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WAIT_OBJECT_0;
}

}  // namespace

// ---- Threads ----------------------------------------------------------------------------------

void SHIM_EnsureMultithreadedCocoa() {}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE fn, void* param, DWORD, DWORD* thread_id) {
  return start_thread(fn, param, thread_id, false);
}

// The thread runs detached, so the system reclaims it without a join. The returned handle can
// still be waited on and still holds a reference the caller must close.
HANDLE CreateThreadNS(void*, size_t, LPTHREAD_START_ROUTINE fn, void* param, DWORD, DWORD* thread_id) {
  return start_thread(fn, param, thread_id, true);
}

void* SHIM_InitAutoRelease() { return nullptr; }
void SHIM_QuitAutoRelease(void*) {}
void SHIM_DisableAppNap(int) {}

DWORD GetCurrentThreadId() { return (DWORD)(uintptr_t)pthread_self(); }

BOOL SetThreadPriority(HANDLE thread, int priority) {
  ThreadHandle* t = thread_of(thread);
  if (!t || t->finished) return FALSE;
  int policy;
  sched_param sp;
  if (pthread_getschedparam(t->thread, &policy, &sp) != 0) return FALSE;
  // Linux's normal policy has the range 0 to 0, so there the value becomes 0. Under SCHED_FIFO (1
  // to 99) priority 0 becomes 31 and 100 becomes 99.
  sp.sched_priority = std::clamp(priority + 31, sched_get_priority_min(policy), sched_get_priority_max(policy));
  return pthread_setschedparam(t->thread, policy, &sp) == 0;
}

// ---- Events -----------------------------------------------------------------------------------

HANDLE CreateEvent(void*, BOOL manual_reset, BOOL initial_state) {
  EventHandle* e = new EventHandle;
  e->header.type = SHIM_HANDLE_EVENT;
  e->header.refcnt = 1;
  e->header.destroy = destroy_event;
  e->signalled = initial_state != 0;
  e->manual_reset = manual_reset != 0;
  return &e->header;
}

HANDLE CreateEventAsSocket(void*, BOOL manual_reset, BOOL initial_state) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
  // The reading end must not block: when another waiter has taken the byte first, or none was
  // sent, drain has to return at once.
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  SocketEvent* s =
      new SocketEvent{{SHIM_HANDLE_SOCKETEVENT, {1}, destroy_socket_event}, fds[0], fds[1], manual_reset == 0};
  if (initial_state) SetEvent(&s->header);
  return &s->header;
}

BOOL SetEvent(HANDLE event) {
  if (auto* h = header_of(event, SHIM_HANDLE_EVENT)) {
    EventHandle* e = reinterpret_cast<EventHandle*>(h);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->signalled = true;
    // A manual-reset event stays set and releases all waiters. An auto-reset one can satisfy a
    // single waiter, so waking one is enough.
    if (e->manual_reset)
      e->cond.notify_all();
    else
      e->cond.notify_one();
    return TRUE;
  }
  if (auto* h = header_of(event, SHIM_HANDLE_SOCKETEVENT)) {
    SocketEvent* s = reinterpret_cast<SocketEvent*>(h);
    if (s->write_fd < 0) return FALSE;
    // A byte already waiting means the event is set, so repeated calls do not pile up bytes that
    // would satisfy later waits. MSG_NOSIGNAL makes a broken socket answer FALSE instead of
    // raising SIGPIPE.
    if (!readable_within(s->read_fd, 0)) {
      char zero = 0;
      if (send(s->write_fd, &zero, 1, MSG_NOSIGNAL) != 1) return FALSE;
    }
    return TRUE;
  }
  return FALSE;
}

BOOL ResetEvent(HANDLE event) {
  if (auto* h = header_of(event, SHIM_HANDLE_EVENT)) {
    EventHandle* e = reinterpret_cast<EventHandle*>(h);
    std::lock_guard<std::mutex> lock(e->mutex);
    e->signalled = false;
    return TRUE;
  }
  if (auto* h = header_of(event, SHIM_HANDLE_SOCKETEVENT)) {
    drain(reinterpret_cast<SocketEvent*>(h)->read_fd);
    return TRUE;
  }
  return FALSE;
}

int SHIM_GetEventSocket(HANDLE event) {
  auto* h = header_of(event, SHIM_HANDLE_SOCKETEVENT);
  return h ? reinterpret_cast<SocketEvent*>(h)->read_fd : -1;
}

// ---- Waiting -------------------------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  SHIM_HandleHeader* h = static_cast<SHIM_HandleHeader*>(handle);
  if (!h) return WAIT_FAILED;
  switch (h->type) {
    case SHIM_HANDLE_THREAD: return wait_thread(reinterpret_cast<ThreadHandle*>(h), ms);
    case SHIM_HANDLE_EVENT: return wait_event(reinterpret_cast<EventHandle*>(h), ms);
    case SHIM_HANDLE_SOCKETEVENT:
    case SHIM_HANDLE_DESCRIPTOR: {
      bool auto_reset;
      int fd = readable_fd(h, &auto_reset);
      return wait_readable(fd, auto_reset, ms);
    }
    case SHIM_HANDLE_PROCESS: return wait_process(reinterpret_cast<ProcessHandle*>(h), ms);
    default: return WAIT_FAILED;
  }
}

DWORD WaitForAnySocketObject(int count, HANDLE* handles, DWORD ms) {
  if (count <= 0 || !handles) return WAIT_TIMEOUT;
  // Answers are indexes below count, so this bound keeps them apart from WAIT_TIMEOUT.
  if (count > (int)WAIT_TIMEOUT) return WAIT_FAILED;
  std::vector<pollfd> fds;
  std::vector<int> index;
  std::vector<bool> auto_reset;
  for (int i = 0; i < count; ++i) {
    bool takes;
    int fd = readable_fd(handles[i], &takes);
    if (fd < 0) continue;
    fds.push_back(pollfd{fd, POLLIN, 0});
    // Handles without a descriptor are skipped, so positions in fds and handles can differ: with a
    // thread at 0 and a socket event at 1, the event is fds[0] and index[0] gives 1.
    index.push_back(i);
    auto_reset.push_back(takes);
  }
  if (fds.empty()) return WAIT_TIMEOUT;
  auto deadline = Clock::now() + std::chrono::milliseconds(ms == INFINITE ? 0 : ms);
  for (;;) {
    for (pollfd& p : fds) p.revents = 0;
    if (poll(fds.data(), fds.size(), ms == INFINITE ? -1 : ms_left(deadline)) <= 0) return WAIT_TIMEOUT;
    for (size_t k = 0; k < fds.size(); ++k) {
      if (!(fds[k].revents & POLLIN)) continue;
      // The earliest ready handle wins, and later ones keep their signal for the next call. If
      // another waiter emptied an auto-reset event first, the search moves on and polls again when
      // nothing is left.
      if (!auto_reset[k] || drain(fds[k].fd)) return (DWORD)index[k];
    }
  }
}

// ---- Processes ---------------------------------------------------------------------------------------

HANDLE SHIM_CreateProcessIO(const char* exe, int argc, const char** argv, bool redirect) {
  if (!exe || !*exe) return nullptr;
  std::vector<std::string> args{exe};
  for (int i = 0; i < argc; ++i) args.push_back(argv && argv[i] ? argv[i] : "");
  std::vector<char*> av;
  // Pointers are taken once args is complete, because growing the vector could move the strings
  // and leave them dangling.
  for (std::string& a : args) av.push_back(a.data());
  av.push_back(nullptr);

  // Standard input is a socket so that a write to a child that went away fails instead of signalling.
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  bool ok = true;
  if (redirect) {
    // All six ends are close-on-exec, so of these the child keeps just the copies that dup2 places
    // on 0, 1 and 2, which do not carry the flag.
    ok = socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) == 0 && pipe2(out, O_CLOEXEC) == 0 &&
         pipe2(err, O_CLOEXEC) == 0;
    if (ok) {
      posix_spawn_file_actions_adddup2(&fa, in[1], 0);
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    }
  }
  pid_t pid = -1;
  if (ok) ok = posix_spawnp(&pid, exe, &fa, nullptr, av.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop the child's ends whether or not the start worked: while it held the write
  // ends of the pipes, reading the output would never reach end of file.
  for (int fd : {in[1], out[1], err[1]})
    if (fd >= 0) close(fd);
  if (!ok) {
    for (int fd : {in[0], out[0], err[0]})
      if (fd >= 0) close(fd);
    return nullptr;
  }
  ProcessHandle* p = new ProcessHandle;
  p->header.type = SHIM_HANDLE_PROCESS;
  p->header.refcnt = 1;
  p->header.destroy = destroy_process;
  p->pid = pid;
  p->in_fd = in[0];
  p->out_fd = out[0];
  p->err_fd = err[0];
  return &p->header;
}

HANDLE SHIM_CreateProcess(const char* exe, int argc, const char** argv) {
  return SHIM_CreateProcessIO(exe, argc, argv, false);
}

int SHIM_GetProcessExitCode(HANDLE process) {
  auto* h = header_of(process, SHIM_HANDLE_PROCESS);
  if (!h) return -1;
  ProcessHandle* p = reinterpret_cast<ProcessHandle*>(h);
  // Asks without blocking: -3 means still running. -1 stands for a handle that is no process and
  // also for a child whose status waitpid could not deliver.
  return process_ended(p, false) ? p->status : -3;
}

int SHIM_GetProcessId(HANDLE process) {
  auto* h = header_of(process, SHIM_HANDLE_PROCESS);
  return h ? (int)reinterpret_cast<ProcessHandle*>(h)->pid : -1;
}

int SHIM_TerminateProcess(HANDLE process) {
  auto* h = header_of(process, SHIM_HANDLE_PROCESS);
  if (!h) return -1;
  ProcessHandle* p = reinterpret_cast<ProcessHandle*>(h);
  // Checked first because the pid of a reaped child may pass to another process. SIGTERM is a
  // request the child can delay or ignore, so 0 does not mean it has ended; a wait on the handle
  // tells that.
  if (!process_ended(p, false)) kill(p->pid, SIGTERM);
  return 0;
}

int SHIM_ReadWriteProcessIO(HANDLE process, int stream, char* buffer, int length) {
  auto* h = header_of(process, SHIM_HANDLE_PROCESS);
  if (!h || !buffer) return 0;
  ProcessHandle* p = reinterpret_cast<ProcessHandle*>(h);
  if (stream == 0) {
    if (p->in_fd < 0) return 0;
    // Lengths below 1 count as 1. send may take part of the data, so the loop goes on until all of
    // it is out; a failure answers 0 even when earlier bytes were sent.
    size_t n = (size_t)std::max(1, length), done = 0;
    while (done < n) {
      ssize_t w = send(p->in_fd, buffer + done, n - done, MSG_NOSIGNAL);
      if (w <= 0) return 0;
      done += (size_t)w;
    }
    return (int)n;
  }
  int fd = stream == 1 ? p->out_fd : (stream == 2 ? p->err_fd : -1);
  if (fd < 0) return 0;
  // With a length of 0 or less, buffer must hold 32768 bytes. The read blocks until the child
  // writes something, and the answer 0 covers both end of output and an error.
  ssize_t r = read(fd, buffer, (size_t)(length > 0 ? length : 32768));
  return r > 0 ? (int)r : 0;
}
