// Helpers for the editor's headless tests: test documents, sound files and a
// Welch power estimate.
#pragma once

#include <sndfile.h>

#include <functional>
#include <string>
#include <vector>

#include "base/heapbuf.h"

namespace edittest {

const double kPi = 3.14159265358979323846;
const double kRate = 44100.0;

// White noise in [-amp, amp) from a fixed seed.
BASE_TypedBuf<double> Noise(int n, double amp, unsigned seed);
// A sine of freq at amp over [from, to) of n samples (zeros elsewhere).
BASE_TypedBuf<double> Tone(int n, double freq, double amp, int from, int to, double rate = kRate);

// Writes channels as a sound file of the given libsndfile format; false on
// failure. setUp runs on the open file before the samples go in (markers,
// channel map).
bool WriteFile(const std::string& path, const std::vector<BASE_TypedBuf<double>>& channels, double rate, int format,
               const std::function<void(SNDFILE*)>& setUp = nullptr);
// Reads a whole file; rate receives its rate. Empty on failure.
std::vector<BASE_TypedBuf<double>> ReadFile(const std::string& path, double* rate = nullptr, int* format = nullptr);
// Whether two sets of channels hold the same samples, bit for bit.
bool SameSamples(const std::vector<BASE_TypedBuf<double>>& a, const std::vector<BASE_TypedBuf<double>>& b);

// Welch estimate of x[from, to): Hann segments of 1024 with half overlap,
// the mean power per bin (513 bins).
std::vector<double> Welch(const BASE_TypedBuf<double>& x, long from, long to);
// Power of the bins whose centre lies in [f0, f1] Hz.
double BandPower(const std::vector<double>& psd, double f0, double f1, double rate = kRate);
double Db(double power);

// A fresh temporary directory (removed by the caller with RemoveDir).
std::string TempDir();
void RemoveDir(const std::string& dir);

}  // namespace edittest
