/*
 * Builds test signals, moves them to and from sound files through libsndfile, and measures their
 * spectra. In memory each channel has its own buffer while libsndfile takes interleaved frames, so
 * writing and reading convert between the two. Spectral checks chain: a mean power per bin, its
 * sum over a band, then decibels. The functions share no state, but failed allocations are
 * reported as gtest expectations.
 */
#include "support_editor.h"

#include <gtest/gtest.h>

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "dsp/fftprocessobj16.h"

namespace edittest {

BASE_TypedBuf<double> Noise(int n, double amp, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-amp, amp);
  BASE_TypedBuf<double> b;
  EXPECT_TRUE(b.Resize(n));
  for (int i = 0; i < n; i++) b.Get()[i] = dist(gen);
  return b;
}

BASE_TypedBuf<double> Tone(int n, double freq, double amp, int from, int to, double rate) {
  BASE_TypedBuf<double> b;
  EXPECT_TRUE(b.Resize(n));
  // The phase counts from sample 0, not from `from`, so a late tone lines up with a full-length
  // one.
  for (int i = 0; i < n; i++) b.Get()[i] = (i >= from && i < to) ? amp * std::sin(2 * kPi * freq * i / rate) : 0.0;
  return b;
}

bool WriteFile(const std::string& path, const std::vector<BASE_TypedBuf<double>>& channels, double rate, int format,
               const std::function<void(SNDFILE*)>& setUp) {
  SF_INFO info = {};
  info.samplerate = static_cast<int>(rate);
  info.channels = static_cast<int>(channels.size());
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  // Without clipping, samples beyond full scale could wrap round in integer formats.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  if (setUp) setUp(f);
  // The first channel sets the length: there must be one, and the others must be at least as long.
  int n = channels[0].GetSize();
  std::vector<double> frames(size_t(n) * channels.size());
  for (int i = 0; i < n; i++)
    for (size_t c = 0; c < channels.size(); c++) frames[i * channels.size() + c] = channels[c].Get()[i];
  bool ok = sf_writef_double(f, frames.data(), n) == n;
  sf_close(f);
  return ok;
}

std::vector<BASE_TypedBuf<double>> ReadFile(const std::string& path, double* rate, int* format) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<BASE_TypedBuf<double>> out;
  if (!f) return out;
  std::vector<double> frames(size_t(info.frames) * info.channels);
  sf_readf_double(f, frames.data(), info.frames);
  sf_close(f);
  out.resize(info.channels);
  for (int c = 0; c < info.channels; c++) {
    EXPECT_TRUE(out[c].Resize(static_cast<int>(info.frames)));
    for (long i = 0; i < info.frames; i++) out[c].Get()[i] = frames[i * info.channels + c];
  }
  if (rate) *rate = info.samplerate;
  if (format) *format = info.format;
  return out;
}

bool SameSamples(const std::vector<BASE_TypedBuf<double>>& a, const std::vector<BASE_TypedBuf<double>>& b) {
  if (a.size() != b.size()) return false;
  for (size_t c = 0; c < a.size(); c++) {
    if (a[c].GetSize() != b[c].GetSize()) return false;
    // Comparing bytes tells 0.0 from -0.0, which == would not.
    if (std::memcmp(a[c].Get(), b[c].Get(), sizeof(double) * a[c].GetSize()) != 0) return false;
  }
  return true;
}

std::vector<double> Welch(const BASE_TypedBuf<double>& x, long from, long to) {
  const int n = 1024;
  std::vector<double> psd(n / 2 + 1, 0.0);
  BASE_TypedBuf<double> seg;
  BASE_TypedBuf<BASE_FFT_COMPLEX> spectrum;
  int count = 0;
  // Only whole segments count: 2048 samples give starts 0, 512 and 1024, while fewer than 1024
  // give none and the result stays zero.
  for (long start = from; start + n <= to; start += n / 2) {
    EXPECT_TRUE(seg.Resize(n));
    for (int i = 0; i < n; i++) seg.Get()[i] = x.Get()[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / n));
    FftProcessObj16::ComputeFft(seg, &spectrum, 1);
    for (int k = 0; k <= n / 2; k++) {
      const BASE_FFT_COMPLEX& v = spectrum.Get()[k];
      psd[k] += v.re * v.re + v.im * v.im;
    }
    count++;
  }
  for (double& p : psd) p /= std::max(count, 1);
  return psd;
}

double BandPower(const std::vector<double>& psd, double f0, double f1, double rate) {
  // 513 bins at 44100 Hz lie 44100 / 1024, about 43.07 Hz, apart.
  double binHz = rate / (2.0 * (psd.size() - 1));
  double sum = 0;
  for (size_t k = 0; k < psd.size(); k++)
    if (k * binHz >= f0 && k * binHz <= f1) sum += psd[k];
  return sum;
}

// The floor turns zero power into -3000 dB instead of minus infinity.
double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-300)); }

std::string TempDir() {
  // mkdtemp writes the name over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/zqeditXXXXXX";
  const char* dir = mkdtemp(tmpl);
  return dir ? dir : "/tmp";
}

void RemoveDir(const std::string& dir) {
  // With an error code, a failed removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace edittest
