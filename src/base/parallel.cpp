#include "base/parallel.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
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
    for (int task = mNext++; task < mTasks; task = mNext++) {
      try {
        mRun(task, worker);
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
  std::atomic<int> mNext{0};
  std::mutex mMutex;
  std::exception_ptr mError;
};
}  // namespace

void BASE_RunParallel(int tasks, const std::function<void(int task, int worker)>& run, int maxWorkers) {
  if (tasks <= 0) return;
  Run shared(tasks, run);
  std::vector<std::thread> helpers;
  int workers = BASE_ParallelWorkers(tasks, maxWorkers);
  for (int w = 1; w < workers; w++) {
    try {
      helpers.emplace_back([&shared, w] { shared.Work(w); });
    } catch (const std::system_error&) {
      break;
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  shared.Work(0);
  for (std::thread& t : helpers) t.join();
  shared.RethrowFirstError();
}
