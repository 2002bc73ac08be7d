// Colour maps: the built-in ramps, range, contrast and table layout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dsp/colormap.h"
#include "dsp/spectrogram.h"

namespace {
struct Rgba {
  unsigned char r, g, b, a;
};

Rgba EntryBytes(const BASE_TypedBuf<unsigned int>& table, int i) {
  Rgba c;
  std::memcpy(&c, table.Get() + i, 4);
  return c;
}

BASE_TypedBuf<unsigned int> Table(int id, double range = 0.0, double contrast = 0.5) {
  ZqSpectrogram3 store(512, -1);
  store.SetColorMap(id);
  if (range != 0.0) store.SetRange(range);
  if (contrast != 0.5) store.SetContrast(contrast);
  BASE_TypedBuf<unsigned int> table;
  store.GetColormapImageDataRGBA(&table);
  return table;
}

void ExpectEntry(const BASE_TypedBuf<unsigned int>& table, int i, Rgba want, const std::string& what) {
  Rgba got = EntryBytes(table, i);
  EXPECT_EQ(got.r, want.r) << what << " entry " << i;
  EXPECT_EQ(got.g, want.g) << what << " entry " << i;
  EXPECT_EQ(got.b, want.b) << what << " entry " << i;
  EXPECT_EQ(got.a, want.a) << what << " entry " << i;
}
}  // namespace

// With range 0 and contrast 0.5 entry i shows t = (i / 4096)^(1/3): entries
// 0, 64, 512 and 1728 sit exactly on t = 0, 0.25, 0.5 and 0.75, where the
// ramps fix their control colours (-1 marks a ramp without a point there).
TEST(ColorMap4, EveryRampShowsItsControlColours) {
  struct Case {
    int id;
    int atZero[3], atQuarter[3], atHalf[3], atThreeQuarters[3];
  };
  const Case cases[] = {
      {0, {0, 0, 0}, {68, 22, 68}, {32, 122, 190}, {172, 212, 250}},
      {1, {32, 42, 26}, {66, 108, 60}, {98, 150, 82}, {166, 206, 148}},
      {2, {0, 0, 0}, {-1}, {128, 128, 128}, {-1}},
      {3, {0, 0, 0}, {-1}, {0, 255, 255}, {-1}},
      {4, {0, 0, 0}, {0, 255, 0}, {-1}, {-1}},
      {5, {0, 0, 128}, {-1}, {125, 255, 122}, {-1}},
      {6, {0, 0, 0}, {0, 255, 255}, {-1}, {255, 128, 0}},
      {7, {0, 0, 0}, {22, 35, 68}, {190, 90, 32}, {250, 220, 96}},
      {8, {4, 6, 19}, {58, 61, 126}, {67, 126, 184}, {73, 173, 208}},
      {9, {4, 35, 53}, {90, 61, 154}, {185, 97, 125}, {245, 136, 71}},
      {10, {255, 48, 80}, {-1}, {-1}, {-1}},
      {11, {51, 51, 153}, {-1}, {-1}, {-1}},
      {12, {0, 0, 0}, {-1}, {-1}, {-1}},
  };
  for (const Case& c : cases) {
    BASE_TypedBuf<unsigned int> table = Table(c.id);
    ASSERT_EQ(table.GetSize(), 4096) << "ramp " << c.id;
    const int* points[4] = {c.atZero, c.atQuarter, c.atHalf, c.atThreeQuarters};
    const int entries[4] = {0, 64, 512, 1728};
    for (int k = 0; k < 4; k++) {
      if (points[k][0] < 0) continue;
      Rgba want = {(unsigned char)points[k][0], (unsigned char)points[k][1], (unsigned char)points[k][2], 255};
      ExpectEntry(table, entries[k], want, "ramp " + std::to_string(c.id));
    }
  }
}

TEST(ColorMap4, GreyRampWithRangeAndEnds) {
  BASE_TypedBuf<unsigned int> table = Table(2);
  ExpectEntry(table, 0, {0, 0, 0, 255}, "grey");
  ExpectEntry(table, 512, {128, 128, 128, 255}, "grey");
  ExpectEntry(table, 4095, {254, 254, 254, 255}, "grey");

  ExpectEntry(Table(2, 0.5), 512, {180, 180, 180, 255}, "grey, range 0.5");

  // The extremes of the range knob stay finite and ordered.
  for (double range : {-1.0, 1.0}) {
    BASE_TypedBuf<unsigned int> t = Table(2, range);
    EXPECT_LE(EntryBytes(t, 0).r, EntryBytes(t, 4095).r) << range;
  }
}

TEST(ColorMap4, FullContrastStillGivesAUsableMap) {
  // Contrast 1 is reachable from the knob; the map must not collapse.
  for (double contrast : {0.0, 0.99, 1.0}) {
    BASE_TypedBuf<unsigned int> table = Table(2, 0.0, contrast);
    ASSERT_EQ(table.GetSize(), 4096);
    Rgba first = EntryBytes(table, 0), last = EntryBytes(table, 4095);
    EXPECT_EQ(first.r, 0) << contrast;
    EXPECT_GT(last.r, 200) << contrast;
    int previous = 0;
    for (int i = 0; i < 4096; i++) {
      int v = EntryBytes(table, i).r;
      ASSERT_GE(v, previous) << contrast << " entry " << i;
      previous = v;
    }
  }
}

TEST(ColorMap4, PackedLayoutOutsideGLMode) {
  ColorMap4 map(false);
  map.AddColor(10, 20, 30, 255, 0.0);
  map.AddColor(10, 20, 30, 255, 1.0);
  map.Generate();
  BASE_TypedBuf<unsigned int> table;
  map.GetDataRGBA(&table);
  ASSERT_EQ(table.GetSize(), 65536);
  EXPECT_EQ(table.Get()[0], 0xFF0A141Eu);
  EXPECT_EQ(table.Get()[65535], 0xFF0A141Eu);
  unsigned int color = 0;
  map.GetColor(2.0, &color);
  EXPECT_EQ(color, 0xFF0A141Eu);
}
