// Scrolling spectrogram displays: live variants of the spectrogram display.
// Analysis frames arrive one by one (AddSpectrogramLine), wait in a queue and
// move into the store at the pace of the playback clock; the image is drawn
// shifted right by the part of a column the clock has not consumed yet, so
// the picture glides to the left. SpectrogramDisplayScroll draws the store's
// columns and snaps back after eight columns without new lines;
// SpectrogramDisplayScroll2 draws the store's maximum column count and snaps
// back after one.
//
// The plug-in, the vector context and the store are not owned; the images
// belong to the context. Main thread only, inside the graph's drawing; the
// update requests are atomic so that any thread may post one.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "base/heapbuf.h"

struct VXcontext;
class IFxBase;
class ZqSpectrogram3;

class SpectrogramDisplayScroll {
 public:
  SpectrogramDisplayScroll(IFxBase* plug, VXcontext* vg);
  virtual ~SpectrogramDisplayScroll();
  SpectrogramDisplayScroll(const SpectrogramDisplayScroll&) = delete;
  SpectrogramDisplayScroll& operator=(const SpectrogramDisplayScroll&) = delete;

  void SetVxContext(VXcontext* vg) { mVg = vg; }
  void SetSpectrogram(ZqSpectrogram3* spectro, double minX, double minY, double maxX, double maxY);
  void SetFftParams(int bufferSize, int overlapping, double sampleRate);
  // Queues copies; the oldest are dropped beyond twice the store's maximum
  // column count.
  void AddSpectrogramLine(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases);
  // Moves count lines (plus the carried fraction) from the queues into the
  // store, at least one when one waits.
  void AddSpectrogramLines(double count);
  void UpdateSpectrogram(bool updateData);
  void UpdateColormap(bool update);
  void ShowSpectrogram(bool show) { mShowSpectrogram = show; }
  void SetIsPlaying(bool playing) { mIsPlaying = playing; }
  void Reset();
  void ResetScroll();
  void ResetGL();
  // Always true: a scrolling graph is drawn again every frame.
  bool DoUpdateSpectrogram();
  void DrawSpectrogram(int width, int height);
  size_t GetNumQueuedLines() const { return mSpectroLines.size(); }

 protected:
  // Columns of the image: the store's column count here.
  virtual int ImageColumns() const;
  // Offsets beyond this many columns snap back.
  virtual double MaxOffsetColumns() const { return 8.0; }
  // Columns added left of the area.
  virtual double LeftMarginColumns() const { return 8.0; }

 private:
  double ComputeScrollOffsetPixels(int width);

 protected:
  ZqSpectrogram3* mSpectrogram = nullptr;

 private:
  VXcontext* mVg;
  double mMinX = 0, mMinY = 0, mMaxX = 1, mMaxY = 1;
  int mVxSpectroImage = 0;
  BASE_TypedBuf<float> mSpectroImageData;
  int mImageWidth = 0, mImageHeight = 0;
  std::atomic<bool> mNeedUpdateSpectrogram{false};
  std::atomic<bool> mNeedUpdateSpectrogramData{false};
  std::atomic<bool> mNeedUpdateColormapData{false};
  bool mShowSpectrogram = false;
  int mVxColormapImage = 0;
  BASE_TypedBuf<unsigned int> mColormapImageData;
  int mBufferSize = 2048;
  int mOverlapping = 0;
  double mSampleRate = 44100;
  int64_t mLastLineNum = 0;
  uint64_t mPrevTime;
  double mScrollOffset = 0;  // columns
  std::deque<BASE_TypedBuf<double>> mSpectroLines, mPhaseLines;
  double mAddLineRemainder = 0;
  IFxBase* mPlug;
  bool mPrevIsPlaying = false;
  double mPrevOffsetPixels = 0;
  bool mIsPlaying = false;
};

class SpectrogramDisplayScroll2 : public SpectrogramDisplayScroll {
 public:
  using SpectrogramDisplayScroll::SpectrogramDisplayScroll;
  int GetNumSqueezeBuffers() const { return 1; }

 protected:
  int ImageColumns() const override;
  double MaxOffsetColumns() const override { return 1.0; }
  double LeftMarginColumns() const override { return 1.0; }
};
