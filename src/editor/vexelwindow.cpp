// The editor window: its controls in four sizes around the graph, the resize
// protocol, and the editor's own small controls.
#include "editor/vexelwindow.h"

#include "editor/vexel.h"
#include "editor/vexeldrawer.h"
#include "editor/vexelmouse.h"
#include "fx/icontrols.h"
#include "fx/igraphicslinux.h"
#include "graph/graphcontrol10.h"

namespace {

// The size of the smallest layout, the one the x and y values in the tables below are written for.
// OnWindowResize measures growth from it, so it must equal the first row of kSizeButtons.
const int kWidth = 820, kHeight = 570;
const int kCurveValues = 2048;
// The graph's drawing bounds: the spectrogram and the overlays above the
// mini view's strip.
const double kGraphTop = 0.925;

struct Knob {
  const char* title;
  int bitmapId, x, y, param;
};
// Positions are for the 820-wide window. CreateControls adds the column offset to x alone, so the
// knobs keep their height in the window at each size.
const Knob kKnobs[] = {
    {"BRIGHTNESS", 111, 668, 142, Vexel::kRange},        {"CONTRAST", 112, 748, 142, Vexel::kContrast},
    {"OUT GAIN", 123, 750, 452, Vexel::kOutGain},        {"SPEC/WAV", 125, 668, 237, Vexel::kSpectWaveformDisplay},
    {"WAV SCALE", 126, 748, 237, Vexel::kWaveformScale}, {"GAIN", 135, 650, 350, Vexel::kEditGainValue},
};

struct Button {
  const char* caption;
  int bitmapId;
  const char* file;
  int x, y, param;
};
const char kRollover[] = "resources/img/rollover-button.png";
const Button kButtons[] = {
    {"Open...", 120, kRollover, 714, 8, Vexel::kFileOpen},
    {"Save", 122, kRollover, 714, 34, Vexel::kFileSave},
    {"Save as...", 121, kRollover, 714, 60, Vexel::kFileSaveAs},
    {"Save sel...", 144, kRollover, 714, 86, Vexel::kFileExportSelection},
    {"Copy", 129, kRollover, 530, 328, Vexel::kEditCopy},
    {"Paste", 130, kRollover, 530, 354, Vexel::kEditPaste},
    {"Cut", 131, kRollover, 530, 380, Vexel::kEditCut},
    {"Gain", 132, kRollover, 530, 406, Vexel::kEditGain},
    {"Inpaint", 133, kRollover, 530, 432, Vexel::kEditReplace},
    {"Undo", 134, kRollover, 530, 458, Vexel::kEditUndo},
    {"", 140, "resources/img/play-button.png", 530, 496, Vexel::kPlayStop},
};

const char* kColorMaps[] = {"BLUE", "GREEN", "GRAY", "SWEET", "RD & GN", "RAINBOW", "SWEET2", "WASP", "SKY", "DAWN"};
const char* kSelectionTypes[] = {"RECT.", "HORIZ.", "VERT."};
const char* kInpaintDirs[] = {"BOTH", "HORIZ.", "VERT."};
struct Radio {
  const char* title;
  int bitmapId, x, y, buttons, length, param;
  IText::EAlign align;
  const char** labels;
};
// The buttons field is also passed as the number of labels, so it must match the length of the
// row's label array: 10 colour maps, 3 selection types, 3 inpaint directions. A larger number
// would read past the array.
const Radio kRadios[] = {
    {"COLORMAP", 124, 606, 140, 10, 165, Vexel::kColorMap, IText::kAlignFar, kColorMaps},
    {"SELECT", 127, 740, 348, 3, 58, Vexel::kSelectionType, IText::kAlignNear, kSelectionTypes},
    {"INPAINT", 136, 650, 449, 3, 58, Vexel::kInpaintDir, IText::kAlignNear, kInpaintDirs},
};

// One row holds both the button and the window it leads to. The offset equals width minus 820, for
// example 1100 - 820 = 280, so the right-hand column keeps its distance from the right edge.
struct SizeButton {
  int bitmapId;
  const char* file;
  int x, param, width, height, offset;
};
// The four window sizes, in the order of the editor's size-button fields;
// offset: where the right-hand column moves at that width.
const SizeButton kSizeButtons[] = {
    {137, "resources/img/small-gui-button.png", 543, Vexel::kSmallGUI, 820, 570, 0},
    {138, "resources/img/med-gui-button.png", 571, Vexel::kMediumGUI, 1100, 650, 280},
    {139, "resources/img/big-gui-button.png", 599, Vexel::kBigGUI, 1400, 750, 580},
    {143, "resources/img/huge-gui-button.png", 627, Vexel::kHugeGUI, 2500, 1340, 1680},
};

// Matches the width exactly: 1400 gives 580. A width that is not in the table gives 0, which
// leaves the column where the smallest window has it.
int ColumnOffset(int width) {
  for (const SizeButton& size : kSizeButtons)
    if (size.width == width) return size.offset;
  return 0;
}

}  // namespace

IGraphics* MakeGraphics(IFxStandalone* plug, int width, int height, int fps) {
  return new IGraphicsLinux(plug, width, height, fps);
}

VexelFilesDropControl::VexelFilesDropControl(Vexel* editor) : IFilesDropControl(editor, IRECT(), -1), mEditor(editor) {}

void VexelFilesDropControl::OnFilesDropped(const char* path) {
  if (path) mEditor->OpenHandedFile(path);
}

VexelTriggerControl::VexelTriggerControl(Vexel* editor, int paramIdx)
    : ITriggerControl(editor, IRECT(), paramIdx), mEditor(editor) {
  // The control has an empty rectangle and is there for its idle tick, so it takes no part in
  // mouse handling.
  SetInteractionDisabled(true);
}

void VexelTriggerControl::OnGUIIdle() {
  mEditor->CheckRecomputeData();
  mEditor->PauseLogoWhileStopped();
}

// Called on each idle tick, so the logo follows the start and stop of playback without being told.
// The null test covers ticks before a layout has made the logo.
void Vexel::PauseLogoWhileStopped() {
  if (mLogo) mLogo->SetPaused(!mCore->PlayStarted());
}

// The base class is initialised before mKeys, so keys.get() is read while the argument still owns
// the handler. Moving the unique_ptr afterwards changes the owner but not the address the base was
// given.
VexelKeyPanel::VexelKeyPanel(Vexel* editor, IRECT rect, const IColor* color,
                             std::unique_ptr<VexelCustomKeyControl> keys)
    : IPanelKeyControl(editor, rect, color, keys.get()), mKeys(std::move(keys)) {}

// Builds one complete layout, with x as the shift of the right-hand column. With withGraph true it
// also makes and sets up the graph. OnWindowResize passes false, because the graph, its drawer and
// its custom control are carried over from the old layout while the rest is made anew.
void Vexel::CreateControls(IGraphics* graphics, int x, bool withGraph) {
  GUIHelper9 helper;
  const IColor black(255, 0, 0, 0);
  auto* keys = new VexelKeyPanel(this, IRECT(0, 0, graphics->Width(), graphics->Height()), &black,
                                 std::unique_ptr<VexelCustomKeyControl>(new VexelCustomKeyControl(this)));
  graphics->AttachPanelBackground(keys);
  graphics->AttachKeyCatcher(keys);
  graphics->AttachFileDropCatcher(new VexelFilesDropControl(this));

  if (withGraph) {
    mGraph = helper.CreateGraph10(this, graphics, kGraph, "Graph", 107, "resources/img/graph.png", 1, 0, 0, 4,
                                  kCurveValues, 108, "resources/img/graph-shadows.png", nullptr, false);
    // The graph's size in the smallest window, kept as the base from which OnWindowResize works
    // out later sizes.
    mGraph->GetSize(&mGraphWidthInit, &mGraphHeightInit);
    mGraph->SetBounds(0, 0, 1, kGraphTop);
    mGraph->SetClearColor(0, 0, 0, 255);
    // Playback only moves the drawer's play bar (atomic) and marks the graph.
    mGraph->SetRenderWithoutPlugMutex(true);
    UpdateFrequencyScale();
    const int line[4] = {48, 48, 48, 0}, label[4] = {255, 255, 255, 255}, shadow[4] = {48, 48, 48, 255};
    char* ticks[6][2];
    const char* positions[6] = {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"};
    // AddHAxis takes non-const strings, but these are literals, so nothing may write through the
    // pointers.
    for (int i = 0; i < 6; i++) ticks[i][0] = const_cast<char*>(positions[i]), ticks[i][1] = const_cast<char*>("");
    mGraph->AddHAxis(ticks, 6, false, line, label, 0.08, shadow, 1.0, nullptr);
    // Curves 1 and 2: the waveform, a dark wide line under a thin blue one;
    // curve 3: the mini view's waveform.
    mGraph->SetCurveColor(2, 64, 64, 255);
    mGraph->SetCurveAlpha(2, 1.0);
    mGraph->SetCurveLineWidth(2, 1.0);
    mGraph->SetCurveFill(2, false);
    // Curves 1 and 2 need the same -1 to 1 scale, or the thin line would no longer lie along the
    // wide one. Curve 3 has its own scale from 0 to 1.
    mGraph->SetCurveYScale(2, false, -1.0, 1.0);
    mGraph->SetCurveLimitToBounds(2, true);
    mGraph->SetCurveColor(1, 64, 64, 64);
    mGraph->SetCurveAlpha(1, 1.0);
    mGraph->SetCurveLineWidth(1, 2.0);
    mGraph->SetCurveFill(1, false);
    mGraph->SetCurveYScale(1, false, -1.0, 1.0);
    mGraph->SetCurveLimitToBounds(1, true);
    mGraph->SetCurveColor(3, 64, 64, 255);
    mGraph->SetCurveAlpha(3, 1.0);
    mGraph->SetCurveLineWidth(3, 1.0);
    mGraph->SetCurveFill(3, false);
    mGraph->SetCurveYScale(3, false, 0.0, 1.0);
    // These bounds repeat the ones given to SetBounds above, so the drawer and the graph cover the
    // same area. The graph receives bare pointers to the drawer and the custom control, while the
    // editor's members hold the objects, which must therefore last as long as the graph uses them.
    mDrawer.reset(new VexelCustomDrawer(0.0, 0.0, 1.0, kGraphTop));
    mGraph->AddCustomDrawer(mDrawer.get());
    mCustomControl.reset(new VexelCustomControl(this));
    mGraph->AddCustomControl(mCustomControl.get());
  }

  for (const Knob& k : kKnobs)
    helper.CreateKnob3(this, graphics, k.bitmapId, "resources/img/blue-knob-small.png", 180, x + k.x, k.y, k.param,
                       k.title, 109, "resources/img/knob-shadow-small.png", 110,
                       "resources/img/blue-knob-diffuse-small.png", 113, "resources/img/textfield.png",
                       GUIHelper9::SIZE_SMALL, nullptr, true, nullptr, 0, false, 1.0);
  for (const Button& b : kButtons)
    helper.CreateRolloverButton(this, graphics, b.bitmapId, b.file, 3, x + b.x, b.y, b.param, b.caption, true);
  for (const Radio& r : kRadios)
    helper.CreateRadioButtons(this, graphics, r.bitmapId, "resources/img/radiobutton.png", 2, x + r.x, r.y, r.buttons,
                              r.length, r.param, false, r.title, 105, "resources/img/radiobutton-diffuse.png", r.align,
                              r.align, r.labels, r.buttons, -5);
  // Entry i of mSizeButtons belongs to row i of kSizeButtons. OnSizeParam relies on this pairing,
  // and the screen test below on the largest size being at index 3.
  for (int i = 0; i < 4; i++) {
    const SizeButton& s = kSizeButtons[i];
    mSizeButtons[i] =
        helper.CreateGUIResizeButton(this, graphics, s.bitmapId, s.file, 3, x + s.x, 8, s.param, s.width, s.height, "");
  }
  helper.AddTrigger(new VexelTriggerControl(this, kIdleTrigger));
  helper.CreateVersion(this, graphics, "5.9.6", GUIHelper9::BOTTOM);
  helper.CreateShadows(this, graphics, 101, "resources/img/shadows.png");
  // Replaced with every layout, so PauseLogoWhileStopped acts on the logo now in the window.
  mLogo = helper.CreateLogoAnim(this, graphics, 103, "resources/img/logo-anim.png", GUIHelper9::BOTTOM);
  helper.CreatePlugName(this, graphics, 102, "resources/img/plugname.png", GUIHelper9::BOTTOM);
  helper.CreateHelpButton(this, graphics, 106, "resources/img/help-button.png", 0, "manual/Zq-Vexel_manual-EN.pdf",
                          GUIHelper9::BOTTOM);
  helper.AddAllObjects(graphics);

  // The largest size is greyed out when the screen is too small in either direction: 1920 x 1080
  // greys it, 2560 x 1440 does not. If the resolution cannot be read, the button stays available.
  int screenW = 0, screenH = 0;
  if (graphics->GetScreenResolution(&screenW, &screenH) && (screenW < 2500 || screenH < 1340))
    mSizeButtons[3]->GrayOut(true);
}

void Vexel::RefreshControlValues() {
  if (GetGUI()) GetGUI()->RefreshAllControlsValues();
}

// Both results are zeroed first, so a caller gets 0 x 0 while there is no graph.
void Vexel::GetGraphSize(int* w, int* h) const {
  *w = *h = 0;
  if (mGraph) mGraph->GetSize(w, h);
}

// First half of a resize, run while the old layout still stands. It takes the graph off the window
// so that it survives the rebuild, and notes its old size for OnWindowResize, which needs old and
// new sizes together to move the selection.
void Vexel::PreResizeGUI() {
  IGraphics* gui = GetGUI();
  if (!gui || !mGraph) return;
  if (GUIResizeGetNeedDetachGraph()) gui->DetachControl(mGraph);
  mGraph->GetSize(&mGraphWidthPrev, &mGraphHeightPrev);
  // A size button whose click is still running must outlive the rebuild:
  // the old buttons leave the list now and go once the click is over.
  bool clicking = false;
  for (IGUIResizeButtonControl2* button : mSizeButtons) clicking = clicking || (button && button->IsClicking());
  if (!clicking) return;
  // All four buttons leave, not just the clicked one. The fields stay null until CreateControls
  // fills them again, and OnSizeParam does nothing for a null button.
  for (IGUIResizeButtonControl2*& button : mSizeButtons) {
    gui->DetachControl(button);
    button = nullptr;
  }
}

// Second half of a resize, run once the window has its new size. The mutex is held throughout, so
// code that takes the same lock does not meet a half-built layout. The graph and its helpers are
// resized first, then the other controls are made and the graph is put back.
void Vexel::OnWindowResize() {
  IGraphics* gui = GetGUI();
  if (!gui || !mGraph) return;
  BASE_MutexLock lock(GetMutex());
  // Growth is added to the initial size, not to the current one, so repeated resizes do not build
  // up an error. At 1100 x 650 the graph is 280 wider and 80 higher than at first.
  int w = mGraphWidthInit + gui->Width() - kWidth, h = mGraphHeightInit + gui->Height() - kHeight;
  mGraph->Resize(w, h);
  // The selection keeps its place on the resized graph.
  mCustomControl->Resize(mGraphWidthPrev, mGraphHeightPrev, w, h);
  mDrawer->Resize(mGraphWidthPrev, mGraphHeightPrev, w, h);
  CreateControls(gui, ColumnOffset(gui->Width()), false);
  gui->AttachControl(mGraph);
  // The controls were just created, so they must be given the parameters' current values.
  gui->RefreshAllControlsValues();
  // The spectrogram is only flagged for renewal here, while the waveform, mini view and axis are
  // updated directly for the new graph size.
  mSpectrogramUpdate = true;
  UpdateWaveform();
  UpdateMiniViewData();
  UpdateHAxis();
}

// Makes the four size parameters exclusive: the one at index is kept and the others are reset. The
// window then goes to the matching size, which covers changes that did not come from a click on
// the button.
void Vexel::OnSizeParam(int index) {
  const SizeButton* target = nullptr;
  IGUIResizeButtonControl2* button = nullptr;
  for (int i = 0; i < 4; i++) {
    if (kSizeButtons[i].param == index)
      target = &kSizeButtons[i], button = mSizeButtons[i];
    else
      ResetParameter(kSizeButtons[i].param);
  }
  IGraphics* gui = GetGUI();
  // A button in its own click resizes the window itself.
  if (!target || !gui || !button || button->IsClicking()) return;
  // The graph is taken off only if the size really changes. At the same size PreResizeGUI leaves
  // it attached.
  GUIResizeSetNeedDetachGraph(gui->Width() != target->width || gui->Height() != target->height);
  ResizeGUI(target->width, target->height);
  // Back to the usual setting, so a resize started by a button's own click detaches the graph
  // again.
  GUIResizeSetNeedDetachGraph(true);
}
