// Whole-buffer and streaming sample-rate conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/resampler.h"

namespace {
const double kPi = 3.14159265358979323846;

BASE_TypedBuf<double> Sine(int n, double freq, double rate, double amp = 0.5) {
  BASE_TypedBuf<double> buf;
  EXPECT_TRUE(buf.Resize(n));
  for (int i = 0; i < n; i++) buf.Get()[i] = amp * std::sin(2 * kPi * freq * i / rate);
  return buf;
}

// Amplitude and phase of freq in x[from, to) by correlation.
void Measure(const BASE_TypedBuf<double>& x, int from, int to, double freq, double rate, double* amp) {
  double re = 0, im = 0;
  for (int i = from; i < to; i++) {
    re += x.Get()[i] * std::cos(2 * kPi * freq * i / rate);
    im += x.Get()[i] * std::sin(2 * kPi * freq * i / rate);
  }
  *amp = 2 * std::sqrt(re * re + im * im) / (to - from);
}

double Db(double a) { return 20 * std::log10(a); }
}  // namespace

TEST(Resampler2, EqualRatesCopyBitForBit) {
  BASE_TypedBuf<double> in = Sine(1000, 440, 44100), out;
  in.Get()[3] = 1e-310;  // a denormal survives untouched
  Resampler2::Resample(in, &out, 44100, 44100);
  ASSERT_EQ(out.GetSize(), in.GetSize());
  EXPECT_EQ(std::memcmp(in.Get(), out.Get(), sizeof(double) * in.GetSize()), 0);
}

TEST(Resampler2, UpsamplingKeepsToneFrequencyAndLevel) {
  BASE_TypedBuf<double> in = Sine(44100, 1000, 44100), out;
  Resampler2::Resample(in, &out, 44100, 48000);
  ASSERT_EQ(out.GetSize(), 48000);
  // Feed mode cannot interpolate past the last input sample: the tail is 0.
  EXPECT_EQ(out.Get()[47999], 0.0);

  double amp;
  Measure(out, 4800, 43200, 1000, 48000, &amp);
  EXPECT_NEAR(Db(amp / 0.5), 0.0, 0.5);
  // Off by a few hertz the correlation collapses: the frequency is kept.
  double off;
  Measure(out, 4800, 43200, 1010, 48000, &off);
  EXPECT_LT(off, 0.05 * amp);
}

TEST(Resampler2, DownsamplingDeliversEverySampleAndKeepsLevel) {
  BASE_TypedBuf<double> in = Sine(48000, 1000, 48000), out;
  Resampler2::Resample(in, &out, 48000, 44100);
  ASSERT_EQ(out.GetSize(), 44100);
  double amp;
  Measure(out, 4410, 39690, 1000, 44100, &amp);
  EXPECT_NEAR(Db(amp / 0.5), 0.0, 0.5);
  EXPECT_NE(out.Get()[44099], 0.0);
}

// The bound is what this converter's design gives: one second-order low-pass
// pass (cutoff at 0.693 of the new Nyquist frequency, 12 dB per octave) before
// linear interpolation, so a 30 kHz tone, about an octave above that cutoff,
// comes out more than 6 dB down. Documents are not
// converted through it: the load path's conversion must reject aliases below
// -100 dB (dsp AudioFileTest.DownsamplingRejectsAliases).
TEST(Resampler2, DownsamplingAttenuatesAliasingTones) {
  // 30 kHz at 96 kHz would fold to 14.1 kHz at 44.1 kHz.
  BASE_TypedBuf<double> in = Sine(96000, 30000, 96000), out;
  Resampler2::Resample(in, &out, 96000, 44100);
  double amp;
  Measure(out, 4410, 39690, 44100 - 30000, 44100, &amp);
  EXPECT_LT(Db(amp / 0.5), -6.0);
}

TEST(BASE_Resampler, RatesAndChannelLimits) {
  BASE_Resampler r;
  r.SetRates(0.5, 44100);
  EXPECT_EQ(r.GetInRate(), 1.0);
  double* p = nullptr;
  EXPECT_EQ(r.ResamplePrepare(10, 65, &p), 0);
  double out[4];
  EXPECT_EQ(r.ResampleOut(out, 0, 1, 65), 0);
  EXPECT_EQ(r.ResampleOut(out, 0, 1, 0), 0);
}

TEST(BASE_Resampler, StreamingInBlocksMatchesWholeBuffer) {
  // Feeding stereo in blocks of 100 frames gives the same samples as one
  // call: the converter carries its position and filter state across blocks.
  BASE_TypedBuf<double> mono = Sine(4000, 1000, 44100);
  BASE_TypedBuf<double> whole;
  Resampler2::Resample(mono, &whole, 44100, 48000);

  BASE_Resampler r;
  r.SetMode(true, 1, false, 0, 0);
  r.SetFeedMode(true);
  r.SetRates(44100, 48000);
  std::vector<double> streamed;
  for (int pos = 0; pos < 4000; pos += 100) {
    double* in = nullptr;
    int n = r.ResamplePrepare(100, 2, &in);
    ASSERT_EQ(n, 100);
    for (int i = 0; i < n; i++) in[2 * i] = in[2 * i + 1] = mono.Get()[pos + i];
    double out[2 * 200];
    int m = r.ResampleOut(out, 100, 200, 2);
    for (int i = 0; i < m; i++) {
      EXPECT_EQ(out[2 * i], out[2 * i + 1]);
      streamed.push_back(out[2 * i]);
    }
  }
  ASSERT_GE((int)streamed.size(), whole.GetSize() - 2);
  for (int i = 0; i < whole.GetSize() - 2; i++) ASSERT_NEAR(streamed[i], whole.Get()[i], 1e-9) << i;
}

TEST(BASE_Resampler, SincModeKeepsToneLevel) {
  BASE_Resampler r;
  r.SetMode(false, 0, true, 64, 64);
  r.SetRates(44100, 48000);
  BASE_TypedBuf<double> in = Sine(44100, 1000, 44100);
  std::vector<double> out;
  int pos = 0;
  while (out.size() < 40000) {
    double* dst = nullptr;
    int want = r.ResamplePrepare(512, 1, &dst);
    for (int i = 0; i < want; i++) dst[i] = pos + i < in.GetSize() ? in.Get()[pos + i] : 0.0;
    pos += want;
    double block[512];
    int m = r.ResampleOut(block, want, 512, 1);
    out.insert(out.end(), block, block + m);
  }
  BASE_TypedBuf<double> got;
  EXPECT_TRUE(got.Set(out.data(), (int)out.size()));
  double amp;
  Measure(got, 4800, 38400, 1000, 48000, &amp);
  EXPECT_NEAR(Db(amp / 0.5), 0.0, 0.1);
}

TEST(Resampler2, Resample2ConvertsAsResampleAndUnusableRatesLeaveOutAlone) {
  BASE_TypedBuf<double> in = Sine(4410, 440, 44100), a, b;
  Resampler2::Resample(in, &a, 44100, 48000);
  Resampler2::Resample2(in, &b, 44100, 48000);
  ASSERT_EQ(b.GetSize(), 4800);
  ASSERT_EQ(a.GetSize(), b.GetSize());
  EXPECT_EQ(std::memcmp(a.Get(), b.Get(), sizeof(double) * a.GetSize()), 0);

  Resampler2 r(44100, 48000);
  BASE_TypedBuf<double> c;
  r.Resample2(in, &c);
  EXPECT_EQ(c.GetSize(), 4800);
  std::vector<double> d(4800, 7.0);
  Resampler2 p(44100, 48000);
  p.Resample2(in.Get(), in.GetSize(), d.data(), (int)d.size());
  EXPECT_EQ(std::memcmp(a.Get(), d.data(), sizeof(double) * d.size()), 0);

  // An input rate of 0 (or one that is no number) converts nothing: the
  // output keeps what it held, in every form.
  const double nan = std::nan("");
  const double rates[][2] = {{0, 48000}, {0, 0}, {nan, 48000}, {44100, nan}, {-44100, 48000}};
  for (const auto& rate : rates) {
    BASE_TypedBuf<double> keep = Sine(10, 1, 10);
    using Form = void (*)(const BASE_TypedBuf<double>&, BASE_TypedBuf<double>*, double, double);
    for (Form form : {Form(&Resampler2::Resample), Form(&Resampler2::Resample2)}) {
      BASE_TypedBuf<double> out = keep;
      form(in, &out, rate[0], rate[1]);
      ASSERT_EQ(out.GetSize(), keep.GetSize()) << rate[0] << " -> " << rate[1];
      EXPECT_EQ(std::memcmp(out.Get(), keep.Get(), sizeof(double) * keep.GetSize()), 0);
    }
    Resampler2 member(rate[0], rate[1]);
    std::vector<double> block(16, 7.0);
    member.Resample2(in.Get(), in.GetSize(), block.data(), (int)block.size());
    member.Resample(in.Get(), in.GetSize(), block.data(), (int)block.size());
    EXPECT_EQ(block, std::vector<double>(16, 7.0));
  }
}

TEST(Resampler2, InPlaceConversionEqualsTheOutOfPlaceOne) {
  // Up- and downsampling with the buffer as its own output, in the member
  // and the static form.
  const double rates[][2] = {{44100, 48000}, {22050, 44100}, {44100, 96000}, {48000, 44100}, {96000, 22050}};
  for (const auto& rate : rates) {
    BASE_TypedBuf<double> in = Sine(5000, 440, rate[0]), expect;
    Resampler2::Resample(in, &expect, rate[0], rate[1]);
    BASE_TypedBuf<double> buf = in;
    Resampler2::Resample(buf, &buf, rate[0], rate[1]);
    ASSERT_EQ(buf.GetSize(), expect.GetSize()) << rate[0] << " -> " << rate[1];
    EXPECT_EQ(std::memcmp(buf.Get(), expect.Get(), sizeof(double) * expect.GetSize()), 0)
        << rate[0] << " -> " << rate[1];
    BASE_TypedBuf<double> member = in;
    Resampler2 r(rate[0], rate[1]);
    r.Resample2(member, &member);
    ASSERT_EQ(member.GetSize(), expect.GetSize());
    EXPECT_EQ(std::memcmp(member.Get(), expect.Get(), sizeof(double) * expect.GetSize()), 0)
        << rate[0] << " -> " << rate[1];
  }
}
