/*
 * Combines one source colour into one destination pixel, choosing the combiner from the mode and
 * the weight on every call.
 */
#include "pix/combine.h"

PIX_pixel PIX_CombinePixels(PIX_pixel dest, PIX_pixel src, float alpha, int mode) {
  // Starts as dest, so the result is the unchanged pixel if no combiner runs.
  PIX_pixel out = dest;
  pix_detail::withBlitCombiner(mode, pix_detail::weightOf(alpha), [&](auto c) {
    decltype(c)::doPix(&out, PIX_GETR(src), PIX_GETG(src), PIX_GETB(src), PIX_GETA(src), pix_detail::weightOf(alpha));
  });
  return out;
}

void PIX_CombinePixels2(PIX_pixel* dest, int r, int g, int b, int a, int ia, int mode) {
  if (!dest) return;
  // 256 is full weight.
  if (ia > 256) ia = 256;
  pix_detail::withBlitCombiner(mode, ia, [&](auto c) { decltype(c)::doPix(dest, r, g, b, a, ia); });
}

void PIX_CombinePixels2Clamp(PIX_pixel* dest, int r, int g, int b, int a, int ia, int mode) {
  if (!dest || ia <= 0) return;
  if (ia > 256) ia = 256;
  // Keeps the low byte and bit 16, so 0x103 selects case 3, while 0x10003 matches no case and goes
  // to PIX_CombinePixels2 with its mode intact.
  switch (mode & 0x100FF) {
    case 0:
      if (ia == 256)
        _PIX_CombinePixelsClobberClamp::doPix(dest, r, g, b, a, ia);
      else
        _PIX_CombinePixelsCopyClamp::doPix(dest, r, g, b, a, ia);
      return;
    case 3: _PIX_CombinePixelsMulClamp::doPix(dest, r, g, b, a, ia); return;
    case 0x10000:
      if (ia == 256)
        _PIX_CombinePixelsCopySourceAlphaIgnoreAlphaParmClamp::doPix(dest, r, g, b, a, ia);
      else
        _PIX_CombinePixelsCopySourceAlphaNoClamp::doPix(dest, r, g, b, a, ia);
      return;
  }
  PIX_CombinePixels2(dest, r, g, b, a, ia, mode);
}
