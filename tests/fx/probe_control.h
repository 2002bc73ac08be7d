// A control for the GUI core's tests that records what the core does to it.
// Needs no plug-in (pass null for one without parameters).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fx/igraphics.h"

// Records the core's calls. Draw fills the control's rectangle with mColor
// (clipped by the raster layer only).
class ProbeControl : public IControl {
 public:
  ProbeControl(IFxBase* plug, IRECT r, int paramIdx = -1, std::vector<std::string>* log = nullptr,
               const char* name = "")
      : IControl(plug, r, paramIdx), mLog(log), mName(name) {}
  ~ProbeControl() override {
    // The counter belongs to the test and has to outlive this control. It is added to, not set, so
    // several probes can share one.
    if (mDeleted) (*mDeleted)++;
  }

  bool Draw(IGraphics* g) override {
    mDraws++;
    IRECT r = mRECT;
    g->FillIRect(&mColor, &r);
    Note("draw");
    return true;
  }
  // Hands out whatever pointer the test stored. The probe never frees it.
  PIX_GLBitmap* DrawGL(bool) override { return mGLBitmap; }
  bool GLPictureChanged() override { return mGLChanged; }
  void ResetGL() override { mResetGLs++; }
  void OnMouseDown(int x, int y, IMouseMod* mod) override {
    Note("down");
    // Runs after the note and before the base handler, so the hook must not delete this control:
    // the base call below still uses it.
    if (mOnDown) mOnDown();
    IControl::OnMouseDown(x, y, mod);
  }
  void OnMouseUp(int, int, IMouseMod*) override { Note("up"); }
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod*) override {
    // The base class is not called here, so a drag is recorded with its position and deltas but
    // moves no value.
    mDrags.push_back({x, y, dX, dY});
    Note("drag");
  }
  bool OnMouseDblClick(int, int, IMouseMod*) override {
    Note("dbl");
    return true;
  }
  void OnMouseWheel(int, int, IMouseMod*, double d) override {
    // Turns add up, so 3 followed by -3 leaves 0 here while the log holds two "wheel" entries.
    mWheel += d;
    Note("wheel");
  }
  bool OnKeyDown(int, int, int key, IMouseMod*) override {
    // Kept even when the answer is false, so a test can see keys that the control was offered and
    // declined.
    mKeys.push_back(key);
    Note("key");
    return mTakesKeys;
  }
  void OnMouseOver(int, int, IMouseMod*) override { Note("over"); }
  void OnMouseOut() override { Note("out"); }
  void OnFilesDropped(const char* path) override { mDropped = path; }
  void OnGUIIdle() override {
    if (mOnIdle) mOnIdle();
    mIdles++;
  }
  void SetValueFromPlug(double v) override {
    // Stored before the base sees it, so the list holds the value exactly as it was handed in.
    mFromPlug.push_back(v);
    IControl::SetValueFromPlug(v);
  }
  void SetAuxParamValueFromPlug(int aux, double v) override {
    // The index is not stored: values for different aux parameters land in one list, in order of
    // arrival.
    mAuxFromPlug.push_back(v);
    IControl::SetAuxParamValueFromPlug(aux, v);
  }

  void Note(const char* what) {
    // Entries read like "inner:down". With a null log nothing is noted, though the counters and
    // lists still fill.
    if (mLog) mLog->push_back(mName + ":" + what);
  }

  struct Drag {
    int x, y, dX, dY;
  };
  // Not owned. Probes may share one log, which then shows the order of calls across controls.
  std::vector<std::string>* mLog;
  std::string mName;
  IColor mColor = COLOR_RED;
  PIX_GLBitmap* mGLBitmap = nullptr;
  bool mGLChanged = false;  // what GLPictureChanged answers
  int mDraws = 0, mIdles = 0, mResetGLs = 0;
  int* mDeleted = nullptr;
  bool mTakesKeys = false;
  double mWheel = 0.0;
  std::vector<Drag> mDrags;
  std::vector<int> mKeys;
  std::vector<double> mFromPlug, mAuxFromPlug;
  std::string mDropped;
  std::function<void()> mOnDown;
  std::function<void()> mOnIdle;
};
