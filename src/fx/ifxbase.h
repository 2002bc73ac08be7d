// IFxBase: the base class of every plug-in object. It owns the parameter
// list, the preset list, the channel configurations with their per-channel
// buffers and labels, the recursive plug-in mutex and the attached GUI core,
// and declares the hooks through which a host drives the plug-in and through
// which the application class reacts (OnParamChange, ProcessDoubleReplacing,
// ...). Until an application overrides its hooks, processing passes audio
// through.
//
// Threads: the audio thread enters only through the host's locked processing
// call; every main-thread operation that changes parameters or state takes
// the plug-in mutex (SetParameterFromGUI, AttachGraphics, SerializeParams,
// UnserializeParams, DirtyParameters, and the base Reset, OnParamChange and
// OnActivate). The mutex is recursive: a holder may call them all.
#pragma once

#include <climits>
#include <cstdint>

#include "base/heapbuf.h"
#include "base/mutex.h"
#include "base/ptrlist.h"
#include "base/strbuf.h"
#include "fx/chunk.h"
#include "fx/hosts.h"
#include "fx/midi.h"
#include "fx/param.h"

class IGraphics;

#define MAX_EFFECT_NAME_LEN 128
#define MAX_PRESET_NAME_LEN 256
#define UNINITIALIZED_PRESET_NAME "empty"
#define DEFAULT_USER_PRESET_NAME "user preset"

// Plug-in interface kinds.
enum EAPI { kAPIVST2 = 0, kAPIVST3 = 1, kAPIAU = 2, kAPIRTAS = 3, kAPIAAX = 4, kAPISA = 5 };

// Transport state filled in by a host's GetTime. Callers preset it with
// DefaultTimeInfo() before asking.
struct ITimeInfo {
  double mTempo;
  double mSamplePos;
  double mPPQPos;
  double mLastBar;
  double mCycleStart;
  double mCycleEnd;
  int mNumerator;
  int mDenominator;
  bool mTransportIsRunning;
  bool mTransportLoopEnabled;
};
ITimeInfo DefaultTimeInfo();

// A named snapshot of the plug-in state. A new preset is uninitialised,
// named "empty", with an empty chunk.
struct IPreset {
  bool mInitialized;
  char mName[MAX_PRESET_NAME_LEN];
  ByteChunk mChunk;

  IPreset();
};

// Latency-compensating delay of the pass-through path: an input sample
// reappears delay - 1 frames later. Plain value; one thread.
class NChanDelayLine {
 public:
  NChanDelayLine(int nInputChannels, int nOutputChannels);
  // A zeroed ring of delay x channels doubles, position 0; false (the delay
  // as it was) without the memory.
  bool SetDelayTime(int delay);
  // Output channels take the stored samples, input channel c (input 0 beyond
  // the inputs, 0 with none) is stored.
  void ProcessBlock(double** inputs, double** outputs, int nFrames);

 private:
  BASE_TypedBuf<double> mBuffer;
  int mWriteAddress;
  int mNumInChans, mNumOutChans;
  int mDTSamples;
};

class IFxBase {
 public:
  struct ChannelIO {
    int mIn;  // inputs, side-chain inputs included
    int mOut;
    int mSidechainIns;
  };
  struct InChannel {
    bool mConnected;
    double** mSrc;  // this channel's slot in mInData
    BASE_TypedBuf<double> mScratchBuf;
    BASE_String mLabel;
    bool mDuplicatesMain;
  };
  struct OutChannel {
    bool mConnected;
    double** mDest;  // this channel's slot in mOutData
    float* mFDest;   // host float buffer of the float path
    BASE_TypedBuf<double> mScratchBuf;
    BASE_String mLabel;
  };

  // channelIOs: blank-separated "in-out-sidechain" entries ("1-1-0 2-2-0");
  // a missing number reads as 0. Names longer than 127 bytes are cut.
  IFxBase(int nParams, const char* channelIOs, int nPresets, const char* effectName, const char* productName,
          const char* mfrName, int vendorVersion, int uniqueID, int mfrID, int latency, bool plugDoesMidi,
          bool plugDoesChunks, bool plugIsInst, EAPI api);
  IFxBase(const IFxBase&) = delete;
  IFxBase& operator=(const IFxBase&) = delete;
  virtual ~IFxBase();

  // ---- hooks, in the order a host's table lists them
  virtual void Reset();
  virtual void OnParamChange(int paramIdx);
  // Copies input i to output i below both channel counts and zeroes the
  // other outputs. Null channel pointers are skipped (a null input counts as
  // silence).
  virtual void ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames);
  virtual void OnGUIOpen() {}
  virtual void OnGUIClose() {}
  virtual void OnIdle() {}
  virtual void OnActivate(bool active);
  // MIDI through: hands the message to SendMidiMsg.
  virtual void ProcessMidiMsg(IMidiMsg* msg);
  virtual void ProcessSysEx(ISysEx*) {}
  virtual bool MidiNoteName(int noteNumber, char* noteName);
  virtual bool SerializeState(ByteChunk* chunk);
  // Returns the position after the data read (-1 when it ran out).
  virtual int UnserializeState(ByteChunk* chunk, int startPos);
  // True when every parameter matches, as 32-bit floats within 1e-5, the
  // double at index startPos + i of data.
  virtual bool CompareState(const unsigned char* data, int startPos);
  virtual void OnWindowResize() {}
  virtual bool HostRequestingAboutBox() { return false; }
  virtual void OnHostIdentified() {}
  virtual void PopupHostContextMenuForParam(int, int, int) {}
  // Called before the GUI core changes size.
  virtual void PreResizeGUI() = 0;
  // The path of every control change: under the plug-in mutex, sets the
  // parameter, informs the host and runs OnParamChange. An index outside the
  // list does nothing.
  virtual void SetParameterFromGUI(int idx, double normalizedValue);
  virtual void BeginInformHostOfParamChange(int idx) = 0;
  virtual void InformHostOfParamChange(int idx, double normalizedValue) = 0;
  virtual void EndInformHostOfParamChange(int idx) = 0;
  virtual void InformHostOfProgramChange() = 0;
  virtual bool IsRenderingOffline() { return false; }
  virtual int GetSamplePos() = 0;
  virtual double GetTempo() = 0;
  virtual void GetTimeSig(int* numerator, int* denominator) = 0;
  virtual bool GetTime(ITimeInfo* timeInfo) = 0;
  virtual EHost GetHost() { return mHost; }
  virtual EAPI GetAPI() { return mAPI; }
  virtual void ResizeGraphics(int w, int h) = 0;
  virtual void HostSpecificInit() {}
  // Takes ownership of the GUI core: under the plug-in mutex pushes every
  // normalised value to it in index order, makes its draw bitmaps and keeps
  // it (a core attached before is deleted). Null does nothing.
  virtual void AttachGraphics(IGraphics* graphics);
  virtual void SetLatency(int samples);
  virtual bool SendMidiMsg(IMidiMsg* msg) = 0;
  virtual bool SendSysEx(ISysEx*) { return false; }
  // Hands every parameter's plain value to the GUI core.
  virtual void RedrawParamControls();
  virtual void DirtyPTCompareState() {}
  virtual void PresetsChangedByHost() {}
  // Resizes and zeroes every channel's scratch buffer (nothing when n is the
  // current size).
  virtual void SetBlockSize(int blockSize);

  // ---- parameters
  IParam* GetParam(int idx) const { return mParams.Get(idx); }
  int NParams() const { return mParams.GetSize(); }
  void OnParamReset();

  // ---- GUI link
  IGraphics* GetGUI() const { return mGraphics; }
  void DirtyParameters();
  // PreResizeGUI and then the core's Resize, only when the size differs.
  void ResizeGUI(int w, int h);
  void GUIResizeSetNeedDetachGraph(bool flag) { mNeedDetachGraph = flag; }
  bool GUIResizeGetNeedDetachGraph() const { return mNeedDetachGraph; }

  // ---- audio set-up
  void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
  double GetSampleRate() const { return mSampleRate; }
  int GetBlockSize() const { return mBlockSize; }
  int GetLatency() const { return mLatency; }
  double GetSamplesPerBeat();
  BASE_Mutex* GetMutex() { return &mMutex; }

  // ---- channels
  int NInChannels() const { return mInChannels.GetSize(); }
  int NOutChannels() const { return mOutChannels.GetSize(); }
  int NSidechainIns() const { return mMaxSidechainIns; }
  int NChannelIO() const { return mChannelIO.GetSize(); }
  const ChannelIO* GetChannelIO(int idx) const { return mChannelIO.Get(idx); }
  // Some configuration has these counts (a negative count matches any).
  bool LegalIO(int nIn, int nOut) const;
  void LimitToStereoIO();
  void SetInputChannelConnections(int idx, int n, bool connected);
  void SetOutputChannelConnections(int idx, int n, bool connected);
  bool IsInChannelConnected(int chIdx) const;
  bool IsOutChannelConnected(int chIdx) const;
  // Each connected channel from idx on (n of them at most) takes the next
  // pointer of data. The float forms copy nFrames samples into the channel's
  // scratch buffer (grown as needed) and point the channel there.
  void AttachInputBuffers(int idx, int n, double** data, int nFrames);
  void AttachInputBuffers(int idx, int n, float** data, int nFrames);
  void AttachOutputBuffers(int idx, int n, double** data);
  void AttachOutputBuffers(int idx, int n, float** data);
  void PassThroughBuffers(double, int nFrames);
  void PassThroughBuffers(float, int nFrames);
  void ProcessBuffers(double, int nFrames);
  void ProcessBuffers(float, int nFrames);
  void ProcessBuffersAccumulating(float, int nFrames);
  // Input i (input 0 beyond the inputs) to every output; silence without
  // inputs.
  void ProcessBypass(double** inputs, double** outputs, int nFrames);
  void ZeroScratchBuffers();
  void NameBusses();
  void SetInputLabel(int idx, const char* label);
  void SetOutputLabel(int idx, const char* label);
  const char* GetInputLabel(int idx) const;
  const char* GetOutputLabel(int idx) const;
  void SetInputBusLabel(int idx, const char* label);
  void SetOutputBusLabel(int idx, const char* label);
  const char* GetInputBusLabel(int idx) const;
  const char* GetOutputBusLabel(int idx) const;
  void UpdateConnections(int nFrames);

  // ---- transport
  bool IsPlaying();
  bool CheckNeedReset();
  bool BarWasRewind();
  double GetTransportSamplePos();
  bool PlaybackWasRestarted(unsigned long long thresholdMs);

  // ---- identity
  void SetHost(const char* host, int version);
  int GetEffectVersion(bool decimal) const;
  // "vM.m.b" into str (at least 32 bytes).
  void GetEffectVersionStr(char* str) const;
  int GetHostVersion(bool decimal) const;
  void GetHostVersionStr(char* str) const;
  const char* GetAPIString() const;
  const char* GetArchString() const { return "x64"; }
  const char* GetEffectName() const { return mEffectName; }
  const char* GetProductName() const { return mProductName; }
  const char* GetMfrName() const { return mMfrName; }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  bool DoesStateChunks() const { return mStateChunks; }
  bool IsInst() const { return mIsInst; }
  bool DoesMIDI() const { return mDoesMIDI; }

  // ---- MIDI: true only when every message was sent
  bool SendMidiMsgs(BASE_TypedBuf<IMidiMsg>* msgs);

  // ---- presets and state chunks
  // Up to n times: the next uninitialised preset takes the name ("Empty" for
  // null) and the current state.
  void MakeDefaultPreset(const char* name = nullptr, int nPresets = 1);
  // One value per parameter in index order: int for bool, int and enum
  // parameters, double for double parameters.
  bool MakePreset(const char* name, ...);
  // nParamsNamed pairs (int index, value read by that parameter's kind);
  // the others keep their current value.
  bool MakePresetFromNamedParams(const char* name, int nParamsNamed, ...);
  bool MakePresetFromChunk(const char* name, ByteChunk* chunk);
  // base64 text decoded into a zeroed chunk of sizeOfChunk bytes.
  bool MakePresetFromBlob(const char* name, const char* blob, int sizeOfChunk);
  void EnsureDefaultPreset();
  void PruneUninitializedPresets();
  // Loads preset idx into the parameters (OnParamChange for every one in
  // index order) or, for an uninitialised one, stores the current state in it.
  bool RestorePreset(int idx);
  bool RestorePreset(const char* name);
  const char* GetPresetName(int idx) const;
  int NPresets() const { return mPresets.GetSize(); }
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  IPreset* GetPreset(int idx) const { return mPresets.Get(idx); }
  void ModifyCurrentPreset(const char* name = nullptr);
  bool SerializePresets(ByteChunk* chunk);
  // Reads the first nInData presets of a bank (its own count; those past
  // the plug-in's presets are not read): names, flags and states. Whole or
  // nothing: when the data ends part way through a preset, or a name or
  // state cannot be read or held, every preset and parameter is as it was
  // and the answer is -1; else the current preset is restored and the answer
  // is the position after the data. Presets past nInData keep their own.
  int UnserializePresets(ByteChunk* chunk, int startPos, int nInData = INT_MAX);
  // Plain values as doubles in index order, under the plug-in mutex.
  bool SerializeParams(ByteChunk* chunk);
  // Reads doubles from startPos into the parameters in index order (clamped
  // into range); a parameter the data does not fully hold, and every one
  // after it, keeps its value. Then OnParamChange for every parameter in
  // index order. Returns the position after the data, -1 when it ran out.
  int UnserializeParams(ByteChunk* chunk, int startPos);

  // Program (FXP) and bank (FXB) files. The readers check every length and
  // count against the bytes of the file and change nothing when it is not
  // whole. False for an empty path or a file that cannot be written or read.
  bool SaveProgramAsFXP(BASE_String* file);
  bool SaveBankAsFXB(BASE_String* file);
  bool LoadProgramFromFXP(BASE_String* file);
  bool LoadBankFromFXB(BASE_String* file);

  // Source-code and base64 dumps of presets (text files).
  void DumpPresetSrcCode(const char* file, const char* paramEnumNames[]);
  void DumpPresetBlob(const char* file);
  void DumpBankBlob(const char* file);

  static IPreset* GetNextUninitializedPreset(BASE_PtrList<IPreset>* presets);
  // "user preset N" into name (MAX_PRESET_NAME_LEN bytes), N one more than
  // the presets whose name contains "user preset".
  static void MakeDefaultUserPresetName(BASE_PtrList<IPreset>* presets, char* name);

 protected:
  BASE_PtrList<ChannelIO> mChannelIO;
  BASE_Mutex mMutex;
  char mEffectName[MAX_EFFECT_NAME_LEN], mProductName[MAX_EFFECT_NAME_LEN], mMfrName[MAX_EFFECT_NAME_LEN];
  int mUniqueID, mMfrID;
  int mVersion;  // 0xMMMMmmbb
  EAPI mAPI;
  EHost mHost;
  int mHostVersion;
  bool mStateChunks, mIsInst, mDoesMIDI;
  int mCurrentPresetIdx;
  double mSampleRate;
  int mBlockSize;
  int mLatency;
  NChanDelayLine* mDelay;
  int mMaxSidechainIns;
  IGraphics* mGraphics;
  BASE_PtrList<IParam> mParams;
  BASE_PtrList<IPreset> mPresets;
  BASE_TypedBuf<double*> mInData, mOutData;
  BASE_PtrList<BASE_String> mInputBusLabels, mOutputBusLabels;
  BASE_PtrList<InChannel> mInChannels;
  BASE_PtrList<OutChannel> mOutChannels;
  bool mTransportWasRunning;
  double mLastSamplePos;
  uint64_t mLastPlaybackTime;
  bool mNeedDetachGraph;

 private:
  void SetLabel(BASE_PtrList<BASE_String>* labels, int idx, const char* label);
  // The float path: outputs write into their scratch buffers (at least
  // nFrames long), which are then converted into the host's float buffers.
  void PointFloatOutputsAtScratch(int nFrames);
  void ConvertFloatOutputs(int nFrames, bool accumulate);
  // Program file header up to the name; form "FxCk" (values) or "FPCh" (chunk).
  void PutProgramHeader(ByteChunk* out, const char* form, int byteSize, const char* name);
  // A program of normalised values from plain ones (0 beyond nValues).
  void WriteProgram(ByteChunk* out, const char* name, const double* plainValues, int nValues);
};

// Version packing 0xMMMMmmbb.
void GetVersionParts(int version, int* major, int* minor, int* bugfix);
int GetDecimalVersion(int version);
// "vM.m.b" into str (at least 32 bytes).
void GetVersionStr(int version, char* str);
// Standard base64 (RFC 4648 alphabet, "=" padding) of n bytes into out
// (at least 4 * ((n + 2) / 3) + 1 bytes), terminated.
void base64encode(const unsigned char* in, char* out, int n);
