/*
 * Carries a value between the mouse, the plug-in and the screen. Apart from the plug-in's first
 * value, a change to mValue is followed by SetDirty, which clamps it and sets the mark a frame
 * looks for. Only the pushing form goes on to the parameter, so a value that came from the plug-in
 * is not sent back. Redraw sets a second mark, which SetClean turns into one more dirty frame. The
 * panel, bitmap and text controls at the end add little beyond their drawing.
 */
#include "fx/icontrol.h"

#include <cstring>

#include "base/uptime.h"
#include "fx/ifxbase.h"
#include "fx/igraphics.h"
#include "fx/param.h"

namespace {

// A second press this soon after the last one is a double click.
const uint64_t kDblClickMs = 250;

}  // namespace

IControl::IControl(IFxBase* plug, IRECT rect, int paramIdx, IChannelBlend blend)
    : mPlug(plug), mRECT(rect), mTargetRECT(rect), mParamIdx(paramIdx), mBlend(blend) {}

void IControl::OnMouseDown(int, int, IMouseMod* mod) {
  mLastClickTime = UpTime::GetUpTime();
  // Runs before the prompt, so a press with both A and R set restores the default and then asks
  // for a value. A negative default means there is none yet, and the value stays.
  if (mod && mod->A && mDefaultValue >= 0.0) {
    mValue = mDefaultValue;
    SetDirty(true);
  }
  if (mod && mod->R) PromptUserInput();
}

bool IControl::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  uint64_t now = UpTime::GetUpTime();
  uint64_t previous = mLastClickTime;
  mLastClickTime = now;
  // A press 200 ms after the stamp restores the default; one after 300 ms goes to the virtual
  // OnMouseDown, so a derived control's own press runs.
  if (now - previous > kDblClickMs) {
    OnMouseDown(x, y, mod);
    return false;
  }
  if (mDefaultValue >= 0.0) {
    mValue = mDefaultValue;
    SetDirty(true);
  }
  return true;
}

void IControl::SetValueFromPlug(double value) {
  // The assignment makes the comparison below find no difference, which is why the first value
  // asks for no redraw.
  if (mDefaultValue < 0.0) mDefaultValue = mValue = value;
  if (mValue != value) {
    mValue = value;
    SetDirty(false);
    Redraw();
  }
}

void IControl::SetValueFromUserInput(double value) {
  if (mValue != value) {
    mValue = value;
    SetDirty(true);
    Redraw();
  }
}

void IControl::Hide(bool hide) {
  // Set only on a real change and not cleared here, so hiding and showing again before a frame
  // still asks for the repaint.
  if (hide != mHide) mVisibilityChanged = true;
  mHide = hide;
  Redraw();
  SetDirty(false);
}

void IControl::GrayOut(bool gray) {
  mGrayed = gray;
  mBlend.weight = gray ? 0.25f : 1.0f;
  SetDirty(false);
}

void IControl::SetDirty(bool pushParamToPlug) {
  // With the range 0..1, 1.2 becomes 1; a NaN fails both comparisons and also ends as mClampHi.
  mValue = mValue < mClampLo ? mClampLo : (mValue < mClampHi ? mValue : mClampHi);
  mDirty.store(true, std::memory_order_release);
  if (!pushParamToPlug || !mPlug || mParamIdx < 0) return;
  // Sent before the texts are built, because they are read from the parameter and not from mValue.
  mPlug->SetParameterFromGUI(mParamIdx, mValue);
  IParam* param = GetParam();
  if (!param) return;
  if (mValDisplayControl) {
    char display[MAX_PARAM_DISPLAY_LEN];
    param->GetDisplayForHost(display);
    BASE_String str;
    str.Set(display, MAX_PARAM_DISPLAY_LEN);
    str.Append(" ", MAX_PARAM_DISPLAY_LEN);
    str.Append(param->GetLabelForHost(), MAX_PARAM_DISPLAY_LEN);
    mValDisplayControl->SetTextFromPlug(str.Get());
  }
  if (mNameDisplayControl) mNameDisplayControl->SetTextFromPlug(param->GetNameForHost());
}

void IControl::SetClean() {
  // Read-modify-writes: a mark stored meanwhile is either taken here (and
  // what it announces is seen by the drawing that follows) or stays.
  bool again = mRedraw.exchange(false, std::memory_order_acq_rel);
  mDirty.exchange(again, std::memory_order_acq_rel);
}

void IControl::SetRECT(const IRECT& r) {
  if (r == mRECT) return;
  IGraphics* graphics = mPlug ? mPlug->GetGUI() : nullptr;
  // Needs the old rectangle, so it comes before the assignment. mTargetRECT is left alone: a
  // caller that moves the hit area too calls SetTargetRECT.
  if (graphics) graphics->Uncover(mRECT);
  mRECT = r;
  SetDirty(false);
}

void IControl::SetAuxParamValueFromPlug(int auxParamIdx, double value) {
  if (auxParamIdx < 0 || auxParamIdx >= mAuxParams.GetSize()) return;
  AuxParam* aux = GetAuxParam(auxParamIdx);
  if (aux->mValue != value) {
    aux->mValue = value;
    SetDirty(false);
    Redraw();
  }
}

void IControl::PromptUserInput() {
  IParam* param = GetParam();
  if (mParamIdx < 0 || mDisablePrompt || !param) return;
  IRECT r = mRECT;
  if (param->GetNDisplayTexts() == 0) {
    int cx = (int)((mRECT.L + mRECT.R) * 0.5), cy = (int)((mRECT.T + mRECT.B) * 0.5);
    // For an mRECT of 100, 50, 140, 90 the centre is 120, 70 and the field 75, 62, 165, 78.
    r = IRECT(cx - 45, cy - 8, cx + 45, cy + 8);
  }
  PromptUserInput(&r);
}

void IControl::PromptUserInput(IRECT* rect) {
  IParam* param = GetParam();
  // GetParam answers null without a plug-in, so mPlug can be used once param has been tested.
  if (mParamIdx < 0 || mDisablePrompt || !param || !mPlug->GetGUI()) return;
  mPlug->GetGUI()->PromptUserInput(this, param, rect);
  Redraw();
}

bool IControl::AddAuxParam(int paramIdx) {
  AuxParam aux = {0.0, paramIdx};
  return mAuxParams.Add(&aux, 1) != nullptr;
}

int IControl::AuxParamIdx(int paramIdx) const {
  const AuxParam* aux = mAuxParams.Get();
  for (int i = 0; i < mAuxParams.GetSize(); i++) {
    if (aux[i].mParamIdx == paramIdx) return i;
  }
  return -1;
}

void IControl::SetAllAuxParamsFromGUI() {
  if (!mPlug) return;
  for (int i = 0; i < mAuxParams.GetSize(); i++)
    mPlug->SetParameterFromGUI(GetAuxParam(i)->mParamIdx, GetAuxParam(i)->mValue);
}

IParam* IControl::GetParam() { return mPlug && mParamIdx >= 0 ? mPlug->GetParam(mParamIdx) : nullptr; }

// ---- the plain controls

bool IPanelControl::Draw(IGraphics* graphics) {
  graphics->FillIRect(&mColor, graphics->GetDrawRECT(), &mBlend);
  return true;
}

IBitmapControl::IBitmapControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                               IChannelBlend::EBlendMethod blend)
    : IControl(plug, IRECT(x, y, x + bitmap->FrameWidth(), y + bitmap->FrameHeight()), paramIdx, IChannelBlend(blend)),
      mBitmap(*bitmap) {}

bool IBitmapControl::Draw(IGraphics* graphics) {
  graphics->DrawBitmap(&mBitmap, &mRECT, mBitmap.FrameForValue(mValue), &mBlend);
  return true;
}

ITextControl::ITextControl(IFxBase* plug, IRECT rect, const IText* text, const char* str) : IControl(plug, rect) {
  mText = *text;
  mStr.Set(str ? str : "");
}

void ITextControl::SetTextFromPlug(const char* str) {
  if (!str) str = "";
  if (!strcmp(str, mStr.Get())) return;
  SetDirty(false);
  mStr.Set(str);
}

bool ITextControl::Draw(IGraphics* graphics) {
  if (mStr.GetLength() > 0) graphics->DrawIText(&mText, mStr.Get(), &mRECT);
  return true;
}
