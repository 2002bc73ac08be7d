// Colour maps: the built-in ramps, range, contrast, table layout, the older
// three-segment map and the maps' pixmaps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "debugfolder.h"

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

namespace {
// Which ColorMap3 is built and what it shows: entry i of its 0xAARRGGBB
// table as r, g, b. Range 0 and contrast 0.5 put entry i at t = (i/4096)^(1/3):
// entry 1 at t = 1/16, 512 at 1/2, 2744 at 7/8. Red (position 0.25) and
// blue (position 0.75) between black and white.
struct Map3Case {
  const char* what;
  void (ColorMap3::*generate)();
  double position2, range;
  int entry;
  int r, g, b;
};

unsigned int Packed(int r, int g, int b) { return 0xFF000000u | unsigned(r) << 16 | unsigned(g) << 8 | unsigned(b); }
}  // namespace

using ColorMaps = DebugFolder;

TEST_F(ColorMaps, ColorMap3SegmentsBlendsAndPixmaps) {
  const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
  // Linear: a quarter of the way from black to red is 255 / 4 = 63.75;
  // eased, u = 1/4 becomes 1/16 * 5/2 = 0.15625 (39.8); in linear light
  // 255 * (1/4)^(1/2.2) = 135.8. Half way from red to blue: 127.5 linear
  // and eased, 255 * (1/2)^(1/2.2) = 186.1 in linear light.
  const Map3Case cases[] = {
      {"linear first", &ColorMap3::Generate3, 0.75, 0.0, 0, 0, 0, 0},
      {"linear black-red", &ColorMap3::Generate3, 0.75, 0.0, 1, 63, 0, 0},
      {"linear red-blue", &ColorMap3::Generate3, 0.75, 0.0, 512, 127, 0, 127},
      {"linear blue-white", &ColorMap3::Generate3, 0.75, 0.0, 2744, 127, 127, 255},
      {"eased black-red", &ColorMap3::Generate, 0.75, 0.0, 1, 39, 0, 0},
      {"eased red-blue", &ColorMap3::Generate, 0.75, 0.0, 512, 127, 0, 127},
      {"light black-red", &ColorMap3::Generate2, 0.75, 0.0, 1, 135, 0, 0},
      {"light red-blue", &ColorMap3::Generate2, 0.75, 0.0, 512, 186, 0, 186},
      {"light blue-white", &ColorMap3::Generate2, 0.75, 0.0, 2744, 186, 186, 255},
      // No white: blue at the top, t = 7/8 five sixths of the way from red.
      {"negative position2", &ColorMap3::Generate3, -1.0, 0.0, 2744, 42, 0, 212},
      // Blue placed at the very top and the range pushing entries there:
      // the white segment has no length and shows white.
      {"position2 at the top", &ColorMap3::Generate3, 1.0, 0.5, 4095, 255, 255, 255},
  };
  for (const Map3Case& k : cases) {
    ColorMap3 map(red, blue, 0.25, k.position2);
    (map.*k.generate)();
    if (k.range != 0.0) map.SetRange(k.range);
    BASE_TypedBuf<unsigned int> table;
    map.GetDataRGBA(&table);
    ASSERT_EQ(table.GetSize(), 4096) << k.what;
    EXPECT_EQ(table.Get()[k.entry], Packed(k.r, k.g, k.b)) << k.what << std::hex << " " << table.Get()[k.entry];
  }

  // A range or contrast change regenerates with the blend chosen last.
  ColorMap3 map(red, blue, 0.25, 0.75);
  map.Generate2();
  map.SetContrast(0.7);
  map.SetContrast(0.5);
  unsigned int color = 0;
  map.GetColor(512.5 / 4095, &color);
  EXPECT_EQ(color, Packed(186, 0, 186));

  // Pixmaps show red as red whatever the packing.
  ColorMap4 packed(false), gl(true);
  for (ColorMap4* m : {&packed, &gl}) {
    m->AddColor(255, 0, 0, 255, 0.0);
    m->AddColor(255, 0, 0, 255, 1.0);
    m->Generate();
  }
  packed.SavePPM("packed.ppm");
  gl.SavePPM("gl.ppm");
  map.SavePPM("map3.ppm");
  EXPECT_EQ(Read("packed.ppm").rfind("P3\n65536 1\n255\n255 0 0 \n255 0 0 \n", 0), 0u);
  EXPECT_EQ(Read("gl.ppm").rfind("P3\n4096 1\n255\n255 0 0 \n255 0 0 \n", 0), 0u);
  EXPECT_EQ(Read("map3.ppm").rfind("P3\n4096 1\n255\n0 0 0 \n", 0), 0u);
  EXPECT_NE(Read("map3.ppm").find("\n186 0 186 \n"), std::string::npos);
}
