// ZqSpectrogram3: the spectrogram the user sees, a sequence of columns (one per
// analysed frame, oldest first), each of GetHeight() rows with row 0 the
// lowest frequency. It keeps display magnitudes (decibels mapped to 0..1 from
// -120 dB), raw phases (radians) and phases unwrapped along time and/or
// frequency, and owns the colour map used to show them. No locks: the editor,
// view model and display use it on the main thread under the plug-in mutex.
#pragma once

#include <deque>

#include "base/heapbuf.h"

class ColorMap4;

class ZqSpectrogram3 {
 public:
  // maxCols above 0 limits the number of kept columns and pre-fills the
  // store with that many zero columns (not counted as added lines).
  ZqSpectrogram3(int height, int maxCols);
  virtual ~ZqSpectrogram3();

  ZqSpectrogram3(const ZqSpectrogram3&) = delete;
  ZqSpectrogram3& operator=(const ZqSpectrogram3&) = delete;

  // Appends one column from linear magnitudes and phases of at least
  // GetHeight() values (longer lines are reduced to the height; shorter
  // ones are ignored).
  void AddLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases);

  void Reset();
  // Here the pre-filled zero columns count as added lines.
  void Reset(int height, int maxCols);
  void FillWithZeros();

  int GetNumCols() const { return (int)mMagns.size(); }
  int GetMaxNumCols() const { return mMaxCols; }
  int GetHeight() const { return mHeight; }
  long GetTotalLineNum() const { return mTotalLineNum; }

  // Copies column index into magns and phases; false when out of range.
  bool GetLine(int index, BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases) const;

  // Writes width x height 32-bit floats at data, row r (lowest frequency
  // first) holding column c (oldest first) at r * width + c, clamped to 1.
  // width must be at least GetNumCols() and height at least GetHeight().
  void GetImageDataFloat(int width, int height, unsigned char* data);
  // The colour map's 4096 entries, bytes R, G, B, A in memory order.
  void GetColormapImageDataRGBA(BASE_TypedBuf<unsigned int>* table) const;

  // id 0..12 picks one of the built-in ramps; other ids keep the current map.
  void SetColorMap(int id);
  void SetRange(double range);
  void SetContrast(double contrast);

  // Logarithmic rows (warp factor, 3.5 in the editor) for lines added later.
  void SetYLogScale(bool on, double factor);
  void SetDisplayMagns(bool on) { mDisplayMagns = on; }
  void SetDisplayPhasesX(bool on);
  void SetDisplayPhasesY(bool on);
  void SetDisplayDPhases(bool on) { mDisplayDPhases = on; }

  static void UnwrapAllPhases(std::deque<BASE_TypedBuf<double>>* columns, bool alongTime, bool alongFrequency);

 private:
  void UnwrapLineX(BASE_TypedBuf<double>* column) const;
  void DropOldColumns();
  // The oldest column of a full scrolling store, taken out so that its block
  // holds the next column; an empty buffer otherwise.
  BASE_TypedBuf<double> TakeOldest(std::deque<BASE_TypedBuf<double>>* columns) const;

  int mHeight;
  int mMaxCols;
  double mRange;
  double mContrast;
  bool mYLogScale;
  double mYLogScaleFactor;
  bool mDisplayMagns;
  bool mDisplayPhasesX;
  bool mDisplayPhasesY;
  bool mDisplayDPhases;
  std::deque<BASE_TypedBuf<double>> mMagns;
  std::deque<BASE_TypedBuf<double>> mPhases;
  std::deque<BASE_TypedBuf<double>> mUnwrappedPhases;
  long mTotalLineNum;
  ColorMap4* mColorMap;
  // AddLine's working copies, kept between lines so that adding one
  // allocates nothing once the store is full.
  BASE_TypedBuf<double> mLineMagns;
  BASE_TypedBuf<double> mLinePhases;
  BASE_TypedBuf<double> mLineDecimated;
  BASE_TypedBuf<double> mLineUnwrapped;
};
