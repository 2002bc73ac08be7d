// ZqSpectrogram3: the spectrogram the user sees, a sequence of columns (one per
// analysed frame, oldest first), each of GetHeight() rows with row 0 the
// lowest frequency. It keeps display magnitudes (decibels mapped to 0..1 from
// -120 dB), raw phases (radians) and phases unwrapped along time and/or
// frequency, and owns the colour map used to show them. No locks: the editor,
// view model and display use it on the main thread under the plug-in mutex.
//
// Debug dumps go to the debug folder (see Debug) and load back into a new
// store, owned by the caller:
// - Save / Load: "<name>-magns.txt" and "<name>-phases.txt", one line per
//   column of "%g " values (display magnitudes, phases in radians).
// - SavePPM / SavePPM16 / LoadPPM / LoadPPM16: one binary RGB pixmap ("P6",
//   maximum 255 or 65535) of one pixel per column (x, oldest first) and row
//   (y, the highest row at the top): red = the display magnitude's fourth
//   root and green = the phase mapped from -pi..pi to 0..1, both times the
//   maximum and rounded; blue 0. Loading gives magnitude = (red / max)^4 and
//   phase = green / max * 2 pi - pi, so a round trip keeps the magnitudes'
//   fourth roots to half a step and the phases modulo a turn to pi / max.
// - SavePPM32 / LoadPPM32: "<name>-magns.ppm" and "<name>-phases.ppm", 16-bit
//   pixmaps carrying each value's 32-bit float pattern (high half red, low
//   half green): a round trip keeps the values to float precision.
#pragma once

#include <deque>
#include <vector>

#include "base/heapbuf.h"
#include "dsp/ppm.h"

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
  // ones are ignored). False when the line is not added: too short, or
  // without the memory for it (the columns are then as they were).
  [[nodiscard]] bool AddLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases);
  // Appends a column as the store keeps it: display magnitudes (0..1) and
  // phases, each of exactly GetHeight() values. False, the store as it was,
  // for other sizes or without the memory for the unwrapped copy.
  bool AddColumn(BASE_TypedBuf<double>&& magns, BASE_TypedBuf<double>&& phases);

  void Reset();
  // Here the pre-filled zero columns count as added lines.
  void Reset(int height, int maxCols);
  // False, with the store as it was, when the memory for the columns runs out.
  bool FillWithZeros();

  int GetNumCols() const { return (int)mMagns.size(); }
  int GetMaxNumCols() const { return mMaxCols; }
  int GetHeight() const { return mHeight; }
  long GetTotalLineNum() const { return mTotalLineNum; }

  // Copies column index into magns and phases; false when out of range or
  // when the copies cannot be had (magns then as it was).
  bool GetLine(int index, BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases) const;

  // Writes width x height 32-bit floats at data, row r (lowest frequency
  // first) holding column c (oldest first) at r * width + c, clamped to 1:
  // the magnitudes, or with SetDisplayDPhases the phase differences
  // (ComputeDPhases of the unwrapped phases), a turn per direction to 1.
  // width must be at least GetNumCols() and height at least GetHeight().
  void GetImageDataFloat(int width, int height, unsigned char* data);
  // The colour map's 4096 entries, bytes R, G, B, A in memory order.
  // false (table as it was) when it cannot grow.
  bool GetColormapImageDataRGBA(BASE_TypedBuf<unsigned int>* table) const;

  // id 0..12 picks one of the built-in ramps; other ids keep the current map.
  void SetColorMap(int id);
  void SetRange(double range);
  void SetContrast(double contrast);

  // Logarithmic rows (warp factor, 3.5 in the editor) for lines added later.
  void SetYLogScale(bool on, double factor);
  void SetDisplayMagns(bool on) { mDisplayMagns = on; }
  // Unwrap the shown phases along time / frequency; false, the display as
  // it was, when the unwrapped copy cannot get its memory.
  [[nodiscard]] bool SetDisplayPhasesX(bool on);
  [[nodiscard]] bool SetDisplayPhasesY(bool on);
  void SetDisplayDPhases(bool on) { mDisplayDPhases = on; }

  using Columns = std::deque<BASE_TypedBuf<double>>;

  // Unwraps every column along time and / or frequency; false (columns as
  // they were) when the working copy cannot be had.
  static bool UnwrapAllPhases(Columns* columns, bool alongTime, bool alongFrequency);
  // Unwraps one column along frequency (Utils::UnwrapPhases).
  static void UnwrapLineY(BASE_TypedBuf<double>* column);

  // Copy columns between the store's deques and a vector; false (out as it
  // was) when a column cannot be copied.
  static bool PhasesToStdVector(const Columns& columns, std::vector<BASE_TypedBuf<double>>* out);
  static bool StdVectorToPhases(const std::vector<BASE_TypedBuf<double>>& columns, Columns* out);

  // The largest value of phase columns unwrapped under the store's flags:
  // with both the last value of the last column, along time only the
  // largest of the last column, along frequency only the largest last value
  // of a column; 0 with neither flag or no columns.
  double ComputeMaxPhaseValue(const Columns& columns) const;
  // Absolute differences of neighbouring phases, same shape as phases: along
  // time (each column against the one before; the oldest 0) and along
  // frequency (each row against the one below; row 0 is 0). False, dphases
  // as it was, when the memory for them cannot be had.
  static bool ComputeDPhasesX(const Columns& phases, Columns* dphases);
  static bool ComputeDPhasesY(const Columns& phases, Columns* dphases);
  // The differences along the directions the store unwraps in, summed when
  // it unwraps in both; zeros when in neither.
  bool ComputeDPhases(const Columns& phases, Columns* dphases) const;

  // Debug dumps and loads (see the top of this file). The savers answer
  // whether every file was written; the loaders return a new store of
  // unlimited columns, or null when a file is missing or damaged.
  bool Save(const char* name) const;
  bool SavePPM(const char* name) const;
  bool SavePPM16(const char* name) const;
  bool SavePPM32(const char* name) const;
  static ZqSpectrogram3* Load(const char* name);
  static ZqSpectrogram3* LoadPPM(const char* name);
  static ZqSpectrogram3* LoadPPM16(const char* name);
  static ZqSpectrogram3* LoadPPM32(const char* name);
  // A store from a pixmap as SavePPM / SavePPM16 write them (8 or 16 bits),
  // and from the two 16-bit pixmaps of SavePPM32.
  static ZqSpectrogram3* ImageToSpectrogram(const PPMFile::_PPMImage* image);
  static ZqSpectrogram3* ImagesToSpectrogram(const PPMFile::_PPMImage* magns, const PPMFile::_PPMImage* phases);

 private:
  // Appends a column of display magnitudes and phases of the store's height
  // and its unwrapped copy, then keeps the column limit.
  // Swaps magns and phases in as the newest columns (they come back holding
  // blocks to reuse); false, nothing changed, when the unwrapped copy cannot
  // be made.
  bool PushColumn(BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases);
  // line, or work holding line decimated to the height; null when work
  // cannot be had.
  BASE_TypedBuf<double>* DecimatedLine(BASE_TypedBuf<double>* line, BASE_TypedBuf<double>* work) const;
  bool SavePixmap(const char* name, int maxValue) const;
  static ZqSpectrogram3* LoadPixmap(const char* name, bool sixteenBits);
  void UnwrapLineX(BASE_TypedBuf<double>* column) const;
  // The shown phases become the phases unwrapped so; false without memory.
  bool Unwrap(bool alongTime, bool alongFrequency);
  void DropOldColumns();
  // The oldest column of a full scrolling store, taken out so that its block
  // holds the next column; an empty buffer otherwise.
  BASE_TypedBuf<double> TakeOldest(Columns* columns) const;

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
  Columns mMagns;
  Columns mPhases;
  Columns mUnwrappedPhases;
  long mTotalLineNum;
  ColorMap4* mColorMap;
  // AddLine's working copies, kept between lines so that adding one
  // allocates nothing once the store is full.
  BASE_TypedBuf<double> mLineMagns;
  BASE_TypedBuf<double> mLinePhases;
  BASE_TypedBuf<double> mLineDecimated;
  BASE_TypedBuf<double> mLinePhasesDecimated;
  BASE_TypedBuf<double> mLineUnwrapped;
  // The phase differences shown by GetImageDataFloat.
  Columns mDPhases;
};
