#include "fx/plugutils.h"

#include <cstring>

#include "dsp/utils.h"
#include "fx/ifxbase.h"

namespace {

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
  if (!Utils::IsAllZero(in[0]) || !Utils::IsAllZero(out[0])) return false;
  if (in.size() > 1 && out.size() > 1 && (!Utils::IsAllZero(in[1]) || !Utils::IsAllZero(out[1]))) return false;
  return true;
}

void PlugUtils::PlugCopyOutputs(const std::vector<BASE_TypedBuf<double>>& out, double** outputs, int nFrames) {
  for (size_t i = 0; i < out.size(); i++) {
    if (outputs[i] && out[i].GetSize() == nFrames && nFrames > 0) {
      memcpy(outputs[i], out[i].Get(), sizeof(double) * static_cast<size_t>(nFrames));
    }
  }
}
