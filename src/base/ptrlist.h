// Growable array of pointers to T. The list does not own its pointees: Delete
// and the destructor never free them; Empty(true) deletes them when the caller
// holds them by this list. One thread at a time.
#pragma once

#include "base/heapbuf.h"

template <class T>
class BASE_PtrList {
 public:
  BASE_PtrList() = default;
  BASE_PtrList(const BASE_PtrList&) = delete;
  BASE_PtrList& operator=(const BASE_PtrList&) = delete;

  T** GetList() const { return static_cast<T**>(mHeap.Get()); }
  int GetSize() const { return static_cast<int>(mHeap.GetSize() / static_cast<int64_t>(sizeof(T*))); }
  // The pointer at index, null outside 0..size-1.
  T* Get(int index) const { return index >= 0 && index < GetSize() ? GetList()[index] : nullptr; }

  // Appends p; returns p, or null when the array could not grow.
  T* Add(T* p) {
    int n = GetSize();
    mHeap.Resize(static_cast<int64_t>(n + 1) * static_cast<int64_t>(sizeof(T*)), false);
    if (GetSize() != n + 1) return nullptr;
    GetList()[n] = p;
    return p;
  }

  // Makes room for n pointers in all, so that Adds up to that size cannot
  // fail; false, changing nothing, when the array could not grow.
  bool Reserve(int n) {
    int64_t size = mHeap.GetSize();
    int64_t bytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(T*));
    if (bytes <= size) return true;
    mHeap.Resize(bytes, false);
    bool grown = mHeap.GetSize() == bytes;
    mHeap.Resize(size, false);
    return grown;
  }

  // Puts p at index (clamped to 0..size), moving the later pointers up;
  // returns p, or null when the array could not grow.
  T* Insert(int index, T* p) {
    int n = GetSize();
    if (!Add(p)) return nullptr;
    index = index < 0 ? 0 : (index > n ? n : index);
    T** list = GetList();
    memmove(list + index + 1, list + index, sizeof(T*) * static_cast<size_t>(n - index));
    list[index] = p;
    return p;
  }

  // First index holding p; -1 for a null p or when absent.
  int Find(const T* p) const {
    if (!p) return -1;
    int n = GetSize();
    T** list = GetList();
    for (int i = 0; i < n; i++) {
      if (list[i] == p) return i;
    }
    return -1;
  }

  // Removes the pointer at index (the pointee is not freed).
  void Delete(int index) {
    int n = GetSize();
    if (index < 0 || index >= n) return;
    T** list = GetList();
    memmove(list + index, list + index + 1, sizeof(T*) * static_cast<size_t>(n - index - 1));
    mHeap.Resize(static_cast<int64_t>(n - 1) * static_cast<int64_t>(sizeof(T*)), false);
  }

  // Removes every pointer; deletePointees deletes each pointee first.
  void Empty(bool deletePointees = false) {
    if (deletePointees) {
      for (int i = GetSize() - 1; i >= 0; i--) delete GetList()[i];
    }
    mHeap.Resize(0, false);
  }

 private:
  BASE_HeapBuf mHeap{4096};
};
