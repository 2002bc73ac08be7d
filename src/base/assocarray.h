// Sorted key-value arrays.
//
// BASE_AssocArrayImpl<K, V> is a map held as one array of pairs in ascending
// order of the key comparator, without duplicate keys, found by binary search.
// Optional callbacks copy keys on insertion and dispose of keys and values on
// removal; without them keys and values are stored and dropped as given.
// BASE_StringKeyedArray<V> is the form with NUL-terminated string keys, which
// it copies (strdup) and frees. K and V are plain values (pointers, numbers).
// No locking: one thread at a time.
#pragma once

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/heapbuf.h"

template <class K, class V>
class BASE_AssocArrayImpl {
 public:
  struct KeyVal {
    K key;
    V val;
  };
  using Compare = int (*)(K* a, K* b);
  using KeyCopy = K (*)(K key);
  using KeyDispose = void (*)(K key);
  using ValDispose = void (*)(V val);

  explicit BASE_AssocArrayImpl(Compare compare, KeyCopy keyCopy = nullptr, KeyDispose keyDispose = nullptr,
                               ValDispose valDispose = nullptr)
      : mCompare(compare), mKeyCopy(keyCopy), mKeyDispose(keyDispose), mValDispose(valDispose) {}
  BASE_AssocArrayImpl(const BASE_AssocArrayImpl&) = delete;
  BASE_AssocArrayImpl& operator=(const BASE_AssocArrayImpl&) = delete;
  ~BASE_AssocArrayImpl() { DeleteAll(true); }

  int GetSize() const { return mPairs.GetSize(); }

  // Index of key when found (found = true), else the index to insert it at.
  int LowerBound(K key, bool* found) const {
    int lo = 0, hi = GetSize();
    KeyVal* pairs = mPairs.Get();
    while (lo < hi) {
      int mid = (lo + hi) / 2;
      int c = mCompare(&key, &pairs[mid].key);
      if (c > 0) {
        lo = mid + 1;
      } else if (c == 0) {
        if (found) *found = true;
        return mid;
      } else {
        hi = mid;
      }
    }
    if (found) *found = false;
    return lo;
  }

  // Stores val under key (replacing and disposing a different old value; the
  // stored key stays). Returns the pair's index, or -1 when growing failed.
  int Insert(K key, V val) {
    bool found = false;
    int i = LowerBound(key, &found);
    if (found) {
      KeyVal* kv = mPairs.Get() + i;
      if (!(kv->val == val)) {
        if (mValDispose) mValDispose(kv->val);
        kv->val = val;
      }
      return i;
    }
    KeyVal kv{mKeyCopy ? mKeyCopy(key) : key, val};
    if (!mPairs.Insert(kv, i)) {
      if (mKeyCopy && mKeyDispose) mKeyDispose(kv.key);
      return -1;
    }
    return i;
  }

  // Address of the value stored under key (and the stored key), null if absent.
  V* GetPtr(K key, K* storedKey = nullptr) const {
    bool found = false;
    int i = LowerBound(key, &found);
    if (!found) return nullptr;
    KeyVal* kv = mPairs.Get() + i;
    if (storedKey) *storedKey = kv->key;
    return &kv->val;
  }

  // The value under key, or notFound.
  V Get(K key, V notFound = V()) const {
    V* p = GetPtr(key);
    return p ? *p : notFound;
  }

  void Delete(K key) {
    bool found = false;
    int i = LowerBound(key, &found);
    if (found) DeleteByIndex(i);
  }

  void DeleteByIndex(int index) {
    if (index < 0 || index >= GetSize()) return;
    KeyVal* kv = mPairs.Get() + index;
    if (mKeyDispose) mKeyDispose(kv->key);
    if (mValDispose) mValDispose(kv->val);
    mPairs.Delete(index);
  }

  // Disposes every key and value (index order, key before value) and empties.
  void DeleteAll(bool allowShrink = false) {
    int n = GetSize();
    KeyVal* pairs = mPairs.Get();
    for (int i = 0; i < n; i++) {
      if (mKeyDispose) mKeyDispose(pairs[i].key);
      if (mValDispose) mValDispose(pairs[i].val);
    }
    mPairs.Clear(allowShrink);
  }

  // Value address and key at index; null outside 0..size-1.
  V* EnumeratePtr(int index, K* key = nullptr) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    KeyVal* kv = mPairs.Get() + index;
    if (key) *key = kv->key;
    return &kv->val;
  }

  // Appends without ordering; a bulk load ends with Resort. False when
  // growing failed.
  bool AddUnsorted(K key, V val) {
    KeyVal kv{mKeyCopy ? mKeyCopy(key) : key, val};
    if (mPairs.Add(&kv, 1)) return true;
    if (mKeyCopy && mKeyDispose) mKeyDispose(kv.key);
    return false;
  }

  // Sorts the pairs (stable) and, of each run of equal keys, keeps the last
  // added one, disposing the others.
  void Resort() {
    if (GetSize() < 2 || !mCompare) return;
    KeyVal* pairs = mPairs.Get();
    Compare cmp = mCompare;
    std::stable_sort(pairs, pairs + GetSize(), [cmp](const KeyVal& a, const KeyVal& b) {
      return cmp(const_cast<K*>(&a.key), const_cast<K*>(&b.key)) < 0;
    });
    for (int i = 0; i + 1 < GetSize();) {
      pairs = mPairs.Get();
      if (mCompare(&pairs[i].key, &pairs[i + 1].key) == 0) {
        DeleteByIndex(i);
      } else {
        i++;
      }
    }
  }

 private:
  BASE_TypedBuf<KeyVal> mPairs;
  Compare mCompare;
  KeyCopy mKeyCopy;
  KeyDispose mKeyDispose;
  ValDispose mValDispose;
};

template <class V>
class BASE_StringKeyedArray : public BASE_AssocArrayImpl<const char*, V> {
 public:
  using Base = BASE_AssocArrayImpl<const char*, V>;

  explicit BASE_StringKeyedArray(bool caseSensitive = true, typename Base::ValDispose valDispose = nullptr)
      : Base(caseSensitive ? cmpstr : cmpistr, dupstr, freestr, valDispose) {}

  static int cmpstr(const char** a, const char** b) { return strcmp(*a, *b); }
  static int cmpistr(const char** a, const char** b) { return strcasecmp(*a, *b); }
  static const char* dupstr(const char* s) { return strdup(s); }
  static void freestr(const char* s) { free(const_cast<char*>(s)); }
  // Value disposer for arrays of char* values made with malloc/strdup.
  static void freecharptr(char* p) { free(p); }
};
