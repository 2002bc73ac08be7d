// A plug-in and a GUI core for the framework's tests: the plug-in records
// every hook the base calls, the GUI core records what the base hands it.
#pragma once

#include <functional>
#include <vector>

#include "fx/ifxstandalone.h"
#include "fx/recording_graphics.h"

struct ParamPush {
  int idx;
  double value;
  bool normalized;
};

// The real core without a platform, counting what the plug-in base hands it.
class FakeGraphics : public RecordingGraphics {
 public:
  FakeGraphics(IFxBase* plug, int w, int h, bool* deleted = nullptr)
      : RecordingGraphics(plug, w, h, 0), mDeleted(deleted) {}
  ~FakeGraphics() override {
    if (mDeleted) *mDeleted = true;
  }

  void SetParameterFromPlug(int idx, double value, bool normalized) override {
    mPushes.push_back({idx, value, normalized});
    RecordingGraphics::SetParameterFromPlug(idx, value, normalized);
  }
  void PrepDraw() override {
    mPrepDraws++;
    RecordingGraphics::PrepDraw();
  }
  bool Resize(int w, int h) override {
    mResizes++;
    return RecordingGraphics::Resize(w, h);
  }
  void* OpenWindow(void* parent) override {
    mView = parent ? this : nullptr;
    return mView;
  }
  void CloseWindow() override { mView = nullptr; }
  void* GetWindow() override { return mView; }

  std::vector<ParamPush> mPushes;
  int mPrepDraws = 0;
  int mResizes = 0;

 private:
  bool* mDeleted;
  void* mView = nullptr;
};

struct TestPlugConfig {
  int nParams = 3;
  const char* channelIOs = "1-1-0 2-2-0";
  int nPresets = 1;
  bool doesMidi = false;
  bool doesChunks = false;
  IFxInstanceInfo info;
};

class TestPlug : public IFxStandalone {
 public:
  explicit TestPlug(const TestPlugConfig& config = TestPlugConfig());

  void OnParamChange(int idx) override;
  void PreResizeGUI() override { mPreResizes++; }
  void OnWindowResize() override { mWindowResizes++; }
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;

  // Where a channel's processing pointer and scratch buffer are now.
  const double* InputPointer(int ch) const { return *mInChannels.Get(ch)->mSrc; }
  const double* InputScratch(int ch) const { return mInChannels.Get(ch)->mScratchBuf.Get(); }

  std::vector<int> mParamChanges;
  std::function<void(int)> mOnParamChange;  // runs inside OnParamChange
  std::function<void()> mOnProcess;         // runs inside ProcessDoubleReplacing
  int mPreResizes = 0;
  int mWindowResizes = 0;
};

// A new test plug-in with the given channel description and parameter count;
// the caller owns it.
TestPlug* MakeTestPlug(const char* channelIOs, int nParams = 3);
