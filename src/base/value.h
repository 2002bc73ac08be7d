// A single double with an ordering test that is false whenever either side is
// NaN; for sorting value records. Plain value: any thread with its own copy.
#pragma once

#include <cmath>

struct Value {
  double mValue = 0.0;

  // True when b's value is greater than a's; false when either is NaN.
  static bool IsGreater(const Value& a, const Value& b) {
    if (std::isnan(a.mValue) || std::isnan(b.mValue)) return false;
    return b.mValue > a.mValue;
  }
};
