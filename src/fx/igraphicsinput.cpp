// IGraphics: event dispatch, parameter synchronisation and value prompts.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/cnumbers.h"
#include "fx/ifxbase.h"
#include "fx/igraphics.h"
#include "fx/ipopupmenu.h"
#include "fx/param.h"

namespace {

// A decimal number read in the C locale, whatever the user's locale; 0 when
// the text holds none.
double ParseCLocaleNumber(const char* text) {
  // Must stay alive until strtod returns: strtod takes its decimal point from the locale in force,
  // and a comma locale would stop "0.5" at the point and give 0.
  BASE_CNumbers c;
  return strtod(text, nullptr);
}

// A parameter's normalised default; 0 where the range or shape give none.
double NormalizedDefault(const IParam* param) {
  double range = param->GetMax() - param->GetMin();
  double shape = param->GetShape();
  // Written as negated tests so that a NaN range or shape also ends here, before the division and
  // the root.
  if (!(range > 0.0) || !(shape > 0.0)) return 0.0;
  double x = (param->GetDefault() - param->GetMin()) / range;
  // A default outside the range is pulled to its nearer end, which also keeps pow away from a
  // negative base.
  x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
  // The inverse of the shape's power curve. With range 0 to 10, default 2.5 and shape 2, x is 0.25
  // and the result is 0.5.
  return pow(x, 1.0 / shape);
}

}  // namespace

// ---- mouse and keys

int IGraphics::GetMouseControlIdx(int x, int y, bool mouseOver) {
  // A captured control wins wherever the pointer is, even if it has been hidden or grayed since
  // the press.
  if (mMouseCapture >= 0 && mMouseCapture < mControls.GetSize()) return mMouseCapture;
  // Walks from the end, so where controls overlap the one later in the list gets the event.
  for (int i = mControls.GetSize() - 1; i >= 0; i--) {
    IControl* c = mControls.Get(i);
    if (c->IsHidden() || c->GetInteractionDisabled()) continue;
    // Grayed controls can be found only by a hover lookup, and only if they ask for it.
    if (c->IsGrayed() && !(mouseOver && c->GetMOWhenGrayed())) continue;
    if (c->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::OnMouseDown(int x, int y, IMouseMod* mod) {
  EventScope scope(this);
  if (mMouseCatcher) mMouseCatcher->OnMouseDown(x, y, mod);
  // Has to come before the lookup, which would otherwise return the control still captured from an
  // earlier press.
  ReleaseMouseCapture();
  int idx = GetMouseControlIdx(x, y);
  if (idx < 0) return;
  mMouseCapture = idx;
  mMouseX = x;
  mMouseY = y;
  IControl* c = mControls.Get(idx);
  int paramIdx = c->ParamIdx();
  // Sent before the handler runs, so value changes made by the press fall after the begin notice;
  // OnMouseUp sends the matching kind of end notice after its own handler.
  if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
  // The handler may resize the GUI: the list is read again after it.
  c->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(int x, int y, IMouseMod* mod) {
  EventScope scope(this);
  if (mMouseCatcher) mMouseCatcher->OnMouseUp(x, y, mod);
  // Looked up while the capture still holds, so the control that was pressed gets the release even
  // when the pointer has left it.
  int idx = GetMouseControlIdx(x, y);
  ReleaseMouseCapture();
  IControl* c = mControls.Get(idx);
  if (!c) return;
  c->OnMouseUp(x, y, mod);
  c = mControls.Get(idx);  // the handler may have rebuilt the list
  if (c && c->ParamIdx() >= 0 && mPlug) mPlug->EndInformHostOfParamChange(c->ParamIdx());
}

void IGraphics::OnMouseDrag(int x, int y, IMouseMod* mod) {
  EventScope scope(this);
  IControl* c = mMouseCapture >= 0 ? mControls.Get(mMouseCapture) : nullptr;
  // Only a captured control is dragged, and an event at the last recorded position is dropped as
  // no movement.
  if (!c || (x == mMouseX && y == mMouseY)) return;
  // Deltas count from the previous event, not from the press: x going from 100 to 103 gives dX 3,
  // and 103 then becomes the new base.
  int dX = x - mMouseX, dY = y - mMouseY;
  mMouseX = x;
  mMouseY = y;
  c->OnMouseDrag(x, y, dX, dY, mod);
}

bool IGraphics::OnMouseDblClick(int x, int y, IMouseMod* mod) {
  EventScope scope(this);
  if (mMouseCatcher) mMouseCatcher->OnMouseDblClick(x, y, mod);
  ReleaseMouseCapture();
  int idx = GetMouseControlIdx(x, y);
  IControl* c = mControls.Get(idx);
  if (!c) return false;
  // Returns true only when the double click is handled as a press. That path captures the control
  // so that later drags and the release reach it; the other leaves nothing captured.
  if (!c->GetDblAsSingleClick()) {
    c->OnMouseDblClick(x, y, mod);
    return false;
  }
  mMouseCapture = idx;
  mMouseX = x;
  mMouseY = y;
  c->OnMouseDown(x, y, mod);
  return true;
}

void IGraphics::OnMouseWheel(int x, int y, IMouseMod* mod, double delta) {
  EventScope scope(this);
  if (mMouseCatcher) mMouseCatcher->OnMouseWheel(x, y, mod, delta);
  // The lookup honours the capture, so turning the wheel during a drag acts on the dragged
  // control.
  IControl* c = mControls.Get(GetMouseControlIdx(x, y));
  if (c) c->OnMouseWheel(x, y, mod, delta);
}

bool IGraphics::OnMouseOver(int x, int y, IMouseMod* mod) {
  if (!mHandleMouseOver) return false;
  EventScope scope(this);
  if (mMouseCatcher) mMouseCatcher->OnMouseOver(x, y, mod);
  int idx = GetMouseControlIdx(x, y, true);
  // Null while the pointer stays on the same control, so no leave event is sent. It is kept as a
  // pointer because the hover handler may change the list; Find then confirms it is still there
  // before it is used.
  IControl* previous = idx != mMouseOver ? mControls.Get(mMouseOver) : nullptr;
  if (idx >= 0) {
    mMouseX = x;
    mMouseY = y;
    mControls.Get(idx)->OnMouseOver(x, y, mod);
  }
  // The control the pointer left goes dark, also when no control took over.
  if (previous && mControls.Find(previous) >= 0) previous->OnMouseOut();
  mMouseOver = idx;
  return true;
}

void IGraphics::OnMouseOut() {
  EventScope scope(this);
  if (mMouseCatcher) mMouseCatcher->OnMouseOut();
  // Tells every control, not just the one in mMouseOver.
  for (int i = 0; i < mControls.GetSize(); i++) mControls.Get(i)->OnMouseOut();
  mMouseOver = -1;
}

bool IGraphics::OnKeyDown(int x, int y, int key, IMouseMod* mod) {
  EventScope scope(this);
  int idx = GetMouseControlIdx(x, y);
  // Index 0 counts as a miss here, so a key pressed over the first control goes straight to
  // mKeyCatcher, as does a key the control declines.
  IControl* c = idx > 0 ? mControls.Get(idx) : nullptr;
  if (c && c->OnKeyDown(x, y, key, mod)) return true;
  return mKeyCatcher ? mKeyCatcher->OnKeyDown(x, y, key, mod) : false;
}

void IGraphics::OnFilesDropped(const char* path) {
  EventScope scope(this);
  if (mFileDropCatcher && path) mFileDropCatcher->OnFilesDropped(path);
}

int IGraphics::GetParamIdxForHostAutomation(int x, int y) {
  int idx = GetMouseControlIdx(x, y);
  // As in OnKeyDown, index 0 yields no parameter.
  mLastClickedParam = idx > 0 ? mControls.Get(idx)->ParamIdx() : -1;
  return mLastClickedParam;
}

int IGraphics::GetLastClickedParamForHostAutomation() {
  int idx = mLastClickedParam;
  // Reading clears it: a second call gives -1 until GetParamIdxForHostAutomation records another
  // parameter.
  mLastClickedParam = -1;
  return idx;
}

// ---- parameters

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized) {
  // Controls work in normalised values, so a real value is converted once, before the walk;
  // without a plug-in or parameter to convert it, nothing is updated.
  if (!normalized) {
    IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    value = param->GetNormalized(value);
  }
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->SetValueFromPlug(value);
    // Tested apart from the main index, since one control can show this parameter as its main
    // value, an auxiliary one or both.
    int aux = c->AuxParamIdx(paramIdx);
    if (aux >= 0) c->SetAuxParamValueFromPlug(aux, value);
  }
}

void IGraphics::SetControlFromPlug(int controlIdx, double normalizedValue) {
  IControl* c = mControls.Get(controlIdx);
  if (c) c->SetValueFromPlug(normalizedValue);
}

void IGraphics::SetParameterFromGUI(int paramIdx, double normalizedValue) {
  // The plug-in hears of the value and may resize the GUI: the controls
  // dropped then outlive the walk.
  EventScope scope(this);
  // The size is read again on each pass, so a list shortened by a resize ends the walk in time.
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    if (c->ParamIdx() == paramIdx) c->SetValueFromUserInput(normalizedValue);
  }
}

void IGraphics::RefreshAllControlsValues() {
  if (!mPlug) return;
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    IParam* param = mPlug->GetParam(c->ParamIdx());
    if (!param) continue;
    // Reaches every control tied to this parameter, auxiliary uses included, so controls sharing
    // one are refreshed more than once.
    SetParameterFromPlug(c->ParamIdx(), param->Value(), false);
    c->SetDefaultValue(NormalizedDefault(param));
  }
}

void IGraphics::HideControl(int paramIdx, bool hide) {
  for (int i = 0; i < mControls.GetSize(); i++) {
    if (mControls.Get(i)->ParamIdx() == paramIdx) mControls.Get(i)->Hide(hide);
  }
}

void IGraphics::GrayOutControl(int paramIdx, bool gray) {
  for (int i = 0; i < mControls.GetSize(); i++) {
    if (mControls.Get(i)->ParamIdx() == paramIdx) mControls.Get(i)->GrayOut(gray);
  }
}

void IGraphics::ClampControl(int paramIdx, double lo, double hi, bool normalized) {
  if (!normalized) {
    IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    lo = param->GetNormalized(lo);
    hi = param->GetNormalized(hi);
  }
  for (int i = 0; i < mControls.GetSize(); i++) {
    if (mControls.Get(i)->ParamIdx() == paramIdx) mControls.Get(i)->Clamp(lo, hi);
  }
}

void IGraphics::AssignParamNameToolTips() {
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    IParam* param = c->GetParam();
    if (param) c->SetTooltip(param->GetNameForHost());
  }
}

void IGraphics::PromptUserInput(IControl* control, IParam* param, IRECT* r) {
  if (!control || !param || !r) return;
  IParam::EParamType type = param->Type();
  int n = param->GetNDisplayTexts();
  // A switch without display texts is typed in as a number instead; an enumeration takes the menu
  // path regardless.
  if (type == IParam::kTypeEnum || (type == IParam::kTypeBool && n > 0)) {
    IPopupMenu menu;
    char current[MAX_PARAM_DISPLAY_LEN];
    param->GetDisplayForHost(current);
    for (int i = 0; i < n; i++) {
      const char* text = param->GetDisplayText(i);
      // A menu missing a value is not shown: its positions are the values.
      if (!menu.AddItem(text, -1, strcmp(text, current) ? IPopupMenuItem::kNoFlags : IPopupMenuItem::kChecked)) return;
    }
    IPopupMenu* chosen = CreateIPopupMenu(&menu, r);
    // The chosen position is the value: the third item gives 2, which is then normalised. The
    // result may point to the local menu, so it must be used inside this block. Null leaves the
    // control unchanged.
    if (chosen) control->SetValueFromUserInput(param->GetNormalized((double)chosen->GetChosenItemIdx()));
  } else {
    char current[MAX_PARAM_DISPLAY_LEN];
    param->GetDisplayForHost(current, false);
    // The typed text comes back later through SetFromStringAfterPrompt, once the entry is
    // committed.
    CreateTextEntry(control, control->GetText(), r, current, param);
  }
}

void IGraphics::SetFromStringAfterPrompt(IControl* control, IParam* param, const char* text) {
  if (!control || !param || !text) return;
  EventScope scope(this);  // as in SetParameterFromGUI
  double value;
  IParam::EParamType type = param->Type();
  if (type == IParam::kTypeBool || type == IParam::kTypeEnum) {
    // Stays 0 if MapDisplayText stores nothing.
    int mapped = 0;
    param->MapDisplayText(text, &mapped);
    value = mapped;
  } else {
    value = ParseCLocaleNumber(text);
    // Undoes the sign flip of the display: typing 6 for such a parameter sets -6.
    if (param->GetNegateDisplay()) value = -value;
  }
  control->SetValueFromUserInput(param->GetNormalized(value));
}
