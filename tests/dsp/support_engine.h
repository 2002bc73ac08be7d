// Helpers for running frame processors inside a real transform engine.
#pragma once

#include <initializer_list>
#include <vector>

#include "base/heapbuf.h"
#include "dsp/fftprocessobj16.h"

namespace enginetest {

const double kPi = 3.14159265358979323846;

// A buffer holding the values v.
BASE_TypedBuf<double> Buf(std::initializer_list<double> v);
// A buffer's values, for comparing with EXPECT_EQ.
std::vector<double> Vec(const BASE_TypedBuf<double>& b);

// One channel engine over obj: frames of 2048, overlap 4, Hann windows as
// the editor configures them.
FftProcessObj16* MakeEngine(ProcessObj* obj, double sampleRate = 44100.0);

// Sum of sines (frequency, amplitude) at rate.
BASE_TypedBuf<double> Tones(int n, double rate, const std::vector<std::pair<double, double>>& tones);

// Amplitude of freq in x[from, to) by correlation.
double ToneAmplitude(const BASE_TypedBuf<double>& x, int from, int to, double freq, double rate);

}  // namespace enginetest
