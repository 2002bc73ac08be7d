// BASE_Queue: growable byte queue. Add appends behind the pending bytes; the
// reader takes bytes from the front with Get/Available/Advance. Bytes before
// the read position are consumed; when everything is consumed the next Add
// starts again at offset 0. Sizes in bytes (64-bit). One thread at a time.
#pragma once

#include "base/heapbuf.h"

class BASE_Queue {
 public:
  // Appends length bytes (copied from data when it is not null); returns the
  // address of the added bytes, or null when length < 1 or growing failed.
  void* Add(const void* data, int64_t length);

  // The pending bytes (null when none) and their count.
  void* Get() const;
  int64_t Available() const { return mHeap.GetSize() - mReadPos; }
  // Consumes up to n pending bytes.
  void Advance(int64_t n);
  // Moves the pending bytes to the front of the block.
  void Compact();
  void Clear();

 private:
  BASE_HeapBuf mHeap{4096};
  int64_t mReadPos = 0;
};
