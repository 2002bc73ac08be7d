/*
 * Turns presses, drags, wheel turns and the clock into values and bitmap frames for the concrete
 * controls. A press usually runs the base handling first, for the click stamp and the default, and
 * then sets its own value, which SetDirty or SetValueFromUserInput clamps and sends. Rollover and
 * animation changes only mark the control dirty, because the plug-in has no use for them. The help
 * button instead starts a child process and collects its result from the idle hook. Draw methods
 * work from the state left by these steps, and some also pass it on to linked texts or images.
 */
#include "fx/icontrols.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/uptime.h"
#include "fx/ifxbase.h"
#include "fx/igraphics.h"
#include "fx/param.h"

// Handed to the child process, so the opener runs with this process's environment.
extern char** environ;

namespace {

// The press as the control base sees it, without the prompt request: the
// controls below prompt themselves, once.
void BasePressWithoutPrompt(IControl* control, int x, int y, const IMouseMod* mod) {
  // A copy, so the caller still sees its own R flag after the call.
  IMouseMod m = mod ? *mod : IMouseMod();
  m.R = false;
  // The qualified name bypasses the virtual call; an override that calls this helper would
  // otherwise call itself without end.
  control->IControl::OnMouseDown(x, y, &m);
}

}  // namespace

bool IsFineGesture(const IMouseMod* mod) { return mod && (mod->S || mod->C); }

// True means the press is used up and the caller must not set a value of its own. A is tested
// before R, so with both set the default is handled and no prompt appears. A ends the gesture even
// when there is no default.
bool BasePressEndsGesture(IControl* control, int x, int y, IMouseMod* mod) {
  BasePressWithoutPrompt(control, x, y, mod);
  if (mod && mod->A) return true;
  if (mod && mod->R) {
    control->PromptUserInput();
    return true;
  }
  return false;
}

// ---- panel, images, logo ------------------------------------------------------

bool IPanelKeyControl::OnKeyDown(int x, int y, int key, IMouseMod* mod) {
  return mKeyHandler && mKeyHandler->OnKeyDown(x, y, key, mod);
}

bool IBitmapControlExt::Draw(IGraphics* graphics) {
  // Frames count from 1, so a state past the last frame leaves the area unpainted.
  if (mState <= mBitmap.mFrameCount) graphics->DrawBitmap(&mBitmap, &mRECT, mState, &mBlend);
  return true;
}

// Only reports whether the state changed; the caller marks the control dirty.
bool IBitmapControlExt::SetState(int state) {
  if (state == mState) return false;
  mState = state;
  return true;
}

// Answers a frame from 0 to n - 1. With frequency 1, n = 4 and back and forth, 1250 ms gives phase
// 1.25, so x is 0.25 on the way back, f is 1 and the answer is frame 2.
int IBitmapControlAnim2::FrameAt(double ms, double frequency, int n, bool backAndForth, bool cosineEase) {
  if (n < 2 || !(frequency > 0.0)) return 0;
  double period = 1000.0 / frequency;
  double cycle = backAndForth ? 2.0 * period : period;
  double phase = std::fmod(ms < 0.0 ? 0.0 : ms, cycle) / period;  // 0..1, or 0..2 back and forth
  bool back = phase >= 1.0;
  double x = back ? phase - 1.0 : phase;
  if (cosineEase) x = (1.0 - std::cos(x * M_PI)) * 0.5;
  int f = (int)(x * n);
  // Rounding in the cosine can bring x up to exactly 1, which would give frame n.
  if (f > n - 1) f = n - 1;
  return back ? n - 1 - f : f;
}

int IBitmapControlAnim2::FrameNow() const {
  return FrameAt((double)UpTime::GetUpTime(), mFrequency, mBitmap.mFrameCount, mBackAndForth, mCosineEase);
}

bool IBitmapControlAnim2::IsDirty() {
  // A mark (hiding or showing it, a redraw) stands until a frame cleans it;
  // paused after its first picture, only a mark makes it draw again.
  if (mPaused && mPrevFrameNum >= 0) return IControl::IsDirty();
  // Draw uses this stored number instead of asking the clock again, so the frame that was found to
  // be new is the one painted.
  mFrameNum = FrameNow();
  // mPrevFrameNum moves only in Draw, so a new picture keeps marking the control until it is
  // painted or the clock returns to the old frame.
  if (mFrameNum != mPrevFrameNum) mDirty.store(true, std::memory_order_release);
  return mDirty.load(std::memory_order_acquire);
}

bool IBitmapControlAnim2::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, mFrameNum + 1, &mBlend);
  mPrevFrameNum = mFrameNum;
  return true;
}

// ---- help button --------------------------------------------------------------

IHelpButtonControl::~IHelpButtonControl() {
  // Collects an opener that has already ended; WNOHANG keeps the destructor from waiting for one
  // that is still running.
  if (mOpener > 0) waitpid(mOpener, nullptr, WNOHANG);
}

void IHelpButtonControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  OpenHelp();
  IControl::OnMouseDown(x, y, mod);
}

bool IHelpButtonControl::OpenHelp() {
  // Collects an earlier opener that has finished, and reports its error, before mOpener takes the
  // new process id.
  if (mOpener > 0) OnGUIIdle();
  if (access(mHelpPath.c_str(), R_OK) != 0) {
    Report("the file is missing or cannot be read");
    return false;
  }
  char opener[] = "xdg-open";
  // The path is an argument of its own and no shell reads it, so blanks and quotes in it need no
  // escaping.
  char* argv[] = {opener, &mHelpPath[0], nullptr};
  pid_t pid = -1;
  // Answers the error number directly, so errno is not consulted.
  int err = posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ);
  if (err != 0) {
    Report(err == ENOENT ? "xdg-open was not found (it comes with the xdg-utils package)" : std::strerror(err));
    return false;
  }
  mOpener = pid;
  return true;
}

void IHelpButtonControl::OnGUIIdle() {
  if (mOpener <= 0) return;
  int status = 0;
  pid_t done = waitpid(mOpener, &status, WNOHANG);
  if (done == 0) return;
  // Cleared before Report, so an idle call made while the message box is up returns at once. A
  // failed waitpid also ends here, without a message.
  mOpener = -1;
  if (done > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) Report("xdg-open reported an error");
}

void IHelpButtonControl::Report(const char* what) {
  std::string msg = "Couldn't open the manual \"" + mHelpPath + "\": " + what;
  // Written even when there is no window to show the box in.
  fprintf(stderr, "%s\n", msg.c_str());
  IGraphics* g = mPlug ? mPlug->GetGUI() : nullptr;
  if (g) g->ShowMessageBox(msg.c_str(), "Help", 0);
}

// ---- rollover and size buttons ---------------------------------------------------

void IRolloverButtonControl::LinkText(ITextControl* text, const IColor& colorOff, const IColor& colorOn) {
  mLinkedText = text;
  mTextColorOff = colorOff;
  mTextColorOn = colorOn;
}

void IRolloverButtonControl::OnMouseOver(int, int, IMouseMod*) {
  // Up to 0.5 the value only tells rollover (0.5) from rest (0); above it the button is on and
  // hovering leaves it alone. mDirty is set directly so that neither reaches the plug-in.
  if (mValue <= 0.5) mValue = 0.5;
  mDirty = true;
}

void IRolloverButtonControl::OnMouseOut() {
  if (mValue <= 0.5) mValue = 0.0;
  mDirty = true;
}

void IRolloverButtonControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  IControl::OnMouseDown(x, y, mod);
  if (mod && mod->A) return;
  // A toggle hovered at 0.5 goes to 1 on the first press and to 0 on the second. Without mToggle
  // the second press finds the value already 1, and SetValueFromUserInput sends nothing.
  bool release = mToggle && mValue > 0.5;
  if (mLinkedText) {
    mLinkedText->SetTextColorFromPlug(release ? mTextColorOff : mTextColorOn);
    mLinkedText->SetDirty(true);
  }
  SetValueFromUserInput(release ? 0.0 : 1.0);
}

bool IRolloverButtonControl::Draw(IGraphics* graphics) {
  IBitmapControl::Draw(graphics);
  // Follows the value at each drawing, so a change made by the plug-in recolours the text too; the
  // text itself is not marked here.
  if (mLinkedText) mLinkedText->SetTextColorFromPlug(mValue <= 0.5 ? mTextColorOff : mTextColorOn);
  return true;
}

void IGUIResizeButtonControl2::OnMouseDown(int x, int y, IMouseMod* mod) {
  IMouseMod m = mod ? *mod : IMouseMod();
  // With A set, the rollover press would return before switching the value, and no resize would
  // follow.
  m.A = false;
  mIsClicking = true;
  // Only a press that changes the value resizes: from 0.5 to 1 it does, but a button without
  // toggle that is already at 1 does nothing.
  double before = mValue;
  IRolloverButtonControl::OnMouseDown(x, y, &m);
  // The plug-in detaches this control before the core drops its controls;
  // the core deletes it only after the event, so it may still be written.
  if (std::fabs(mValue - before) > 1e-15 && mPlug) mPlug->ResizeGUI(mGUIWidth, mGUIHeight);
  mIsClicking = false;
}

// ---- knobs ----------------------------------------------------------------------------

void IKnobControl::OnMouseDrag(int, int, int dX, int dY, IMouseMod* mod) {
  // A fine gesture divides the movement by ten times as much. On a vertical knob 50 pixels high
  // with gearing 4, dragging up 10 pixels adds 0.05, or 0.005 when fine.
  double gearing = IsFineGesture(mod) ? mGearing * 10.0 : mGearing;
  if (mDirection == kVertical)
    mValue += (double)dY / (double)(mRECT.T - mRECT.B) / gearing;
  else if (std::abs(dX) > std::abs(dY))
    mValue += (double)dX / (double)(mRECT.R - mRECT.L) / gearing;
  else
    mValue += (double)dY / (double)(mRECT.L - mRECT.R) / gearing;
  // The clamped value is what the next drag adds to, so movement past an end is not saved up.
  SetDirty(true);
}

void IKnobControl::OnMouseWheel(int, int, IMouseMod* mod, double delta) {
  // The wheel ignores mGearing: one unit of delta is 0.01, or 0.001 when fine.
  mValue += delta * (IsFineGesture(mod) ? 0.001 : 0.01);
  SetDirty(true);
}

IKnobMultiControl::IKnobMultiControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                                     EDirection direction, double gearing)
    : IKnobControl(plug, IRECT(x, y, x + bitmap->FrameWidth(), y + bitmap->FrameHeight()), paramIdx, direction,
                   gearing),
      mBitmap(*bitmap) {}

bool IKnobMultiControl::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, mBitmap.FrameForValue(mValue), &mBlend);
  return true;
}

// ---- radio groups -------------------------------------------------------------------

IRadioButtonsControl::IRadioButtonsControl(IFxBase* plug, IRECT rect, int paramIdx, int nButtons, const IBitmap* bitmap,
                                           EDirection direction, bool reverse)
    : IControl(plug, rect, paramIdx), mBitmap(*bitmap) {
  int n = nButtons > 0 ? nButtons : 0;
  // Without the memory for its buttons the group has none.
  if (n == 0 || !mRECTs.Resize(n)) return;
  int w = mBitmap.mWidth, h = mBitmap.FrameHeight();
  // One button has no spacing to share out.
  double gaps = n > 1 ? (double)(n - 1) : 1.0;
  IRECT* r = mRECTs.Get();
  if (direction == kHorizontal) {
    // The free width is shared between the gaps, rounded toward zero. Three buttons 20 wide in a
    // rectangle from 0 to 100 get s = 20 and start at 0, 40 and 80 when not reversed.
    int s = (int)((rect.R - rect.L - n * w) / gaps);
    int x = reverse ? rect.R - w - s : rect.L;
    for (int i = 0; i < n; ++i) {
      r[i] = IRECT(x, rect.T, x + w, rect.T + h);
      x += reverse ? -(s + w) : s + w;
    }
    return;
  }
  double s = (rect.B - rect.T - n * h) / gaps;
  if (!reverse) {
    for (int i = 0, y = rect.T; i < n; ++i, y += h + (int)s) r[i] = IRECT(rect.L, y, rect.L + w, y + h);
    return;
  }
  for (int i = 0, b = rect.B - (int)s; i < n; ++i, b -= h + (int)s) r[i] = IRECT(rect.L, b - h, rect.L + w, b);
}

bool IRadioButtonsControl::GetRects(BASE_TypedBuf<IRECT>* rects) {
  // An empty group counts as success with an empty list, so false means that the copy failed.
  if (mRECTs.GetSize() == 0) {
    rects->Clear();
    return true;
  }
  return rects->Set(mRECTs.Get(), mRECTs.GetSize()) != nullptr;
}

int IRadioButtonsControl::Selected() const {
  int n = mRECTs.GetSize();
  // Rounds to the nearest button: with four buttons, 0.4 gives 1.7 and selects index 1. Without
  // buttons the answer is no valid index, so the Draw methods test n first.
  int k = (int)((n - 1) * mValue + 0.5);
  return k < 0 ? 0 : (k > n - 1 ? n - 1 : k);
}

void IRadioButtonsControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  if (BasePressEndsGesture(this, x, y, mod)) return;
  int n = mRECTs.GetSize();
  for (int i = 0; i < n; ++i) {
    if (mRECTs.Get()[i].Contains(x, y)) {
      // Button 2 of five, counted from 0, gives 0.5. A press between buttons leaves the value as
      // it was, and it is still sent below.
      mValue = n > 1 ? (double)i / (double)(n - 1) : 0.0;
      break;
    }
  }
  SetDirty(true);
}

bool IRadioButtonsControl::Draw(IGraphics* graphics) {
  int n = mRECTs.GetSize();
  if (n < 1) return true;
  int k = Selected();
  for (int i = 0; i < n; ++i) graphics->DrawBitmap(&mBitmap, mRECTs.Get() + i, i == k ? 2 : 1, &mBlend);
  return true;
}

bool IRadioButtonsControlExt::Draw(IGraphics* graphics) {
  IRadioButtonsControl::Draw(graphics);
  int n = mRECTs.GetSize();
  // The images are matched to the buttons by index, so a list of another length is left untouched.
  if (n < 1 || (int)mDiffuseBitmaps.size() != n) return true;
  int k = Selected();
  // Drawing sends nothing to the plug-in: the images only need repainting.
  for (int i = 0; i < n; ++i)
    if (mDiffuseBitmaps[i] && mDiffuseBitmaps[i]->SetState(i == k ? 2 : 1)) mDiffuseBitmaps[i]->SetDirty(false);
  return true;
}

// ---- captions -----------------------------------------------------------------------------

ICaptionControl::ICaptionControl(IFxBase* plug, IRECT rect, int paramIdx, const IText* text, bool showParamLabel)
    : ITextControl(plug, rect, text), mShowParamLabel(showParamLabel) {
  // ITextControl's constructor takes no parameter index, so the binding is made here.
  mParamIdx = paramIdx;
}

void ICaptionControl::OnMouseDown(int x, int y, IMouseMod* mod) {
  // Leaves out the base's prompt, so a press with R set asks once and not twice.
  BasePressWithoutPrompt(this, x, y, mod);
  if (mod && (mod->L || mod->R)) PromptUserInput();
}

// Replaces the base's double click, so it opens the prompt and never restores the default.
bool ICaptionControl::OnMouseDblClick(int, int, IMouseMod*) {
  PromptUserInput();
  return true;
}

bool ICaptionControl::Draw(IGraphics* graphics) {
  IParam* param = GetParam();
  if (param) {
    char display[MAX_PARAM_DISPLAY_LEN];
    param->GetDisplayForHost(display);
    display[MAX_PARAM_DISPLAY_LEN - 1] = '\0';
    // Written straight into mStr, because SetTextFromPlug would mark the control dirty again while
    // it is being drawn. Without a parameter the last text stays.
    mStr.Set(display, MAX_PARAM_DISPLAY_LEN);
    if (mShowParamLabel) {
      mStr.Append(" ");
      mStr.Append(param->GetLabelForHost(), MAX_PARAM_DISPLAY_LEN);
    }
  }
  return ITextControl::Draw(graphics);
}
