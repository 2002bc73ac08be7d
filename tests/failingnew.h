// Replaces the program's operator new so that a test can refuse allocations:
// after zqtest::gNewsLeft more allocations of at least zqtest::gNewMinBytes
// succeed, every further one throws std::bad_alloc (negative: none does).
// Included by one source file of a test program only. Any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace zqtest {
std::atomic<long> gNewsLeft{-1};
std::atomic<std::size_t> gNewMinBytes{0};
}  // namespace zqtest

void* operator new(std::size_t bytes) {
  long left = bytes >= zqtest::gNewMinBytes ? zqtest::gNewsLeft.load() : -1;
  while (left >= 0) {
    if (left == 0) throw std::bad_alloc();
    if (zqtest::gNewsLeft.compare_exchange_weak(left, left - 1)) break;
  }
  if (void* block = std::malloc(bytes ? bytes : 1)) return block;
  throw std::bad_alloc();
}
// Out of line: inlined, the compiler would take a delete that frees the
// block of this new for a mismatch.
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept { std::free(block); }
