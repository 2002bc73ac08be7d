// Vexel: the editor plug-in. The standalone host makes it once through
// MakePlug, runs ProcessDoubleReplacing on the audio thread under the plug-in
// mutex, and hands it every user action on the main thread as a parameter
// change (OnParamChange) or a control event.
//
// It owns the document, the edit core (edit engine, history, clipboard) and
// the editor's 33 parameters; it opens, saves and exports files, carries out
// the edit buttons on the current selection and plays the document through
// the edit engine with the output gain.
//
// It makes its own window (vexelwindow.cpp): a GUI core of 820 x 570 at 25
// frames per second with the skinned controls around the graph, in four
// sizes. What the graph shows (spectrogram, waveform, mini view, axes,
// overlays) is derived from the document and the view (vexeldisplay.cpp).
// File panels and message boxes go through the GUI core unless a test sets
// its own hooks (SetFilePrompt, SetReporter).
//
// Threads: every operation takes the recursive plug-in mutex (GetMutex());
// ProcessDoubleReplacing runs on the audio thread, the rest on the main
// thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp/samplespyramid.h"
#include "dsp/smoothers.h"
#include "editor/document.h"
#include "editor/editcore.h"
#include "fx/ifxstandalone.h"

class FftProcessObj16;
class GraphControl10;
class IGraphics;
class IBitmapControlAnim2;
class IGUIResizeButtonControl2;
class SpectrogramDisplay;
class SpectrogramFftObj;
class SpectrogramView;
class VexelCustomControl;
class VexelCustomDrawer;
class ZqSpectrogram3;

class Vexel : public IFxStandalone {
 public:
  enum Param {
    kGraph = 0,
    kRange = 2,
    kContrast = 3,
    kDisplayPhasesTime = 5,
    kDisplayPhasesFreq = 6,
    kDisplayDPhases = 8,
    kFileOpen = 9,
    kFileSave = 10,
    kFileSaveAs = 11,
    kIdleTrigger = 12,
    kOutGain = 13,
    kColorMap = 14,
    kSpectWaveformDisplay = 15,
    kWaveformScale = 16,
    kSelectionType = 17,
    kEditCopy = 18,
    kEditPaste = 19,
    kEditCut = 20,
    kEditGain = 21,
    kEditReplace = 22,
    kEditUndo = 23,
    kEditGainValue = 24,
    kInpaintDir = 25,
    kSmallGUI = 26,
    kMediumGUI = 27,
    kBigGUI = 28,
    kPlayStop = 29,
    kMode = 30,
    kHugeGUI = 31,
    kFileExportSelection = 32,
    kNumParams = 33
  };
  enum PlugMode { kLiveAnalysis = 0, kAcquire = 1, kEdit = 2, kRender = 3 };
  enum InpaintDir { kInpaintBoth = 0, kInpaintHorizontal = 1, kInpaintVertical = 2 };
  // What a drag on the graph selects: a free rectangle, a frequency band
  // over all time or a stretch of time over all frequencies.
  enum SelectionType { kRectangleSelection = 0, kHorizontalSelection = 1, kVerticalSelection = 2 };

  // The identity of the plug-in.
  static const int kUniqueId = 0x72653064;  // "re0d"
  static const int kMakerId = 0x5A716B61;   // "Zqka"
  static const int kVersion = 0x50906;      // 5.9.6
  static const int kLatency = 2048;

  explicit Vexel(IFxInstanceInfo info);
  ~Vexel() override;

  // ---- host hooks
  void Reset() override;
  void OnParamChange(int index) override;
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
  // Before the GUI core changes size: keeps the graph (and a size button in
  // its own click) out of the rebuild.
  void PreResizeGUI() override;
  // After the window took its new size: the graph follows it, every other
  // control is built again for the new layout.
  void OnWindowResize() override;

  // ---- files (false when nothing was done; failures are reported)
  bool OpenFile(const std::string& path);
  // A file dropped on the window or handed over by another start of the
  // program: opened at once, or, while a button's action runs (its file
  // panel or message box may be up), once that action has finished, so a
  // "Save as..." in progress still writes the document it was asked for.
  // Of several files handed over meanwhile, the last is opened.
  void OpenHandedFile(const std::string& path);
  bool SaveFile(const std::string& path);
  bool ExportSelection(const std::string& path);

  // ---- selection, in document terms (x over the padded document, y on the
  // display's logarithmic frequency axis). An active selection is drawn and
  // the edit buttons act on it; a hidden one (from a click on the graph)
  // only guides playback and copy.
  void SetDataSelection(const NormRect& sel, bool active);
  void ClearSelection();
  // A click at document position x: hidden selection from x to the end.
  void SetBarSelection(double x);
  bool IsSelectionActive() const { return mSelectionActive; }
  const NormRect& GetSelection() const { return mSelection; }
  // Makes sel the active selection and draws it on the graph.
  void ShowSelection(const NormRect& sel);

  // ---- edits on the current selection
  void DoCutCommand();
  void DoGainCommand();
  void DoReplaceCommand();
  void DoCopyCommand();
  void DoPasteCommand();
  void UndoLastCommand();

  // Reads the magnitude and phase lines of every channel over the frames
  // that touch the document range [x0, x1) (normalised to the padded
  // document), with *margin lines more on each side; false without a
  // document. SetSpectroDataSlice writes such lines back over the same range
  // (the document and the waveform follow; nothing enters the history): what
  // the lines changed changes the sound, unchanged lines leave it as it was.
  // False, with nothing written, when the lines do not fit the range.
  bool GetSpectroDataSlice(double x0, double x1, std::vector<SliceLines>* magns, std::vector<SliceLines>* phases,
                           int* margin);
  bool SetSpectroDataSlice(double x0, double x1, const std::vector<SliceLines>& magns,
                           const std::vector<SliceLines>& phases);

  // The edit engine's quality: 0..3 give 4, 8, 16 or 32 frames per hop
  // (any other value 4). A new quality stops playback, clears the history
  // and the clipboard and shows the document again from its start.
  void QualityChanged(int quality);
  // Zoom factors of a choice 0..3: 1, 2, 4, 8 (any other choice 1).
  static double ZoomChoiceToDouble(int choice);

  // ---- playback
  void StartPlay();
  void StopPlay();
  bool PlayStarted();
  // Starts or stops playback and shows "PlayStop" (value and button) so.
  void TogglePlay();

  // ---- view operations (vexelview.cpp), driven by the mouse on the graph.
  // Positions are graph pixels, y downward; each takes the plug-in mutex.
  // The selection (x0, y0)-(x1, y1), sorted here, goes to the overlay, the
  // view model and the edits; setBar centres the view's bar and zoom on it,
  // activate shows it, store makes it the mouse control's selection.
  void UpdateSelection(double x0, double y0, double x1, double y1, bool setBar, bool activate, bool store);
  // Cursor bar at pixel x (the selection is dropped); from a shown bar on,
  // playback gets a hidden selection from the bar to the document's end.
  void SetBarPos(double x);
  // Zooms the view by factor about the display's zoom centre (a step out
  // past the whole document shows the whole document; refused above 20
  // columns per 100000 samples); the view stays inside the document, bar
  // and selection stay on their data.
  void UpdateZoom(double factor);
  // Pans the view by dX pixels, no further than the document's ends.
  void Translate(int dX);
  // Back to time 0 with the same zoom, the bar at 0 and no selection.
  void RewindView();
  // The play position lies outside the edit objects' selection.
  bool PlayBarOutsideSelection();
  // Rewinds both edit objects to their selection's start.
  void ResetPlayBar();
  void SetZoomCenter(int x);
  // A new or resized selection: a pasted block is no longer dragged.
  void SelectionChanged();
  // The drag of a just-pasted block: takes it out before the move and
  // pastes it at the moved selection after it.
  void BeforeSelTranslation();
  void AfterSelTranslation();
  void SetBarActive(bool active);
  void ClearBar();
  bool IsBarActive() const;
  PlugMode GetMode() const { return mMode; }
  VexelCustomControl* GetCustomControl() { return mCustomControl.get(); }
  // Widens sel's x extent (x0, x1 at 0 and 2) about its centre by factor.
  static void UpdateZoomSelection(double sel[4], double factor);
  // The drawer's selection applied again as the mouse control's pixel
  // selection (not shown, no bar).
  void UpdateSelection();
  // Zoom 1 and no translation in the view model and the display; the mini
  // view follows.
  void ResetTransforms();
  // x0 of the view's selection, normalised to the whole document; 0 without
  // a selection.
  double GetNormCenterPos();

  void SetInpaintDir(InpaintDir dir);
  // Hooks of the window: the modal file panel (save: a save panel; true with
  // a chosen path) and the message box.
  void SetFilePrompt(std::function<bool(bool save, std::string* path)> prompt) { mFilePrompt = std::move(prompt); }
  void SetReporter(std::function<void(const std::string&)> report) { mReport = std::move(report); }

  // ---- window (vexelwindow.cpp)
  // Builds the window's controls for the layout whose right-hand column
  // stands xOffset pixels to the right; withGraph also makes the graph and
  // its overlay drawer (once, at construction).
  void CreateControls(IGraphics* graphics, int xOffset, bool withGraph);
  void RefreshControlValues();
  GraphControl10* GetGraph() { return mGraph; }
  VexelCustomDrawer* GetDrawer() { return mDrawer.get(); }
  SpectrogramView* GetView() { return mView.get(); }
  SpectrogramDisplay* GetDisplay() { return mDisplay; }
  ZqSpectrogram3* GetSpectrogram();
  // The graph's size in pixels (0 x 0 without a graph).
  void GetGraphSize(int* w, int* h) const;

  // ---- display refresh (vexeldisplay.cpp); callers hold the plug-in mutex
  // unless said otherwise.
  // The analysis overlap for the visible range, then its spectrogram.
  void UpdateSpectrogramData();
  // Idle tick: takes the mutex; recomputes once the view has been still for
  // 500 ms after a zoom, pan or rewind asked for it.
  void CheckRecomputeData();
  // The logo moves while playback runs and rests while it is stopped, so
  // that a stopped, untouched window draws nothing (idle trigger).
  void PauseLogoWhileStopped();
  // Any caller: takes the mutex itself only while the display takes the new
  // data (playback plays on during the analysis).
  void DoRecomputeData();
  // The document went into engines, view and display again; recomputes.
  void RefreshData();
  void UpdateWaveform();
  void UpdateMiniView();
  void UpdateMiniViewData();
  void UpdateSpectrogramAlpha();
  void SetColorMap(int id);
  void UpdateLogScale();
  // The time axis of the visible range; the frequency axis of the rate.
  void UpdateHAxis();
  void UpdateFrequencyScale();
  // The fixed time axis: six unlabelled ticks "0.0" .. "1.0".
  void HideHAxis();
  // Every sample into [-1, 1].
  static void ClipWaveform(BASE_TypedBuf<double>* buffer);
  // A sample position to the nearest hop of the edit engine (2048 / its
  // overlap); the Ceil form up to a whole frame of 2048.
  void AlignPosToBuffers(double* pos);
  static void AlignPosToBuffersCeil(double* pos);
  // The view's selection to the edit objects (playback and the edits).
  void UpdateSpectroEdit();
  // The view's selection in frames and bins over the visible range (x0, y0,
  // x1, y1; y0 the lower bin); false without one. SetDataSelection is the
  // inverse.
  bool GetDataSelection(double out[4]);
  void SetDataSelection(const double sel[4]);
  // The visible part of the document, normalised to its padded length.
  void GetVisibleBounds(double* vmin, double* vmax);
  // Takes the mutex; runs after every processed block: the play bar where
  // playback is, or, stopped, at the start of the playback selection (of
  // the hidden one a click makes, too), where the next start begins.
  void UpdatePlayBar();
  // The cursor bar in graph pixels, and normalised to the whole document.
  double GetBarPos();
  double GetNormDataBarPos();
  // The play bar (a fraction of the graph); lineCount, when given, receives
  // channel 0's line counter (frames played, in hops).
  double GetPlayBarPos(long* lineCount);
  // Puts the play bar at x and, for a count of 0 or more, channel 0's line
  // counter at lineCount.
  void SetPlayBarPos(double x, long lineCount);
  void SetNeedRecomputeData(bool need) { mRecomputeRequested = need; }
  // Restarts the 500 ms wait of the recomputation (every zoom step).
  void RestartDebounce();

  // The last processed input block, one buffer per input (a missing input
  // reads as silence), as the fade-in guard left it: after Reset its first
  // half rises from 0. The edit mode plays the document, never this input.
  const std::vector<BASE_TypedBuf<double>>& GetInputBlock() const { return mInBufs; }

  Document* GetDocument() { return &mDocument; }
  EditCore* GetEditCore() { return mCore.get(); }
  double GetCurrentOutGain() const { return mCurrentOutGain; }
  double GetEditGainFactor() const { return mEditGainFactor; }
  bool GetInpaintHorizontal() const { return mInpaintHorizontal; }
  bool GetInpaintVertical() const { return mInpaintVertical; }
  int GetColorMap() const { return mColorMap; }

 private:
  void DeclareParams();
  // After the view moved or stretched: shows the spectrogram, waveform and
  // time axis as they stand and restarts the wait for the recomputation.
  void ShowViewChange();
  // Sets the parameter to its default and shows it, without OnParamChange.
  void ResetParameter(int index);
  // Shows the parameter's value on its controls.
  void UpdateText(int index);
  void Report(const std::string& message);
  // done, after telling the user when an edit, copy, paste or slice write
  // that changed nothing ran out of memory or of room for the undo history
  // (what: what could not be done).
  bool ReportIfOutOfMemory(bool done, const char* what);
  // The alert for an undo that could not read what it puts back (nothing
  // when it had nothing to undo).
  void ReportUndoFailure();
  // Runs an edit (true when it ran); the edit engine rewinds playback to
  // its selection's start, and a shown play bar goes there at once instead
  // of on the next played block.
  void FollowRewind(const std::function<bool()>& edit);
  // RefreshData when changed; changed.
  bool RefreshIf(bool changed);
  // The play bar where playback stands, or would start (shown).
  void ShowPlayPosition();
  // Input buffers of the host's block length, and the fade-in guard's
  // window for it (main thread).
  void PrepareInput(int nFrames);
  // Copies the connected inputs into mInBufs and runs the fade-in guard on
  // them (audio thread).
  void FadeInput(double** inputs, int nFrames);
  void OnTrigger(int index);
  void RunTrigger(int index);
  void OnSizeParam(int index);
  // The file panel (the test's hook or the GUI core's); true with a path.
  bool PromptForFile(bool save, std::string* path);
  // After the document changed under the edit objects.
  void DocumentReplaced();
  // The hidden play selection of a cursor bar at pixel barX.
  void BarSetSelection(int barX);
  // The cursor bar at a position normalised to the whole document.
  void SetDataBarPos(double x);
  // Moves a view that reaches past either end of the document back inside.
  void KeepViewInDocument();
  // Engines and views of the display, made once (vexeldisplay.cpp).
  void InitDisplay();
  // Everything the graph shows after a new document.
  void ShowNewDocument();

  Document mDocument;
  std::unique_ptr<EditCore> mCore;
  ParamSmoother mOutGain{0.0, 0.999, 10};
  // Armed by Reset: the next input block fades in.
  SecureRestarter mRestarter;
  double mCurrentOutGain = 0.0;
  PlugMode mMode = kEdit;
  bool mBusy = false;

  NormRect mSelection;
  bool mHasSelection = false;
  bool mSelectionActive = false;

  bool mInpaintHorizontal = true;
  bool mInpaintVertical = true;
  double mEditGainFactor = 1.0;
  double mRange = 0.0;
  double mContrast = 0.5;
  int mColorMap = 0;
  double mBalance = 0.5;
  double mWaveformScale = 1.0;
  bool mDisplayPhasesTime = false;
  bool mDisplayPhasesFreq = false;
  bool mDisplayDPhases = false;
  double mLastSampleRate;

  // The window. The graph is owned by the GUI core and survives resizes;
  // drawer and mouse control are the editor's.
  GraphControl10* mGraph = nullptr;
  SpectrogramDisplay* mDisplay = nullptr;  // owned by the graph
  std::unique_ptr<VexelCustomDrawer> mDrawer;
  std::unique_ptr<VexelCustomControl> mCustomControl;
  IGUIResizeButtonControl2* mSizeButtons[4] = {nullptr, nullptr, nullptr, nullptr};  // owned by the GUI core
  IBitmapControlAnim2* mLogo = nullptr;                                              // owned by the GUI core
  int mGraphWidthInit = 0, mGraphHeightInit = 0;
  int mGraphWidthPrev = 0, mGraphHeightPrev = 0;

  // The display's analysis: two spectrogram processors under one engine;
  // processor 0's store is shown.
  std::unique_ptr<SpectrogramFftObj> mSpectroObjs[2];
  std::unique_ptr<FftProcessObj16> mAnalysis;
  std::unique_ptr<SpectrogramView> mView;
  SamplesPyramid2 mPyramid;
  double mDocumentPeak = 1.0;
  bool mLogScale = true;
  ZqaTimer mDebounceTimer;
  bool mRecomputeRequested = false;
  // The drag of a pasted block took it out of the document (the display
  // still shows it until the drag's step ends).
  bool mBlockTakenOut = false;
  // Read by the next processed block: upload the spectrogram (and its
  // background) again.
  bool mSpectrogramUpdate = true;
  bool mFullUpdate = false;

  std::vector<BASE_TypedBuf<double>> mInBufs{2};
  std::vector<BASE_TypedBuf<double>> mOutBufs;
  std::function<bool(bool, std::string*)> mFilePrompt;
  std::function<void(const std::string&)> mReport;
  int mTriggerDepth = 0;    // button actions running (nested through a panel's own loop)
  std::string mHandedFile;  // handed over while one ran, opened after it
};

// The factory the standalone host calls once: builds the editor under a
// process-wide mutex. midiOut is the host's RtMidiOut (may be null);
// resizeMainWindow fits the main window to the editor's size (may be empty).
IFxStandalone* MakePlug(void* midiOut, unsigned short* midiOutChannel,
                        std::function<void(int width, int height)> resizeMainWindow = nullptr);
