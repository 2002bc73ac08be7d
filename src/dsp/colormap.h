// Colour maps: lookup tables that turn a display magnitude (0..1) into a
// colour. No locks: the owner (the spectrogram store) serialises access.
//
// ColorMap4: a lookup table of packed colours built from colour control
// points, shaped by a contrast curve and a range shift. In GL mode the table
// has 4096 entries with the bytes R, G, B, A in memory order (ready for an
// RGBA texture); otherwise 65536 entries packed 0xAARRGGBB. Index i of n
// stands for the display magnitude i / n (0..1).
#pragma once

#include <vector>

#include "base/heapbuf.h"

class ColorMap4 {
 public:
  explicit ColorMap4(bool glMode);
  virtual ~ColorMap4() {}

  // Appends a control point; positions run from 0 to 1 in ascending order.
  void AddColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a, double position);

  void Generate();
  // Fills table with the map; false (table as it was) when it cannot grow.
  bool Generate(BASE_TypedBuf<unsigned int>* table) const;

  // range in -1..1 (stored times 0.996), shifts the map up or down.
  void SetRange(double range);
  // contrast in 0..1; 0.5 is neutral. Values that would flatten the map
  // into a division by zero are held just below 1.
  void SetContrast(double contrast);

  bool GetDataRGBA(BASE_TypedBuf<unsigned int>* out) const;  // false: out as it was
  // The entry for t in 0..1.
  void GetColor(double t, unsigned int* color) const;

  double GetRange() const { return mRange; }
  double GetContrast() const { return mContrast; }

  // Writes the table as a plain-text pixmap ("P3", one row of an RGB pixel
  // per entry) into the debug folder (see Debug).
  void SavePPM(const char* name) const;

 private:
  unsigned int Lookup(double t) const;

  std::vector<unsigned int> mColors;
  std::vector<double> mPositions;
  double mRange;
  double mContrast;
  BASE_TypedBuf<unsigned int> mTable;
  int mNumEntries;
  const unsigned int* mEntries;
  bool mGLMode;
};

// ColorMap3: an older fixed ramp, black -> colour1 -> colour2 -> white, of
// 4096 entries packed 0xAARRGGBB, shaped by the same contrast curve and range
// shift as ColorMap4. Each entry's position t on the ramp (0..1) falls into
// one of three segments: black to colour1 below position1, colour1 to
// colour2 below position2, colour2 to white above it; with a negative
// position2 colour2 is reached at the top and there is no white. The system
// itself builds none.
class ColorMap3 {
 public:
  // Colours as four bytes R, G, B, A; positions in 0..1, position1 below
  // position2. Generates the table with Generate3.
  ColorMap3(const unsigned char* colour1, const unsigned char* colour2, double position1, double position2);
  virtual ~ColorMap3() {}

  // As ColorMap4's, but a change always regenerates, with the generator
  // used last.
  void SetRange(double range);
  void SetContrast(double contrast);

  void GetColor(double t, unsigned int* color) const;
  bool GetDataRGBA(BASE_TypedBuf<unsigned int>* out) const;  // false: out as it was
  void SavePPM(const char* name) const;

  // The same segments with three blends of a segment's two end colours, u
  // being the position inside the segment (0..1):
  // Generate3 mixes the bytes linearly, (1 - u) * a + u * b;
  // Generate eases u to u^2 (3 - 2u) first, so the colour leaves and reaches
  // each control colour gently and the ramp shows no bands at the joins;
  // Generate2 mixes in linear light: each byte is brought to linear
  // intensity ((v / 255)^2.2), mixed, and brought back, so the middle of a
  // segment between two colours is not darker than both ends look.
  void Generate3();
  void Generate();
  void Generate2();

 private:
  enum class Blend { Linear, Eased, LinearLight };
  void Build(Blend blend);

  unsigned char mColour1[4];
  unsigned char mColour2[4];
  double mRange;
  double mContrast;
  double mPosition1;
  double mPosition2;
  BASE_TypedBuf<unsigned int> mTable;
  int mNumEntries;
  const unsigned int* mEntries;
  Blend mBlend;
};
