#include "editor/vexel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dsp/fftprocessobj16.h"
#include "dsp/spectrogramfftobj.h"
#include "dsp/utils.h"
#include "editor/vexeldrawer.h"
#include "editor/vexelmouse.h"
#include "editor/vexelwindow.h"
#include "fx/igraphics.h"
#include "graph/graphcontrol10.h"
#include "graph/spectrogramview.h"
#include "pix/gl/glbitmap.h"

namespace {
// Whether a file's write failed for want of room on its disk.
bool IsDiskFull(int error) { return error == ENOSPC || error == EDQUOT; }
}  // namespace

Vexel::Vexel(IFxInstanceInfo info)
    : IFxStandalone(std::move(info), kNumParams, "1-1-0 2-2-0", 1, "Zq Vexel-X", "", "Marnoke", kVersion, kUniqueId,
                    kMakerId, kLatency, false, false, false),
      mLastSampleRate(GetSampleRate()) {
  PIX_GLBitmap::SetVexelOptimGLFlag(true);
  mDocument.SetRate(GetSampleRate());
  mCore.reset(new EditCore(&mDocument, GetSampleRate()));
  IGraphics* graphics = MakeGraphics(this, 820, 570, 25);
  graphics->HandleMouseOver(true);
  DeclareParams();
  CreateControls(graphics, 0, true);
  AttachGraphics(graphics);
  MakeDefaultPreset("-", 1);
  NameBusses();
  InitDisplay();
}

Vexel::~Vexel() {
  // No key reaches the editor while it is taken down.
  if (IGraphics* gui = GetGUI()) gui->AttachKeyCatcher(nullptr);
}

IFxStandalone* MakePlug(void* midiOut, unsigned short* midiOutChannel,
                        std::function<void(int width, int height)> resizeMainWindow) {
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  IFxInstanceInfo info;
  info.mBundleID.Set("net.zq-vexel.Zq-Vexel");
  info.mRtMidiOut = static_cast<RtMidiOut*>(midiOut);
  info.mMidiOutChan = midiOutChannel;
  info.mResizeMainWindow = std::move(resizeMainWindow);
  return new Vexel(std::move(info));
}

void Vexel::Report(const std::string& message) {
  if (mReport)
    mReport(message);
  else if (GetGUI())
    GetGUI()->ShowMessageBox(message.c_str(), "Zq-Vexel", 0);
  else
    fprintf(stderr, "%s\n", message.c_str());
}

// ---- host hooks

void Vexel::Reset() {
  BASE_MutexLock lock(GetMutex());
  PrepareInput(GetBlockSize());
  mRestarter.Reset();
  double rate = GetSampleRate();
  if (rate == mLastSampleRate) return;
  // The document keeps sounding the same: it is converted to the new rate
  // (a save still writes the file's own rate).
  mLastSampleRate = rate;
  // A document that cannot be converted stays as it was, with its own rate,
  // its history and its view (its time and frequency scales stay right, and
  // a save writes it rightly); only its playback runs at the wrong speed.
  if (!mDocument.SetRate(rate)) {
    Report("The document could not be converted to the device's sample rate of " +
           std::to_string(static_cast<long>(rate)) + " Hz (it would be too long, or there is not enough memory): it " +
           "stays at " + std::to_string(static_cast<long>(mDocument.GetRate())) +
           " Hz and plays at the wrong speed on this device.");
    return;
  }
  mCore->Reset(rate);
  mAnalysis->Reset(-1, -1, -1, rate);
  DocumentReplaced();
  UpdateFrequencyScale();
  ShowNewDocument();
}

void Vexel::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  BASE_MutexLock lock(GetMutex());
  CheckNeedReset();
  UpdateConnections(nFrames);
  int numOut = 0;
  while (numOut < std::min(NOutChannels(), 2) && IsOutChannelConnected(numOut) && outputs[numOut]) numOut++;
  if (numOut == 0 || nFrames <= 0) return;
  if (mBusy) {
    ProcessBypass(inputs, outputs, nFrames);
    return;
  }
  FadeInput(inputs, nFrames);
  // The editor plays the document, never its input: no input is needed.
  mOutBufs.resize(2);
  for (BASE_TypedBuf<double>& buf : mOutBufs) {
    if (buf.GetSize() < nFrames && !buf.Resize(nFrames)) {
      // A longer block than ever and no memory for it: silence.
      for (int c = 0; c < numOut; c++) std::fill(outputs[c], outputs[c] + nFrames, 0.0);
      return;
    }
  }
  mCore->Process(&mOutBufs, numOut, nFrames);
  for (int i = 0; i < nFrames; i++) {
    mOutGain.Update();
    mCurrentOutGain = mOutGain.GetCurrentValue();
    for (int c = 0; c < numOut; c++) outputs[c][i] = mOutBufs[c].Get()[i] * mCurrentOutGain;
  }
  UpdatePlayBar();
  // New spectrogram data goes up with the next frame; the play bar is the
  // graph's top layer and is drawn again only when it moved by a pixel, so
  // a block without news redraws nothing.
  if (mSpectrogramUpdate) mGraph->UpdateSpectrogram(true, mFullUpdate);
  mSpectrogramUpdate = mFullUpdate = false;
}

void Vexel::PrepareInput(int nFrames) {
  if (nFrames <= 0) return;
  for (BASE_TypedBuf<double>& buf : mInBufs) {
    // Without the memory the guard waits for a block size that fits.
    if (!buf.Resize(nFrames, false)) return;
    Utils::FillAllZero(&buf);
  }
  // The guard makes its window for this block length here, on the main
  // thread, so that the audio thread finds it ready (the caller arms it).
  mRestarter.Process(mInBufs);
}

void Vexel::FadeInput(double** inputs, int nFrames) {
  int numIn = std::min(NInChannels(), 2);
  for (int c = 0; c < 2; c++) {
    // Sized by PrepareInput; a longer block that finds no memory skips the
    // guard.
    double* buf = mInBufs[c].Resize(nFrames, false);
    if (!buf) return;
    bool connected = c < numIn && inputs && inputs[c] && IsInChannelConnected(c);
    for (int i = 0; i < nFrames; i++) buf[i] = connected ? inputs[c][i] : 0.0;
  }
  mRestarter.Process(mInBufs);
}

// ---- files

void Vexel::DocumentReplaced() {
  mCore->DocumentChanged();
  mSelectionActive = false;
  mHasSelection = false;
  // The new channels are silent until the user plays them again.
  ResetParameter(kPlayStop);
}

bool Vexel::OpenFile(const std::string& path) {
  BASE_MutexLock lock(GetMutex());
  mBusy = true;
  std::string message;
  bool opened = mDocument.Open(path, GetSampleRate(), &message);
  if (opened) {
    DocumentReplaced();
    ShowNewDocument();
  }
  mBusy = false;
  if (!opened) Report(message);
  return opened;
}

bool Vexel::SaveFile(const std::string& path) {
  BASE_MutexLock lock(GetMutex());
  if (mDocument.IsEmpty() || path.size() <= 1) return false;
  mBusy = true;
  std::string message;
  bool saved = mDocument.Save(path, &message);
  mBusy = false;
  if (!saved) Report(message);
  return saved;
}

bool Vexel::ExportSelection(const std::string& path) {
  BASE_MutexLock lock(GetMutex());
  if (mDocument.IsEmpty() || path.size() <= 1) return false;
  mBusy = true;
  std::string message;
  bool saved = false;
  long length = 0;
  if (!mSelectionActive) {
    saved = mDocument.SaveCopy(path, &message);
  } else if (!mCore->StartRender(mSelection, &length)) {
    message = mCore->RanOutOfMemory()
                  ? "Could not save \"" + path + "\": there is not enough memory. The file was not written."
                  : "The selection is empty: nothing was exported to \"" + path + "\".";
  } else {
    // Rendered as it is written, a block at a time.
    saved = mDocument.SaveSamples(
        path, mDocument.GetNumChannels(), length,
        [this](int c, long pos, long n, double* out) { return mCore->ReadRender(c, pos, n, out); }, &message);
    mCore->EndRender();
  }
  mBusy = false;
  if (!saved) Report(message);
  return saved;
}

// ---- selection

void Vexel::SetDataSelection(const NormRect& sel, bool active) {
  BASE_MutexLock lock(GetMutex());
  if (!active) {
    // A hidden selection is the cursor bar's, whatever rectangle the view
    // holds meanwhile (a band mode widens it to the visible range): from the
    // bar to the document's end over every bin, at full level from the bar
    // on, however it came about (a click, a zoom, a pan).
    SetBarSelection(mDrawer && mDrawer->IsBarActive() ? GetNormDataBarPos() : sel.x0);
    return;
  }
  mSelection = sel;
  mHasSelection = true;
  mSelectionActive = true;
  mCore->SetPlaySelection(&mSelection);
}

void Vexel::ClearSelection() {
  BASE_MutexLock lock(GetMutex());
  mHasSelection = false;
  mSelectionActive = false;
  mCore->SetPlaySelection(nullptr);
}

void Vexel::SetBarSelection(double x) {
  BASE_MutexLock lock(GetMutex());
  double n = static_cast<double>(mDocument.GetPaddedLength());
  double end = n > 0.0 ? mDocument.GetLength() / n : 1.0;
  x = std::clamp(x, 0.0, end);
  mSelection = NormRect{x, 0.0, end, 1.0};
  mHasSelection = true;
  mSelectionActive = false;
  mCore->SetPlaySelectionFromBar(x);
}

// ---- edits

void Vexel::FollowRewind(const std::function<bool()>& edit) {
  bool shown = mDrawer && mDrawer->IsPlayBarActive();
  if (edit() && shown) ShowPlayPosition();
}

bool Vexel::RefreshIf(bool changed) {
  if (changed) RefreshData();
  return changed;
}

bool Vexel::ReportIfOutOfMemory(bool done, const char* what) {
  if (done) return done;
  if (mCore->EditLeftPartly()) {
    Report(std::string("Could not ") + what +
           ", and the samples it had already changed could not all be read back from the undo history (" +
           std::strerror(mCore->HistoryFileError()) + "): part of the selection stays changed.");
    RefreshData();
  } else if (int error = mCore->HistoryFileError())
    Report(IsDiskFull(error) ? std::string("There is not enough disk space for the undo history to ") + what +
                                   ". Nothing was changed."
                             : std::string("Could not ") + what + ": the undo history could not be written (" +
                                   std::strerror(error) + "). Nothing was changed.");
  else if (mCore->RanOutOfMemory())
    Report(std::string("There is not enough memory to ") + what + ". Nothing was changed.");
  return done;
}

void Vexel::ReportUndoFailure() {
  std::string reason;
  if (int error = mCore->HistoryFileError())
    reason = std::string("the undo history could not be read (") + std::strerror(error) + ")";
  else if (mCore->RanOutOfMemory())
    reason = "there is not enough memory";
  if (reason.empty()) return;
  if (mCore->PartlyUndone())
    Report("The edit could only be partly undone: " + reason +
           ". It is still in the history: undo it again to put back the rest.");
  else
    Report("The edit could not be undone: " + reason + ". Nothing was changed.");
}

void Vexel::DoCutCommand() {
  BASE_MutexLock lock(GetMutex());
  FollowRewind([this] {
    return RefreshIf(mSelectionActive && ReportIfOutOfMemory(mCore->Cut(mSelection), "cut the selection"));
  });
}

void Vexel::DoGainCommand() {
  BASE_MutexLock lock(GetMutex());
  FollowRewind([this] {
    return RefreshIf(mSelectionActive &&
                     ReportIfOutOfMemory(mCore->Gain(mSelection, mEditGainFactor), "change the selection's gain"));
  });
}

void Vexel::DoReplaceCommand() {
  BASE_MutexLock lock(GetMutex());
  FollowRewind([this] {
    return RefreshIf(
        mSelectionActive &&
        ReportIfOutOfMemory(mCore->Replace(mSelection, mInpaintHorizontal, mInpaintVertical), "inpaint the selection"));
  });
}

void Vexel::DoCopyCommand() {
  BASE_MutexLock lock(GetMutex());
  FollowRewind([this] {
    return mHasSelection &&
           ReportIfOutOfMemory(mCore->Copy(mSelection), "copy the selection (the clipboard holds what it held)");
  });
}

void Vexel::DoPasteCommand() {
  BASE_MutexLock lock(GetMutex());
  FollowRewind([this] {
    NormRect pasted;
    if (!mHasSelection || !ReportIfOutOfMemory(mCore->Paste(mSelection, &pasted), "paste")) return false;
    RefreshData();
    ShowSelection(pasted);
    return true;
  });
}

void Vexel::UndoLastCommand() {
  BASE_MutexLock lock(GetMutex());
  FollowRewind([this] {
    NormRect undone;
    bool done = mCore->Undo(&undone);
    if (!done) ReportUndoFailure();
    // A partly done undo changed samples too: they are shown as they are.
    if (!done && !mCore->PartlyUndone()) return false;
    RefreshData();
    if (!done) {
      mCore->RewindPlay();
      return true;
    }
    ShowSelection(undone);
    // The samples came back without a run of the engine: playback starts
    // again at the restored selection, as after every other edit.
    mCore->RewindPlay();
    return true;
  });
}

bool Vexel::GetSpectroDataSlice(double x0, double x1, std::vector<SliceLines>* magns, std::vector<SliceLines>* phases,
                                int* margin) {
  BASE_MutexLock lock(GetMutex());
  mBusy = true;
  bool read = false;
  FollowRewind([&] { return read = mCore->ReadSlice(x0, x1, magns, phases, margin); });
  mBusy = false;
  return read;
}

bool Vexel::SetSpectroDataSlice(double x0, double x1, const std::vector<SliceLines>& magns,
                                const std::vector<SliceLines>& phases) {
  BASE_MutexLock lock(GetMutex());
  mBusy = true;
  bool written = false;
  FollowRewind([&] {
    written = ReportIfOutOfMemory(mCore->WriteSlice(x0, x1, magns, phases), "write the spectral slice");
    mBusy = false;
    return RefreshIf(written);
  });
  return written;
}

void Vexel::QualityChanged(int quality) {
  static const int kOverlaps[4] = {4, 8, 16, 32};
  BASE_MutexLock lock(GetMutex());
  mCore->SetOverlap(quality >= 0 && quality <= 3 ? kOverlaps[quality] : 4);
  DocumentReplaced();
  ShowNewDocument();
}

double Vexel::ZoomChoiceToDouble(int choice) {
  static const double kFactors[4] = {1.0, 2.0, 4.0, 8.0};
  return choice >= 0 && choice <= 3 ? kFactors[choice] : 1.0;
}

// ---- playback

void Vexel::StartPlay() {
  BASE_MutexLock lock(GetMutex());
  mCore->StartPlay();
}

void Vexel::StopPlay() {
  BASE_MutexLock lock(GetMutex());
  mCore->StopPlay();
}

void Vexel::TogglePlay() {
  BASE_MutexLock lock(GetMutex());
  bool play = !mCore->PlayStarted();
  if (play)
    mCore->StartPlay();
  else
    mCore->StopPlay();
  GetParam(kPlayStop)->Set(play ? 1.0 : 0.0);
  UpdateText(kPlayStop);
}

bool Vexel::PlayStarted() {
  BASE_MutexLock lock(GetMutex());
  return mCore->PlayStarted();
}
