// BASE_String: growable NUL-terminated text over a BASE_HeapBuf of
// granularity 128. Set/Append take at most `limit` characters (limit <= 0:
// the whole text); their text may point into the string itself. A failed
// growth or a failed format leaves the string as it was. Never throws; one
// thread at a time.
#pragma once

#include <cstdarg>

#include "base/heapbuf.h"

class BASE_String {
 public:
  BASE_String() = default;
  explicit BASE_String(const char* text) { Set(text); }
  BASE_String(const BASE_String& other) { Set(other.Get()); }
  BASE_String& operator=(const BASE_String& other) {
    Set(other.Get());
    return *this;
  }

  // The text; "" when empty (never null).
  const char* Get() const;
  int GetLength() const;

  void Set(const char* text, int limit = 0);
  void Append(const char* text, int limit = 0);
  // Formats at most limit characters (limit >= 0) in place of / behind the text.
  void SetFormatted(int limit, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void AppendFormatted(int limit, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void SetAppendFormattedArgs(bool append, int limit, const char* format, va_list args);
  // Removes up to length characters at position; nothing for a position
  // outside the text or an empty string.
  void DeleteSub(int position, int length);

  // Core of Set and Append: writes length bytes of text at position, moving
  // the tailLength bytes found there up behind it, and terminates. All three
  // zero empties the string; length < 1 or position < 0 does nothing.
  void __doSet(int position, const char* text, int length, int tailLength);

 private:
  static int TakenLength(const char* text, int limit);

  BASE_HeapBuf mHeap{128};
};
