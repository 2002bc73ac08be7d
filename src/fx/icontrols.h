// The control family of the skinned window, on the control base of
// fx/icontrol.h: filmstrip knobs, radio-button groups (with diffuse images
// that follow the selection), rollover buttons with linked texts, window-size
// buttons, the help button, the animated logo, editable value captions, the
// key-forwarding panel and the image that shows a state set by its owner.
// Every control draws into the GUI core's software bitmap: DrawGL answers
// null and ResetGL does nothing.
//
// Values are normalised 0..1. A multi-frame bitmap is drawn by frame state,
// counted from 1. Controls are owned by the GUI core once attached; linked
// texts, diffuse images and key handlers are not owned by the control that
// refers to them. Main thread only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "fx/icontrol.h"

enum EDirection { kVertical = 0, kHorizontal = 1 };

// Knob gearing: pixels of drag over the knob's size per full turn.
const double DEFAULT_GEARING = 4.0;

// Shift or Control held: knobs, faders and wheels take finer steps.
bool IsFineGesture(const IMouseMod* mod);
// The control base's part of a press (the click time; Option restores the
// default) and, for a right click or Command-click, one value prompt. True
// when that is the whole press (Option or the R flag held): the control then
// changes nothing more.
bool BasePressEndsGesture(IControl* control, int x, int y, IMouseMod* mod);

// The editor's key handler behind the key-catching panel.
class KeyCustomControl {
 public:
  virtual ~KeyCustomControl() {}
  // True when the key was handled.
  virtual bool OnKeyDown(int x, int y, int key, IMouseMod* mod) = 0;
};

// A colour panel that hands keys to its key handler (not owned; may be null).
class IPanelKeyControl : public IPanelControl {
 public:
  IPanelKeyControl(IFxBase* plug, IRECT rect, const IColor* color, KeyCustomControl* handler)
      : IPanelControl(plug, rect, color), mKeyHandler(handler) {}
  bool OnKeyDown(int x, int y, int key, IMouseMod* mod) override;

 private:
  KeyCustomControl* mKeyHandler;
};

// An image whose frame its owner sets (a radio group's diffuse image); a
// state above the frame count draws nothing.
class IBitmapControlExt : public IBitmapControl {
 public:
  IBitmapControlExt(IFxBase* plug, int x, int y, const IBitmap* bitmap,
                    IChannelBlend::EBlendMethod blend = IChannelBlend::kBlendNone)
      : IBitmapControl(plug, x, y, -1, bitmap, blend) {}
  bool Draw(IGraphics* graphics) override;
  // True when the state changed.
  bool SetState(int state);
  int GetState() const { return mState; }

 private:
  int mState = 1;
};

// The animated logo: the frame follows the clock, frequency cycles per
// second, optionally back and forth and with a cosine ease. Every frame
// shows, the last one included; one frame or a frequency of 0 shows the first.
class IBitmapControlAnim2 : public IBitmapControl {
 public:
  IBitmapControlAnim2(IFxBase* plug, int x, int y, const IBitmap* bitmap, double frequency, bool backAndForth,
                      bool cosineEase)
      : IBitmapControl(plug, x, y, -1, bitmap),
        mFrequency(frequency),
        mBackAndForth(backAndForth),
        mCosineEase(cosineEase) {}
  bool Draw(IGraphics* graphics) override;
  // Dirty when the clock moved the logo to another frame (never while
  // paused) or when marked dirty (hidden, shown, redrawn) until drawn.
  bool IsDirty() override;
  // Paused, the logo keeps the frame it shows; resumed, it follows the clock
  // again. So an idle window need not draw for the logo alone.
  void SetPaused(bool paused) { mPaused = paused; }
  bool IsPaused() const { return mPaused; }
  // The frame index (from 0) at time ms (milliseconds) for a strip of n frames.
  static int FrameAt(double ms, double frequency, int n, bool backAndForth, bool cosineEase);

 protected:
  // The frame index (from 0) the clock shows now.
  int FrameNow() const;
  double mFrequency;
  bool mBackAndForth, mCosineEase;
  int mFrameNum = 0, mPrevFrameNum = -1;
  bool mPaused = false;
};

// A press opens the manual (a file path) with the desktop's opener
// ("xdg-open", started without a shell); a failed start, or an opener that
// ends with an error, is reported on standard error and in a message box.
class IHelpButtonControl : public IBitmapControl {
 public:
  IHelpButtonControl(IFxBase* plug, int x, int y, const IBitmap* bitmap, const char* helpPath)
      : IBitmapControl(plug, x, y, -1, bitmap), mHelpPath(helpPath ? helpPath : "") {}
  ~IHelpButtonControl() override;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  // Collects the opener's exit status.
  void OnGUIIdle() override;
  // Starts the opener; false (reported) when it could not be started.
  bool OpenHelp();

 private:
  void Report(const char* what);
  std::string mHelpPath;
  pid_t mOpener = -1;
};

// A button of three frames: off, highlighted while the pointer is over it,
// on. A press sends 1 (a toggling button that shows on sends 0); the linked
// text (not owned) takes the on or off colour.
class IRolloverButtonControl : public IBitmapControl {
 public:
  IRolloverButtonControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, bool toggle)
      : IBitmapControl(plug, x, y, paramIdx, bitmap), mToggle(toggle) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  void OnMouseOver(int x, int y, IMouseMod* mod) override;
  void OnMouseOut() override;
  bool Draw(IGraphics* graphics) override;
  void LinkText(ITextControl* text, const IColor& colorOff, const IColor& colorOn);

 protected:
  bool mToggle;
  ITextControl* mLinkedText = nullptr;  // not owned
  IColor mTextColorOff, mTextColorOn;
};

// A window-size button: a press that changes its value resizes the GUI to
// its size through the plug-in (which detaches the size buttons first; the
// core keeps this control alive until the event ends). Double clicks are
// ignored; Option does not reset it.
class IGUIResizeButtonControl2 : public IRolloverButtonControl {
 public:
  IGUIResizeButtonControl2(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, int guiWidth,
                           int guiHeight)
      : IRolloverButtonControl(plug, x, y, paramIdx, bitmap, false), mGUIWidth(guiWidth), mGUIHeight(guiHeight) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool OnMouseDblClick(int, int, IMouseMod*) override { return false; }
  bool IsClicking() const { return mIsClicking; }

 private:
  int mGUIWidth, mGUIHeight;
  bool mIsClicking = false;
};

// A knob: drags move the value by the pixels moved over the knob's size
// divided by the gearing (ten times finer with Shift or Control); the wheel
// steps 0.01 (0.001 with Shift or Control).
class IKnobControl : public IControl {
 public:
  IKnobControl(IFxBase* plug, IRECT rect, int paramIdx, EDirection direction = kVertical,
               double gearing = DEFAULT_GEARING)
      : IControl(plug, rect, paramIdx), mDirection(direction), mGearing(gearing) {}
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* mod) override;
  void OnMouseWheel(int x, int y, IMouseMod* mod, double delta) override;

 protected:
  EDirection mDirection;
  double mGearing;
};

// A knob drawn from a filmstrip: frame int((N - 1) * value + 0.5) + 1.
class IKnobMultiControl : public IKnobControl {
 public:
  IKnobMultiControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, EDirection direction = kVertical,
                    double gearing = DEFAULT_GEARING);
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}

 protected:
  IBitmap mBitmap;
};

// A group of buttons of one two-frame bitmap (off, on) laid out in rect; the
// selected button i of n has the value i / (n - 1). A right click or
// Command-click prompts for the value (once).
class IRadioButtonsControl : public IControl {
 public:
  IRadioButtonsControl(IFxBase* plug, IRECT rect, int paramIdx, int nButtons, const IBitmap* bitmap,
                       EDirection direction = kVertical, bool reverse = false);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  // The buttons' rectangles; false (rects unchanged) without the memory.
  virtual bool GetRects(BASE_TypedBuf<IRECT>* rects);
  // The selected button index.
  int Selected() const;

 protected:
  BASE_TypedBuf<IRECT> mRECTs;
  IBitmap mBitmap;
};

// A radio group whose diffuse images (not owned) follow the selection: image
// i shows its second frame while button i is selected, else its first.
class IRadioButtonsControlExt : public IRadioButtonsControl {
 public:
  using IRadioButtonsControl::IRadioButtonsControl;
  bool Draw(IGraphics* graphics) override;
  virtual void SetDiffuseBitmapList(const std::vector<IBitmapControlExt*>& list) { mDiffuseBitmaps = list; }

 private:
  std::vector<IBitmapControlExt*> mDiffuseBitmaps;  // not owned
};

// The bound parameter's display text (and, optionally, a blank and its
// label); a click or double click prompts for a value.
class ICaptionControl : public ITextControl {
 public:
  ICaptionControl(IFxBase* plug, IRECT rect, int paramIdx, const IText* text, bool showParamLabel);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool OnMouseDblClick(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;

 private:
  bool mShowParamLabel;
};
