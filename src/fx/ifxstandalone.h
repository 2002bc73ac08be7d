// IFxStandalone: the plug-in base's variant for the standalone application.
// It answers the host-facing operations the way a host without a transport
// does (parameter notifications do nothing, no time info), gives the audio
// callback its one locked entry (LockMutexAndProcessDoubleReplacing), fits
// the host's main window to the GUI core after a resize, and sends MIDI
// through the host's output port.
//
// The host lives above this layer, so it hands in what the adapter needs of
// it: its MIDI output object and output-channel setting, and a callback that
// sizes the main window.
#pragma once

#include <functional>

#include "base/strbuf.h"
#include "fx/ifxbase.h"

class RtMidiOut;

struct IFxInstanceInfo {
  BASE_String mBundleID;                   // the application's reverse-domain identifier
  RtMidiOut* mRtMidiOut = nullptr;         // the host's MIDI output, not owned; may be null
  unsigned short* mMidiOutChan = nullptr;  // the host's output-channel setting: 0 all, 1..16
  // Keeps the main window's top-left corner and makes its client area
  // (below the menu bar the window layer adds) width x height GUI pixels.
  // Main thread; may be empty.
  std::function<void(int width, int height)> mResizeMainWindow;
};

class IFxStandalone : public IFxBase {
 public:
  // The base's arguments in the base's order; interface kind standalone.
  // Connects every channel, sets a block size of 1024 and the host
  // "standalone".
  IFxStandalone(IFxInstanceInfo instanceInfo, int nParams, const char* channelIOs, int nPresets, const char* effectName,
                const char* productName, const char* mfrName, int vendorVersion, int uniqueID, int mfrID, int latency,
                bool plugDoesMidi, bool plugDoesChunks, bool plugIsInst);
  ~IFxStandalone() override;

  // The audio thread's only way into the plug-in: ProcessDoubleReplacing under
  // the plug-in mutex, released also when the call throws. It never waits:
  // while another thread holds the mutex (an open file panel, a long edit) the
  // block's outputs (every output channel) are silence and the answer is false.
  bool LockMutexAndProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);

  void BeginInformHostOfParamChange(int) override {}
  void InformHostOfParamChange(int, double) override {}
  void EndInformHostOfParamChange(int) override {}
  void InformHostOfProgramChange() override {}

  int GetSamplePos() override { return 0; }
  double GetTempo() override { return 120.0; }
  void GetTimeSig(int*, int*) override {}
  bool GetTime(ITimeInfo*) override { return false; }

  // Fits the main window to the GUI core's current size (the arguments are
  // not used: the core has its new size already), then OnWindowResize().
  void ResizeGraphics(int w, int h) override;

  // Only for a plug-in that declared MIDI and with an output object: sends the
  // message with the channel of the output setting (1..16) put into a
  // channel-voice status; system messages keep theirs. Sends as many bytes as
  // the message kind has. False when nothing was sent.
  bool SendMidiMsg(IMidiMsg* msg) override;
  // The message's bytes as one message; false without an output object.
  bool SendSysEx(ISysEx* msg) override;

  const char* GetBundleID() const { return mBundleID.Get(); }

  // The bytes a MIDI message goes out as with the given output-channel
  // setting; 0 bytes for a message that cannot be sent as a short message.
  static int MidiOutBytes(const IMidiMsg& msg, unsigned short outChannel, unsigned char bytes[3]);

 protected:
  RtMidiOut* mMidiOut;
  unsigned short* mMidiOutChan;

 private:
  BASE_String mBundleID;
  std::function<void(int, int)> mResizeMainWindow;
};
