/*
 * Builds colour lookup tables and reads colours back from them. RampPosition turns each table
 * index into a ramp position from contrast and range; ColorMap4 then blends the control points
 * around that position, while ColorMap3 blends inside one of three fixed segments. The result sits
 * in mTable, and mEntries and mNumEntries are the view of it that GetColor and SavePPM read.
 * ColorMap4 needs its colours added and a Generate run before it can give colours, whereas
 * ColorMap3 builds its table in the constructor.
 */
#include "dsp/colormap.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/ppm.h"
#include "dsp/utilsimpl.h"

namespace {
// The largest contrast that still gives a usable curve: at 1 the exponent
// 1 / ((1 - c) * 3) divides by zero.
const double kMaxContrast = 0.99;

int ChannelByte(unsigned int color, int shift) { return (int)((color >> shift) & 0xff); }

// The ramp position of entry i of n under the contrast curve and the range
// shift, 0..1.
double RampPosition(int i, int n, double range, double contrast) {
  // At contrast 0.5 the exponent is 1 / 1.5, and with the square root at the end the curve is the
  // cube root of i / n: entry n / 8 lands at 0.5 when range is 0.
  double t = std::pow((double)i / n, 1.0 / ((1.0 - contrast) * 3.0));
  // A positive range brings the top nearer: at 0.498 a t of 0.502 already reaches 1, and the clamp
  // holds everything above it there. A negative one cuts the bottom: at -0.498 a t up to 0.498
  // ends at 0.
  if (range > 0.0)
    t = t / (1.0 - range);
  else
    t = (t + range) / (1.0 + range);
  return std::sqrt(std::clamp(t, 0.0, 1.0));
}

// The entry of a table for t (clamped to 0..1, NaN taken as 0), at index
// (count - 1) * t.
void TableColor(const unsigned int* entries, int count, double t, unsigned int* color) {
  if (count <= 0 || !entries) return;
  // NaN is tested apart because converting a NaN index to int is undefined. The index is
  // truncated: with 4096 entries t = 0.5 takes entry 2047.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  *color = entries[(int)((count - 1) * t)];
}

// A table as a one-row plain-text pixmap; red at redShift, green in bits
// 8..15, blue at 16 - redShift.
void SaveTable(const char* name, const unsigned int* entries, int count, int redShift) {
  if (count <= 0 || !entries) return;
  std::vector<double> rgb((size_t)count * 3);
  for (int i = 0; i < count; i++) {
    rgb[(size_t)i * 3] = ChannelByte(entries[i], redShift);
    rgb[(size_t)i * 3 + 1] = ChannelByte(entries[i], 8);
    rgb[(size_t)i * 3 + 2] = ChannelByte(entries[i], 16 - redShift);
  }
  PPMFile::SavePPM(name, rgb.data(), count, 1, 3, 1.0, false);
}
}  // namespace

ColorMap4::ColorMap4(bool glMode) : mRange(0.0), mContrast(0.5), mNumEntries(0), mEntries(nullptr), mGLMode(glMode) {}

void ColorMap4::AddColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a, double position) {
  // Packed 0xAARRGGBB in either mode; Lookup applies the GL order. mColors and mPositions share
  // their index, so they must grow together. The table does not change until it is next generated.
  mColors.push_back(((unsigned int)a << 24) | ((unsigned int)r << 16) | ((unsigned int)g << 8) | b);
  mPositions.push_back(position);
}

void ColorMap4::Generate() {
  Generate(&mTable);
  mNumEntries = mTable.GetSize();
  mEntries = mTable.Get();
}

unsigned int ColorMap4::Lookup(double t) const {
  // Blend the four bytes of the segment that holds t; on a shared position
  // the later segment stands.
  int blue = 0, green = 0, red = 0, alpha = 0;
  // The loop runs on after a match, which lets a later segment win. With A at 0, B and C at 0.5
  // and D at 1, t = 0.5 matches three segments and ends as C. A t outside every segment gives 0 in
  // all four bytes.
  for (size_t j = 0; j + 1 < mColors.size(); j++) {
    double p0 = mPositions[j], p1 = mPositions[j + 1];
    if (!(p0 <= t && t <= p1)) continue;
    double u = p1 > p0 ? (t - p0) / (p1 - p0) : 0.0;
    auto mix = [&](int shift) {
      double v = ChannelByte(mColors[j], shift) * (1.0 - u) + ChannelByte(mColors[j + 1], shift) * u;
      return std::clamp((int)v, 0, 255);
    };
    blue = mix(0);
    green = mix(8);
    red = mix(16);
    alpha = mix(24);
  }
  if (mGLMode)
    return ((unsigned int)alpha << 24) | ((unsigned int)blue << 16) | ((unsigned int)green << 8) | (unsigned int)red;
  return ((unsigned int)alpha << 24) | ((unsigned int)red << 16) | ((unsigned int)green << 8) | (unsigned int)blue;
}

bool ColorMap4::Generate(BASE_TypedBuf<unsigned int>* table) const {
  // Fewer than two points make no segment; the table is left alone and the call still counts as a
  // success.
  if (mColors.size() < 2) return true;
  int n = mGLMode ? 4096 : 65536;
  if (!table->Resize(n, false)) return false;
  unsigned int* out = table->Get();
  for (int i = 0; i < n; i++) out[i] = Lookup(RampPosition(i, n, mRange, mContrast));
  return true;
}

void ColorMap4::SetRange(double range) {
  // For range in -1..1 the factor keeps both divisors in RampPosition at 0.004 or more. The
  // comparison uses the scaled value, as that is what mRange holds.
  range *= 0.996;
  if (std::fabs(range - mRange) < 1e-15) return;
  mRange = range;
  Generate();
}

void ColorMap4::SetContrast(double contrast) {
  contrast = std::min(contrast, kMaxContrast);
  if (std::fabs(contrast - mContrast) < 1e-15) return;
  mContrast = contrast;
  Generate();
}

bool ColorMap4::GetDataRGBA(BASE_TypedBuf<unsigned int>* out) const { return utilsimpl::CopyInto(out, mTable); }

void ColorMap4::GetColor(double t, unsigned int* color) const { TableColor(mEntries, mNumEntries, t, color); }

void ColorMap4::SavePPM(const char* name) const { SaveTable(name, mEntries, mNumEntries, mGLMode ? 0 : 16); }

// ---------------------------------------------------------------------------

ColorMap3::ColorMap3(const unsigned char* colour1, const unsigned char* colour2, double position1, double position2)
    : mColour1{colour1[0], colour1[1], colour1[2], colour1[3]},
      mColour2{colour2[0], colour2[1], colour2[2], colour2[3]},
      mRange(0.0),
      mContrast(0.5),
      mPosition1(position1),
      mPosition2(position2),
      mNumEntries(0),
      mEntries(nullptr),
      mBlend(Blend::Linear) {
  Generate3();
}

void ColorMap3::SetRange(double range) {
  mRange = range * 0.996;
  Build(mBlend);
}

void ColorMap3::SetContrast(double contrast) {
  mContrast = std::min(contrast, kMaxContrast);
  Build(mBlend);
}

void ColorMap3::GetColor(double t, unsigned int* color) const { TableColor(mEntries, mNumEntries, t, color); }

bool ColorMap3::GetDataRGBA(BASE_TypedBuf<unsigned int>* out) const { return utilsimpl::CopyInto(out, mTable); }

void ColorMap3::SavePPM(const char* name) const { SaveTable(name, mEntries, mNumEntries, 16); }

void ColorMap3::Generate3() { Build(Blend::Linear); }
void ColorMap3::Generate() { Build(Blend::Eased); }
void ColorMap3::Generate2() { Build(Blend::LinearLight); }

namespace {
// u of t inside the segment from a to b; a segment without length is at
// its end.
double SegmentPosition(double t, double a, double b) { return b > a ? std::clamp((t - a) / (b - a), 0.0, 1.0) : 1.0; }

int MixByte(int a, int b, double u, bool linearLight) {
  double v;
  if (linearLight) {
    // Black to white at u = 0.5 gives 255 * 0.5^(1 / 2.2), cut to 186, where the plain mix gives
    // 127.
    const double gamma = 2.2;
    double mixed = std::pow(a / 255.0, gamma) * (1.0 - u) + std::pow(b / 255.0, gamma) * u;
    v = 255.0 * std::pow(mixed, 1.0 / gamma);
  } else {
    v = a * (1.0 - u) + b * u;
  }
  return std::clamp((int)v, 0, 255);
}
}  // namespace

void ColorMap3::Build(Blend blend) {
  const int n = 4096;
  // Stored before the resize, so that a later SetRange or SetContrast uses this blend even when no
  // table could be made now.
  mBlend = blend;
  if (!mTable.Resize(n, false)) return;
  static const unsigned char kBlack[4] = {0, 0, 0, 255}, kWhite[4] = {255, 255, 255, 255};
  for (int i = 0; i < n; i++) {
    double t = RampPosition(i, n, mRange, mContrast);
    const unsigned char *from, *to;
    double u;
    // Tested from the bottom up, so a t equal to a position belongs to the segment above it. With
    // positions 0.25 and 0.75, t = 0.5 lies halfway from colour1 to colour2.
    if (t < mPosition1) {
      from = kBlack, to = mColour1;
      u = SegmentPosition(t, 0.0, mPosition1);
    } else if (mPosition2 < 0 || t < mPosition2) {
      from = mColour1, to = mColour2;
      u = SegmentPosition(t, mPosition1, mPosition2 < 0 ? 1.0 : mPosition2);
    } else {
      from = mColour2, to = kWhite;
      u = SegmentPosition(t, mPosition2, 1.0);
    }
    if (blend == Blend::Eased) u = u * u * (3.0 - 2.0 * u);
    unsigned int entry = 0;
    for (int b = 0; b < 4; b++) {
      // Bytes R, G, B, A go to bits 16, 8, 0 and 24.
      static const int kShift[4] = {16, 8, 0, 24};
      entry |= (unsigned int)MixByte(from[b], to[b], u, blend == Blend::LinearLight) << kShift[b];
    }
    mTable.Get()[i] = entry;
  }
  mNumEntries = n;
  mEntries = mTable.Get();
}
