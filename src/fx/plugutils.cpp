/*
 * Gathers a plug-in's connected channels, tests them for silence, pairs an input with an output
 * for processing and writes results back. The channel code comes in two forms: one works on sample
 * copies held in vectors, the other on the host's own pointers. GetPlugIOBuffers builds what
 * PlugIOAllZero and GetIOBuffers read; only the copied form needs PlugCopyOutputs afterwards,
 * since the pointer form aliases host memory. Nothing is kept between calls. The remaining helpers
 * compute latency, announce a parameter and swap pixel bytes.
 */
#include "fx/plugutils.h"

#include <cmath>
#include <cstring>

#include "dsp/utils.h"
#include "fx/ifxbase.h"
#include "fx/igraphics.h"
#include "fx/param.h"
#include "pix/bitmap.h"

namespace {

// The entry is added before the copy is tried, so the set's size counts channels taken even when a
// copy holds no samples.
void AppendCopy(std::vector<BASE_TypedBuf<double>>* set, const double* src, int nFrames) {
  set->emplace_back();
  // Without the memory the copy stays empty.
  if (nFrames > 0 && !set->back().Set(src, nFrames)) set->back().Clear();
}

}  // namespace

void PlugUtils::BypassPlug(double** inputs, double** outputs, int nFrames) {
  if (!inputs || !outputs || nFrames <= 0) return;
  for (int c = 0; c < 2; c++) {
    if (inputs[c] && outputs[c] && inputs[c] != outputs[c]) {
      // memmove, because the host's input and output may partly overlap.
      memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
    }
  }
}

void PlugUtils::GetPlugIOBuffers(IFxBase* plug, double** inputs, double** outputs, int nFrames,
                                 std::vector<BASE_TypedBuf<double>>* in, std::vector<BASE_TypedBuf<double>>*,
                                 std::vector<BASE_TypedBuf<double>>* out) {
  // Sidechain inputs are counted after the main ones: 4 inputs with 2 sidechains leave channels 0
  // and 1 as main.
  int nMainIns = plug->NInChannels() - plug->NSidechainIns();
  for (int c = 0; c < 2 && c < nMainIns; c++) {
    if (plug->IsInChannelConnected(c) && inputs[c]) AppendCopy(in, inputs[c], nFrames);
  }
  for (int c = 0; c < 2; c++) {
    if (plug->IsOutChannelConnected(c) && outputs[c]) AppendCopy(out, outputs[c], nFrames);
  }
  // The sizes include whatever the sets held before the call, so they must arrive empty for 1 to
  // mean a single channel.
  if (in->size() == 1) inputs[1] = nullptr;
  if (out->size() == 1) outputs[1] = nullptr;
}

bool PlugUtils::PlugIOAllZero(const std::vector<BASE_TypedBuf<double>>& in,
                              const std::vector<BASE_TypedBuf<double>>& out) {
  if (in.empty() || out.empty()) return false;
  if (!Utils::IsAllZero(in[0]) || !Utils::IsAllZero(out[0])) return false;
  if (in.size() > 1 && out.size() > 1 && (!Utils::IsAllZero(in[1]) || !Utils::IsAllZero(out[1]))) return false;
  return true;
}

void PlugUtils::PlugCopyOutputs(const std::vector<BASE_TypedBuf<double>>& out, double** outputs, int nFrames) {
  for (size_t i = 0; i < out.size(); i++) {
    // The size test skips a buffer left empty by a failed copy and keeps memcpy from reading past
    // a shorter one.
    if (outputs[i] && out[i].GetSize() == nFrames && nFrames > 0) {
      memcpy(outputs[i], out[i].Get(), sizeof(double) * static_cast<size_t>(nFrames));
    }
  }
}

void PlugUtils::GetPlugIOBuffers(IFxBase* plug, double** inputs, double** outputs, double* in[2], double* scIn[2],
                                 double* out[2]) {
  int nMainIns = plug->NInChannels() - plug->NSidechainIns();
  for (int c = 0; c < 2; c++) {
    in[c] = c < nMainIns && plug->IsInChannelConnected(c) ? inputs[c] : nullptr;
    scIn[c] = nullptr;
    out[c] = plug->IsOutChannelConnected(c) ? outputs[c] : nullptr;
  }
}

// With a mono input, channel 1 finds inputs[1] null and reads inputs[0]. If that is null too, the
// result is false although out is set.
bool PlugUtils::GetIOBuffers(int ch, double** inputs, double** outputs, double** in, double** out) {
  *out = outputs[ch];
  *in = *out ? (inputs[ch] ? inputs[ch] : inputs[0]) : nullptr;
  return *in != nullptr;
}

bool PlugUtils::GetIOBuffers(int ch, std::vector<BASE_TypedBuf<double>>& in, std::vector<BASE_TypedBuf<double>>& out,
                             BASE_TypedBuf<double>** inCh, BASE_TypedBuf<double>** outCh) {
  *inCh = *outCh = nullptr;
  if (ch < 0 || ch >= int(out.size()) || in.empty()) return false;
  *outCh = &out[ch];
  *inCh = ch < int(in.size()) ? &in[ch] : &in[0];
  // An empty input buffer gives false, yet both pointers stay set.
  return (*inCh)->GetSize() > 0;
}

bool PlugUtils::GetIOBuffers(int ch, std::vector<BASE_TypedBuf<double>>& in, std::vector<BASE_TypedBuf<double>>& out,
                             double** inCh, double** outCh) {
  BASE_TypedBuf<double>*i, *o;
  // The other overload nulls both pointers before its checks, so i and o are defined even when it
  // fails.
  bool ok = GetIOBuffers(ch, in, out, &i, &o);
  *inCh = i ? i->Get() : nullptr;
  *outCh = o ? o->Get() : nullptr;
  return ok;
}

bool PlugUtils::PlugIOAllZero(double** inputs, double** outputs, int nFrames) {
  if (!inputs[0] || !outputs[0]) return false;
  if (!Utils::IsAllZero(inputs[0], nFrames) || !Utils::IsAllZero(outputs[0], nFrames)) return false;
  if (inputs[1] && outputs[1]) return Utils::IsAllZero(inputs[1], nFrames) && Utils::IsAllZero(outputs[1], nFrames);
  return true;
}

int PlugUtils::GetBufferSizeCoeff(IFxBase* plug, int) { return Utils::PlugComputeBufferSize(1, plug->GetSampleRate()); }

// Below 22050 Hz the rate ratio rounds to 0: a factor of 1 keeps the sum finite.
int PlugUtils::PlugComputeLatency(IFxBase* plug, int nativeBufferSize, int, double sampleRate) {
  double r = std::max(1.0, std::round(sampleRate / 44100.0));
  // At least 1, as the block size is a divisor below.
  double block = std::max(1, plug->GetBlockSize());
  double y = block * std::ceil(nativeBufferSize * r / block);
  // For 2048 samples at 88200 Hz in blocks of 1000, r is 2, y rounds 4096 up to 5000, and 5000 -
  // (2500 - 2048) gives 4548.
  return static_cast<int>(y - static_cast<int>(y / r - nativeBufferSize));
}

void PlugUtils::PlugUpdateLatency(IFxBase* plug, int nativeBufferSize, int nativeLatency, double sampleRate) {
  bool native = std::fabs(sampleRate - 44100.0) < 1e-8;
  plug->SetLatency(native ? nativeLatency : PlugComputeLatency(plug, nativeBufferSize, nativeLatency, sampleRate));
}

void PlugUtils::TouchPlugParam(IFxBase* plug, int index) {
  IParam* param = plug->GetParam(index);
  if (!param) return;
  double value = param->GetNormalized();
  // The host's begin and end calls must bracket the change; the value was read beforehand, so GUI
  // and host get the same one.
  plug->BeginInformHostOfParamChange(index);
  if (plug->GetGUI()) plug->GetGUI()->SetParameterFromPlug(index, value, true);
  plug->InformHostOfParamChange(index, value);
  plug->EndInformHostOfParamChange(index);
}

// Row by row: a row may be padded beyond the width.
void PlugUtils::SwapColors(PIX_MemBitmap* bitmap) {
  PIX_pixel* bits = bitmap ? bitmap->getBits() : nullptr;
  if (!bits) return;
  for (int y = 0; y < bitmap->getHeight(); y++) {
    PIX_pixel* row = bits + static_cast<size_t>(y) * bitmap->getRowSpan();
    for (int x = 0; x < bitmap->getWidth(); x++) {
      PIX_pixel p = row[x];
      // The mask keeps bytes 1 and 3 in place while bytes 0 and 2 trade: 0x11223344 becomes
      // 0x11443322. A second pass restores the original.
      row[x] = (p & 0xFF00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16);
    }
  }
}
