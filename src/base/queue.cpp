/*
 * Keeps unread bytes between a read position and the end of one heap block: appending grows the
 * block, reading only moves the position, and Compact, Clear or an Add that finds nothing pending
 * reclaims the space in front.
 */
#include "base/queue.h"

#include <cstring>

void* BASE_Queue::Add(const void* data, int64_t length) {
  if (mReadPos >= mHeap.GetSize()) {
    mReadPos = 0;
    mHeap.Resize(0, false);
  }
  if (length < 1) return nullptr;
  int64_t old = mHeap.GetSize();
  // Data from inside the queue is addressed by offset across the growth.
  const char* base = static_cast<const char*>(mHeap.Get());
  const char* src = static_cast<const char*>(data);
  int64_t inside = (base && src >= base && src < base + old) ? src - base : -1;
  mHeap.Resize(old + length, false);
  if (mHeap.GetSize() != old + length) return nullptr;
  char* dest = static_cast<char*>(mHeap.Get()) + old;
  if (inside >= 0) src = static_cast<const char*>(mHeap.Get()) + inside;
  // With null data the new bytes are left for the caller to fill through the returned address.
  if (src) memmove(dest, src, static_cast<size_t>(length));
  return dest;
}

void* BASE_Queue::Get() const {
  if (Available() <= 0) return nullptr;
  return static_cast<char*>(mHeap.Get()) + mReadPos;
}

void BASE_Queue::Advance(int64_t n) {
  if (n <= 0) return;
  mReadPos += n < Available() ? n : Available();
}

void BASE_Queue::Compact() {
  if (mReadPos <= 0) return;
  int64_t pending = Available();
  char* data = static_cast<char*>(mHeap.Get());
  // The move comes before the shrink, which would otherwise cut off the tail.
  if (pending > 0) memmove(data, data + mReadPos, static_cast<size_t>(pending));
  mHeap.Resize(pending, false);
  mReadPos = 0;
}

void BASE_Queue::Clear() {
  mHeap.Resize(0, false);
  mReadPos = 0;
}
