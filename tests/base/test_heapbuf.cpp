/*
 * Pins down how the heap buffer sizes its block and what its typed wrapper does at the edges. A
 * buffer tracks the size in use and the larger allocated block separately, and many tests compare
 * the two to see when memory is really reallocated. Failure is part of the contract: a resize that
 * cannot be met leaves size and contents as they were. The last test sets a failure switch that
 * lies outside any one buffer, so it has to switch it off again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "base/heapbuf.h"

namespace {

// One request, size bytes at a given granularity, and the block size expected for it in a new
// buffer.
struct SizingCase {
  int granularity;
  int64_t size;
  int64_t alloc;
};

TEST(HeapBuf, GrowthFollowsTheSizingRule) {
  // The cases fit a slack of half the size but at least the granularity: 100 + 128 = 228 and 1000
  // + 500 = 1500. At 4096 the sum plus 96 is also rounded down to whole pages and the 96 taken off
  // again: 10000 + 5000 + 96 = 15096, down to 12288, gives 12192.
  const SizingCase cases[] = {
      {4096, 100, 4000},
      {4096, 10000, 12192},
      {128, 100, 228},
      {128, 1000, 1500},
      // slack is capped at 4 MB for large page-granular blocks
      {4096, int64_t(64) << 20, (((int64_t(64) << 20) + (4 << 20) + 96) & ~int64_t(4095)) - 96},
  };
  for (const SizingCase& c : cases) {
    BASE_HeapBuf buf(c.granularity);
    EXPECT_NE(buf.Resize(c.size, false), nullptr);
    EXPECT_EQ(buf.GetAlloc(), c.alloc) << c.granularity << " " << c.size;
    EXPECT_EQ(buf.GetSize(), c.size);
  }
}

TEST(HeapBuf, ZeroAndNegativeSizes) {
  BASE_HeapBuf buf(4096);
  buf.Resize(100);
  // Null here means an empty buffer, not a failure; Get() answers the same at size 0 even though
  // the block is still held.
  EXPECT_EQ(buf.Resize(0, false), nullptr);
  EXPECT_EQ(buf.GetAlloc(), 4000) << "Resize(0, false) keeps the block";
  EXPECT_EQ(buf.Get(), nullptr);
  buf.Resize(100);
  EXPECT_EQ(buf.Resize(-5, true), nullptr);
  EXPECT_EQ(buf.GetAlloc(), 0) << "a negative size acts as 0 and frees on shrink";
  EXPECT_EQ(buf.GetSize(), 0);
}

TEST(HeapBuf, ShrinksOnlyBelowTheThreshold) {
  BASE_HeapBuf buf(128);
  buf.Resize(1000);  // allocates 1500
  ASSERT_EQ(buf.GetAlloc(), 1500);
  buf.Resize(999, true);
  EXPECT_EQ(buf.GetAlloc(), 1500) << "just below the used size: no reallocation";
  buf.Resize(800, true);  // threshold min(1500 - 512, 750) = 750
  EXPECT_EQ(buf.GetAlloc(), 1500);
  // 700 is below the threshold of 750, so the block is sized afresh: 700 plus half of it.
  buf.Resize(700, true);
  EXPECT_EQ(buf.GetAlloc(), 700 + 350);
  buf.Resize(10, false);
  EXPECT_EQ(buf.GetAlloc(), 1050) << "no shrink unless asked";
}

TEST(HeapBuf, CopyFromItselfKeepsTheContents) {
  for (bool exact : {false, true}) {
    BASE_TypedBuf<int> ints;
    int values[3] = {7, 8, 9};
    ASSERT_TRUE(ints.Set(values, 3));
    // The typed buffer gives only const access to its heap; the cast allows the self-copy, which
    // must not drop or resize the block before reading it.
    BASE_HeapBuf& heap = const_cast<BASE_HeapBuf&>(ints.GetHeap());
    heap.CopyFrom(&heap, exact);
    ASSERT_EQ(ints.GetSize(), 3);
    EXPECT_EQ(ints.Get()[0], 7);
    EXPECT_EQ(ints.Get()[2], 9);
  }
}

TEST(HeapBuf, ExactCopyTakesGranularityAndAllocation) {
  BASE_HeapBuf src(128);
  src.Resize(1000);
  memset(src.Get(), 'x', 1000);
  BASE_HeapBuf dst(4096);
  dst.CopyFrom(&src, true);
  EXPECT_EQ(dst.GetGranularity(), 128);
  // The source's 1500 is taken over; a granularity of 4096 would have given another block size.
  EXPECT_EQ(dst.GetAlloc(), 1500);
  EXPECT_EQ(dst.GetSize(), 1000);
  EXPECT_EQ(static_cast<char*>(dst.Get())[999], 'x');
}

// A block beyond 2 GiB (more than 1 h 41 min of one channel at 44.1 kHz)
// must keep its exact size; pages that are never touched cost nothing.
TEST(HeapBuf, BlocksAboveTwoGigabytesKeepTheirSize) {
  const int n = 300000000;  // 2.4 GB of doubles
  BASE_TypedBuf<double> samples;
  ASSERT_NE(samples.Resize(n), nullptr);
  EXPECT_EQ(samples.GetSize(), n);
  // The count fits an int but the 2400000000 bytes do not, so the product is widened before
  // multiplying.
  EXPECT_EQ(samples.GetHeap().GetSize(), int64_t(n) * 8);
  samples.Get()[n - 1] = 0.25;
  EXPECT_EQ(samples.Get()[n - 1], 0.25);
  samples.Clear();
}

TEST(HeapBuf, UnreachableSizesFailAndLeaveContents) {
  BASE_TypedBuf<double> buf;
  double v[2] = {1.5, 2.5};
  ASSERT_TRUE(buf.Set(v, 2));
  BASE_HeapBuf& heap = const_cast<BASE_HeapBuf&>(buf.GetHeap());
  // On failure the heap's Resize returns the old block, not null, so a caller has to compare the
  // size to notice. The typed Resize does answer null.
  EXPECT_EQ(heap.Resize(INT64_MAX / 2, false), buf.Get());
  EXPECT_EQ(buf.GetSize(), 2);
  EXPECT_EQ(buf.Get()[1], 2.5);
  BASE_TypedBuf<char> chars;
  ASSERT_TRUE(chars.Resize(16));
  // 16 + INT_MAX does not fit an int, so the sum has to be caught before it wraps.
  EXPECT_EQ(chars.Add(nullptr, INT_MAX), nullptr) << "element count overflow is refused";
  EXPECT_EQ(chars.GetSize(), 16);
}

TEST(TypedBuf, SetAndAddFromTheirOwnElementsSurviveGrowth) {
  // 500 doubles fill the first 4000-byte block exactly, so adding as many
  // again forces a new block.
  BASE_TypedBuf<double> buf;
  ASSERT_TRUE(buf.Resize(500));
  for (int i = 0; i < 500; i++) buf.Get()[i] = i;
  // The source lies in the block that growth replaces, so its elements must be read before the old
  // block is lost.
  ASSERT_NE(buf.Add(buf.Get(), 500), nullptr);
  ASSERT_EQ(buf.GetSize(), 1000);
  for (int i = 0; i < 1000; i++) ASSERT_EQ(buf.Get()[i], i % 500) << i;

  ASSERT_TRUE(buf.Set(buf.Get() + 10, 20));  // overlapping move to the front
  ASSERT_EQ(buf.GetSize(), 20);
  for (int i = 0; i < 20; i++) ASSERT_EQ(buf.Get()[i], i + 10);
}

TEST(TypedBuf, SetAddInsertDelete) {
  BASE_TypedBuf<int> buf;
  EXPECT_EQ(buf.Set(nullptr, -1), nullptr);
  ASSERT_NE(buf.Set(nullptr, 3), nullptr);
  EXPECT_EQ(buf.Get()[2], 0) << "null source zeroes";
  int one = 1;
  // Index 3 equals the size and appends. The size is then 4, so 5 is beyond the end and refused,
  // as is -1.
  EXPECT_NE(buf.Insert(one, 3), nullptr);
  EXPECT_EQ(buf.Insert(one, 5), nullptr);
  EXPECT_EQ(buf.Insert(one, -1), nullptr);
  int two = 2;
  ASSERT_TRUE(buf.Insert(two, 0));
  // The elements are now 2, 0, 0, 0, 1.
  ASSERT_EQ(buf.GetSize(), 5);
  EXPECT_EQ(buf.Get()[0], 2);
  EXPECT_EQ(buf.Get()[4], 1);
  buf.Delete(0);
  // Past the end, so nothing is removed.
  buf.Delete(7);
  ASSERT_EQ(buf.GetSize(), 4);
  EXPECT_EQ(buf.Get()[3], 1);
  // Adding nothing returns null without being an error, so null alone does not prove a failure;
  // Set with 0 elements empties the buffer.
  EXPECT_EQ(buf.Add(nullptr, 0), nullptr);
  EXPECT_EQ(buf.Set(nullptr, 0), nullptr);
  EXPECT_EQ(buf.GetSize(), 0);
}

TEST(TypedBuf, CopiesAndMovesCarryTheElements) {
  BASE_TypedBuf<double> a;
  double v[3] = {1, 2, 3};
  ASSERT_TRUE(a.Set(v, 3));
  BASE_TypedBuf<double> b(a);
  // Writing to the copy must not show in a, which proves that the two do not share a block.
  b.Get()[0] = 9;
  EXPECT_EQ(a.Get()[0], 1);
  BASE_TypedBuf<double> c(std::move(b));
  EXPECT_EQ(c.GetSize(), 3);
  EXPECT_EQ(c.Get()[0], 9);
  a = c;
  EXPECT_EQ(a.Get()[0], 9);
}

}  // namespace

// The tests' seam for failed allocations: blocks below the size go through,
// count blocks of it or more go through, then they fail and leave the
// buffer as it was, until the seam is switched off.
TEST(HeapBuf, InjectedFailuresHitOnlyLargeBlocksAfterTheirCount) {
  // One block of 65536 bytes or more may succeed. 1000 doubles are 8000 bytes and do not count;
  // the first 10000, 80000 bytes, use up the allowance.
  BASE_FailHeapAllocationsAfter(1, 65536);
  BASE_TypedBuf<double> small, first, second;
  EXPECT_NE(small.Resize(1000), nullptr);
  EXPECT_NE(first.Resize(10000), nullptr);
  EXPECT_EQ(second.Resize(10000), nullptr);
  EXPECT_EQ(second.GetSize(), 0);
  EXPECT_EQ(first.Resize(20000), nullptr);
  EXPECT_EQ(first.GetSize(), 10000);
  // A constructor cannot return a failure, so a copy that found no memory is simply empty; its
  // size has to be checked.
  BASE_TypedBuf<double> copy(first);
  EXPECT_EQ(copy.GetSize(), 0);
  EXPECT_NE(small.Resize(2000), nullptr);
  // The switch outlasts the buffers, so leaving it on would make large allocations fail in later
  // tests.
  BASE_FailHeapAllocationsAfter(-1);
  EXPECT_NE(second.Resize(10000), nullptr);
  EXPECT_NE(first.Resize(20000), nullptr);
}
