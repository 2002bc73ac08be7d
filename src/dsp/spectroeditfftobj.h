// SpectroEditFftObj2: the frame processor through which the editor plays,
// captures and rewrites one channel of the document. It reads its frames from
// the stored channel (not from the live input) at line count * hop, counts
// lines (one per frame), and per frame silences the spectrum (mode 0), masks
// it to the time-frequency selection (modes 1 and 2), records it (mode 3) or
// replaces it with supplied lines (mode 4). A line is bins 0..N/2-1 of one
// frame as magnitudes and phases. Selections are x in lines, y in bins.
// Runs inside its engine's frame step; the editor calls its setters under
// the same plug-in mutex.
#pragma once

#include <vector>

#include "dsp/fftprocessobj16.h"

class SpectroEditFftObj2 : public ProcessObj {
 public:
  enum Mode {
    BYPASS = 0,
    PLAY = 1,
    PLAY_RENDER = 2,
    GEN_DATA = 3,
    REPLACE_DATA = 4,
  };

  SpectroEditFftObj2(int bufferSize, int overlapping, int freqRes, double sampleRate);
  virtual ~SpectroEditFftObj2() {}

  // The channel to read frames from; not owned, may be null.
  void SetSamples(BASE_TypedBuf<double>* samples) { mSamples = samples; }
  void SetMode(Mode mode) { mMode = mode; }
  Mode GetMode() const { return mMode; }

  // x in frames of N samples (stored in lines), y in bins; enables the
  // selection.
  void SetDataSelection(double x0, double y0, double x1, double y1);
  void SetSelectionEnabled(bool on) { mSelectionEnabled = on; }
  bool IsSelectionEnabled() const { return mSelectionEnabled; }
  // The selection as fractions of the samples' lines and of N/2 bins.
  void GetNormSelection(double out[4]) const;
  void SetNormSelection(const double in[4]);

  void RewindToStartSelection();
  void RewindToNormValue(double t);
  bool SelectionPlayFinished() const { return mPlayFinished; }
  double GetPlayPosition() const;
  // 0..1 through the selection; 0 for an empty selection.
  double GetSelPlayPosition() const;
  double GetViewPlayPosition(double start, double end) const;
  long GetLineCount() const { return mLineCount; }
  void SetLineCount(long count) { mLineCount = count; }
  double GetNumLines() const;
  long LineCountToSampleId(long line) const;

  // Copies of the recorded lines; false, both as they were, without memory.
  [[nodiscard]] bool GetGeneratedData(std::vector<BASE_TypedBuf<double>>* magns,
                                      std::vector<BASE_TypedBuf<double>>* phases) const;
  void ClearGeneratedData();
  // Appends the recorded lines to magns and phases without copying them,
  // then clears them here. False when frames went unrecorded since the last
  // take because their lines could not get memory.
  bool TakeGeneratedData(std::vector<BASE_TypedBuf<double>>* magns, std::vector<BASE_TypedBuf<double>>* phases);
  // Lines whose memory the recording of further lines may reuse (moved in;
  // *lines is left empty). They stay until the recording takes them.
  void GiveSpareLines(std::vector<BASE_TypedBuf<double>>* lines);
  // Lines that replace frames one after the other from the next frame in
  // the selection's span on; the moving form takes them without a copy.
  // The copying form: false, the replacement lines as they were, without
  // the memory for the copies.
  [[nodiscard]] bool SetReplaceData(const std::vector<BASE_TypedBuf<double>>& magns,
                                    const std::vector<BASE_TypedBuf<double>>& phases);
  void SetReplaceData(std::vector<BASE_TypedBuf<double>>&& magns, std::vector<BASE_TypedBuf<double>>&& phases);
  void ClearReplaceData();
  // Appends the replacement lines to magns and phases without copying
  // them (they come back unchanged), then clears them here.
  void TakeReplaceData(std::vector<BASE_TypedBuf<double>>* magns, std::vector<BASE_TypedBuf<double>>* phases);

  // Keeps selection values, mode, samples and lines; disables the selection.
  void Reset(int bufferSize, int overlapping, int freqRes, double sampleRate) override;
  void PreProcessSamplesBuffer(BASE_TypedBuf<double>* frame, const BASE_TypedBuf<double>* scFrame) override;
  void ProcessFftBuffer(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum,
                        const BASE_TypedBuf<BASE_FFT_COMPLEX>* scSpectrum) override;

  // The playback mask of one line at the current line count.
  void GetData(const BASE_TypedBuf<double>& line, BASE_TypedBuf<double>* out) const;

  static void SwapSelection(double sel[4]);

 private:
  bool HasSamples() const { return mSamples && mSamples->GetSize() > 0; }
  // An empty line, or a spare one (of any contents) to be overwritten.
  BASE_TypedBuf<double> NewLine();
  // The bins [lo, hi) that playback passes at the current line; false when
  // it passes none.
  bool PassBand(int size, int* lo, int* hi) const;
  template <class T>
  void ApplyMask(T* values, int size) const;

  long mLineCount;
  BASE_TypedBuf<double>* mSamples;
  bool mSelectionEnabled;
  double mSelection[4];
  bool mPlayFinished;
  Mode mMode;
  std::vector<BASE_TypedBuf<double>> mGeneratedMagns;
  std::vector<BASE_TypedBuf<double>> mGeneratedPhases;
  bool mLinesLost = false;
  std::vector<BASE_TypedBuf<double>> mReplaceMagns;
  std::vector<BASE_TypedBuf<double>> mReplacePhases;
  // The replacement line the next frame in the span takes.
  size_t mReplaceNext = 0;
  std::vector<BASE_TypedBuf<double>> mSpareLines;
};
