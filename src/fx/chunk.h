// ByteChunk: a growable byte buffer of plug-in state (a state chunk holds the
// parameters' plain values as 8-byte doubles in index order). Numbers are in
// the machine's byte order. Reads name a start position and give the position
// after the data, or -1 when the position is negative or the read would pass
// the end (nothing is read then). One thread at a time.
#pragma once

#include "base/heapbuf.h"

class BASE_String;

// Marker ("tffp" in byte order) and framework version of the version header
// that starts a chunk inside program and bank files.
#define IFX_VERSION_MAGIC 0x70666674
#define IFX_VERSION 0x00010000

class ByteChunk {
 public:
  // Empties the chunk and writes the version header (8 bytes).
  static void InitChunkWithIFxVer(ByteChunk* chunk);
  // The framework version when the 4 bytes at *pos hold the marker (then *pos
  // moves past the header); 0 with *pos unchanged when they do not; 0 with
  // *pos = -1 when the marker is there but the version is cut off.
  static int GetIFxVerFromChunk(const ByteChunk* chunk, int* pos);

  // Appends size bytes; returns the new size (the old one when growing
  // failed, which GrowthFailed then tells).
  int PutBytes(const void* data, int size);
  int GetBytes(void* buf, int size, int startPos) const;

  template <class T>
  int Put(const T* value) {
    return PutBytes(value, static_cast<int>(sizeof(T)));
  }
  template <class T>
  int Get(T* value, int startPos) const {
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

  // A string as a 32-bit length and its bytes (no terminator).
  int PutStr(const char* str);
  // Reads such a string into str; a length of 0 leaves str unchanged. -1 for
  // a negative length or a string that passes the end (str unchanged).
  int GetStr(BASE_String* str, int startPos) const;
  // A bool as one byte, 1 or 0.
  int PutBool(bool b);
  int GetBool(bool* b, int startPos) const;
  int PutChunk(const ByteChunk* chunk);

  // Empty, and no growth failed.
  void Clear() {
    mBytes.Clear(false);
    mGrowthFailed = false;
  }
  // A Put or Resize since the chunk was made or cleared could not grow it
  // (it kept its size then): what it holds is incomplete.
  bool GrowthFailed() const { return mGrowthFailed; }
  int Size() const { return mBytes.GetSize(); }
  // Resizes to n bytes, added bytes zeroed; returns the size.
  int Resize(int n);
  unsigned char* GetData() const { return mBytes.Get(); }

 private:
  BASE_TypedBuf<unsigned char> mBytes;
  bool mGrowthFailed = false;
};
