#include "dsp/spectrogram.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dsp/colormap.h"
#include "dsp/utils.h"

namespace {

struct RampPoint {
  double position;
  unsigned char r, g, b;
};

struct Ramp {
  int count;
  RampPoint points[11];
};

// Built-in ramps; ids 0..9 are the editor's colour-map choices.
const Ramp kRamps[13] = {
    {5, {{0, 0, 0, 0}, {0.25, 68, 22, 68}, {0.5, 32, 122, 190}, {0.75, 172, 212, 250}, {1, 255, 255, 255}}},
    {5, {{0, 32, 42, 26}, {0.25, 66, 108, 60}, {0.5, 98, 150, 82}, {0.75, 166, 206, 148}, {1, 255, 255, 255}}},
    {3, {{0, 0, 0, 0}, {0.5, 128, 128, 128}, {1, 255, 255, 255}}},
    {5, {{0, 0, 0, 0}, {0.2, 0, 150, 150}, {0.5, 0, 255, 255}, {0.8, 255, 0, 255}, {1, 255, 255, 255}}},
    {3, {{0, 0, 0, 0}, {0.25, 0, 255, 0}, {1, 255, 0, 0}}},
    {11,
     {{0, 0, 0, 128},
      {0.1, 0, 0, 246},
      {0.2, 0, 77, 255},
      {0.3, 0, 177, 255},
      {0.4, 38, 255, 209},
      {0.5, 125, 255, 122},
      {0.6, 206, 255, 40},
      {0.7, 255, 200, 0},
      {0.8, 255, 100, 0},
      {0.9, 241, 8, 0},
      {1, 132, 0, 0}}},
    {4, {{0, 0, 0, 0}, {0.25, 0, 255, 255}, {0.75, 255, 128, 0}, {1, 255, 228, 130}}},
    {5, {{0, 0, 0, 0}, {0.25, 22, 35, 68}, {0.5, 190, 90, 32}, {0.75, 250, 220, 96}, {1, 255, 255, 255}}},
    {5, {{0, 4, 6, 19}, {0.25, 58, 61, 126}, {0.5, 67, 126, 184}, {0.75, 73, 173, 208}, {1, 232, 251, 252}}},
    {5, {{0, 4, 35, 53}, {0.25, 90, 61, 154}, {0.5, 185, 97, 125}, {0.75, 245, 136, 71}, {1, 233, 246, 88}}},
    {9,
     {{0, 255, 48, 80},
      {0.114, 255, 112, 0},
      {0.212, 255, 245, 0},
      {0.318, 115, 255, 0},
      {0.416, 0, 255, 26},
      {0.581, 0, 255, 246},
      {0.787, 25, 0, 255},
      {0.935, 231, 0, 255},
      {1, 255, 0, 195}}},
    {6,
     {{0, 51, 51, 153},
      {0.15, 2, 148, 250},
      {0.286, 37, 111, 109},
      {0.494, 253, 254, 152},
      {0.743, 128, 92, 84},
      {1, 255, 255, 255}}},
    {6,
     {{0, 0, 0, 0},
      {0.2, 143, 0, 0},
      {0.337, 236, 0, 0},
      {0.535, 255, 116, 0},
      {0.706, 255, 234, 0},
      {1, 255, 255, 255}}},
};
}  // namespace

ZqSpectrogram3::ZqSpectrogram3(int height, int maxCols)
    : mHeight(height),
      mMaxCols(maxCols),
      mRange(0.0),
      mContrast(0.5),
      mYLogScale(false),
      mYLogScaleFactor(1.0),
      mDisplayMagns(true),
      mDisplayPhasesX(false),
      mDisplayPhasesY(false),
      mDisplayDPhases(false),
      mTotalLineNum(0),
      mColorMap(nullptr) {
  SetColorMap(0);
  if (maxCols > 0) FillWithZeros();
  mTotalLineNum = 0;
}

ZqSpectrogram3::~ZqSpectrogram3() { delete mColorMap; }

void ZqSpectrogram3::AddLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases) {
  if (mHeight <= 0 || magns.GetSize() < mHeight || phases.GetSize() < mHeight) return;

  mLineMagns = magns;
  mLinePhases = phases;
  if (mYLogScale) {
    // A row covering several bins shows the largest, so a tone keeps
    // its level wherever the warp compresses bins into one row.
    Utils::LogScaleXMax(&mLineMagns, mYLogScaleFactor);
    Utils::LogScaleX(&mLinePhases, mYLogScaleFactor);
  }
  // Decimation starts from a copy of its input, as done in place.
  const BASE_TypedBuf<double>* m = &mLineMagns;
  if (m->GetSize() > mHeight) {
    mLineDecimated = mLineMagns;
    Utils::DecimateSamples(&mLineDecimated, mLineMagns, (double)mHeight / mLineMagns.GetSize());
    m = &mLineDecimated;
  }
  BASE_TypedBuf<double> p = TakeOldest(&mPhases);
  p = mLinePhases;
  if (p.GetSize() > mHeight) Utils::DecimateSamples(&p, mLinePhases, (double)mHeight / mLinePhases.GetSize());

  BASE_TypedBuf<double> db = TakeOldest(&mMagns);
  Utils::AmpToDBNorm(&db, *m, 1e-15, -120.0);
  mMagns.push_back(std::move(db));

  mLineUnwrapped = p;
  mPhases.push_back(std::move(p));
  if (mDisplayPhasesX) UnwrapLineX(&mLineUnwrapped);
  if (mDisplayPhasesY) Utils::UnwrapPhases(&mLineUnwrapped);
  BASE_TypedBuf<double> unwrapped = TakeOldest(&mUnwrappedPhases);
  unwrapped = mLineUnwrapped;
  mUnwrappedPhases.push_back(std::move(unwrapped));

  DropOldColumns();
  mTotalLineNum++;
}

BASE_TypedBuf<double> ZqSpectrogram3::TakeOldest(std::deque<BASE_TypedBuf<double>>* columns) const {
  BASE_TypedBuf<double> column;
  if (mMaxCols > 0 && (int)columns->size() >= mMaxCols) {
    column = std::move(columns->front());
    columns->pop_front();
  }
  return column;
}

void ZqSpectrogram3::DropOldColumns() {
  if (mMaxCols <= 0) return;
  while ((int)mMagns.size() > mMaxCols) mMagns.pop_front();
  while ((int)mPhases.size() > mMaxCols) mPhases.pop_front();
  while ((int)mUnwrappedPhases.size() > mMaxCols) mUnwrappedPhases.pop_front();
}

void ZqSpectrogram3::UnwrapLineX(BASE_TypedBuf<double>* column) const {
  if (mUnwrappedPhases.empty()) return;
  const BASE_TypedBuf<double>& last = mUnwrappedPhases.back();
  int n = std::min(column->GetSize(), last.GetSize());
  double* v = column->Get();
  for (int r = 0; r < n; r++) {
    double ref = last.Get()[r];
    Utils::FindNextPhase(&ref, 0.0);
    Utils::FindNextPhase(&v[r], ref);
  }
}

void ZqSpectrogram3::UnwrapAllPhases(std::deque<BASE_TypedBuf<double>>* columns, bool alongTime, bool alongFrequency) {
  if (columns->empty()) return;
  std::deque<BASE_TypedBuf<double>> work = *columns;
  if (alongTime) {
    int rows = work.front().GetSize();
    for (int r = 0; r < rows; r++) {
      double ref = work.front().Get()[r];
      Utils::FindNextPhase(&ref, 0.0);
      for (BASE_TypedBuf<double>& col : work) {
        if (r >= col.GetSize()) break;
        Utils::FindNextPhase(&col.Get()[r], ref);
        ref = col.Get()[r];
      }
    }
  }
  if (alongFrequency)
    for (BASE_TypedBuf<double>& col : work) Utils::UnwrapPhases(&col);
  *columns = work;
}

void ZqSpectrogram3::Reset() {
  mMagns.clear();
  mPhases.clear();
  mUnwrappedPhases.clear();
  mTotalLineNum = 0;
}

void ZqSpectrogram3::Reset(int height, int maxCols) {
  Reset();
  mHeight = height;
  mMaxCols = maxCols;
  if (maxCols > 0) FillWithZeros();
}

void ZqSpectrogram3::FillWithZeros() {
  if (mHeight <= 0) return;
  BASE_TypedBuf<double> zeros;
  zeros.Set(nullptr, mHeight);
  for (int i = 0; i < mMaxCols; i++) AddLine(zeros, zeros);
  mUnwrappedPhases = mPhases;
}

bool ZqSpectrogram3::GetLine(int index, BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases) const {
  if (index < 0 || index >= (int)mMagns.size() || index >= (int)mPhases.size()) return false;
  *magns = mMagns[index];
  *phases = mPhases[index];
  return true;
}

void ZqSpectrogram3::GetImageDataFloat(int width, int height, unsigned char* data) {
  if (mColorMap) {
    mColorMap->SetRange(mRange);
    mColorMap->SetContrast(mContrast);
  }
  if (width <= 0 || height <= 0 || !data) return;
  float* image = reinterpret_cast<float*>(data);
  std::memset(image, 0, sizeof(float) * size_t(width) * size_t(height));
  int cols = std::min((int)mMagns.size(), width);
  int rows = std::min(mHeight, height);
  for (int c = 0; c < cols; c++) {
    const BASE_TypedBuf<double>& col = mMagns[c];
    int n = std::min(rows, col.GetSize());
    for (int r = 0; r < n; r++) {
      double v = col.Get()[r];
      image[size_t(r) * width + c] = (float)(v > 1.0 ? 1.0 : v);
    }
  }
}

void ZqSpectrogram3::GetColormapImageDataRGBA(BASE_TypedBuf<unsigned int>* table) const {
  if (mColorMap) mColorMap->GetDataRGBA(table);
}

void ZqSpectrogram3::SetColorMap(int id) {
  if (id < 0 || id >= 13) return;
  delete mColorMap;
  mColorMap = new ColorMap4(true);
  const Ramp& ramp = kRamps[id];
  for (int i = 0; i < ramp.count; i++) {
    const RampPoint& p = ramp.points[i];
    mColorMap->AddColor(p.r, p.g, p.b, 255, p.position);
  }
  mColorMap->SetRange(mRange);
  mColorMap->SetContrast(mContrast);
  mColorMap->Generate();
}

void ZqSpectrogram3::SetRange(double range) {
  mRange = range;
  if (mColorMap) mColorMap->SetRange(range);
}

void ZqSpectrogram3::SetContrast(double contrast) {
  mContrast = contrast;
  if (mColorMap) mColorMap->SetContrast(contrast);
}

void ZqSpectrogram3::SetYLogScale(bool on, double factor) {
  mYLogScale = on;
  mYLogScaleFactor = factor;
}

void ZqSpectrogram3::SetDisplayPhasesX(bool on) {
  if (on != mDisplayPhasesX) {
    mUnwrappedPhases = mPhases;
    UnwrapAllPhases(&mUnwrappedPhases, on, mDisplayPhasesY);
  }
  mDisplayPhasesX = on;
}

void ZqSpectrogram3::SetDisplayPhasesY(bool on) {
  if (on != mDisplayPhasesY) {
    mUnwrappedPhases = mPhases;
    UnwrapAllPhases(&mUnwrappedPhases, mDisplayPhasesX, on);
  }
  mDisplayPhasesY = on;
}
