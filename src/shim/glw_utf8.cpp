// UTF-8 decoding for the key events of the small OpenGL windowing layer.
#include "base/utf8.h"
#include "shim/glw.h"

uint32_t glwDecodeUTF8(const uint8_t* s) {
  uint32_t cp;
  return BASE_Utf8Next((const char*)s, 4, &cp) ? cp : BASE_UTF8_REPLACEMENT;
}
