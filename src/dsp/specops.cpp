// Utils: spectral, phase, window, envelope and frequency-axis operations
// beyond the engine's working set.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

using namespace utilsimpl;

// ---- Frequency axes.

void Utils::FreqsToDbNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double, double minFreq,
                          double maxFreq) {
  int n = in.GetSize();
  if (n == 0) return;
  BASE_TypedBuf<double> src = in;  // out may be in
  Generate(out, n, [&](int i) { return InterpAt(src.Get(), n, NormalizedXTodBInv(double(i) / n, minFreq, maxFreq) * n); });
}
