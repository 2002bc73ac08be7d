/*
 * Carries audio and parameter state between the host and an effect. The constructor turns the
 * layout string into channel records whose pointers refer to slots in mInData and mOutData. For
 * each block the connection and attach calls fill those slots with host buffers or scratch
 * buffers, then a process or pass-through call works on the two arrays. Processing is done in
 * doubles, so float input is widened on attach and float output is narrowed after processing.
 * Parameter changes from the GUI and GUI attachment are serialised by mMutex. The remaining code
 * covers labels, transport checks and version numbers.
 */
#include "fx/ifxbase.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/uptime.h"
#include "fx/igraphics.h"
#include "fx/log.h"

namespace {

template <class T>
T Max(T a, T b) {
  return a > b ? a : b;
}

template <class T>
T Min(T a, T b) {
  return a < b ? a : b;
}

// A null source means silence. memmove is used because the source and destination may be the same
// or overlapping memory when a block is processed in place.
void CopyFrames(double* dest, const double* src, int nFrames) {
  if (!dest || nFrames <= 0) return;
  if (src) {
    memmove(dest, src, sizeof(double) * static_cast<size_t>(nFrames));
  } else {
    memset(dest, 0, sizeof(double) * static_cast<size_t>(nFrames));
  }
}

// Makes a scratch buffer at least n doubles long; false when it cannot grow.
bool EnsureScratch(BASE_TypedBuf<double>* buf, int n) {
  if (buf->GetSize() >= n) return true;
  // Growing from 256 to 512 zeroes only the 256 new doubles. Resize may move the storage, so
  // callers must fetch Get() again afterwards and renew any channel slot that held the old
  // address.
  int old = buf->GetSize();
  if (!buf->Resize(n, false)) return false;
  memset(buf->Get() + old, 0, sizeof(double) * static_cast<size_t>(n - old));
  return true;
}

}  // namespace

// Positions start at -1 to mean unknown, while tempo and metre start at usable values. Callers
// fill this in before GetTime, so a field that GetTime leaves alone reads as stopped or unknown
// instead of garbage.
ITimeInfo DefaultTimeInfo() {
  ITimeInfo info;
  info.mTempo = 120.0;
  info.mSamplePos = info.mPPQPos = info.mLastBar = info.mCycleStart = info.mCycleEnd = -1.0;
  info.mNumerator = info.mDenominator = 4;
  info.mTransportIsRunning = info.mTransportLoopEnabled = false;
  return info;
}

IPreset::IPreset() : mInitialized(false) { CopyBounded(mName, UNINITIALIZED_PRESET_NAME, sizeof(mName)); }

NChanDelayLine::NChanDelayLine(int nInputChannels, int nOutputChannels)
    : mWriteAddress(0), mNumInChans(nInputChannels), mNumOutChans(nOutputChannels), mDTSamples(0) {}

// The ring holds one run of samples for each output channel. A negative delay counts as 0, and a
// delay of 0 drops the ring, which makes ProcessBlock copy straight through.
bool NChanDelayLine::SetDelayTime(int delay) {
  int samples = Max(delay, 0), n = samples * mNumOutChans;
  if (n == 0)
    mBuffer.Clear();
  else if (!mBuffer.Set(nullptr, n))
    return false;  // the ring it has stays, with its delay
  mDTSamples = samples;
  // The old write position could lie beyond the end of a shorter ring, so it starts again at 0.
  mWriteAddress = 0;
  return true;
}

// Output c takes input c, or input 0 when there are fewer inputs, so a mono input feeds both sides
// of a stereo output. With no inputs at all, silence goes in.
void NChanDelayLine::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  double* ring = mBuffer.Get();
  if (!ring || mDTSamples <= 0) {
    for (int c = 0; c < mNumOutChans; c++) {
      const double* in = mNumInChans > 0 ? inputs[c < mNumInChans ? c : 0] : nullptr;
      CopyFrames(outputs[c], in, nFrames);
    }
    return;
  }
  for (int s = 0; s < nFrames; s++) {
    int readAddress = (mWriteAddress + 1) % mDTSamples;
    for (int c = 0; c < mNumOutChans; c++) {
      // Channels lie one after another: with 64 slots each, channel 1 starts at slot 64. All
      // channels share one write address, so it may advance only after the channel loop.
      double* slots = ring + c * mDTSamples;
      double in = 0.0;
      if (mNumInChans > 0) {
        const double* src = inputs[c < mNumInChans ? c : 0];
        if (src) in = src[s];
      }
      // Reading must come before writing. With a ring of one slot both addresses are 0, and
      // writing first would hand the new sample straight back instead of the previous one.
      double out = slots[readAddress];
      slots[mWriteAddress] = in;
      // A null output is skipped only here, after the ring was written, so that channel's history
      // stays in step with the others.
      if (outputs[c]) outputs[c][s] = out;
    }
    mWriteAddress = (mWriteAddress + 1) % mDTSamples;
  }
}

IFxBase::IFxBase(int nParams, const char* channelIOs, int nPresets, const char* effectName, const char* productName,
                 const char* mfrName, int vendorVersion, int uniqueID, int mfrID, int latency, bool plugDoesMidi,
                 bool plugDoesChunks, bool plugIsInst, EAPI api)
    : mUniqueID(uniqueID),
      mMfrID(mfrID),
      mVersion(vendorVersion),
      mAPI(api),
      mHost(kHostUninit),
      mHostVersion(0),
      mStateChunks(plugDoesChunks),
      mIsInst(plugIsInst),
      mDoesMIDI(plugDoesMidi),
      mCurrentPresetIdx(0),
      mSampleRate(44100.0),
      mBlockSize(0),
      mLatency(latency),
      mDelay(nullptr),
      mMaxSidechainIns(0),
      mGraphics(nullptr),
      mTransportWasRunning(false),
      mLastSamplePos(0.0),
      mLastPlaybackTime(0),
      mNeedDetachGraph(true) {
  Trace(TRACELOC, "%s:%s", effectName, CurrentTime());

  // The parameters and presets are created blank; their count is fixed here, and the derived
  // effect fills them in afterwards by index.
  for (int i = 0; i < nParams; i++) mParams.Add(new IParam);
  for (int i = 0; i < nPresets; i++) mPresets.Add(new IPreset);

  CopyBounded(mEffectName, effectName, sizeof(mEffectName));
  CopyBounded(mProductName, productName, sizeof(mProductName));
  CopyBounded(mMfrName, mfrName, sizeof(mMfrName));

  // Entries are separated by blanks and read as in-out or in-out-sidechain. "1-1 2-2-2" gives the
  // layouts 1/1 and 4/2, since the stored input count includes the sidechain. The plug-in then
  // gets 4 inputs, 2 outputs and a sidechain maximum of 2.
  int nInputs = 0, nOutputs = 0;
  const char* p = channelIOs ? channelIOs : "";
  while (*p) {
    while (*p == ' ') p++;
    if (!*p) break;
    // sscanf leaves unmatched numbers untouched, so these zeros are the result for a missing
    // sidechain count or an unreadable entry.
    int nIn = 0, nOut = 0, nSc = 0;
    sscanf(p, "%d-%d-%d", &nIn, &nOut, &nSc);
    nIn = Max(nIn, 0);
    nOut = Max(nOut, 0);
    nSc = Max(nSc, 0);
    mChannelIO.Add(new ChannelIO{nIn + nSc, nOut, nSc});
    nInputs = Max(nInputs, nIn + nSc);
    nOutputs = Max(nOutputs, nOut);
    mMaxSidechainIns = Max(mMaxSidechainIns, nSc);
    while (*p && *p != ' ') p++;
  }

  // Without the memory for the channel pointers the plug-in has no channels.
  if (nInputs > 0 && !mInData.Set(nullptr, nInputs)) nInputs = 0;
  if (nOutputs > 0 && !mOutData.Set(nullptr, nOutputs)) nOutputs = 0;
  for (int i = 0; i < nInputs; i++) {
    InChannel* ch = new InChannel;
    ch->mConnected = false;
    // Each record keeps an address inside mInData, as the outputs do inside mOutData. Neither
    // array may be resized after this, or the records would point at freed memory.
    ch->mSrc = mInData.Get() + i;
    ch->mDuplicatesMain = false;
    mInChannels.Add(ch);
  }
  for (int i = 0; i < nOutputs; i++) {
    OutChannel* ch = new OutChannel;
    ch->mConnected = false;
    ch->mDest = mOutData.Get() + i;
    ch->mFDest = nullptr;
    mOutChannels.Add(ch);
  }

  // Gives PlaybackWasRestarted a starting point, so its first call measures the time since
  // construction.
  mLastPlaybackTime = UpTime::GetUpTime();
}

IFxBase::~IFxBase() {
  // The plug-in owns the attached GUI. It goes first, while the parameters it displays still
  // exist.
  delete mGraphics;
  mGraphics = nullptr;
  mParams.Empty(true);
  mPresets.Empty(true);
  mInChannels.Empty(true);
  mOutChannels.Empty(true);
  mChannelIO.Empty(true);
  mInputBusLabels.Empty(true);
  mOutputBusLabels.Empty(true);
  delete mDelay;
}

// The base versions of Reset, OnParamChange and OnActivate only take and release the mutex, so a
// call waits until another thread's locked section has ended.
void IFxBase::Reset() { BASE_MutexLock lock(&mMutex); }

void IFxBase::OnParamChange(int) { BASE_MutexLock lock(&mMutex); }

void IFxBase::OnActivate(bool) { BASE_MutexLock lock(&mMutex); }

// Default processing copies input i to output i and silences outputs without a matching input.
// With one input and two outputs the second is silent, unlike in ProcessBypass, where it repeats
// input 0.
void IFxBase::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  int nIn = NInChannels(), nOut = NOutChannels();
  for (int i = 0; i < nOut; i++) {
    const double* in = i < nIn && inputs ? inputs[i] : nullptr;
    if (outputs) CopyFrames(outputs[i], in, nFrames);
  }
}

void IFxBase::ProcessMidiMsg(IMidiMsg* msg) { SendMidiMsg(msg); }

bool IFxBase::MidiNoteName(int, char* noteName) {
  if (noteName) noteName[0] = '\0';
  return false;
}

bool IFxBase::SerializeState(ByteChunk* chunk) { return SerializeParams(chunk); }

int IFxBase::UnserializeState(ByteChunk* chunk, int startPos) { return UnserializeParams(chunk, startPos); }

// Without data, the state matches only if there are no parameters.
bool IFxBase::CompareState(const unsigned char* data, int startPos) {
  if (!data || startPos < 0) return NParams() == 0;
  for (int i = 0; i < NParams(); i++) {
    double stored;
    // memcpy is used because the byte data need not be aligned for a double.
    memcpy(&stored, data + sizeof(double) * static_cast<size_t>(startPos + i), sizeof(double));
    float a = static_cast<float>(GetParam(i)->Value());
    float b = static_cast<float>(stored);
    // The tolerance is absolute on the plain value: 0.5 and 0.500004 match, 0.5 and 0.50002 do
    // not. Around 1000, neighbouring floats are already about 0.00006 apart, so only equal floats
    // match. The negated test makes NaN count as different.
    if (!(fabsf(a - b) < 1e-5f)) return false;
  }
  return true;
}

// The value is stored before the host and the effect are told, so both find the new one.
// OnParamChange runs with the mutex held, and its base version locks it again, so the mutex must
// allow repeated locking by one thread.
void IFxBase::SetParameterFromGUI(int idx, double normalizedValue) {
  BASE_MutexLock lock(&mMutex);
  IParam* param = GetParam(idx);
  if (!param) return;
  param->SetNormalized(normalizedValue);
  InformHostOfParamChange(idx, normalizedValue);
  OnParamChange(idx);
}

// Takes ownership. The controls receive the current normalised values before PrepDraw, and a
// different GUI attached earlier is deleted; attaching the same one again keeps it.
void IFxBase::AttachGraphics(IGraphics* graphics) {
  if (!graphics) return;
  BASE_MutexLock lock(&mMutex);
  for (int i = 0; i < NParams(); i++) graphics->SetParameterFromPlug(i, GetParam(i)->GetNormalized(), true);
  graphics->PrepDraw();
  if (mGraphics != graphics) delete mGraphics;
  mGraphics = graphics;
}

void IFxBase::SetLatency(int samples) {
  mLatency = samples;
  if (mDelay) mDelay->SetDelayTime(samples);
}

// Passes plain values with the flag false, whereas AttachGraphics passes normalised values with
// true. The value and the flag must be changed together.
void IFxBase::RedrawParamControls() {
  if (!mGraphics) return;
  for (int i = 0; i < NParams(); i++) mGraphics->SetParameterFromPlug(i, GetParam(i)->Value(), false);
}

// Resizes the scratch buffers of all channels. Connected channels are not repointed here, so they
// need a new attach call before the next block.
void IFxBase::SetBlockSize(int blockSize) {
  if (blockSize == mBlockSize) return;
  // A scratch buffer that cannot grow keeps its size, and so does the block.
  bool fits = true;
  auto fit = [&](BASE_TypedBuf<double>* buf) {
    if (blockSize <= 0)
      buf->Clear();
    else if (!buf->Set(nullptr, blockSize))
      fits = false;
  };
  for (int i = 0; i < NInChannels(); i++) {
    InChannel* ch = mInChannels.Get(i);
    fit(&ch->mScratchBuf);
    if (!ch->mConnected) *ch->mSrc = ch->mScratchBuf.Get();  // the buffer may have moved
  }
  for (int i = 0; i < NOutChannels(); i++) {
    OutChannel* ch = mOutChannels.Get(i);
    fit(&ch->mScratchBuf);
    if (!ch->mConnected) *ch->mDest = ch->mScratchBuf.Get();
  }
  // After a failure the old size stays recorded, so asking for the new size again makes another
  // attempt instead of returning early.
  if (fits) mBlockSize = blockSize;
}

void IFxBase::OnParamReset() {
  for (int i = 0; i < NParams(); i++) OnParamChange(i);
}

// Reports every current value to the host without calling OnParamChange, since no value has
// changed for the effect.
void IFxBase::DirtyParameters() {
  BASE_MutexLock lock(&mMutex);
  for (int i = 0; i < NParams(); i++) InformHostOfParamChange(i, GetParam(i)->GetNormalized());
}

// PreResizeGUI runs only for a real change of size, and before it, while the GUI still has its old
// dimensions.
void IFxBase::ResizeGUI(int w, int h) {
  if (!mGraphics) return;
  if (w != mGraphics->Width() || h != mGraphics->Height()) {
    PreResizeGUI();
    mGraphics->Resize(w, h);
  }
}

// At 44100 Hz and 120 beats per minute this gives 22050. A tempo of 0 or less gives 0, so check
// the result before dividing by it.
double IFxBase::GetSamplesPerBeat() {
  double tempo = GetTempo();
  return tempo > 0.0 ? mSampleRate * 60.0 / tempo : 0.0;
}

// A negative count matches anything. nIn is compared with the total including the sidechain, so
// the entry "2-2-2" accepts 4 inputs and 2 outputs, not 2 and 2.
bool IFxBase::LegalIO(int nIn, int nOut) const {
  for (int i = 0; i < mChannelIO.GetSize(); i++) {
    const ChannelIO* io = mChannelIO.Get(i);
    if ((nIn < 0 || nIn == io->mIn) && (nOut < 0 || nOut == io->mOut)) return true;
  }
  return false;
}

void IFxBase::LimitToStereoIO() {
  if (NInChannels() > 2) SetInputChannelConnections(2, NInChannels() - 2, false);
  if (NOutChannels() > 2) SetOutputChannelConnections(2, NOutChannels() - 2, true);
}

// The range is clipped to the existing channels. Disconnecting points the slot at scratch memory;
// connecting leaves the slot as it is until a buffer is attached.
void IFxBase::SetInputChannelConnections(int idx, int n, bool connected) {
  int end = Min(idx + n, NInChannels());
  for (int i = Max(idx, 0); i < end; i++) {
    InChannel* ch = mInChannels.Get(i);
    ch->mConnected = connected;
    if (!connected) *ch->mSrc = ch->mScratchBuf.Get();
  }
}

void IFxBase::SetOutputChannelConnections(int idx, int n, bool connected) {
  int end = Min(idx + n, NOutChannels());
  for (int i = Max(idx, 0); i < end; i++) {
    OutChannel* ch = mOutChannels.Get(i);
    ch->mConnected = connected;
    if (!connected) *ch->mDest = ch->mScratchBuf.Get();
  }
}

// A sidechain input that UpdateConnections found to be a copy of the main input counts as
// unconnected.
bool IFxBase::IsInChannelConnected(int chIdx) const {
  const InChannel* ch = mInChannels.Get(chIdx);
  return ch && ch->mConnected && !ch->mDuplicatesMain;
}

bool IFxBase::IsOutChannelConnected(int chIdx) const {
  const OutChannel* ch = mOutChannels.Get(chIdx);
  return ch && ch->mConnected;
}

void IFxBase::AttachInputBuffers(int idx, int n, double** data, int) {
  int end = Min(idx + n, NInChannels());
  for (int i = Max(idx, 0); i < end; i++) {
    InChannel* ch = mInChannels.Get(i);
    // data advances only for connected channels, so it must list those alone, without gaps. If
    // channel 1 of 0 to 2 is unconnected, data[0] goes to channel 0 and data[1] to channel 2.
    if (ch->mConnected) *ch->mSrc = *data++;
  }
}

void IFxBase::AttachInputBuffers(int idx, int n, float** data, int nFrames) {
  int end = Min(idx + n, NInChannels());
  for (int i = Max(idx, 0); i < end; i++) {
    InChannel* ch = mInChannels.Get(i);
    if (!ch->mConnected) continue;
    // The pointer is taken before the scratch buffer is grown, so a failure skips this channel
    // without shifting the buffers of the later ones. A null pointer is read as silence.
    const float* src = *data++;
    if (!EnsureScratch(&ch->mScratchBuf, nFrames)) continue;
    double* dest = ch->mScratchBuf.Get();
    for (int s = 0; s < nFrames; s++) dest[s] = src ? src[s] : 0.0;
    *ch->mSrc = dest;
  }
}

void IFxBase::AttachOutputBuffers(int idx, int n, double** data) {
  int end = Min(idx + n, NOutChannels());
  for (int i = Max(idx, 0); i < end; i++) {
    OutChannel* ch = mOutChannels.Get(i);
    if (ch->mConnected) *ch->mDest = *data++;
  }
}

void IFxBase::AttachOutputBuffers(int idx, int n, float** data) {
  int end = Min(idx + n, NOutChannels());
  for (int i = Max(idx, 0); i < end; i++) {
    OutChannel* ch = mOutChannels.Get(i);
    if (!ch->mConnected) continue;
    *ch->mDest = ch->mScratchBuf.Get();
    // Processing writes doubles to scratch memory; the host's float buffer is only remembered
    // here, and ConvertFloatOutputs fills it after the block.
    ch->mFDest = *data++;
  }
}

// The unnamed first argument only selects the sample type. The delay line is used only when there
// is both a latency and a delay object; otherwise the input is copied directly.
void IFxBase::PassThroughBuffers(double, int nFrames) {
  if (mLatency && mDelay) {
    mDelay->ProcessBlock(mInData.Get(), mOutData.Get(), nFrames);
  } else {
    ProcessBypass(mInData.Get(), mOutData.Get(), nFrames);
  }
}

void IFxBase::PassThroughBuffers(float, int nFrames) {
  PointFloatOutputsAtScratch(nFrames);
  // The literal must stay a double: 0.0f would choose this same overload and recurse without end.
  PassThroughBuffers(0.0, nFrames);
  ConvertFloatOutputs(nFrames, false);
}

void IFxBase::ProcessBuffers(double, int nFrames) { ProcessDoubleReplacing(mInData.Get(), mOutData.Get(), nFrames); }

void IFxBase::ProcessBuffers(float, int nFrames) {
  PointFloatOutputsAtScratch(nFrames);
  ProcessDoubleReplacing(mInData.Get(), mOutData.Get(), nFrames);
  ConvertFloatOutputs(nFrames, false);
}

// Adds the result to what the host's float buffers already hold, where ProcessBuffers overwrites
// them.
void IFxBase::ProcessBuffersAccumulating(float, int nFrames) {
  PointFloatOutputsAtScratch(nFrames);
  ProcessDoubleReplacing(mInData.Get(), mOutData.Get(), nFrames);
  ConvertFloatOutputs(nFrames, true);
}

// Repeats the work of the float attach because the scratch buffer may have moved since then or may
// be shorter than this block.
void IFxBase::PointFloatOutputsAtScratch(int nFrames) {
  for (int i = 0; i < NOutChannels(); i++) {
    OutChannel* ch = mOutChannels.Get(i);
    if (ch->mConnected && ch->mFDest && EnsureScratch(&ch->mScratchBuf, nFrames)) *ch->mDest = ch->mScratchBuf.Get();
  }
}

void IFxBase::ConvertFloatOutputs(int nFrames, bool accumulate) {
  for (int i = 0; i < NOutChannels(); i++) {
    OutChannel* ch = mOutChannels.Get(i);
    if (!ch->mConnected || !ch->mFDest || !*ch->mDest) continue;
    const double* src = *ch->mDest;
    for (int s = 0; s < nFrames; s++) {
      // When accumulating, a host sample of 0.25 and a result of 0.5 give 0.75; otherwise the
      // result alone is stored.
      ch->mFDest[s] = accumulate ? ch->mFDest[s] + static_cast<float>(src[s]) : static_cast<float>(src[s]);
    }
  }
}

void IFxBase::ProcessBypass(double** inputs, double** outputs, int nFrames) {
  int nIn = NInChannels(), nOut = NOutChannels();
  for (int i = 0; i < nOut; i++) {
    const double* in = nIn > 0 ? inputs[i < nIn ? i : 0] : nullptr;
    CopyFrames(outputs[i], in, nFrames);
  }
}

// Clears at most one block per buffer. The lower limit matters because a buffer can be shorter
// than the block, and one grown by EnsureScratch keeps its samples past the block.
void IFxBase::ZeroScratchBuffers() {
  for (int i = 0; i < NInChannels(); i++) {
    BASE_TypedBuf<double>& buf = mInChannels.Get(i)->mScratchBuf;
    CopyFrames(buf.Get(), nullptr, Min(mBlockSize, buf.GetSize()));
  }
  for (int i = 0; i < NOutChannels(); i++) {
    BASE_TypedBuf<double>& buf = mOutChannels.Get(i)->mScratchBuf;
    CopyFrames(buf.Get(), nullptr, Min(mBlockSize, buf.GetSize()));
  }
}

// VST2 gets a name per channel, the other formats a name per bus. Sidechain channels are the last
// inputs: with 4 inputs, 2 of them sidechain, channels 0 and 1 are main and 2 and 3 are sidechain.
void IFxBase::NameBusses() {
  int nIn = NInChannels(), nOut = NOutChannels(), nSc = mMaxSidechainIns;
  int nMain = nIn - nSc;
  if (mAPI != kAPIVST2) {
    if (nMain > 0) SetInputBusLabel(0, "main input");
    if (nSc > 0) SetInputBusLabel(1, "sc input");
    if (nOut > 0) SetOutputBusLabel(0, "output");
    return;
  }
  if (nMain == 1) {
    SetInputLabel(0, "main input");
  } else if (nMain >= 2) {
    SetInputLabel(0, "main input L");
    SetInputLabel(1, "main input R");
  }
  if (nSc == 1) {
    SetInputLabel(nIn - 1, "sc input");
  } else if (nSc >= 2) {
    SetInputLabel(nIn - 2, "sc input L");
    SetInputLabel(nIn - 1, "sc input R");
  }
  if (nOut == 1) {
    SetOutputLabel(0, "output");
  } else if (nOut >= 2) {
    SetOutputLabel(0, "output L");
    SetOutputLabel(1, "output R");
  }
}

void IFxBase::SetInputLabel(int idx, const char* label) {
  if (InChannel* ch = mInChannels.Get(idx)) ch->mLabel.Set(label);
}

void IFxBase::SetOutputLabel(int idx, const char* label) {
  if (OutChannel* ch = mOutChannels.Get(idx)) ch->mLabel.Set(label);
}

const char* IFxBase::GetInputLabel(int idx) const {
  const InChannel* ch = mInChannels.Get(idx);
  return ch ? ch->mLabel.Get() : "";
}

const char* IFxBase::GetOutputLabel(int idx) const {
  const OutChannel* ch = mOutChannels.Get(idx);
  return ch ? ch->mLabel.Get() : "";
}

// Missing entries up to idx are added as empty strings, so bus 1 can be named before bus 0. The
// callers keep idx from being negative.
void IFxBase::SetLabel(BASE_PtrList<BASE_String>* labels, int idx, const char* label) {
  while (labels->GetSize() <= idx) labels->Add(new BASE_String);
  labels->Get(idx)->Set(label);
}

void IFxBase::SetInputBusLabel(int idx, const char* label) {
  if (idx == 0 || idx == 1) SetLabel(&mInputBusLabels, idx, label);
}

void IFxBase::SetOutputBusLabel(int idx, const char* label) {
  if (idx >= 0) SetLabel(&mOutputBusLabels, idx, label);
}

const char* IFxBase::GetInputBusLabel(int idx) const {
  const BASE_String* s = mInputBusLabels.Get(idx);
  return s ? s->Get() : "";
}

const char* IFxBase::GetOutputBusLabel(int idx) const {
  const BASE_String* s = mOutputBusLabels.Get(idx);
  return s ? s->Get() : "";
}

// Only for Logic: compares each of the first two sidechain inputs with the main input of the same
// number, byte for byte over the block. Two silent blocks also count as duplicates. It reads the
// slots, so the inputs must be attached first.
void IFxBase::UpdateConnections(int nFrames) {
  if (mHost != kHostLogic || mMaxSidechainIns <= 0 || nFrames <= 0) return;
  int first = NInChannels() - mMaxSidechainIns;
  for (int k = 0; k < Min(mMaxSidechainIns, 2); k++) {
    InChannel* sc = mInChannels.Get(first + k);
    const double* main = *mInChannels.Get(k)->mSrc;
    const double* side = *sc->mSrc;
    sc->mDuplicatesMain = main && side && !memcmp(main, side, sizeof(double) * static_cast<size_t>(nFrames));
  }
}

bool IFxBase::IsPlaying() {
  ITimeInfo info = DefaultTimeInfo();
  GetTime(&info);
  return info.mTransportIsRunning;
}

// Resets once when the transport goes from stopped to running. The call stores the state it saw,
// so a second call in the same block answers false.
bool IFxBase::CheckNeedReset() {
  ITimeInfo info = DefaultTimeInfo();
  GetTime(&info);
  bool reset = info.mTransportIsRunning && !mTransportWasRunning;
  if (reset) Reset();
  mTransportWasRunning = info.mTransportIsRunning;
  return reset;
}

// Compares sample positions, not bars: 48000 followed by 24000 is a rewind, and so is a loop
// jumping back. Each call replaces the stored position.
bool IFxBase::BarWasRewind() {
  ITimeInfo info = DefaultTimeInfo();
  GetTime(&info);
  bool rewound = info.mSamplePos < mLastSamplePos;
  mLastSamplePos = info.mSamplePos;
  return rewound;
}

double IFxBase::GetTransportSamplePos() {
  ITimeInfo info = DefaultTimeInfo();
  // Positions above 1e10 are treated as unknown, and so is NaN, because the comparison fails for
  // it.
  if (GetTime(&info) && info.mSamplePos <= 1e10) return info.mSamplePos;
  return -1.0;
}

// True when more than the threshold has passed since the previous call. With a threshold of 500, a
// gap of 500 is not a restart but 501 is. Every call restarts the measurement, so it needs calling
// regularly during playback.
bool IFxBase::PlaybackWasRestarted(unsigned long long thresholdMs) {
  uint64_t now = UpTime::GetUpTime();
  bool restarted = now - mLastPlaybackTime > thresholdMs;
  mLastPlaybackTime = now;
  return restarted;
}

void IFxBase::SetHost(const char* host, int version) {
  mHost = LookUpHost(host);
  mHostVersion = version;
}

int IFxBase::GetEffectVersion(bool decimal) const { return decimal ? GetDecimalVersion(mVersion) : mVersion; }

void IFxBase::GetEffectVersionStr(char* str) const { GetVersionStr(mVersion, str); }

int IFxBase::GetHostVersion(bool decimal) const { return decimal ? GetDecimalVersion(mHostVersion) : mHostVersion; }

void IFxBase::GetHostVersionStr(char* str) const { GetVersionStr(mHostVersion, str); }

const char* IFxBase::GetAPIString() const {
  switch (mAPI) {
    case kAPIVST2: return "VST2";
    case kAPIVST3: return "VST3";
    case kAPIAU: return "AU";
    case kAPIRTAS: return "RTAS";
    case kAPIAAX: return "AAX";
    case kAPISA: return "Standalone";
  }
  return "";
}

bool IFxBase::SendMidiMsgs(BASE_TypedBuf<IMidiMsg>* msgs) {
  bool all = true;
  // &= does not short-circuit, so the remaining messages are still sent after one fails.
  for (int i = 0; i < msgs->GetSize(); i++) all &= SendMidiMsg(msgs->Get() + i);
  return all;
}

// The major number is in the upper 16 bits, with 8 bits each for the others: 0x00010203 gives 1, 2
// and 3.
void GetVersionParts(int version, int* major, int* minor, int* bugfix) {
  unsigned v = static_cast<unsigned>(version);
  *major = static_cast<int>((v >> 16) & 0xFFFF);
  *minor = static_cast<int>((v >> 8) & 0xFF);
  *bugfix = static_cast<int>(v & 0xFF);
}

// 0x00010203 becomes 10203. Results are distinct and ordered only while minor and bugfix stay
// below 100, since larger ones carry into the next part.
int GetDecimalVersion(int version) {
  int major, minor, bugfix;
  GetVersionParts(version, &major, &minor, &bugfix);
  return major * 10000 + minor * 100 + bugfix;
}

// str must have room for 32 characters, the limit given to snprintf. 0x00010203 is written as
// "v1.2.3".
void GetVersionStr(int version, char* str) {
  int major, minor, bugfix;
  GetVersionParts(version, &major, &minor, &bugfix);
  snprintf(str, 32, "v%d.%d.%d", major, minor, bugfix);
}
