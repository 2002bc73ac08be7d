// SpectrogramDisplay puts the spectrogram store on the graph: it uploads the
// store's magnitudes as a single-channel float image and its colour map as a
// one-row RGBA image to the vector layer, and draws the image through the
// colour map, zoomed and panned, inside a normalised area of the graph. A
// background copy, refreshed only on request, is drawn beneath it with the
// absolute zoom bounds. It owns the MiniView, the overview strip along the
// bottom of the graph.
//
// Horizontal positions are fractions of the graph's width. Zoom bounds (min,
// max) are where the image's left and right edges fall: (0, 1) shows it
// across the area, (-1, 2) its middle third.
//
// The store and the vector context are not owned; the images belong to the
// context. Main thread only, inside the graph's render or the editor's
// operations under the plug-in mutex; the update requests are atomic so that
// any thread may post one.
#pragma once

#include <atomic>

#include "base/heapbuf.h"

struct VXcontext;
class ZqSpectrogram3;

// The overview strip: the rectangle of the visible range and the decimated
// waveform that the editor shows in the strip as a curve.
class MiniView {
 public:
  MiniView(int maxNumPoints, double x0, double y0, double x1, double y1);
  virtual ~MiniView() = default;

  // Decimates the samples to about the point count and maps them to graph y
  // (80% of the strip's height around its middle line); silence is the
  // middle line. Nothing for an empty buffer.
  void SetData(const BASE_TypedBuf<double>& samples);
  void GetWaveForm(BASE_TypedBuf<double>* out) const;
  // The visible range, as fractions of the document.
  void SetBounds(double minNormX, double maxNormX);
  // A drag of dx pixels over a strip of width w as a change of the visible
  // position.
  double GetDrag(int dx, int w) const;
  // x, y relative to the graph's top-left corner (y down).
  bool IsPointInside(int x, int y, int w, int h) const;
  // Strokes the visible range's rectangle in white.
  void Display(VXcontext* vg, int w, int h);

 private:
  double mBounds[4];
  int mMaxNumPoints;
  BASE_TypedBuf<double> mWaveform;
  double mMinNormX = 0.0, mMaxNormX = 1.0;
};

class SpectrogramDisplay {
 public:
  explicit SpectrogramDisplay(VXcontext* vg);
  virtual ~SpectrogramDisplay();
  SpectrogramDisplay(const SpectrogramDisplay&) = delete;
  SpectrogramDisplay& operator=(const SpectrogramDisplay&) = delete;

  void SetVxContext(VXcontext* vg) { mVg = vg; }
  // The store and its normalised area; requests a full upload.
  void SetSpectrogram(ZqSpectrogram3* spectro, double x0, double y0, double x1, double y1);
  // Requests accumulate until the next upload. Any thread.
  void UpdateSpectrogram(bool updateData, bool updateBgSpectrogram = false);
  // Empties the uploaded magnitudes and requests a data upload.
  void Reset();
  // The images are gone with their context: forget them and upload all
  // again into the next context.
  void ResetGL();
  // Uploads what was requested; true when it did (the graph redraws).
  bool DoUpdateSpectrogram();
  // A request for a store is still to be served (an upload that could not
  // get its memory is tried again by the next frame).
  bool IsUpdatePending() const { return mMustUpdateSpectrogram && mSpectrogram; }
  void DrawSpectrogram(int w, int h);
  void DrawMiniView(int w, int h);

  // x, y relative to the graph's top-left corner (y down).
  bool PointInsideSpectrogram(int x, int y, int w, int h) const;
  bool PointInsideMiniView(int x, int y, int w, int h) const;
  void GetSpectroNormCoordinate(int x, int y, int w, int h, double* nx, double* ny) const;

  void ResetSpectrogramTransform();
  void ResetSpectrogramTranslation() { mSpectrogramTranslation = 0.0; }
  void ResetSpectrogramZoomAndTrans();
  // Image width z (in graph widths), keeping the image point under the
  // centre in place.
  void SetSpectrogramZoom(double z);
  void SetSpectrogramAbsZoom(double z);
  void SetSpectrogramCenterPos(double pos) { mSpectrogramCenterPos = pos; }
  // False (no change) when the background image has already left the graph
  // on the side the move goes to.
  bool SetSpectrogramTranslation(double tr);
  // The visible part of the document, fractions of its length (not clamped).
  void GetSpectrogramVisibleNormBounds2(double* min, double* max) const;
  // The same clamped to 0..1 at the document's ends.
  void GetSpectrogramVisibleNormBounds(double* min, double* max) const;
  void SetSpectrogramVisibleNormBounds2(double min, double max);
  // Scales the colour-map lookup position (not the transparency).
  void SetSpectrogramAlpha(double alpha) { mSpectrogramAlpha = alpha; }
  double GetSpectrogramAlpha() const { return mSpectrogramAlpha; }
  void ShowSpectrogram(bool show) { mShowSpectrogram = show; }
  void SetDrawBGSpectrogram(bool draw) { mDrawBGSpectrogram = draw; }

  void CreateMiniView(int maxNumPoints, double x0, double y0, double x1, double y1);
  MiniView* GetMiniView() { return mMiniView; }

  void GetSpectrogramZoomBounds(double* min, double* max) const {
    *min = mZoomBounds[0];
    *max = mZoomBounds[1];
  }
  void GetSpectrogramAbsZoomBounds(double* min, double* max) const {
    *min = mAbsZoomBounds[0];
    *max = mAbsZoomBounds[1];
  }
  double GetSpectrogramCenterPos() const { return mSpectrogramCenterPos; }

 private:
  // Puts the upload buffer (cols x height) into *image (in place when the
  // image has that size already).
  void UploadImage(int* image, int cols, int height, bool sameSize);
  void DrawImage(int image, const double* bounds, int w, int h);

  VXcontext* mVg;
  ZqSpectrogram3* mSpectrogram = nullptr;
  double mSpectroBounds[4] = {0, 0, 1, 1};
  int mVxSpectroImage = 0;
  BASE_TypedBuf<float> mSpectroImageData;
  int mImageWidth = 0, mImageHeight = 0;  // size of the uploaded magnitudes
  std::atomic<bool> mMustUpdateSpectrogram{false};
  std::atomic<bool> mMustUpdateSpectrogramData{false};
  int mVxBGSpectroImage = 0;
  std::atomic<bool> mMustUpdateBGSpectrogram{false};
  double mZoomBounds[2] = {0.0, 1.0};
  double mAbsZoomBounds[2] = {0.0, 1.0};
  double mSpectrogramTranslation = 0.0;
  double mSpectrogramAlpha = 1.0;
  bool mShowSpectrogram = false;
  double mSpectrogramCenterPos = 0.5;
  int mVxColormapImage = 0;
  BASE_TypedBuf<unsigned int> mColormapImageData;
  MiniView* mMiniView = nullptr;
  bool mDrawBGSpectrogram = true;
};
