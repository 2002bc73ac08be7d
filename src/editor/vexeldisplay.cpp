// What the graph shows, derived from the document and the view: the
// spectrogram of the visible range (recomputed offline, debounced after
// zooming), the waveform curves, the mini view, the axes, the colour map and
// the balance between spectrogram and waveform; and the view's selection
// handed to the edit objects.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "base/beside.h"
#include "dsp/fftprocessobj16.h"
#include "dsp/spectrogram.h"
#include "dsp/spectrogramfftobj.h"
#include "dsp/utils.h"
#include "editor/vexel.h"
#include "editor/vexeldrawer.h"
#include "editor/vexelmouse.h"
#include "graph/graphcontrol10.h"
#include "graph/spectrogramdisplay.h"
#include "graph/spectrogramview.h"

namespace {

const int kFrame = EditCore::kFrame;
const int kBins = kFrame / 2;
const int kMaxColumns = 512;
const double kLogFactor = 3.5;
// The spectrogram's part of the graph (y up) and the overlays' (y down).
const double kSpectroBottom = 0.075;
const double kGraphTop = 0.925;
const double kDebounceMs = 500.0;
// The mini view's outline of the whole document, in points.
const int kMiniViewPoints = 2048;

// Ticks of an axis: (position text, label text) pairs the graph copies.
class Ticks {
 public:
  explicit Ticks(int n) : mText(static_cast<size_t>(n) * 2), mPairs(new char*[n][2]), mCount(n) {}
  void Set(int i, const std::string& position, const std::string& label) {
    mText[2 * i] = position;
    mText[2 * i + 1] = label;
  }
  char* (*Pairs())[2] {
    for (int i = 0; i < mCount; i++) {
      mPairs[i][0] = &mText[2 * i][0];
      mPairs[i][1] = &mText[2 * i + 1][0];
    }
    return mPairs.get();
  }

 private:
  std::vector<std::string> mText;
  std::unique_ptr<char*[][2]> mPairs;
  int mCount;
};

std::string Format(const char* format, double v) {
  char text[64];
  snprintf(text, sizeof text, format, v);
  return text;
}

// The label of a time in milliseconds: "1s", "1s 500ms", "500ms"; none at 0.
std::string TimeLabel(double t) {
  long ms = std::lround(t);
  long s = ms / 1000, m = ms % 1000;
  char text[64] = "";
  if (s > 0 && m != 0)
    snprintf(text, sizeof text, "%lds %ldms", s, m);
  else if (s > 0)
    snprintf(text, sizeof text, "%lds", s);
  else if (m != 0)
    snprintf(text, sizeof text, "%ldms", m);
  return text;
}

}  // namespace

ZqSpectrogram3* Vexel::GetSpectrogram() { return mSpectroObjs[0]->GetSpectrogram(); }

void Vexel::InitDisplay() {
  double rate = mDocument.GetRate();
  std::vector<ProcessObj*> objs;
  for (auto& obj : mSpectroObjs) {
    obj.reset(new SpectrogramFftObj(kFrame, 4, 1, rate));
    obj->SetConstantSpeed(true);
    obj->SetMode(SpectrogramFftObj::EDIT);
    objs.push_back(obj.get());
  }
  mAnalysis.reset(new FftProcessObj16(objs, 2, 0, kFrame, 4, 1, rate));
  mAnalysis->SetAnalysisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  mAnalysis->SetSynthesisWindow(-1, FftProcessObj16::WindowHanningPowOverlap);
  mAnalysis->SetKeepSynthesisEnergy(-1, false);

  mGraph->SetSpectrogram(GetSpectrogram(), 0, kSpectroBottom, 1, 1);
  mDisplay = mGraph->GetSpectrogramDisplay();
  mDisplay->ResetSpectrogramTransform();
  mDisplay->CreateMiniView(kMiniViewPoints, 0, 0, 1, 0.07);
  mCustomControl->SetSpectrogramDisplay(mDisplay);
  mView.reset(new SpectrogramView(GetSpectrogram(), mAnalysis.get(), kMaxColumns, 0, 0, 1, kGraphTop, rate));
  mCore->SetWriteObserver([this](int channel, long pos, long count) {
    if (channel == 0) mPyramid.SamplesChanged(pos, count);
  });
  mDebounceTimer.Start();
  UpdateLogScale();
  RefreshData();
  mDrawer->SetBarPos(0.0);
  UpdateHAxis();
}

void Vexel::GetVisibleBounds(double* vmin, double* vmax) { mDisplay->GetSpectrogramVisibleNormBounds2(vmin, vmax); }

void Vexel::UpdateSpectrogramData() {
  double vmin, vmax, start, end;
  GetVisibleBounds(&vmin, &vmax);
  mView->GetViewDataBounds2(&start, &end, vmin, vmax);
  // A view of a single frame (a document shorter than one frame) counts as
  // one frame, not none.
  int frames = std::max(1, static_cast<int>(end - start));
  int overlap = std::min(std::max(Utils::NextPowerOfTwo(static_cast<int>(128.0 / frames)), 4), 32);
  mAnalysis->Reset(kFrame, overlap, 1, mDocument.GetRate());
  mView->UpdateSpectrogramData(vmin, vmax);
}

void Vexel::CheckRecomputeData() {
  {
    BASE_MutexLock lock(GetMutex());
    if (!mRecomputeRequested || mDebounceTimer.Get() <= kDebounceMs) return;
    mRecomputeRequested = false;
  }
  DoRecomputeData();
}

void Vexel::RestartDebounce() {
  mDebounceTimer.Reset();
  mDebounceTimer.Start();
}

void Vexel::DoRecomputeData() {
  // The analysis of the visible range and the overviews are the long part,
  // and playback reads none of what they touch (the document is only read;
  // the analysis engine, the view, the spectrogram store, the waveform
  // pyramid and the curves are the main thread's): they run without the
  // plug-in mutex, so that the audio thread plays on meanwhile. Playback
  // reads the display's visible bounds: those change under the mutex.
  mAnalysis->Reset();
  UpdateSpectrogramData();
  {
    BASE_MutexLock lock(GetMutex());
    mDisplay->ResetSpectrogramZoomAndTrans();
    mGraph->UpdateSpectrogram(true, false);
    mSpectrogramUpdate = true;
  }
  UpdateWaveform();
  UpdateMiniViewData();
}

void Vexel::RefreshData() {
  for (auto& obj : mSpectroObjs) obj->GetSpectrogram()->Reset();
  mView->SetData(mDocument.IsEmpty() ? nullptr : mDocument.GetChannels());
  mDisplay->Reset();
  DoRecomputeData();
}

void Vexel::ShowNewDocument() {
  // The waveform overview reads channel 0 in place.
  mPyramid.SetSource(mDocument.IsEmpty() ? nullptr : mDocument.GetChannel(0));
  mAnalysis->Reset();
  mDrawer->SetBarPos(0.0);
  mDrawer->SetPlayBarPos(0.0, false);
  mView->ClearViewSelection();
  mView->SetViewBarPosition(0.5);
  mView->Reset();
  mView->SetSampleRate(mDocument.GetRate());
  mDisplay->ResetSpectrogramTransform();
  mView->SetData(mDocument.IsEmpty() ? nullptr : mDocument.GetChannels());
  // The first passes over the whole document, for its peak and for the
  // overview of the whole document (the first view and the mini view),
  // run beside the analysis of the view; they only read the samples.
  double n = static_cast<double>(mDocument.GetPaddedLength());
  long curvePoints = mGraph->GetNumCurveValues();
  BASE_RunBeside(
      [this, n, curvePoints] {
        mDocumentPeak = mDocument.GetPeak();
        mPyramid.Prepare(0.0, n, kMiniViewPoints);
        mPyramid.Prepare(0.0, n, curvePoints);
      },
      [this] { UpdateSpectrogramData(); });
  mGraph->UpdateSpectrogram(true, true);
  // Playback starts at the cursor bar and runs to the document's end.
  if (!mDocument.IsEmpty()) SetBarSelection(0.0);
  mSpectrogramUpdate = mFullUpdate = true;
  UpdateWaveform();
  UpdateMiniView();
  UpdateMiniViewData();
  UpdateHAxis();
}

void Vexel::UpdateWaveform() {
  BASE_TypedBuf<double> values;
  if (mBalance < 0.001) {
    mGraph->SetCurveValues3(2, &values);
    mGraph->SetCurveValues3(1, &values);
    return;
  }
  // A silent document has peak 0: its waveform is drawn unscaled.
  double peak = mDocumentPeak > 0.0 ? mDocumentPeak : 1.0;
  double scale = mWaveformScale / peak * 0.25;
  if (scale < 0.001) {
    // A flat line; without the memory for it, no line.
    if (values.Resize(mGraph->GetNumCurveValues())) Utils::FillAllZero(&values);
  } else if (!mDocument.IsEmpty()) {
    // The same span of samples as the spectrogram image.
    double vmin, vmax, n = static_cast<double>(mDocument.GetPaddedLength());
    GetVisibleBounds(&vmin, &vmax);
    double alpha = mBalance < 0.5 ? 2.0 * mBalance : 1.0;
    mGraph->SetCurveAlpha(2, alpha);
    mGraph->SetCurveAlpha(1, alpha);
    mPyramid.GetValues(vmin * n, vmax * n, mGraph->GetNumCurveValues(), &values);
    Utils::MultValues(&values, scale);
  }
  mGraph->SetCurveValues3(2, &values);
  mGraph->SetCurveValues3(1, &values);
}

void Vexel::UpdateSpectrogramAlpha() {
  mDisplay->SetSpectrogramAlpha(mBalance > 0.5 ? 1.0 - 2.0 * (mBalance - 0.5) : 1.0);
}

void Vexel::SetColorMap(int id) {
  GetSpectrogram()->SetColorMap(id);
  mGraph->UpdateSpectrogram(true, false);
}

void Vexel::UpdateLogScale() {
  GetSpectrogram()->SetYLogScale(mLogScale, kLogFactor);
  mAnalysis->Reset();
  UpdateSpectrogramData();
  mDisplay->SetSpectrogramZoom(1.0);
  mDisplay->SetSpectrogramAbsZoom(1.0);
  mGraph->UpdateSpectrogram(true, true);
}

void Vexel::UpdateMiniView() {
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  if (MiniView* mini = mDisplay->GetMiniView()) mini->SetBounds(vmin, vmax);
}

void Vexel::UpdateMiniViewData() {
  BASE_TypedBuf<double> waveform;
  MiniView* mini = mDisplay->GetMiniView();
  if (mini && !mDocument.IsEmpty()) {
    // The outline of the whole document comes from the waveform overview,
    // which keeps it up to date through edits: the samples are not scanned
    // again for it.
    BASE_TypedBuf<double> outline;
    mPyramid.GetValues(0.0, static_cast<double>(mDocument.GetPaddedLength()), kMiniViewPoints, &outline);
    mini->SetData(outline);
    mini->GetWaveForm(&waveform);
    mGraph->SetCurveValuesDecimate2(3, &waveform, true);
  } else {
    mGraph->SetCurveValues3(3, &waveform);
  }
}

void Vexel::UpdateHAxis() {
  // The visible span in milliseconds: the image's span, its last frame
  // included.
  double vmin, vmax, n = static_cast<double>(mDocument.GetPaddedLength()), rate = mDocument.GetRate();
  GetVisibleBounds(&vmin, &vmax);
  double start = 1000.0 * vmin * n / rate, duration = 1000.0 * (vmax - vmin) * n / rate;
  Ticks ticks(6);
  ticks.Set(0, "0", "");
  ticks.Set(5, "1", "");
  double previous = 0.0;
  for (int i = 1; duration > 0.0 && i <= 4; i++) {
    double t = start + duration * i / 5.0;
    double unit = duration >= 1000.0 ? 1000.0 : duration >= 100.0 ? 100.0 : duration >= 10.0 ? 10.0 : 0.0;
    if (unit > 0.0) t = std::floor(t / unit) * unit;
    double p = (t - start) / duration;
    bool same = std::fabs(p - previous) < 1e-15;
    previous = p;
    if (!same) ticks.Set(i, Format("%g", p), TimeLabel(t));
  }
  mGraph->ReplaceHAxis(ticks.Pairs(), 6);
}

void Vexel::UpdateFrequencyScale() {
  static const double kHz[9] = {50, 100, 500, 1000, 2000, 5000, 10000, 20000, 40000};
  static const char* kLabels[9] = {"", "100Hz", "500Hz", "1KHz", "2KHz", "5KHz", "10KHz", "20KHz", ""};
  double fmax = kBins * mDocument.GetRate() / kFrame;
  Ticks ticks(9);
  for (int i = 0; i < 9; i++)
    ticks.Set(i, Format("%g", Utils::LogScaleNormInv(kHz[i] / fmax, 1.0, kLogFactor)), kLabels[i]);
  mGraph->SetCurveYScale(0, false, 0.0, 1.0);
  mGraph->RemoveVAxis();
  int w, h;
  mGraph->GetSize(&w, &h);
  const int line[4] = {48, 48, 48, 0}, label[4] = {255, 255, 255, 255}, shadow[4] = {48, 48, 48, 255};
  mGraph->AddVAxis(ticks.Pairs(), 9, line, label, 0.0, w - 40.0, shadow, 1.0, true, nullptr, true);
}

bool Vexel::GetDataSelection(double out[4]) {
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  return mView->GetDataSelection2(&out[0], &out[1], &out[2], &out[3], vmin, vmax);
}

void Vexel::SetDataSelection(const double sel[4]) {
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  mView->SetDataSelection2(sel[0], sel[1], sel[2], sel[3], vmin, vmax);
}

void Vexel::UpdateSpectroEdit() {
  double sel[4];
  double n = static_cast<double>(mDocument.GetPaddedLength());
  if (n <= 0.0 || !GetDataSelection(sel)) {
    ClearSelection();
    return;
  }
  // Frames and bins to the document's fractions; the bins stay on the
  // display's logarithmic rows, as the edits expect them.
  // A selection dragged above or below the spectrogram ends at its edges.
  auto row = [](double bin) { return std::clamp(bin / kBins, 0.0, 1.0); };
  NormRect rect{sel[0] * kFrame / n, row(sel[1]), sel[2] * kFrame / n, row(sel[3])};
  SetDataSelection(rect, mDrawer->IsSelectionActive());
}

void Vexel::ShowSelection(const NormRect& sel) {
  BASE_MutexLock lock(GetMutex());
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  double w = vmax - vmin;
  double x0 = (sel.x0 - vmin) / w, x1 = (sel.x1 - vmin) / w;
  // Graph fractions from the top: the high edge of the band is the top.
  double top = kGraphTop * (1.0 - std::max(sel.y0, sel.y1)), bottom = kGraphTop * (1.0 - std::min(sel.y0, sel.y1));
  int gw, gh;
  GetGraphSize(&gw, &gh);
  // Drawn, and the mouse's selection, so that the block can be dragged on.
  mDrawer->ClearBar();
  mCustomControl->SetSelectionActive(true);
  UpdateSelection(x0 * gw, top * gh, x1 * gw, bottom * gh, false, true, true);
  SetDataSelection(sel, true);
}

void Vexel::UpdatePlayBar() {
  BASE_MutexLock lock(GetMutex());
  if (mDocument.IsEmpty()) return;
  ShowPlayPosition();
}

void Vexel::ShowPlayPosition() {
  // Where playback is in the document, on the graph: the hidden selection of
  // a click ends at the document's end, and so does the bar. Stopped, the
  // bar stands where the next start begins: at the selection's start.
  double vmin, vmax;
  GetVisibleBounds(&vmin, &vmax);
  double p = mCore->PlayStarted() ? mCore->GetPlayPosition() : mCore->GetPlayStart();
  mDrawer->SetPlayBarPos((p - vmin) / (vmax - vmin), true);
}

void Vexel::HideHAxis() {
  Ticks ticks(6);
  for (int i = 0; i < 6; i++) ticks.Set(i, Format("%.1f", i / 5.0), "");
  mGraph->ReplaceHAxis(ticks.Pairs(), 6);
}

void Vexel::ClipWaveform(BASE_TypedBuf<double>* buffer) { Utils::ClipMinMax(buffer, -1.0, 1.0); }

void Vexel::AlignPosToBuffers(double* pos) {
  double hop = static_cast<double>(kFrame) / mCore->GetOverlap();
  *pos = std::round(*pos / hop) * hop;
}

void Vexel::AlignPosToBuffersCeil(double* pos) { *pos = std::ceil(*pos / kFrame) * kFrame; }

void Vexel::ResetTransforms() {
  BASE_MutexLock lock(GetMutex());
  mView->Reset();
  mDisplay->ResetSpectrogramTransform();
  UpdateMiniView();
  // The whole document shows at once, stretched, and is analysed again once
  // the view has been still for a moment, as after a zoom.
  mRecomputeRequested = true;
  ShowViewChange();
}

double Vexel::GetNormCenterPos() {
  BASE_MutexLock lock(GetMutex());
  // Through the visible range, which is current between two recomputations.
  double sel[4], n = static_cast<double>(mDocument.GetPaddedLength());
  if (n <= 0.0 || !GetDataSelection(sel)) return 0.0;
  return sel[0] * kFrame / n;
}
