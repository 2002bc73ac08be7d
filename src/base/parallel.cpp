#include "base/parallel.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

int BASE_NumCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

int BASE_ParallelWorkers(int tasks, int maxWorkers) {
  int cores = maxWorkers > 0 ? maxWorkers : BASE_NumCores();
  return std::max(1, std::min(tasks, cores));
}

namespace {
// What the threads of one run share: the next task and the first failure.
class Run {
 public:
  Run(int tasks, const std::function<void(int, int)>& run) : mTasks(tasks), mRun(run) {}

  void Work(int worker) {
    for (long long task = mNext++; task < mTasks; task = mNext++) {
      try {
        mRun(static_cast<int>(task), worker);
      } catch (...) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (!mError) mError = std::current_exception();
        mNext = mTasks;
      }
    }
  }
  void RethrowFirstError() {
    if (mError) std::rethrow_exception(mError);
  }

 private:
  const int mTasks;
  const std::function<void(int, int)>& mRun;
  // Every thread takes an index past the last task before it stops (more
  // after a failure), so a count near INT_MAX goes past it: 64 bits never
  // wrap.
  std::atomic<long long> mNext{0};
  std::mutex mMutex;
  std::exception_ptr mError;
};

// Starts a thread running body at the end of threads; false where the
// system refuses one.
template <class Body>
bool StartThread(std::vector<std::thread>* threads, Body body) {
  try {
    threads->emplace_back(std::move(body));
    return true;
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {}
  return false;
}

// Threads that stay between runs, so that a job of many short runs does not
// start threads for each. Helper k (from 0) is worker k + 1 of every run. One
// run at a time: a run that finds the pool busy (a run on another thread, or
// a task that runs one itself) starts threads of its own.
class Pool {
 public:
  // Whether this thread may use the pool now; then it must call Finish.
  bool Acquire() {
    if (getpid() != mPid) return false;  // a forked child has no helpers
    bool idle = false;
    return mBusy.compare_exchange_strong(idle, true);
  }

  // Runs shared on the calling thread (worker 0) and up to workers - 1
  // helpers; returns once no helper is in shared any more.
  void RunOn(Run* shared, int workers) {
    int helpers = Grow(workers - 1);
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mShared = shared;
      mWanted = helpers;
      mJoined = 0;
      mClosed = false;
      mGeneration.fetch_add(1, std::memory_order_release);
    }
    if (helpers > 0) mWake.notify_all();
    shared->Work(0);
    // Helpers that have not joined yet are no longer let in; those that
    // did are waited for.
    std::unique_lock<std::mutex> lock(mMutex);
    mClosed = true;
    mDone.wait(lock, [this] { return mJoined == 0; });
    mShared = nullptr;
  }

  void Finish() { mBusy.store(false); }

  // At the process's end: the helpers stop and are joined, and later runs
  // start threads of their own. Nothing happens while a run is in progress.
  void Stop() {
    bool idle = false;
    if (!mBusy.compare_exchange_strong(idle, true) || getpid() != mPid) return;
    {
      std::lock_guard<std::mutex> lock(mMutex);
      mStopping = true;
      mGeneration.fetch_add(1, std::memory_order_release);
    }
    mWake.notify_all();
    for (std::thread& t : mThreads) t.join();
    mThreads.clear();
  }

 private:
  // Starts helpers until there are `wanted` of them (fewer where the
  // system refuses threads); how many there are.
  int Grow(int wanted) {
    while (static_cast<int>(mThreads.size()) < wanted) {
      int index = static_cast<int>(mThreads.size());
      if (!StartThread(&mThreads, [this, index] { Serve(index); })) break;
    }
    return std::min<int>(wanted, static_cast<int>(mThreads.size()));
  }

  // Helper index: waits for runs that want it and works in them, until the
  // pool stops.
  void Serve(int index) {
    unsigned seen = 0;
    while (true) {
      // A short spin first: the rings of a fill follow each other closely.
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
      while (mGeneration.load(std::memory_order_acquire) == seen && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
      Run* shared;
      {
        std::unique_lock<std::mutex> lock(mMutex);
        mWake.wait(lock, [&] { return mGeneration.load(std::memory_order_relaxed) != seen; });
        seen = mGeneration.load(std::memory_order_relaxed);
        if (mStopping) return;
        if (mClosed || index >= mWanted || !mShared) continue;
        shared = mShared;
        mJoined++;
      }
      shared->Work(index + 1);
      std::lock_guard<std::mutex> lock(mMutex);
      if (--mJoined == 0 && mClosed) mDone.notify_one();
    }
  }

  const pid_t mPid = getpid();
  std::atomic<bool> mBusy{false};
  std::atomic<unsigned> mGeneration{0};
  std::mutex mMutex;
  std::condition_variable mWake, mDone;
  // The run in progress, helpers it wants and helpers in it; closed once
  // its calling thread has finished its share.
  Run* mShared = nullptr;
  int mWanted = 0;
  int mJoined = 0;
  bool mClosed = true;
  bool mStopping = false;
  // Touched by the thread that holds the pool only.
  std::vector<std::thread> mThreads;
};

Pool& ThePool() {
  // Never destroyed, so that a run from any destructor at the process's end
  // still finds it; its helpers are joined then.
  static Pool* pool = [] {
    Pool* made = new Pool;
    std::atexit([] { ThePool().Stop(); });
    return made;
  }();
  return *pool;
}

// The run on threads started for it alone.
void RunOnNewThreads(Run* shared, int workers) {
  std::vector<std::thread> helpers;
  for (int w = 1; w < workers; w++)
    if (!StartThread(&helpers, [shared, w] { shared->Work(w); })) break;
  shared->Work(0);
  for (std::thread& t : helpers) t.join();
}
}  // namespace

void BASE_RunParallel(int tasks, const std::function<void(int task, int worker)>& run, int maxWorkers) {
  if (tasks <= 0) return;
  Run shared(tasks, run);
  int workers = BASE_ParallelWorkers(tasks, maxWorkers);
  if (workers == 1) {
    shared.Work(0);
  } else if (ThePool().Acquire()) {
    ThePool().RunOn(&shared, workers);
    ThePool().Finish();
  } else {
    RunOnNewThreads(&shared, workers);
  }
  shared.RethrowFirstError();
}
