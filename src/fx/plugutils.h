// Plug-in input and output buffer operations used by a plug-in's processing
// call once per sub-block (audio thread, under the plug-in mutex): turning
// the host's channel pointers into channel sets of sample buffers and back.
// The host's pointer arrays have at least two entries; a buffer's size is
// its sample count.
#pragma once

#include <vector>

#include "base/heapbuf.h"

class IFxBase;

class PlugUtils {
public:
  // Channels 0 and 1: input copied to output where both pointers are set.
  static void BypassPlug(double** inputs, double** outputs, int nFrames);

  // Appends copies of nFrames samples of the connected main inputs (at most
  // two) to in and of the connected outputs (at most two) to out. When only
  // one buffer was taken, the caller's second pointer is cleared. scIn is
  // left as it is.
  static void GetPlugIOBuffers(IFxBase* plug, double** inputs, double** outputs, int nFrames,
                               std::vector<BASE_TypedBuf<double>>* in, std::vector<BASE_TypedBuf<double>>* scIn,
                               std::vector<BASE_TypedBuf<double>>* out);

  // True only when both sets hold buffers and their first (and, when both
  // hold more than one, their second) buffers are silent.
  static bool PlugIOAllZero(const std::vector<BASE_TypedBuf<double>>& in,
                            const std::vector<BASE_TypedBuf<double>>& out);

  // Buffer i of out to outputs[i] where the pointer is set and the buffer
  // holds exactly nFrames samples.
  static void PlugCopyOutputs(const std::vector<BASE_TypedBuf<double>>& out, double** outputs, int nFrames);
};
