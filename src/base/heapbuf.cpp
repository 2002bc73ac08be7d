#include "base/heapbuf.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace {
// Page-granular blocks are sized so that block plus the allocator's header
// fills whole 4096-byte pages.
constexpr int64_t kPage = 4096;
constexpr int64_t kHeader = 96;
constexpr int64_t kMaxSlack = 4 * 1024 * 1024;
// Far beyond any real allocation, and small enough that size + slack never
// overflows.
constexpr int64_t kMaxSize = INT64_MAX / 4;
// Blocks this large ask the system for 2 MiB pages where it offers them: a
// document or a slice backup is touched first in a few hundred faults
// instead of tens of thousands.
constexpr int64_t kLargeBlock = 4 * 1024 * 1024;
constexpr uintptr_t kLargePage = 2 * 1024 * 1024;

void AdviseLargePages(void* block, int64_t size) {
#ifdef MADV_HUGEPAGE
  if (size < kLargeBlock) return;
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kLargePage - 1) & ~(kLargePage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(size)) & ~(kLargePage - 1);
  // Only advice: a system without such pages keeps its ordinary ones.
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}
// Allocations of at least gFailingBytes left before the injected failures
// begin (negative: none).
std::atomic<int64_t> gAllocationsLeft{-1};
std::atomic<int64_t> gFailingBytes{0};

// Whether an allocation of bytes may go to the system.
bool AllocationAllowed(int64_t bytes) {
  if (bytes < gFailingBytes.load(std::memory_order_relaxed)) return true;
  int64_t left = gAllocationsLeft.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (gAllocationsLeft.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) return true;
  }
  return true;
}
}  // namespace

void BASE_FailHeapAllocationsAfter(int64_t count, int64_t minBytes) {
  gFailingBytes.store(minBytes, std::memory_order_relaxed);
  gAllocationsLeft.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

void BASE_MapIn(void* block, int64_t bytes) {
#ifdef MADV_POPULATE_WRITE
  // The system takes whole pages: partial pages at the ends fault in as usual.
  uintptr_t begin = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~uintptr_t(kPage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(std::max<int64_t>(bytes, 0))) &
                  ~uintptr_t(kPage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

BASE_HeapBuf::BASE_HeapBuf(BASE_HeapBuf&& other) noexcept
    : mData(other.mData), mAlloc(other.mAlloc), mSize(other.mSize), mGranularity(other.mGranularity) {
  other.mData = nullptr;
  other.mAlloc = other.mSize = 0;
}

BASE_HeapBuf& BASE_HeapBuf::operator=(const BASE_HeapBuf& other) {
  CopyFrom(&other, false);
  return *this;
}

BASE_HeapBuf& BASE_HeapBuf::operator=(BASE_HeapBuf&& other) noexcept {
  if (this != &other) {
    free(mData);
    mData = other.mData;
    mAlloc = other.mAlloc;
    mSize = other.mSize;
    mGranularity = other.mGranularity;
    other.mData = nullptr;
    other.mAlloc = other.mSize = 0;
  }
  return *this;
}

BASE_HeapBuf::~BASE_HeapBuf() { free(mData); }

void BASE_HeapBuf::FreeAll() {
  free(mData);
  mData = nullptr;
  mAlloc = mSize = 0;
}

int64_t BASE_HeapBuf::AllocationFor(int64_t size) const {
  if (size <= 0) return 0;
  if (size > kMaxSize) return -1;
  int64_t slack = std::max<int64_t>(size / 2, mGranularity);
  if (mGranularity < kPage) return size + slack;
  slack = std::clamp<int64_t>(slack & ~(kPage - 1), kPage, kMaxSlack);
  return ((size + slack + kHeader) & ~(kPage - 1)) - kHeader;
}

void* BASE_HeapBuf::Resize(int64_t size, bool allowShrink) {
  if (size < 0) size = 0;
  if (size == mSize) return Get();

  int64_t threshold = 0;
  if (allowShrink && size < mSize) {
    threshold = std::max<int64_t>(std::min(mAlloc - 4 * int64_t(mGranularity), mAlloc / 2), 1);
  }
  if (size > mAlloc || size < threshold) {
    int64_t alloc = AllocationFor(size);
    if (alloc < 0) return Get();
    if (alloc != mAlloc) {
      if (alloc == 0) {
        FreeAll();
        return nullptr;
      }
      if (alloc > mAlloc && !AllocationAllowed(alloc)) return Get();
      void* block = realloc(mData, static_cast<size_t>(alloc));
      if (!block) {
        block = malloc(static_cast<size_t>(alloc));
        if (!block) return Get();
        if (mData) memcpy(block, mData, static_cast<size_t>(std::min(size, mSize)));
        free(mData);
      }
      mData = block;
      mAlloc = alloc;
      AdviseLargePages(mData, mAlloc);
    }
  }
  mSize = size;
  return Get();
}

void BASE_HeapBuf::CopyFrom(const BASE_HeapBuf* other, bool exact) {
  if (!other || other == this) return;
  if (exact) {
    FreeAll();
    mGranularity = other->mGranularity;
    if (!other->mData || !AllocationAllowed(other->mAlloc)) return;
    mData = malloc(static_cast<size_t>(other->mAlloc > 0 ? other->mAlloc : 1));
    if (!mData) return;
    mAlloc = other->mAlloc;
    AdviseLargePages(mData, mAlloc);
    mSize = other->mSize;
    if (mSize > 0) memcpy(mData, other->mData, static_cast<size_t>(mSize));
    return;
  }
  Resize(other->mSize, true);
  if (mSize != other->mSize) {
    Resize(0, true);
    return;
  }
  if (mSize > 0) memcpy(mData, other->mData, static_cast<size_t>(mSize));
}
