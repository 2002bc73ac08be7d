// Buttons, switches and images of the control family that the editor's own
// window does not use but a plug-in's GUI may: plain and toggle buttons,
// multi-state switches (stepping, with a value prompt, one zone per frame,
// invisible, momentary contact), an image shown above a value, a rollover
// button that hands its press on, a plain window-size button, a looping
// animation, a panel that hands mouse releases on, a control that opens an
// address and one that asks for a file.
//
// Values are normalised 0..1 and reach the plug-in through SetDirty(true).
// Every control draws into the GUI core's software bitmap (DrawGL answers
// null). A right click or Command-click prompts for the bound parameter's
// value (when the control's prompting is enabled) and changes nothing else;
// Option restores the default (IControl). Linked controls and handlers are
// not owned. Main thread only.
#pragma once

#include "base/strbuf.h"
#include "fx/icontrols.h"
#include "fx/igraphics.h"

// The receiver of a mouse-release panel.
class MouseUpCustomControl {
 public:
  virtual ~MouseUpCustomControl() {}
  virtual void OnMouseUp(int x, int y, IMouseMod* mod) = 0;
};

// A colour panel that hands mouse releases to its handler (may be null).
class IPanelMouseControl : public IPanelControl {
 public:
  IPanelMouseControl(IFxBase* plug, IRECT rect, const IColor* color, MouseUpCustomControl* handler)
      : IPanelControl(plug, rect, color), mHandler(handler) {}
  void OnMouseUp(int x, int y, IMouseMod* mod) override;

 private:
  MouseUpCustomControl* mHandler;
};

// A looping animation whose frame follows the clock like the logo's but is
// chosen while drawing; it stays dirty, so it is redrawn on every frame.
class IBitmapControlAnim : public IBitmapControlAnim2 {
 public:
  using IBitmapControlAnim2::IBitmapControlAnim2;
  bool Draw(IGraphics* graphics) override;
  bool IsDirty() override { return IControl::IsDirty(); }
};

// A press switches the value between 0 and 1 (above 0.5 counts as 1).
class IButtonControl : public IBitmapControl {
 public:
  using IBitmapControl::IBitmapControl;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
};

// A press resizes the GUI to the button's size through the plug-in (which
// prepares for the resize first; nothing happens at the current size). The
// core keeps this control alive until the event ends.
class IGUIResizeButtonControl : public IBitmapControl {
 public:
  IGUIResizeButtonControl(IFxBase* plug, int x, int y, const IBitmap* bitmap, int guiWidth, int guiHeight)
      : IBitmapControl(plug, x, y, -1, bitmap), mGUIWidth(guiWidth), mGUIHeight(guiHeight) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;

 private:
  int mGUIWidth, mGUIHeight;
};

// A rollover button that, after its own press, hands the press (same point
// and modifiers) to the control it contains (not owned: attach it to the core
// too; it may be null).
class IRolloverContainerControl : public IRolloverButtonControl {
 public:
  IRolloverContainerControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, bool toggle,
                            IControl* contained)
      : IRolloverButtonControl(plug, x, y, paramIdx, bitmap, toggle), mContained(contained) {}
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  IControl* GetContained() const { return mContained; }

 private:
  IControl* mContained;
};

// A switch of N frames: a press (or a double click) steps the value by
// 1 / (N - 1) (by 1 for a single frame) and wraps to 0 past the last state.
class ISwitchControl : public IBitmapControl {
 public:
  using IBitmapControl::IBitmapControl;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool OnMouseDblClick(int x, int y, IMouseMod* mod) override;

 protected:
  // One step, wrapped, sent to the plug-in.
  void Step();
};

// A switch that, after its step, prompts for the value (prompting is on).
class ISwitchPopUpControl : public ISwitchControl {
 public:
  ISwitchPopUpControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
};

// A switch whose image is cut into one zone per frame, stacked or side by
// side; a press in zone i of N selects i / (N - 1). A press outside every
// zone sends the value unchanged.
class ISwitchFramesControl : public ISwitchControl {
 public:
  ISwitchFramesControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, bool zonesSideBySide = false);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  // Zone i (from 0) in view pixels; the empty rectangle outside 0..N-1.
  IRECT Zone(int i) const;

 private:
  bool mSideBySide;
};

// Draws nothing; a press switches the value between 0 and 1 (0.5 and above
// counts as 1). Never prompts.
class IInvisibleSwitchControl : public IControl {
 public:
  IInvisibleSwitchControl(IFxBase* plug, IRECT rect, int paramIdx);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
};

// A momentary switch: the press steps it, the release sets 0 and sends it.
class IContactControl : public ISwitchControl {
 public:
  using ISwitchControl::ISwitchControl;
  void OnMouseUp(int x, int y, IMouseMod* mod) override;
};

// A two-frame button that switches between the clamp range's low and high
// values while enabled; frame 2 shows while the value is in the upper half
// of the range.
class IToggleButtonControl : public IControl {
 public:
  IToggleButtonControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, bool enabled = true);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  void SetEnabled(bool enabled) { mEnabled = enabled; }
  bool IsEnabled() const { return mEnabled; }
  bool IsHigh() const { return mValue > 0.5 * (mClampLo + mClampHi); }

 protected:
  // The point is inside and the button takes presses.
  bool TakesPress(int x, int y) const { return mEnabled && mRECT.Contains(x, y); }
  IBitmap mBitmap;
  bool mEnabled;
};

// A toggle button that a press only switches on (to the high value); Option
// makes a press do nothing at all.
class IOneWayToggleButtonControl : public IToggleButtonControl {
 public:
  using IToggleButtonControl::IToggleButtonControl;
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
};

// A switch shown only above 0.5: below it, it draws nothing and is hit only
// in its target area; above it, it draws its bitmap and is hit on it.
class IBitmapOverlayControl : public ISwitchControl {
 public:
  IBitmapOverlayControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, IRECT targetArea)
      : ISwitchControl(plug, x, y, paramIdx, bitmap), mTargetArea(targetArea) {}
  bool Draw(IGraphics* graphics) override;
  bool IsHit(int x, int y) override;

 private:
  IRECT mTargetArea;
};

// Draws nothing; a press opens its address (or, when that fails, the second
// one) through the GUI core (the desktop's opener, no shell). When neither
// opens, the failure is shown in a message box (errMsg, or a message naming
// the address).
class IURLControl : public IControl {
 public:
  IURLControl(IFxBase* plug, IRECT rect, const char* url, const char* backupURL = nullptr,
              const char* errMsg = nullptr);
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}

 private:
  BASE_String mURL, mBackupURL, mErrMsg;
};

// A press opens the core's file panel (open or save, starting in its folder,
// offering its blank-separated extensions). The bitmap shows while the panel
// is open. A chosen file is kept, its folder becomes the next start, and the
// value is sent to the bound parameter, so the plug-in can fetch the path;
// a cancelled panel keeps the last file.
class IFileSelectorControl : public IControl {
 public:
  enum EFileSelectorState { kFSNone = 0, kFSSelecting, kFSDone };

  IFileSelectorControl(IFxBase* plug, int x, int y, int paramIdx, const IBitmap* bitmap, EFileAction action,
                       const char* dir = "", const char* extensions = "");
  void OnMouseDown(int x, int y, IMouseMod* mod) override;
  bool Draw(IGraphics* graphics) override;
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}

  void GetLastSelectedFileForPlug(BASE_String* path) const { path->Set(mFile.Get()); }
  void SetLastSelectedFileFromPlug(const char* path) { mFile.Set(path ? path : ""); }
  const char* GetDir() const { return mDir.Get(); }
  EFileSelectorState GetState() const { return mState; }

 private:
  IBitmap mBitmap;
  EFileAction mAction;
  BASE_String mDir, mExtensions, mFile;
  EFileSelectorState mState = kFSNone;
};
