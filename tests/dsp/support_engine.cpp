/*
 * Builds inputs for frame processor tests, wraps a processor in an engine, and measures how strong
 * a tone is in a buffer.
 */
#include "dsp/support_engine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace enginetest {

BASE_TypedBuf<double> Buf(std::initializer_list<double> v) {
  BASE_TypedBuf<double> b;
  // An empty list passes whatever Set answers.
  EXPECT_TRUE(b.Set(v.begin(), static_cast<int>(v.size())) || v.size() == 0);
  return b;
}

std::vector<double> Vec(const BASE_TypedBuf<double>& b) { return std::vector<double>(b.Get(), b.Get() + b.GetSize()); }

FftProcessObj16* MakeEngine(ProcessObj* obj, double sampleRate) {
  // The engine comes from new and is not freed here.
  std::vector<ProcessObj*> objs = {obj};
  FftProcessObj16* engine = new FftProcessObj16(objs, 1, 0, 2048, 4, 1, sampleRate);
  engine->SetAnalysisWindow(-1, (FftProcessObj16::WindowType)2);
  engine->SetSynthesisWindow(-1, (FftProcessObj16::WindowType)2);
  engine->SetKeepSynthesisEnergy(-1, false);
  return engine;
}

BASE_TypedBuf<double> Tones(int n, double rate, const std::vector<std::pair<double, double>>& tones) {
  BASE_TypedBuf<double> b;
  EXPECT_TRUE(b.Resize(n) || n == 0);
  for (int i = 0; i < n; i++) {
    double v = 0;
    // Each tone starts at its own phase, frequency / 1000 radians: 1000 Hz starts at 1 rad.
    for (const auto& t : tones) v += t.second * std::sin(2 * kPi * t.first * i / rate + t.first * 1e-3);
    b.Get()[i] = v;
  }
  return b;
}

double ToneAmplitude(const BASE_TypedBuf<double>& x, int from, int to, double freq, double rate) {
  double re = 0, im = 0;
  for (int i = from; i < to; i++) {
    re += x.Get()[i] * std::cos(2 * kPi * freq * i / rate);
    im += x.Get()[i] * std::sin(2 * kPi * freq * i / rate);
  }
  // Using both sums makes the phase irrelevant. Amplitude 0.5 over 1000 samples sums to about 250,
  // and 2 * 250 / 1000 gives 0.5 back; whole periods fit best, and to must exceed from.
  return 2 * std::sqrt(re * re + im * im) / (to - from);
}

}  // namespace enginetest
