#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pix/blit.h"
#include "pix/combine.h"
#include "pix/lines.h"
#include "pix/rect.h"
#include "pixtest.h"

// Exact results of the combine formulas, worked out by hand per channel.
TEST(Combine, ExactResultsOfEveryMode) {
  struct Case {
    const char* what;
    PIX_pixel dest, src;
    float alpha;
    int mode;
    PIX_pixel expect;
  } cases[] = {
      {"copy at full weight replaces all four bytes", 0x11223344, 0x00FF8001, 1.0f, 0, 0x00FF8001},
      // 0.3 -> ia 76: 0x00 + (0xFF - 0x00) * 180 / 256 = 179; 0xFF + (0 - 0xFF) * 180 / 256 = 76
      {"copy at 0.3", 0xFF000000, 0x00FFFFFF, 0.3f, 0, 0xB34C4C4C},
      {"add saturates", 0x80C0F010, 0x40808080, 0.5f, 1, 0xA0FFFF50},
      // k = 128: 0x20 * 256 / 128 = 0x40, 0x40 -> 0x80, 0x80 -> 256 -> 255; alpha k = 0 keeps 0
      {"dodge", 0x00204080, 0x00808080, 1.0f, 2, 0x004080FF},
      {"dodge with k of 255 turns non-zero channels to 255", 0x00200001, 0xFFFFFFFF, 1.0f, 2, 0x00FF00FF},
      {"multiply by white at full weight: 255 * 65280 >> 16 = 254", 0xFFFFFFFF, 0xFFFFFFFF, 1.0f, 3, 0xFEFEFEFE},
      {"multiply by black at half weight", 0xFF808080, 0x00000000, 0.5f, 3, 0x7F404040},
      {"overlay with 128 changes nothing", 0x12345678, 0x80808080, 0.8f, 4, 0x12345678},
      // S = 65280; d = 128: (-32512 * 128 / 256 + 65280) * 128 >> 15 = 191
      {"overlay with white", 0x00FF8000, 0xFFFFFFFF, 1.0f, 4, 0x00FFBF00},
      {"HSV adjust with (128, 128, 128) keeps grey, takes source alpha", 0xFF808080, 0x20808080, 1.0f, 5, 0x20808080},
      {"HSV adjust: blue raises the value", 0x00808080, 0xFF8080FF, 1.0f, 5, 0xFFFFFFFF},
      {"source alpha 0 leaves the destination", 0x11223344, 0x00FFFFFF, 1.0f, 0x10000, 0x11223344},
      {"source alpha 255 replaces colour, alpha 255", 0x11223344, 0xFF0A0B0C, 1.0f, 0x10000, 0xFF0A0B0C},
      // 255 + (0 - 255) * 127 / 256 = 129; 128 + (0 - 128) * 127 / 256 = 65; alpha 64 + 128
      {"source alpha 128 at full weight", 0x40000000, 0x80FF8000, 1.0f, 0x10000, 0xC0814100},
      // w = 128 * 256 / 256 = 128: 255 + (0 - 255) * 128 / 256 = 128; alpha 0 + 128
      {"source alpha at half weight", 0x00000000, 0xFFFF0000, 0.5f, 0x10000, 0x80800000},
      {"add with source alpha 0 draws nothing", 0x10101010, 0x00FFFFFF, 1.0f, 0x10001, 0x10101010},
      // w = 256 * 129 / 256 = 129: 0x10 + 0xFE * 129 / 256 = 16 + 127
      {"add with source alpha", 0x10101010, 0x80FEFEFE, 1.0f, 0x10001, 0x508F8F8F},
      {"multiply with source alpha 0 draws nothing", 0x10101010, 0x00000000, 1.0f, 0x10003, 0x10101010},
      {"a mode of 6 draws nothing", 0x11223344, 0xFFFFFFFF, 1.0f, 6, 0x11223344},
      {"zero weight draws nothing", 0x11223344, 0xFFFFFFFF, 0.0f, 1, 0x11223344},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PIX_CombinePixels(c.dest, c.src, c.alpha, c.mode), c.expect)
        << c.what << std::hex << " got 0x" << PIX_CombinePixels(c.dest, c.src, c.alpha, c.mode);
}

TEST(Combine, ClampAndNoClampDifferOnlyOutOfRange) {
  PIX_pixel a = 0xFFFFFFFF, b = 0xFFFFFFFF;
  // A red value of 300: the plain store keeps its low byte, the clamping one 255.
  PIX_CombinePixels2(&a, 300, 0, 0, 255, 256, 0);
  PIX_CombinePixels2Clamp(&b, 300, 0, 0, 255, 256, 0);
  EXPECT_EQ(a, 0xFF2C0000u);
  EXPECT_EQ(b, 0xFFFF0000u);
  // Multiply by 300 at full weight: 255 * 76800 >> 16 = 298 wraps to 42 without clamping.
  a = b = 0xFFFFFFFF;
  PIX_CombinePixels2(&a, 300, 255, 255, 255, 256, 3);
  PIX_CombinePixels2Clamp(&b, 300, 255, 255, 255, 256, 3);
  EXPECT_EQ(a >> 16 & 255, 42u);
  EXPECT_EQ(b >> 16 & 255, 255u);
  a = 0x12345678;
  PIX_CombinePixels2(&a, 1, 2, 3, 4, 0, 1);
  EXPECT_EQ(a, 0x12345678u);
}

TEST(Combine, WeightsOutsideZeroToOneAreClamped) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (int mode : {0, 1, 2, 3, 4, 5, 0x10000}) {
    EXPECT_EQ(PIX_CombinePixels(0x11223344, 0xFF808080, nan, mode), 0x11223344u) << mode;
    EXPECT_EQ(PIX_CombinePixels(0x11223344, 0xFF808080, -3.0f, mode), 0x11223344u) << mode;
    EXPECT_EQ(PIX_CombinePixels(0x11223344, 0xFF808080, 1e30f, mode),
              PIX_CombinePixels(0x11223344, 0xFF808080, 1.0f, mode))
        << mode;
  }
  GuardedBitmap b(4, 4, 0x11223344);
  PIX_FillRect(&b, 0, 0, 4, 4, 0xFFFFFFFF, nan, 1);
  PIX_Line(&b, 0, 0, 3, 3, 0xFFFFFFFF, -1.0f, 0, true);
  EXPECT_EQ(b.countNot(0x11223344), 0);
  PIX_FillRect(&b, 0, 0, 4, 4, 0xFF000000, 1e9f, 0);
  EXPECT_EQ(b.countNot(0xFF000000), 0);
}

TEST(Combine, HalfMixAndFillFastPaths) {
  // Whole-word half mix: each byte halved before the sum.
  GuardedBitmap d(1, 1, 0xFF0000FF), s(1, 1, 0x00FF00FF);
  PIX_Blit(&d, &s, 0, 0, nullptr, 0.5f, 0);
  EXPECT_EQ(d.at(0, 0), 0x7F7F00FEu);

  struct Case {
    float alpha;
    PIX_pixel expect;
  } fills[] = {
      {1.0f, 0x80FF4020},
      {0.5f, 0xBF7F202F},   // alpha 0x7F + 0x40, red 0 + 0x7F, green 0 + 0x20, blue 0x1F + 0x10
      {0.25f, 0xDE3F1036},  // a quarter of the colour plus a quarter and a half of the destination
      {0.75f, 0x9FBE3027},  // a half and a quarter of the colour plus a quarter of the destination
  };
  for (const Case& c : fills) {
    GuardedBitmap b(3, 2, 0xFE00003E);
    PIX_FillRect(&b, 0, 0, 3, 2, 0x80FF4020, c.alpha, 0);
    EXPECT_EQ(b.countNot(c.expect), 0) << c.alpha << std::hex << " got " << b.at(0, 0);
  }
}

TEST(Combine, FillTakesTheWeightAsAlphaValuePutPixelTheColours) {
  GuardedBitmap f(2, 2, 0xFF000000), p(2, 2, 0xFF000000);
  PIX_FillRect(&f, 0, 0, 2, 2, 0x00FFFFFF, 0.3f, 0);
  PIX_PutPixel(&p, 1, 1, 0x00FFFFFF, 0.3f, 0);
  // ia = 76 as the source alpha: 76 + (255 - 76) * 180 / 256 = 201
  EXPECT_EQ(f.at(0, 0), 0xC94C4C4Cu);
  EXPECT_EQ(p.at(1, 1), 0xB34C4C4Cu);
  EXPECT_EQ(p.at(0, 0), 0xFF000000u);
  // HSV adjust at full weight: the weight 256 as alpha value is stored as 255, not 0.
  GuardedBitmap h(2, 2, 0x00204060);
  PIX_FillRect(&h, 0, 0, 2, 2, 0xFF808080, 1.0f, 5);
  EXPECT_EQ(h.at(1, 1) >> 24, 255u);
  // Source alpha: the weight is scaled by the colour's alpha; alpha 0 draws nothing.
  GuardedBitmap s(2, 2, 0x11111111);
  PIX_FillRect(&s, 0, 0, 2, 2, 0x00FFFFFF, 1.0f, 0x10000);
  EXPECT_EQ(s.countNot(0x11111111), 0);
  PIX_FillRect(&s, 0, 0, 2, 2, 0x80FFFFFF, 1.0f, 0x10000);  // 128/255 of 256 -> ia 128: half mix
  EXPECT_EQ(s.at(0, 0), 0x48878787u);
}
