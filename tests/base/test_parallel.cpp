// Every task runs exactly once, on the calling thread and helpers, each
// worker index on one thread; a failing task's exception reaches the caller
// after every thread has stopped.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/parallel.h"

TEST(RunParallel, EveryTaskRunsOnceAndEachWorkerIndexStaysOnOneThread) {
  const int tasks = 500;
  std::vector<std::atomic<int>> runs(tasks);
  std::mutex mutex;
  std::map<int, std::set<std::thread::id>> threadsOf;
  BASE_RunParallel(tasks, [&](int task, int worker) {
    runs[task]++;
    // Long enough that the calling thread, which starts the helpers first,
    // still finds tasks left.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard<std::mutex> lock(mutex);
    threadsOf[worker].insert(std::this_thread::get_id());
  });
  for (int t = 0; t < tasks; t++) EXPECT_EQ(runs[t], 1) << t;
  for (auto& [worker, threads] : threadsOf) {
    EXPECT_GE(worker, 0);
    EXPECT_LT(worker, BASE_ParallelWorkers(tasks));
    EXPECT_EQ(threads.size(), 1u) << worker;
  }
  ASSERT_EQ(threadsOf.count(0), 1u);
  EXPECT_EQ(*threadsOf[0].begin(), std::this_thread::get_id());
}

TEST(RunParallel, WorkersAreBoundedByTasksAndTheLimit) {
  EXPECT_EQ(BASE_ParallelWorkers(1), 1);
  EXPECT_EQ(BASE_ParallelWorkers(0), 1);
  EXPECT_EQ(BASE_ParallelWorkers(100, 3), 3);
  EXPECT_EQ(BASE_ParallelWorkers(100), std::min(100, BASE_NumCores()));
  // One worker: the calling thread alone, in task order.
  std::vector<int> order;
  BASE_RunParallel(
      5,
      [&](int task, int worker) {
        EXPECT_EQ(worker, 0);
        order.push_back(task);
      },
      1);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RunParallel, AFailingTaskIsReportedAfterEveryThreadStopped) {
  std::atomic<int> running{0};
  EXPECT_THROW(BASE_RunParallel(64,
                                [&](int task, int) {
                                  running++;
                                  if (task == 3) {
                                    running--;
                                    throw std::runtime_error("task 3");
                                  }
                                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                  running--;
                                }),
               std::runtime_error);
  // Nothing still runs once the exception arrives.
  EXPECT_EQ(running, 0);
}

// The helper threads outlive a run: many short runs in a row, runs started
// from inside a task and runs from two threads at once each run every task
// once, with distinct worker indices among the threads of one run.
TEST(RunParallel, ShortRunsInARowNestedAndSideBySideEachRunEveryTaskOnce) {
  const int tasks = 64;
  // Counts each task's runs and checks that no worker index serves two
  // threads within one run.
  auto checkedRun = [tasks](int maxWorkers) {
    std::vector<std::atomic<int>> runs(tasks);
    std::mutex mutex;
    std::map<int, std::set<std::thread::id>> threadsOf;
    BASE_RunParallel(
        tasks,
        [&](int task, int worker) {
          runs[task]++;
          std::lock_guard<std::mutex> lock(mutex);
          threadsOf[worker].insert(std::this_thread::get_id());
        },
        maxWorkers);
    int bad = 0;
    for (int t = 0; t < tasks; t++) bad += runs[t] != 1;
    for (auto& [worker, threads] : threadsOf)
      bad += worker < 0 || worker >= BASE_ParallelWorkers(tasks, maxWorkers) || threads.size() != 1;
    return bad;
  };
  for (int run = 0; run < 300; run++) ASSERT_EQ(checkedRun(run % 3 == 0 ? 2 : 0), 0) << "run " << run;
  // A task that runs a job of its own, and a second thread with its own.
  std::atomic<int> nestedBad{0}, sideBad{0};
  std::thread side([&] {
    for (int run = 0; run < 50; run++) sideBad += checkedRun(0);
  });
  BASE_RunParallel(8, [&](int, int) { nestedBad += checkedRun(0); });
  side.join();
  EXPECT_EQ(nestedBad, 0);
  EXPECT_EQ(sideBad, 0);
}

// The last tasks of a job of INT_MAX tasks are handed out like the first:
// after a failure stops the job (the cheap way to reach its end), each of
// the two threads takes one more index past the end, and none may come back
// negative or a second time.
TEST(RunParallel, AJobOfIntMaxTasksNeverRunsANegativeOrRepeatedIndex) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> ran;
  bool helperIn = false, stopped = false;
  auto run = [&](int task, int worker) {
    std::unique_lock<std::mutex> lock(mutex);
    ran.push_back(task);
    if (task < 0) throw std::runtime_error("a negative index");  // else it would run on from INT_MIN
    if (stopped) return;
    if (worker == 0) {
      // Stops the job once the helper is in it too (a bound in case the
      // system starts no helper).
      changed.wait_for(lock, std::chrono::seconds(60), [&] { return helperIn; });
      stopped = true;
      changed.notify_all();
      throw std::runtime_error("stop");
    }
    helperIn = true;
    changed.notify_all();
    changed.wait(lock, [&] { return stopped; });
  };
  EXPECT_THROW(BASE_RunParallel(INT_MAX, run, 2), std::runtime_error);
  EXPECT_TRUE(helperIn);
  std::sort(ran.begin(), ran.end());
  ASSERT_FALSE(ran.empty());
  EXPECT_GE(ran.front(), 0);
  EXPECT_EQ(std::adjacent_find(ran.begin(), ran.end()), ran.end()) << "an index ran twice";
}
