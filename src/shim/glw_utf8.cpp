// UTF-8 decoding for the key events of the small OpenGL windowing layer.
#include "shim/glw.h"

uint32_t glwDecodeUTF8(const uint8_t* s) {
  const uint32_t bad = 0xFFFD;
  uint32_t c = s[0];
  if (c < 0x80) return c;
  if (c < 0xC2 || c > 0xF4) return bad;
  int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  uint32_t cp = c & (0x3F >> n);
  for (int i = 1; i <= n; i++) {
    if ((s[i] & 0xC0) != 0x80) return bad;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  // Overlong forms, surrogate halves (never characters) and values past Unicode.
  if ((n == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF)
    return bad;
  return cp;
}
