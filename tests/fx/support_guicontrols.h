// A plug-in for the GUI core's tests that records the host gestures and can
// resize its real core from a control's handler; with the recording control.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fx/igraphics.h"
#include "fx/probe_control.h"
#include "fx/recording_graphics.h"
#include "support_plug.h"

// A plug-in that records host gestures and whose PreResizeGUI runs a hook
// (the editor detaches its size buttons there).
class GesturePlug : public TestPlug {
public:
  using TestPlug::TestPlug;
  void BeginInformHostOfParamChange(int idx) override { mBegins.push_back(idx); }
  void EndInformHostOfParamChange(int idx) override { mEnds.push_back(idx); }
  void PreResizeGUI() override {
    TestPlug::PreResizeGUI();
    if (mOnPreResize) mOnPreResize();
  }

  void OnWindowResize() override {
    TestPlug::OnWindowResize();
    if (mOnWindowResize) mOnWindowResize();
  }

  std::vector<int> mBegins, mEnds;
  std::function<void()> mOnPreResize, mOnWindowResize;
};
