// ColorMap4: a lookup table of packed colours built from colour control
// points, shaped by a contrast curve and a range shift. In GL mode the table
// has 4096 entries with the bytes R, G, B, A in memory order (ready for an
// RGBA texture); otherwise 65536 entries packed 0xAARRGGBB. Index i of n
// stands for the display magnitude i / n (0..1). No locks: the owner (the
// spectrogram store) serialises access.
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
  void Generate(BASE_TypedBuf<unsigned int>* table) const;

  // range in -1..1 (stored times 0.996), shifts the map up or down.
  void SetRange(double range);
  // contrast in 0..1; 0.5 is neutral. Values that would flatten the map
  // into a division by zero are held just below 1.
  void SetContrast(double contrast);

  void GetDataRGBA(BASE_TypedBuf<unsigned int>* out) const;
  // The entry for t in 0..1.
  void GetColor(double t, unsigned int* color) const;

  double GetRange() const { return mRange; }
  double GetContrast() const { return mContrast; }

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
