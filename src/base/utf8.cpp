/*
 * Decodes and encodes one character at a time. BASE_Utf8Next does all the checking; BASE_Utf8Read
 * and BASE_Utf8Valid call it and differ in what they make of its 0: a Latin-1 character or a
 * failure.
 */
#include "base/utf8.h"

namespace {

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

int BASE_Utf8Next(const char* s, size_t len, uint32_t* cp) {
  if (len == 0) return 0;
  const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
  unsigned c = u[0];
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  // 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and F5 upward
  // would pass U+10FFFF.
  if (c < 0xC2 || c > 0xF4) return 0;
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (len < n) return 0;
  // Drops the length bits of the lead byte: for E2 82 AC the mask is 0F, and v goes 2, 82, 20AC.
  uint32_t v = c & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if (!continuation(u[i])) return 0;
    v = (v << 6) | (u[i] & 0x3F);
  }
  // Overlong three- and four-byte forms, surrogate halves, values past Unicode.
  if ((n == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 4 && (v < 0x10000 || v > 0x10FFFF))) return 0;
  *cp = v;
  return (int)n;
}

int BASE_Utf8Read(const char* s, size_t len, uint32_t* cp) {
  if (len == 0) return 0;
  int n = BASE_Utf8Next(s, len, cp);
  if (n > 0) return n;
  *cp = (unsigned char)s[0];
  return 1;
}

bool BASE_Utf8Valid(const char* s, size_t n) {
  uint32_t cp;
  for (size_t i = 0; i < n;) {
    int k = BASE_Utf8Next(s + i, n - i, &cp);
    if (k == 0) return false;
    i += (size_t)k;
  }
  return true;
}

int BASE_Utf8Encode(uint32_t cp, char out[4]) {
  // Replaced up front, so that the branches below see only encodable values.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = BASE_UTF8_REPLACEMENT;
  if (cp < 0x80) {
    out[0] = (char)cp;
    return 1;
  }
  if (cp < 0x800) {
    out[0] = (char)(0xC0 | (cp >> 6));
    out[1] = (char)(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = (char)(0xE0 | (cp >> 12));
    out[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
    out[2] = (char)(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = (char)(0xF0 | (cp >> 18));
  out[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
  out[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
  out[3] = (char)(0x80 | (cp & 0x3F));
  return 4;
}
