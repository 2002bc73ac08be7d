#include "fx/plugutils.h"

#include <cmath>
#include <cstring>

#include "fx/ifxbase.h"

namespace {

// A value counts as zero when its magnitude is at most this.
const double kZeroEpsilon = 1e-16;

bool IsSilent(const BASE_TypedBuf<double>& buf) {
  const double* data = buf.Get();
  for (int i = 0; i < buf.GetSize(); i++) {
    if (fabs(data[i]) > kZeroEpsilon) return false;
  }
  return true;
}

void AppendCopy(std::vector<BASE_TypedBuf<double>>* set, const double* src, int nFrames) {
  set->emplace_back();
  set->back().Set(src, nFrames > 0 ? nFrames : 0);
}

}  // namespace

void PlugUtils::BypassPlug(double** inputs, double** outputs, int nFrames) {
  if (!inputs || !outputs || nFrames <= 0) return;
  for (int c = 0; c < 2; c++) {
    if (inputs[c] && outputs[c] && inputs[c] != outputs[c]) {
      memmove(outputs[c], inputs[c], sizeof(double) * static_cast<size_t>(nFrames));
    }
  }
}

void PlugUtils::GetPlugIOBuffers(IFxBase* plug, double** inputs, double** outputs, int nFrames,
                                 std::vector<BASE_TypedBuf<double>>* in, std::vector<BASE_TypedBuf<double>>*,
                                 std::vector<BASE_TypedBuf<double>>* out) {
  int nMainIns = plug->NInChannels() - plug->NSidechainIns();
  for (int c = 0; c < 2 && c < nMainIns; c++) {
    if (plug->IsInChannelConnected(c) && inputs[c]) AppendCopy(in, inputs[c], nFrames);
  }
  for (int c = 0; c < 2; c++) {
    if (plug->IsOutChannelConnected(c) && outputs[c]) AppendCopy(out, outputs[c], nFrames);
  }
  if (in->size() == 1) inputs[1] = nullptr;
  if (out->size() == 1) outputs[1] = nullptr;
}

bool PlugUtils::PlugIOAllZero(const std::vector<BASE_TypedBuf<double>>& in,
                              const std::vector<BASE_TypedBuf<double>>& out) {
  if (in.empty() || out.empty()) return false;
  if (!IsSilent(in[0]) || !IsSilent(out[0])) return false;
  if (in.size() > 1 && out.size() > 1 && (!IsSilent(in[1]) || !IsSilent(out[1]))) return false;
  return true;
}

void PlugUtils::PlugCopyOutputs(const std::vector<BASE_TypedBuf<double>>& out, double** outputs, int nFrames) {
  for (size_t i = 0; i < out.size(); i++) {
    if (outputs[i] && out[i].GetSize() == nFrames && nFrames > 0) {
      memcpy(outputs[i], out[i].Get(), sizeof(double) * static_cast<size_t>(nFrames));
    }
  }
}
