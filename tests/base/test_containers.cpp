/*
 * Exercises the low-level containers, the mutex, the millisecond clock and a value comparison,
 * mostly through edge cases: null pointers, indexes out of range, empty containers, equal keys and
 * NaN. The tests that watch array values being freed share one global list, gDisposed, filled by
 * the callback DisposeValue, so each of them clears it before it builds its array. The mutex test
 * needs real threads, because the lock is recursive and its own thread is never shut out.
 */
#include <gtest/gtest.h>

#include <time.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "base/assocarray.h"
#include "base/mutex.h"
#include "base/ptrlist.h"
#include "base/queue.h"
#include "base/uptime.h"
#include "base/value.h"

namespace {

// The stored null takes a place of its own, so the list is a, null, b, c and b sits at 2. Deleting
// index 1 moves b down to 1; the indexes 9 and -1 are ignored.
TEST(PtrList, AddFindDeleteWithoutFreeing) {
  int a = 1, b = 2, c = 3;
  BASE_PtrList<int> list;
  EXPECT_EQ(list.Add(&a), &a);
  list.Add(nullptr);
  list.Add(&b);
  list.Add(&c);
  EXPECT_EQ(list.Find(nullptr), -1) << "null is never found, even when stored";
  EXPECT_EQ(list.Find(&b), 2);
  list.Delete(1);
  list.Delete(9);
  list.Delete(-1);
  ASSERT_EQ(list.GetSize(), 3);
  EXPECT_EQ(list.Get(1), &b);
  EXPECT_EQ(list.Get(3), nullptr);
  list.Empty();
  EXPECT_EQ(list.GetSize(), 0);
  list.Delete(0);
  // The pointees live on the stack, so Empty() without an argument must leave them alone.
  EXPECT_EQ(a + b + c, 6);
}

TEST(PtrList, InsertPutsThePointerAtTheClampedIndex) {
  int a = 1, b = 2, c = 3, d = 4;
  BASE_PtrList<int> list;
  list.Insert(0, &a);  // into an empty list
  list.Insert(0, &b);  // in front
  list.Insert(9, &c);  // beyond the end: appended
  list.Insert(1, &d);  // in the middle
  // The order grows as a, then b a, then b a c, then b d a c.
  ASSERT_EQ(list.GetSize(), 4);
  EXPECT_EQ(list.Get(0), &b);
  EXPECT_EQ(list.Get(1), &d);
  EXPECT_EQ(list.Get(2), &a);
  EXPECT_EQ(list.Get(3), &c);
}

TEST(PtrList, EmptyCanDeleteThePointees) {
  BASE_PtrList<std::string> list;
  list.Add(new std::string("x"));
  list.Add(new std::string("y"));
  list.Empty(true);  // the leak checker of the sanitizer run sees a miss
  EXPECT_EQ(list.GetSize(), 0);
}

TEST(Queue, AddRestartsWhenEverythingIsConsumed) {
  BASE_Queue q;
  char* first = static_cast<char*>(q.Add("abcd", 4));
  ASSERT_NE(first, nullptr);
  q.Advance(2);
  EXPECT_EQ(q.Available(), 2);
  EXPECT_EQ(std::string(static_cast<char*>(q.Get()), 2), "cd");
  // Only 2 bytes are left, so advancing by 5 stops at the end and the count does not turn
  // negative.
  q.Advance(5);
  EXPECT_EQ(q.Available(), 0);
  EXPECT_EQ(q.Get(), nullptr);
  char* again = static_cast<char*>(q.Add("xy", 2));
  EXPECT_EQ(again, first) << "a fully consumed queue starts again at offset 0";
  EXPECT_EQ(q.Add(nullptr, 0), nullptr);
  // A null source with a length reserves that many bytes for the caller to fill; with length 0
  // there is nothing to point at and the answer is null.
  char* blank = static_cast<char*>(q.Add(nullptr, 3));
  ASSERT_NE(blank, nullptr);
  memcpy(blank, "123", 3);
  // The queue holds "xy123" here, and the advance drops the x. The pointer is fetched again after
  // Compact, since the bytes may have moved.
  q.Advance(1);
  q.Compact();
  EXPECT_EQ(std::string(static_cast<char*>(q.Get()), q.Available()), "y123");
}

// The values disposed so far, in order. The text is copied in before the free, so it can still be
// compared afterwards.
std::vector<std::string> gDisposed;
void DisposeValue(char* p) {
  gDisposed.push_back(p);
  free(p);
}

TEST(AssocArray, CaseInsensitiveInsertKeepsFirstKeyAndDisposesOldValue) {
  gDisposed.clear();
  {
    BASE_StringKeyedArray<char*> a(false, DisposeValue);
    // Starts true, so the check below shows that LowerBound writes false even for an empty array.
    bool found = true;
    EXPECT_EQ(a.LowerBound("x", &found), 0);
    EXPECT_FALSE(found);
    // The values come from strdup because DisposeValue releases them with free.
    a.Insert("Key", strdup("one"));
    a.Insert("KEY", strdup("two"));
    ASSERT_EQ(a.GetSize(), 1);
    const char* stored = nullptr;
    char** v = a.GetPtr("key", &stored);
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(*v, "two");
    EXPECT_STREQ(stored, "Key");
    EXPECT_EQ(gDisposed, std::vector<std::string>{"one"});
    // Storing the value that is already there must not dispose it.
    a.Insert("key", *v);
    EXPECT_EQ(gDisposed.size(), 1u);
    EXPECT_STREQ(*a.GetPtr("KEY"), "two");
    a.Delete("absent");
    EXPECT_EQ(gDisposed.size(), 1u);
    EXPECT_EQ(a.GetSize(), 1);
  }
  // The array's end disposes the value it still held, so "two" appears only after the inner scope
  // closes.
  EXPECT_EQ(gDisposed, (std::vector<std::string>{"one", "two"}));
}

TEST(AssocArray, SortedOrderAndEnumeration) {
  BASE_StringKeyedArray<int> a;
  for (const char* k : {"delta", "alpha", "charlie", "bravo"}) a.Insert(k, static_cast<int>(strlen(k)));
  const char* expect[] = {"alpha", "bravo", "charlie", "delta"};
  for (int i = 0; i < 4; i++) {
    const char* key = nullptr;
    ASSERT_NE(a.EnumeratePtr(i, &key), nullptr);
    EXPECT_STREQ(key, expect[i]);
  }
  EXPECT_EQ(a.EnumeratePtr(4), nullptr);
  EXPECT_EQ(a.Get("charlie"), 7);
  EXPECT_EQ(a.Get("Charlie", -1), -1) << "case-sensitive by default";
  // Removes "alpha"; index 10 is past the end and changes nothing, which leaves three.
  a.DeleteByIndex(0);
  a.DeleteByIndex(10);
  EXPECT_EQ(a.GetSize(), 3);
  a.DeleteAll();
  EXPECT_EQ(a.GetSize(), 0);
}

TEST(AssocArray, ResortKeepsTheLastAddedOfEqualKeys) {
  gDisposed.clear();
  BASE_StringKeyedArray<char*> a(true, DisposeValue);
  // Many equal keys, so an unstable sort would shuffle them.
  for (int i = 0; i < 40; i++) {
    char v[16];
    snprintf(v, sizeof v, "b%d", i);
    a.AddUnsorted("b", strdup(v));
    a.AddUnsorted(i % 2 ? "a" : "c", strdup(i % 2 ? "a" : "c"));
  }
  a.Resort();
  ASSERT_EQ(a.GetSize(), 3);
  EXPECT_STREQ(a.Get("b"), "b39");
  const char* key = nullptr;
  a.EnumeratePtr(0, &key);
  EXPECT_STREQ(key, "a");
  // The loop adds 40 values under "b" and 20 each under "a" and "c", 80 in all. One per key
  // survives, so 77 are disposed; the three survivors go only when the array itself does, after
  // this check.
  EXPECT_EQ(gDisposed.size(), 77u);
}

// Whether another thread could take the mutex at this moment (it lets go again).
bool FreeForAnotherThread(BASE_Mutex* m) {
  bool taken = false;
  // Asking from the owning thread would prove nothing, since a recursive mutex lets its owner in
  // again. The join also makes it sound to read taken without an atomic.
  std::thread([&] {
    taken = m->TryEnter();
    if (taken) m->Leave();
  }).join();
  return taken;
}

TEST(Mutex, RecursiveOnOneThreadExclusiveAcrossThreads) {
  BASE_Mutex m;
  EXPECT_TRUE(FreeForAnotherThread(&m));
  std::atomic<bool> taken{false};
  // Declared outside the locked scope, so that it is joined after the lock is let go; a join
  // inside would wait forever for a thread that waits for the lock.
  std::thread waiter;
  {
    BASE_MutexLock outer(&m);
    BASE_MutexLock inner(&m);  // does not block
    EXPECT_FALSE(FreeForAnotherThread(&m)) << "held twice";
    waiter = std::thread([&] {
      BASE_MutexLock lock(&m);
      taken = true;
    });
    { BASE_MutexLock none(nullptr); }
    // Ends one of the two holds early. The scope will still destroy inner, so a lock on nothing is
    // built in its place; without it the destructor would run twice and leave the mutex once too
    // often.
    inner.~BASE_MutexLock();
    new (&inner) BASE_MutexLock(nullptr);
    EXPECT_FALSE(FreeForAnotherThread(&m)) << "still held once";
    EXPECT_FALSE(taken) << "the waiting thread got in while the lock was held";
  }
  waiter.join();
  EXPECT_TRUE(taken) << "the waiting thread got in once the lock was let go";
  EXPECT_TRUE(FreeForAnotherThread(&m));
}

// Milliseconds of the system's monotonic clock: the count between two
// readings lies within the monotonic clock's own count around them.
TEST(UpTime, CountsMilliseconds) {
  auto mono_ms = [] {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
  };
  double before = mono_ms();
  uint64_t t0 = UpTime::GetUpTime();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  uint64_t dt = UpTime::GetUpTime() - t0;
  double around = mono_ms() - before;
  EXPECT_GE(dt, 119u);
  // Cutting readings to whole milliseconds can add almost one to the span: from 10.9 to 131.0 is
  // 120.1, yet 131 - 10 gives 121.
  EXPECT_LE((double)dt, around + 1) << "whole milliseconds of the same clock";
}

TEST(Value, IsGreaterIsFalseForNaN) {
  Value a{1.0}, b{2.0}, n{std::nan("")};
  // The question is whether the second argument is greater than the first, so 1 followed by 2 is
  // true.
  EXPECT_TRUE(Value::IsGreater(a, b));
  EXPECT_FALSE(Value::IsGreater(b, a));
  EXPECT_FALSE(Value::IsGreater(a, n));
  EXPECT_FALSE(Value::IsGreater(n, b));
}

}  // namespace
