// SpectrogramView: the model behind the spectrogram in the graph. It knows
// the document (not owned), the display's analysis engine and the spectrogram
// store it refills (both not owned), keeps the zoom factors, the translation
// and the user's selection, converts rectangles between the graph's view and
// the data, and recomputes the store for the visible time range with a
// bounded number of columns.
//
// Coordinates:
// - view: fractions of the graph, x to the right; y of a selection is
//   measured from the top of the graph (0 top, 1 bottom), as the mouse
//   delivers it. The spectrogram occupies the bounds (bx0, by0)-(bx1, by1).
//   Only DataToViewRef yields y upward (0 bottom).
// - data: x in frames of the engine's buffer size B from the document's
//   start; y in frequency bins 0..B/2, 0 the lowest.
// - normalised data: x as a fraction of the document (frames * B / n, n the
//   samples of the first channel), y as a fraction of B/2 (upward).
//
// Main thread only, under the plug-in mutex; no locks of its own.
#pragma once

#include <vector>

#include "base/heapbuf.h"

class FftProcessObj16;
class ZqSpectrogram3;

// Scales a rectangle {x0, y0, x1, y1} in pixels of a graph that goes from
// oldW x oldH to newW x newH; an old size of 0 leaves its axis as it is.
void ScaleToGraphSize(double rect[4], int oldW, int oldH, int newW, int newH);

class SpectrogramView {
 public:
  SpectrogramView(ZqSpectrogram3* spectro, FftProcessObj16* fftObj, int maxNumCols, double bx0, double by0, double bx1,
                  double by1, double sampleRate);
  virtual ~SpectrogramView() = default;

  // Zoom 1, absolute zoom 1, translation 0.
  void Reset();

  // The document (channel set, not owned; null for none).
  void SetData(std::vector<BASE_TypedBuf<double>>* samples);
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  double GetSampleRate() const { return mSampleRate; }
  // Stored only with data.
  void SetViewBarPosition(double pos);
  double GetViewBarPosition() const { return mViewBarPos; }

  // Selection in view coordinates (y from the top); makes it active.
  void SetViewSelection(double x0, double y0, double x1, double y1);
  // The selection back in view coordinates; also makes it active.
  void GetViewSelection(double* x0, double* y0, double* x1, double* y1);
  // Inactive; the rectangle is kept.
  void ClearViewSelection() { mSelectionActive = false; }
  bool IsSelectionActive() const { return mSelectionActive; }

  // Normalised data rectangle into the view in place, y upward.
  void DataToViewRef(double* x0, double* y0, double* x1, double* y1) const;
  // View rectangle into the selection's normalisation, in place.
  void ViewToDataRef(double* x0, double* y0, double* x1, double* y1) const;

  // Visible frames for the normalised range [normMin, normMax]: start =
  // normMin * n / B, end = normMax * n / B - 1; zeros without data.
  void GetViewDataBounds2(double* start, double* end, double normMin, double normMax) const;
  // The data range of the last SetData or recomputation.
  void GetViewDataBounds(double* start, double* end) const;

  // Selection in frames and bins over the visible range [normMin, normMax];
  // false when inactive or without data. y0 is the lower bin bound.
  bool GetDataSelection2(double* x0, double* y0, double* x1, double* y1, double normMin, double normMax) const;
  // The inverse; the active flag is not changed.
  void SetDataSelection2(double x0, double y0, double x1, double y1, double normMin, double normMax);
  // Selection in frames and bins over the stored data range.
  bool GetDataSelection(double* x0, double* y0, double* x1, double* y1) const;
  // The stored selection, active or not, as normalised data; false without
  // data.
  bool GetNormDataSelection(double* x0, double* y0, double* x1, double* y1);

  // Multiplies the absolute zoom by f unless it would leave
  // [1, n * 20 / 100000]; false (no change) then or without data.
  bool UpdateZoomFactor(double f);
  double GetZoomFactor() const { return mZoomFactor; }
  double GetAbsZoomFactor() const { return mAbsZoomFactor; }
  // Absolute zoom as a fraction of its range; 0 without data.
  double GetNormZoom() const;
  double GetTranslation() const { return mTranslation; }
  double Translate(double d);

  // Scales the selection by the change of the graph's size.
  void Resize(int newW, int newH, int oldW, int oldH);

  // Refills the store from the visible range of the first channel, with at
  // most the column limit; the engine's overlap is left as it was found. A
  // range with a bound that is not finite (or that lies beyond 2^53 samples)
  // is refused and changes nothing.
  void UpdateSpectrogramData(double normMin, double normMax);

 private:
  bool HasData() const { return mSamples && !mSamples->empty(); }
  int NumSamples() const;
  int BufferSize() const;
  // Feeds the B samples of the first channel from p (zeros outside the
  // document, a partial block zero-padded); nothing without the memory for
  // the block (that block gives no columns).
  void FeedBlock(long long p, int bufferSize);

  ZqSpectrogram3* mSpectrogram;
  int mMaxNumCols;
  FftProcessObj16* mFftObj;
  std::vector<BASE_TypedBuf<double>>* mSamples = nullptr;
  double mViewBarPos = 0.5;
  double mStartDataPos = 0.0;
  double mEndDataPos = 0.0;
  double mZoomFactor = 1.0;
  double mAbsZoomFactor = 1.0;
  double mTranslation = 0.0;
  bool mSelectionActive = false;
  double mSelection[4] = {0.0, 0.0, 0.0, 0.0};
  double mBounds[4];
  double mSampleRate;
  std::vector<BASE_TypedBuf<double>> mBlock;  // the one-channel input set
};
