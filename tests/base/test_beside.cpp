// Both parts run, on two threads, and both have finished on return.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/beside.h"

TEST(RunBeside, BothPartsHaveFinishedOnReturnAndRanOnTwoThreads) {
  std::thread::id sideThread, hereThread;
  std::atomic<bool> sideDone{false};
  BASE_RunBeside(
      [&] {
        // Longer than the part here, so a missing join would be seen.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        sideThread = std::this_thread::get_id();
        sideDone = true;
      },
      [&] { hereThread = std::this_thread::get_id(); });
  EXPECT_TRUE(sideDone);
  EXPECT_EQ(hereThread, std::this_thread::get_id());
  EXPECT_NE(sideThread, hereThread);
}

TEST(RunBeside, TheSideIsJoinedWhenTheCallingPartThrows) {
  std::atomic<bool> sideDone{false};
  EXPECT_THROW(BASE_RunBeside(
                   [&] {
                     std::this_thread::sleep_for(std::chrono::milliseconds(20));
                     sideDone = true;
                   },
                   [] { throw std::runtime_error("here"); }),
               std::runtime_error);
  EXPECT_TRUE(sideDone);
}
