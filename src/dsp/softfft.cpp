/*
 * Sums one sine per partial directly in the time domain, so the cost grows with partials times
 * output samples.
 */
#include "dsp/softfft.h"

#include <cmath>

#include "dsp/utils.h"

void SoftFft::Ifft(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& freqs,
                   const BASE_TypedBuf<double>& phases, double sampleRate, BASE_TypedBuf<double>* out) {
  int partials = magns.GetSize();
  if (freqs.GetSize() != partials || phases.GetSize() != partials || out->GetSize() == 0) return;
  Utils::FillAllZero(out);
  for (int j = 0; j < partials; j++) {
    double f = freqs.Get()[j];
    // The negated comparison also skips a NaN frequency, which would otherwise turn the whole
    // output into NaN.
    if (!(f < sampleRate / 2)) continue;
    double step = 6.283185307179586 * f / sampleRate;
    for (int i = 0; i < out->GetSize(); i++) out->Get()[i] += magns.Get()[j] * std::sin(step * i + phases.Get()[j]);
  }
}
