/*
 * Caches one detection result in a function-local static, so later environment changes have no
 * effect.
 */
#include "base/cpu.h"

#include <cstdlib>

namespace {

bool Detect() {
  const char* forced = getenv("ZQ_SSE2_ONLY");
  // An empty value or a leading '0' counts as unset.
  if (forced && *forced && *forced != '0') return false;
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace

bool BASE_cpu_has_avx2() {
  static const bool wide = Detect();
  return wide;
}
