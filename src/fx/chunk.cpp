/*
 * Appends values to a growable byte buffer and reads them back by position, the caller passing the
 * position returned by one read to the next. Numbers and bools go through PutBytes and GetBytes,
 * which hold the growth and range checks. A failed append stays noted until Clear, so a writer can
 * make a whole series of puts and ask GrowthFailed once at the end.
 */
#include "fx/chunk.h"

#include <cstdint>
#include <cstring>

#include "base/strbuf.h"

void ByteChunk::InitChunkWithIFxVer(ByteChunk* chunk) {
  chunk->Clear();
  int32_t magic = IFX_VERSION_MAGIC;
  int32_t version = IFX_VERSION;
  chunk->Put(&magic);
  chunk->Put(&version);
}

int ByteChunk::GetIFxVerFromChunk(const ByteChunk* chunk, int* pos) {
  int32_t magic = 0;
  int32_t version = 0;
  int afterMagic = chunk->Get(&magic, *pos);
  if (afterMagic < 0 || magic != IFX_VERSION_MAGIC) return 0;
  int afterVersion = chunk->Get(&version, afterMagic);
  if (afterVersion < 0) {
    *pos = -1;
    return 0;
  }
  *pos = afterVersion;
  return version;
}

int ByteChunk::PutBytes(const void* data, int size) {
  if (size > 0 && !mBytes.Add(static_cast<const unsigned char*>(data), size)) mGrowthFailed = true;
  return mBytes.GetSize();
}

int ByteChunk::GetBytes(void* buf, int size, int startPos) const {
  // Compares size with the bytes left instead of adding it to startPos, since that sum could
  // overflow. With 10 bytes held, reading 4 from position 8 fails because 4 > 2.
  if (startPos < 0 || size < 0 || startPos > mBytes.GetSize() || size > mBytes.GetSize() - startPos) return -1;
  if (size > 0) memcpy(buf, mBytes.Get() + startPos, static_cast<size_t>(size));
  return startPos + size;
}

int ByteChunk::PutStr(const char* str) {
  // A null string is written like an empty one: a length of 0 and no bytes.
  int32_t len = str ? static_cast<int32_t>(strlen(str)) : 0;
  Put(&len);
  return PutBytes(str, len);
}

int ByteChunk::GetStr(BASE_String* str, int startPos) const {
  int32_t len = 0;
  int strStart = Get(&len, startPos);
  if (strStart < 0 || len < 0 || len > mBytes.GetSize() - strStart) return -1;
  if (len > 0) {
    // The bytes may hold a NUL; Set stops there, as a text would.
    str->Set(reinterpret_cast<const char*>(mBytes.Get() + strStart), len);
  }
  return strStart + len;
}

int ByteChunk::PutBool(bool b) {
  unsigned char byte = b ? 1 : 0;
  return PutBytes(&byte, 1);
}

int ByteChunk::GetBool(bool* b, int startPos) const {
  unsigned char byte = 0;
  int pos = GetBytes(&byte, 1, startPos);
  if (pos >= 0) *b = byte != 0;
  return pos;
}

// An incomplete chunk makes this one incomplete too.
int ByteChunk::PutChunk(const ByteChunk* chunk) {
  if (chunk->GrowthFailed()) mGrowthFailed = true;
  return PutBytes(chunk->GetData(), chunk->Size());
}

int ByteChunk::Resize(int n) {
  int old = Size();
  if (n <= 0)
    mBytes.Clear(false);
  else if (!mBytes.Resize(n, false))
    mGrowthFailed = true;
  // Tests the size actually reached, so nothing is cleared after a failed growth. Going from 4 to
  // 10 bytes zeroes bytes 4 to 9.
  if (Size() > old) memset(mBytes.Get() + old, 0, static_cast<size_t>(Size() - old));
  return Size();
}
