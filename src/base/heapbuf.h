// Growable blocks of memory: the storage under every container of the system.
//
// BASE_HeapBuf is a block of bytes from the system heap (malloc/realloc/free)
// that grows geometrically and shrinks only on request. Sizes are byte counts
// held in 64 bits, so blocks above 2 GiB work; a growth that cannot be met
// (allocation failure or a size beyond what the address space can hold)
// returns null and leaves size and contents as they were. Nothing throws.
//
// BASE_TypedBuf<T> is an array of trivially copyable T over a BASE_HeapBuf of
// granularity 4096; sizes are element counts (int). It is copyable (a copy
// that cannot allocate comes out empty) and cheap to move, so channel sets are
// std::vector<BASE_TypedBuf<double>>.
//
// No container locks: one thread at a time, under its owner's lock.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>

class BASE_HeapBuf {
 public:
  explicit BASE_HeapBuf(int granularity = 4096) : mGranularity(granularity > 0 ? granularity : 1) {}
  BASE_HeapBuf(const BASE_HeapBuf& other) : mGranularity(other.mGranularity) { CopyFrom(&other, false); }
  BASE_HeapBuf(BASE_HeapBuf&& other) noexcept;
  BASE_HeapBuf& operator=(const BASE_HeapBuf& other);
  BASE_HeapBuf& operator=(BASE_HeapBuf&& other) noexcept;
  ~BASE_HeapBuf();

  // The data, or null while the used size is 0 (even when a block is kept).
  void* Get() const { return mSize > 0 ? mData : nullptr; }
  int64_t GetSize() const { return mSize; }
  int64_t GetAlloc() const { return mAlloc; }
  int GetGranularity() const { return mGranularity; }

  // Sets the used size (negative counts as 0). Grows by half again (at least
  // one granularity); reallocates to shrink only when allowShrink is set and
  // the size falls below both half the allocation and the allocation less four
  // granularities. Returns the data pointer: null for size 0, and the old
  // pointer (null when empty) with nothing changed when growing failed.
  void* Resize(int64_t size, bool allowShrink = true);

  // exact: same granularity and allocation as other; else an ordinary resize.
  // Copying from itself does nothing. A failed allocation leaves it empty.
  void CopyFrom(const BASE_HeapBuf* other, bool exact = false);

  // The allocation a growth to size would make; exposed for the containers'
  // tests of the sizing rule. Negative when size cannot be held.
  int64_t AllocationFor(int64_t size) const;

 private:
  void FreeAll();

  void* mData = nullptr;
  int64_t mAlloc = 0;
  int64_t mSize = 0;
  int mGranularity;
};

// For tests of what a failed allocation leaves: after `count` more blocks of
// at least minBytes are allocated (or grown to that size) by BASE_HeapBuf,
// every further one fails as if the system had no memory, until this is
// called again; smaller blocks are not affected. A negative count (the
// default) lets every allocation through. Any thread.
void BASE_FailHeapAllocationsAfter(int64_t count, int64_t minBytes = 0);

// Maps the pages of [block, block + bytes) in ahead of their first writes:
// one call instead of a page fault per page. Contents stay as they are, so
// another thread may be writing the block meanwhile. Only a hint: where the
// system cannot, the pages fault in as they are written. Any thread.
void BASE_MapIn(void* block, int64_t bytes);

template <class T>
class BASE_TypedBuf {
  static_assert(std::is_trivially_copyable<T>::value, "BASE_TypedBuf holds plain values");

 public:
  BASE_TypedBuf() : mHeap(4096) {}
  BASE_TypedBuf(const BASE_TypedBuf&) = default;
  BASE_TypedBuf(BASE_TypedBuf&&) noexcept = default;
  BASE_TypedBuf& operator=(const BASE_TypedBuf&) = default;
  BASE_TypedBuf& operator=(BASE_TypedBuf&&) noexcept = default;

  T* Get() const { return static_cast<T*>(mHeap.Get()); }
  int GetSize() const { return static_cast<int>(mHeap.GetSize() / static_cast<int64_t>(sizeof(T))); }

  // Element-unit resize; null when n is 0 or when growing failed (unchanged).
  // The result must be looked at: a growth that failed leaves the old size.
  [[nodiscard]] T* Resize(int n, bool allowShrink = true) {
    if (n < 0) n = 0;
    int64_t bytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T));
    mHeap.Resize(bytes, allowShrink);
    return mHeap.GetSize() == bytes ? Get() : nullptr;
  }

  // Size becomes n, copied from src or zeroed when src is null. src may point
  // into this buffer. n < 0: nothing, null.
  [[nodiscard]] T* Set(const T* src, int n) {
    if (n < 0) return nullptr;
    int64_t offset = Offset(src);
    if (!Grow(n)) return nullptr;
    T* data = Get();
    if (!data) return nullptr;
    if (offset >= 0) src = data + offset;  // the block may have moved
    if (src) {
      if (src != data) memmove(data, src, sizeof(T) * static_cast<size_t>(n));
    } else {
      memset(static_cast<void*>(data), 0, sizeof(T) * static_cast<size_t>(n));
    }
    return data;
  }

  // Appends n values from src (which may point into this buffer) or zeros.
  // Returns the first new element, null when n <= 0 or growing failed.
  [[nodiscard]] T* Add(const T* src, int n) {
    if (n <= 0) return nullptr;
    int old = GetSize();
    if (static_cast<int64_t>(old) + n > INT_MAX) return nullptr;
    int64_t offset = Offset(src);
    if (!Grow(old + n)) return nullptr;
    T* data = Get();
    if (offset >= 0) src = data + offset;
    if (src) {
      memmove(data + old, src, sizeof(T) * static_cast<size_t>(n));
    } else {
      memset(static_cast<void*>(data + old), 0, sizeof(T) * static_cast<size_t>(n));
    }
    return data + old;
  }

  // Inserts value at index (0..size); null when out of range or growing failed.
  [[nodiscard]] T* Insert(const T& value, int index) {
    int old = GetSize();
    if (index < 0 || index > old || old == INT_MAX) return nullptr;
    T v = value;  // value may live in this buffer
    if (!Grow(old + 1)) return nullptr;
    T* data = Get();
    memmove(data + index + 1, data + index, sizeof(T) * static_cast<size_t>(old - index));
    data[index] = v;
    return data + index;
  }

  // Size 0; the block is kept unless allowShrink. Cannot fail.
  void Clear(bool allowShrink = true) { mHeap.Resize(0, allowShrink); }

  // Size n when n is at most the size (cannot fail); larger n does nothing.
  void Truncate(int n, bool allowShrink = true) {
    if (n >= 0 && n < GetSize()) mHeap.Resize(static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T)), allowShrink);
  }

  // Removes the element at index (0..size-1), keeping the allocation.
  T* Delete(int index) {
    int old = GetSize();
    if (index < 0 || index >= old) return Get();
    T* data = Get();
    memmove(data + index, data + index + 1, sizeof(T) * static_cast<size_t>(old - index - 1));
    return Resize(old - 1, false);
  }

  const BASE_HeapBuf& GetHeap() const { return mHeap; }

 private:
  bool Grow(int n) { return Resize(n, false) != nullptr || n == 0; }

  // Element offset of p inside this buffer's used elements, else -1.
  int64_t Offset(const T* p) const {
    const T* data = Get();
    if (!p || !data) return -1;
    std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t b = reinterpret_cast<std::uintptr_t>(data);
    if (a < b || a >= b + sizeof(T) * static_cast<std::uintptr_t>(GetSize())) return -1;
    return static_cast<int64_t>((a - b) / sizeof(T));
  }

  BASE_HeapBuf mHeap;
};
