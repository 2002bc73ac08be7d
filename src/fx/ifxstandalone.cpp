/*
 * Connects the plug-in base to a standalone application through what the host hands to the
 * constructor. Audio blocks enter through a try-lock around ProcessDoubleReplacing, so a busy main
 * thread costs a silent block instead of a stall. Outgoing channel and system messages pass
 * through MidiOutBytes, whose length decides whether anything reaches the port, while system
 * exclusive data goes out unchanged.
 */
#include "fx/ifxstandalone.h"

#include <RtMidi.h>

#include <cstring>

#include "fx/igraphics.h"

IFxStandalone::IFxStandalone(IFxInstanceInfo instanceInfo, int nParams, const char* channelIOs, int nPresets,
                             const char* effectName, const char* productName, const char* mfrName, int vendorVersion,
                             int uniqueID, int mfrID, int latency, bool plugDoesMidi, bool plugDoesChunks,
                             bool plugIsInst)
    : IFxBase(nParams, channelIOs, nPresets, effectName, productName, mfrName, vendorVersion, uniqueID, mfrID, latency,
              plugDoesMidi, plugDoesChunks, plugIsInst, kAPISA),
      mMidiOut(instanceInfo.mRtMidiOut),
      mMidiOutChan(instanceInfo.mMidiOutChan),
      mBundleID(instanceInfo.mBundleID),
      mResizeMainWindow(std::move(instanceInfo.mResizeMainWindow)) {
  SetInputChannelConnections(0, NInChannels(), true);
  SetOutputChannelConnections(0, NOutChannels(), true);
  SetBlockSize(1024);
  SetHost("standalone", vendorVersion);
}

IFxStandalone::~IFxStandalone() {}

bool IFxStandalone::LockMutexAndProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  if (!mMutex.TryEnter()) {
    // The buffers would otherwise keep stale samples; a negative nFrames would turn into a huge
    // size in memset.
    for (int c = 0; c < NOutChannels(); c++)
      if (outputs[c] && nFrames > 0) std::memset(outputs[c], 0, sizeof(double) * nFrames);
    return false;
  }
  // Without this guard an exception would leave the mutex held, and main-thread calls that take it
  // would wait forever.
  struct Leave {
    BASE_Mutex* mutex;
    ~Leave() { mutex->Leave(); }
  } leave{&mMutex};
  ProcessDoubleReplacing(inputs, outputs, nFrames);
  return true;
}

void IFxStandalone::ResizeGraphics(int, int) {
  if (!mGraphics) return;
  // IGraphics::Resize stores the new size before calling here. Invoking an empty std::function
  // would throw, hence the test.
  if (mResizeMainWindow) mResizeMainWindow(mGraphics->Width(), mGraphics->Height());
  OnWindowResize();
}

int IFxStandalone::MidiOutBytes(const IMidiMsg& msg, unsigned short outChannel, unsigned char bytes[3]) {
  unsigned char status = msg.mStatus;
  int length;
  if (status < 0x80) {
    return 0;  // a data byte is no message
  } else if (status < 0xF0) {
    IMidiMsg::EStatusMsg kind = msg.StatusMsg();
    length = kind == IMidiMsg::kProgramChange || kind == IMidiMsg::kChannelAftertouch ? 2 : 3;
    // With setting 3, status 0x90 becomes 0x92; 0 or a value above 16 keeps the message's own
    // channel.
    if (outChannel >= 1 && outChannel <= 16) status = static_cast<unsigned char>((outChannel - 1) | (kind << 4));
  } else if (status == 0xF1 || status == 0xF3) {
    length = 2;  // time-code quarter frame, song select
  } else if (status == 0xF2) {
    length = 3;  // song position
  } else if (status == 0xF6 || status >= 0xF8) {
    length = 1;  // tune request, real-time messages
  } else {
    return 0;  // system exclusive goes through SendSysEx; 0xF4, 0xF5 are undefined
  }
  // All three bytes are written whatever the length, so callers must send only the returned count.
  bytes[0] = status;
  bytes[1] = msg.mData1;
  bytes[2] = msg.mData2;
  return length;
}

bool IFxStandalone::SendMidiMsg(IMidiMsg* msg) {
  if (!mDoesMIDI || !mMidiOut || !msg) return false;
  unsigned char bytes[3];
  // The setting is read afresh for each message, so a change applies from the next one.
  int length = MidiOutBytes(*msg, mMidiOutChan ? *mMidiOutChan : 0, bytes);
  if (length == 0) return false;
  try {
    mMidiOut->sendMessage(bytes, static_cast<size_t>(length));
  } catch (RtMidiError& error) {
    error.printMessage();
    return false;
  }
  return true;
}

bool IFxStandalone::SendSysEx(ISysEx* msg) {
  // A negative mSize would become an enormous size_t in the cast below.
  if (!mMidiOut || !msg || !msg->mData || msg->mSize <= 0) return false;
  try {
    mMidiOut->sendMessage(msg->mData, static_cast<size_t>(msg->mSize));
  } catch (RtMidiError& error) {
    error.printMessage();
    return false;
  }
  return true;
}
