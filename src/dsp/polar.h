// The spectrum's polar conversions for whole lines of bins: magnitudes and
// phases (radians, -pi..pi) of complex bins and back. On processors with
// AVX2 (base/cpu.h) four bins at a time, within about 1.5 units in the last
// place of the exact angle, sine and cosine; elsewhere through the library's
// atan2, sin and cos. Magnitudes are always exactly sqrt(re^2 + im^2).
// Infinite or NaN bins and phases beyond 1e5 take the library functions.
// Reentrant.
#pragma once

#include "base/fft.h"

namespace Polar {
// magns[i] = |bins[i]|, phases[i] = arg(bins[i]) for i < n.
void FromComplex(const BASE_FFT_COMPLEX* bins, double* magns, double* phases, int n);
// bins[i] = magns[i] (cos phases[i], sin phases[i]) for i < n.
void ToComplex(const double* magns, const double* phases, BASE_FFT_COMPLEX* bins, int n);
}  // namespace Polar
