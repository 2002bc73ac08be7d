// IControl: the base of every element of a plug-in's skinned window. A control
// knows its plug-in, its drawing rectangle (mRECT) and hit rectangle
// (mTargetRECT), the parameter it is bound to (or -1), its normalised value
// 0..1, its default, its text style and its state flags. The GUI core owns
// attached controls: it repaints a control where a frame's dirty rectangle
// needs it (Draw into the software bitmap), asks it every frame for an OpenGL
// bitmap of its own (DrawGL), runs its idle hook and routes mouse and key
// events to it. SetDirty(true) sends the value to the plug-in
// (SetParameterFromGUI, under the plug-in mutex).
//
// Also here, because the base relies on them: ITextControl (a string drawn
// with a text style; the base hands it a parameter's display text), and the
// two plain controls the core builds itself, IPanelControl (a colour fill) and
// IBitmapControl (a frame of a skin bitmap chosen by the value).
//
// Main thread, except that the plug-in may set a value from the audio thread
// (SetValueFromPlug, SetAuxParamValueFromPlug, under its own lock only) while
// a frame draws: the dirty and redraw marks are atomic, and the value is
// written before its mark, so the frame that takes a mark draws that value.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/heapbuf.h"
#include "base/strbuf.h"
#include "fx/igraphicsstructs.h"

class IFxBase;
class IGraphics;
class IParam;
class ITextControl;
class PIX_GLBitmap;

class IControl {
 public:
  // A further parameter a control may drive.
  struct AuxParam {
    double mValue;
    int mParamIdx;
  };

  // paramIdx -1: bound to no parameter. The controls of the editor pass the
  // blend {0, 1.0} (copy using source alpha).
  IControl(IFxBase* plug, IRECT rect, int paramIdx = -1, IChannelBlend blend = IChannelBlend());
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;
  virtual ~IControl() {}

  // Stamps the click time; Option with a default restores the default (and
  // sends it); the R flag (right button or Command) prompts for a value.
  virtual void OnMouseDown(int x, int y, IMouseMod* mod);
  virtual void OnMouseUp(int, int, IMouseMod*) {}
  virtual void OnMouseDrag(int, int, int, int, IMouseMod*) {}
  // A second press within 250 ms of the last stamp restores the default and
  // answers true; later, it acts as OnMouseDown and answers false.
  virtual bool OnMouseDblClick(int x, int y, IMouseMod* mod);
  virtual void OnMouseWheel(int, int, IMouseMod*, double) {}
  // True when the key was handled.
  virtual bool OnKeyDown(int, int, int, IMouseMod*) { return false; }
  virtual void OnMouseOver(int, int, IMouseMod*) {}
  virtual void OnMouseOut() {}

  // Paints into the core's draw bitmap (clipped to the core's draw rectangle
  // by the bitmap operations).
  virtual bool Draw(IGraphics* graphics) = 0;
  // A framebuffer bitmap to be drawn over mRECT, or null. afterSoftwarePass
  // tells whether a software redraw came first in this frame. Runs with the
  // view's OpenGL context current.
  virtual PIX_GLBitmap* DrawGL(bool afterSoftwarePass) = 0;
  // Drops OpenGL resources; the context they lived in is current or gone.
  virtual void ResetGL() = 0;
  // True when the next DrawGL(true) would hand back a changed picture. The
  // view draws a frame only when a visible control is dirty or this holds
  // for a control, so a control whose OpenGL picture changes says so here.
  virtual bool GLPictureChanged() { return false; }

  virtual void OnFilesDropped(const char*) {}
  // The first value the plug-in sends becomes value and default without a
  // redraw; later changes mark the control dirty (not sent back) for two
  // frames.
  virtual void SetValueFromPlug(double value);
  // A changed value is stored and sent to the plug-in (SetDirty(true)).
  virtual void SetValueFromUserInput(double value);
  virtual void TextFromTextEntry(const char*) {}
  virtual void Hide(bool hide);
  // Grayed: drawn with blend weight 0.25 and not found under the mouse.
  virtual void GrayOut(bool gray);
  virtual void SetInteractionDisabled(bool disabled) { mInteractionDisabled = disabled; }
  virtual bool IsHit(int x, int y) { return mTargetRECT.Contains(x, y); }
  // Clamps the value to the clamp range and marks the control dirty; with
  // push, sends the value to the bound parameter and updates the linked
  // value and name texts.
  virtual void SetDirty(bool pushParamToPlug = true);
  // Takes the marks as they stand: the control counts as clean, or as dirty
  // for one more frame when a redraw was asked for. A frame calls it just
  // before drawing the control, so a mark made during or after the drawing
  // stays for the next frame.
  void SetClean();
  virtual bool IsDirty() { return mDirty.load(std::memory_order_acquire); }
  // Called for every control on every second frame tick.
  virtual void OnGUIIdle() {}
  virtual void SetAuxParamValueFromPlug(int auxParamIdx, double value);

  // Asks the core for a value entry (popup of display texts, or a text field
  // of 90 x 16 pixels centred on the control) unless prompting is disabled
  // or the control has no parameter.
  void PromptUserInput();
  void PromptUserInput(IRECT* rect);

  // False when there was no memory for it (nothing added).
  bool AddAuxParam(int paramIdx);
  AuxParam* GetAuxParam(int i) { return mAuxParams.Get() + i; }
  int NAuxParams() const { return mAuxParams.GetSize(); }
  int AuxParamIdx(int paramIdx) const;
  void SetAllAuxParamsFromGUI();

  // The plug-in's parameter at mParamIdx, or null.
  IParam* GetParam();
  IFxBase* GetPlug() const { return mPlug; }
  int ParamIdx() const { return mParamIdx; }
  double GetValue() const { return mValue; }
  void SetValue(double value) { mValue = value; }
  double GetDefaultValue() const { return mDefaultValue; }
  void SetDefaultValue(double value) { mDefaultValue = value; }
  void Clamp(double lo, double hi) {
    mClampLo = lo;
    mClampHi = hi;
  }
  IRECT* GetRECT() { return &mRECT; }
  IRECT* GetTargetRECT() { return &mTargetRECT; }
  // A new rectangle: the next frame paints the old one (now uncovered) and
  // the new one.
  void SetRECT(const IRECT& r);
  void SetTargetRECT(const IRECT& r) { mTargetRECT = r; }
  IText* GetText() { return &mText; }
  void SetText(const IText* text) { mText = *text; }
  int GetTextEntryLength() const { return mTextEntryLength; }
  void SetTextEntryLength(int len) { mTextEntryLength = len; }
  const IChannelBlend* GetBlend() const { return &mBlend; }
  void SetValDisplayControl(ITextControl* c) { mValDisplayControl = c; }
  void SetNameDisplayControl(ITextControl* c) { mNameDisplayControl = c; }
  void SetTooltip(const char* text) { mTooltip.Set(text ? text : ""); }
  const char* GetTooltip() const { return mTooltip.Get(); }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  // Keeps the control dirty for the frame after the next one that draws it.
  void Redraw() { mRedraw.store(true, std::memory_order_release); }
  bool IsHidden() const { return mHide; }
  // Hidden or shown since a frame last repainted the control's rectangle:
  // a hidden control is never drawn (and stays dirty), so this is what asks
  // for the frame that paints what lies under it.
  bool VisibilityChanged() const { return mVisibilityChanged; }
  void VisibilityShown() { mVisibilityChanged = false; }
  bool IsGrayed() const { return mGrayed; }
  bool GetMOWhenGrayed() const { return mMOWhenGreyed; }
  void SetMOWhenGrayed(bool on) { mMOWhenGreyed = on; }
  bool GetDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetDblAsSingleClick(bool on) { mDblAsSingleClick = on; }
  bool GetInteractionDisabled() const { return mInteractionDisabled; }

 protected:
  int mTextEntryLength = 8;
  IText mText;
  IFxBase* mPlug;  // not owned
  IRECT mRECT, mTargetRECT;
  int mParamIdx;
  BASE_TypedBuf<AuxParam> mAuxParams;
  double mValue = 0.0;
  double mDefaultValue = -1.0;  // below 0: no default yet
  double mClampLo = 0.0, mClampHi = 1.0;
  // Marks stored with release after what they announce; taken with acquire.
  std::atomic<bool> mDirty{true};
  std::atomic<bool> mRedraw{false};
  bool mHide = false;
  bool mVisibilityChanged = false;
  bool mGrayed = false;
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
  bool mMOWhenGreyed = false;
  bool mInteractionDisabled = false;
  IChannelBlend mBlend;
  ITextControl* mValDisplayControl = nullptr;   // not owned
  ITextControl* mNameDisplayControl = nullptr;  // not owned
  BASE_String mTooltip;
  uint64_t mLastClickTime = 0;  // ms, UpTime
};

// A colour fill of whatever part of the window is being redrawn.
class IPanelControl : public IControl {
 public:
  IPanelControl(IFxBase* plug, IRECT rect, const IColor* color) : IControl(plug, rect), mColor(*color) {}
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}

 protected:
  IColor mColor;
};

// The frame of a skin bitmap that shows the value (IBitmap::FrameForValue).
// The rectangle is one frame's size at (x, y).
class IBitmapControl : public IControl {
 public:
  IBitmapControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap,
                 IChannelBlend::EBlendMethod blend = IChannelBlend::kBlendNone);
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}

 protected:
  IBitmap mBitmap;
};

// A string drawn with the control's text style; an empty string draws nothing.
class ITextControl : public IControl {
 public:
  ITextControl(IFxBase* plug, IRECT rect, const IText* text, const char* str = "");
  // A different string marks the control dirty (not sent to the plug-in).
  void SetTextFromPlug(const char* str);
  const char* GetTextFromPlug() const { return mStr.Get(); }
  // Sets the colour alone: no redraw is asked for, the caller marks the
  // control when it wants it shown (a linked button's press does).
  void SetTextColorFromPlug(const IColor& color) { mText.mColor = color; }
  IColor GetTextColor() const { return mText.mColor; }
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}

 protected:
  BASE_String mStr;
};
