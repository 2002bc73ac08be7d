// The system's millisecond clock: a 64-bit count of milliseconds from a
// monotonic clock with an arbitrary origin. Callers only take differences of
// two readings (click timing, animation, debouncing). Any thread.
#pragma once

#include <cstdint>

class UpTime {
 public:
  static uint64_t GetUpTime();
};
