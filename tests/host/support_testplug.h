// A plug-in for the standalone application's tests. It records what the audio
// callback hands it (every sub-block's length, input samples it saw), writes a
// constant level to both outputs (so the silent start and the fade-in can be
// read off a recording), counts resets and GUI-open calls, and has a small
// GUI core that opens a plain view of its size in the main window.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fx/ifxstandalone.h"
#include "fx/igraphics.h"

class HostTestPlug : public IFxStandalone {
 public:
  static constexpr double kLevel = 0.5;  // every output sample before the host's fade
  static constexpr int kGuiWidth = 640, kGuiHeight = 360;

  // withGui: attach the small GUI core.
  HostTestPlug(const IFxInstanceInfo& info, bool withGui);
  ~HostTestPlug() override;

  void PreResizeGUI() override {}
  void Reset() override { mResets++; }
  void OnGUIOpen() override { mGuiOpens++; }
  void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) override;
  void ProcessMidiMsg(IMidiMsg* msg) override { mMidi.push_back(*msg); }

  // Sub-block lengths seen and how often (audio thread writes, read after it stopped).
  std::map<int, long> BlockCounts() const;
  // The "Key=value" report the test host program writes when the plug-in goes.
  std::string Report() const;

  // Set before the stream starts: the outputs are the inputs instead of kLevel.
  bool mThrough = false;
  std::atomic<long> mCalls{0};
  std::atomic<int> mResets{0};
  std::atomic<int> mGuiOpens{0};
  std::vector<double> mLastInputs[2];  // the inputs of the last sub-block (up to 64 values)
  std::vector<std::string> mDocuments;
  std::vector<IMidiMsg> mMidi;  // MIDI messages handed in (single-threaded tests only)

 private:
  static constexpr int kMaxLength = 8192;
  std::atomic<long> mLengths[kMaxLength + 1] = {};
};
