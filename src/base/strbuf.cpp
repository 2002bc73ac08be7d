/*
 * Keeps the text in one heap block whose terminator, not the block's size, tells where it ends.
 * Set, Append and the formatted variants work out a byte count first and then write through
 * __doSet, which grows the block, copes with text taken from the string itself and terminates.
 * DeleteSub edits the block directly.
 */
#include "base/strbuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* BASE_String::Get() const {
  const char* data = static_cast<const char*>(mHeap.Get());
  return data ? data : "";
}

int BASE_String::GetLength() const {
  const char* data = static_cast<const char*>(mHeap.Get());
  return data ? static_cast<int>(strlen(data)) : 0;
}

int BASE_String::TakenLength(const char* text, int limit) {
  if (!text) return 0;
  if (limit <= 0) return static_cast<int>(strlen(text));
  return static_cast<int>(strnlen(text, static_cast<size_t>(limit)));
}

void BASE_String::Set(const char* text, int limit) { __doSet(0, text, TakenLength(text, limit), 0); }

void BASE_String::Append(const char* text, int limit) {
  int length = TakenLength(text, limit);
  if (length < 1) return;
  __doSet(GetLength(), text, length, 0);
}

void BASE_String::__doSet(int position, const char* text, int length, int tailLength) {
  if (position == 0 && length == 0 && tailLength == 0) {
    char* data = static_cast<char*>(mHeap.Resize(1, false));
    if (data) data[0] = 0;
    return;
  }
  if (length < 1 || position < 0 || tailLength < 0) return;

  // Text from inside this string is copied out first: growth may move the
  // block and the tail move may overwrite it.
  char* copy = nullptr;
  const char* own = static_cast<const char*>(mHeap.Get());
  if (own && text >= own && text < own + mHeap.GetSize()) {
    copy = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (!copy) return;
    memcpy(copy, text, static_cast<size_t>(length));
    text = copy;
  }

  // Summed in 64 bits, since large int lengths added together could overflow an int.
  int64_t needed = int64_t(position) + length + tailLength + 1;
  int64_t former = mHeap.GetSize();
  if (former < needed) mHeap.Resize(needed, false);
  // Checking the size again catches a failed growth: nothing has been written yet, so the old text
  // stands.
  if (mHeap.GetSize() >= needed) {
    char* data = static_cast<char*>(mHeap.Get());
    // The tail moves before the new bytes land on its old place: XY at 2 of abcde with a tail of 3
    // shifts cde to 4, giving abXYcde.
    if (tailLength > 0) memmove(data + position + length, data + position, static_cast<size_t>(tailLength));
    memcpy(data + position, text, static_cast<size_t>(length));
    data[position + length + tailLength] = 0;
    if (needed < former) mHeap.Resize(needed, false);
  }
  free(copy);
}

void BASE_String::SetFormatted(int limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetAppendFormattedArgs(false, limit, format, args);
  va_end(args);
}

void BASE_String::AppendFormatted(int limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetAppendFormattedArgs(true, limit, format, args);
  va_end(args);
}

void BASE_String::SetAppendFormattedArgs(bool append, int limit, const char* format, va_list args) {
  if (limit < 0 || !format) return;
  // Format into a block of our own: an argument may point into this string,
  // and a format error must leave the text untouched.
  char* text = static_cast<char*>(malloc(static_cast<size_t>(limit) + 1));
  if (!text) return;
  int formatted = vsnprintf(text, static_cast<size_t>(limit) + 1, format, args);
  if (formatted >= 0) {
    // vsnprintf returns the length the full text would have had, even when it was cut: 123456
    // under a limit of 4 returns 6 and keeps 1234.
    int length = formatted < limit ? formatted : limit;
    if (!append) {
      __doSet(0, text, length, 0);
    } else if (length > 0) {
      __doSet(GetLength(), text, length, 0);
    }
  }
  free(text);
}

void BASE_String::DeleteSub(int position, int length) {
  int total = GetLength();
  if (position < 0 || position >= total || length <= 0) return;
  if (length > total - position) length = total - position;
  char* data = static_cast<char*>(mHeap.Get());
  // One byte more than the rest carries the terminator along: cutting 2 at 1 from abcdef moves 4
  // bytes and leaves adef.
  memmove(data + position, data + position + length, static_cast<size_t>(total - position - length + 1));
  mHeap.Resize(total - length + 1, false);
}
