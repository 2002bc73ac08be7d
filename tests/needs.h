// What a test needs from the machine it runs on (an X display, a JACK server)
// and what it does when that is missing: it skips on a developer's machine but
// fails under CI (the variable CI set to anything but "", "0" or "false"), so a
// CI run that lost its display or server cannot pass by skipping everything.
// scripts/test starts both and sets ZQ_TEST_JACK once the JACK server answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace zqtest {

inline bool UnderCi() {
  const char* ci = std::getenv("CI");
  return ci && *ci && std::strcmp(ci, "0") != 0 && std::strcmp(ci, "false") != 0;
}

inline bool HasDisplay() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

inline bool HasJack() { return std::getenv("ZQ_TEST_JACK") != nullptr; }

}  // namespace zqtest

// Unless `available`, ends the test (or its SetUp): a skip with `reason`, or a
// failure under CI. `reason` may be a stream chain ("a" << b).
#define ZQ_SKIP_UNLESS(available, reason)                            \
  if (available) {                                                   \
  } else if (zqtest::UnderCi())                                      \
    FAIL() << reason << " (under CI this is a failure, not a skip)"; \
  else                                                               \
    GTEST_SKIP() << reason

#define ZQ_NEEDS_DISPLAY() ZQ_SKIP_UNLESS(zqtest::HasDisplay(), "needs an X display (DISPLAY is unset)")
#define ZQ_NEEDS_JACK() ZQ_SKIP_UNLESS(zqtest::HasJack(), "needs a JACK server (ZQ_TEST_JACK is unset)")
