// A plug-in for the GUI core's tests that records the host gestures and can
// resize its real core from a control's handler; with the recording control,
// a filmstrip whose frames are told apart by their pixels, and a fixture of a
// recording core on such a plug-in.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fx/igraphics.h"
#include "fx/param.h"
#include "fx/probe_control.h"
#include "fx/recording_graphics.h"
#include "pix/bitmap.h"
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

// A strip of n frames, each w x h, frame k (from 1) filled with the pixel k.
struct Strip {
  PIX_MemBitmap raster;
  IBitmap bitmap;
  Strip(int w, int h, int n) : raster(w, h * n, 4), bitmap(&raster, w, h * n, n) {
    for (int k = 1; k <= n; ++k)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          raster.getBits()[(size_t)((k - 1) * h + y) * raster.getRowSpan() + x] = 0xFF000000u | (PIX_pixel)k;
  }
};

// A 400 x 300 recording core on a plug-in with three parameters: 0 "Gain"
// (0..1 dB), 1 "Mode" (enumerated: Cut, Gain, Replace), 2 "Size" (0 or 1).
class ControlsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    plug.GetParam(0)->InitDouble("Gain", 0.0, 0.0, 1.0, 0.001, "dB");
    plug.GetParam(1)->InitEnum("Mode", 0, 3);
    plug.GetParam(1)->SetDisplayText(0, "Cut");
    plug.GetParam(1)->SetDisplayText(1, "Gain");
    plug.GetParam(1)->SetDisplayText(2, "Replace");
    plug.GetParam(2)->InitInt("Size", 0, 0, 1);
    graphics = new RecordingGraphics(&plug, 400, 300);
    plug.AttachGraphics(graphics);
  }

  // The frame state a control shows at (x, y) after drawing everything.
  PIX_pixel Shown(int x, int y) {
    IRECT all(0, 0, 400, 300);
    graphics->Draw(&all);
    IColor c = graphics->GetPoint(x, y);
    return PackColor(&c) & 0xFFFFFF;
  }

  GesturePlug plug{[] {
    TestPlugConfig c;
    c.nParams = 3;
    return c;
  }()};
  RecordingGraphics* graphics = nullptr;  // owned by the plug-in
};
