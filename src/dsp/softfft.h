// SoftFft: a signal rebuilt from a list of sinusoids (additive synthesis).
// Static, reentrant.
#pragma once

#include "base/heapbuf.h"

class SoftFft {
 public:
  // out[i] = sum_j magns[j] sin(2 pi freqs[j] i / sampleRate + phases[j]) over
  // the partials below sampleRate / 2, written over out's existing samples.
  // Nothing when the three lists differ in length or out is empty.
  static void Ifft(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& freqs,
                   const BASE_TypedBuf<double>& phases, double sampleRate, BASE_TypedBuf<double>* out);
};
