#include "dsp/colormap.h"

#include <algorithm>
#include <cmath>

namespace {
// The largest contrast that still gives a usable curve: at 1 the exponent
// 1 / ((1 - c) * 3) divides by zero.
const double kMaxContrast = 0.99;

int ChannelByte(unsigned int color, int shift) { return (int)((color >> shift) & 0xff); }
}  // namespace

ColorMap4::ColorMap4(bool glMode) : mRange(0.0), mContrast(0.5), mNumEntries(0), mEntries(nullptr), mGLMode(glMode) {}

void ColorMap4::AddColor(unsigned char r, unsigned char g, unsigned char b, unsigned char a, double position) {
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

void ColorMap4::Generate(BASE_TypedBuf<unsigned int>* table) const {
  if (mColors.size() < 2) return;
  int n = mGLMode ? 4096 : 65536;
  table->Resize(n, false);
  if (table->GetSize() != n) return;
  unsigned int* out = table->Get();
  double exponent = 1.0 / ((1.0 - mContrast) * 3.0);
  for (int i = 0; i < n; i++) {
    double t = std::pow((double)i / n, exponent);
    if (mRange > 0.0)
      t = t / (1.0 - mRange);
    else
      t = (t + mRange) / (1.0 + mRange);
    t = std::sqrt(std::clamp(t, 0.0, 1.0));
    out[i] = Lookup(t);
  }
}

void ColorMap4::SetRange(double range) {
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

void ColorMap4::GetDataRGBA(BASE_TypedBuf<unsigned int>* out) const { out->Set(mTable.Get(), mTable.GetSize()); }

void ColorMap4::GetColor(double t, unsigned int* color) const {
  if (mNumEntries <= 0 || !mEntries) return;
  t = std::clamp(t, 0.0, 1.0);
  *color = mEntries[(int)((mNumEntries - 1) * t)];
}
