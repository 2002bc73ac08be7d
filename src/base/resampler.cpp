/*
 * Converts interleaved sample frames between rates by stepping a fractional position through held
 * input, mRatio input frames per output frame. ResamplePrepare hands out room, the caller writes
 * frames there, and ResampleOut takes them in, interpolates and drops the frames passed; unread
 * frames, the fraction and the filter history carry over to the next round. A low-pass runs on new
 * input when downsampling and on the output when upsampling, while sinc mode builds the band limit
 * into its table. Resampler2 drives this pair over mono buffers, block by block.
 */
#include "base/resampler.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
const int kMaxChannels = 64;
const int kMaxPasses = 4;
const double kPi = 3.14159265358979323846;

// Zero and denormal results become exactly 0.
double Flush(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // An exponent field of zero marks both cases, whatever the sign, so a decaying filter tail ends
  // at 0 instead of lingering in slow denormal arithmetic.
  return ((bits >> 52) & 0x7ff) == 0 ? 0.0 : v;
}
}  // namespace

BASE_Resampler::BASE_Resampler_IIRFilter::BASE_Resampler_IIRFilter()
    : mCutoff(-1.0), mA1(0), mA2(0), mB0(0), mB1(0), mB2(0) {
  Reset();
}

void BASE_Resampler::BASE_Resampler_IIRFilter::setParms(double cutoff, double Q) {
  if (std::fabs(cutoff - mCutoff) < 1e-6) return;
  mCutoff = cutoff;
  // cutoff is a fraction of half the sample rate. The result is a second-order low-pass with gain
  // 1 at zero frequency; a0 is already the reciprocal, hence the multiplications.
  double w = kPi * cutoff;
  double alpha = std::sin(w) / (2.0 * Q);
  double a0 = 1.0 / (1.0 + alpha);
  mB1 = (1.0 - std::cos(w)) * a0;
  mB0 = mB2 = mB1 * 0.5;
  mA1 = -2.0 * std::cos(w) * a0;
  mA2 = (1.0 - alpha) * a0;
}

void BASE_Resampler::BASE_Resampler_IIRFilter::Reset() { std::memset(mState, 0, sizeof mState); }

void BASE_Resampler::BASE_Resampler_IIRFilter::Apply(double* in, double* out, int count, int stride, int slot) {
  double* s = mState[slot];
  double x1 = s[0], x2 = s[1], y1 = s[2], y2 = s[3];
  for (int i = 0; i < count; i++) {
    // The input is read before out is written, so both may be the same buffer, as in Filter.
    double x = in[i * stride];
    double y = Flush(mB0 * x + mB1 * x1 + mB2 * x2 - mA1 * y1 - mA2 * y2);
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    out[i * stride] = y;
  }
  s[0] = x1;
  s[1] = x2;
  s[2] = y1;
  s[3] = y2;
}

BASE_Resampler::BASE_Resampler()
    : mInRate(44100.0),
      mOutRate(44100.0),
      mPosition(0.0),
      mRatio(1.0),
      mSincRatio(-1.0),
      mFilterQ(0.707f),
      mFilterCutoff(0.693f),
      mFilter(nullptr),
      mSincTableLength(0),
      mPrepared(0),
      mFilterLatency(0),
      mHeld(0),
      mSincTableOversampling(1),
      mSincLength(0),
      mFilterPasses(1),
      mSincOversampling(0),
      mInterpolate(true),
      mFeedMode(false) {}

BASE_Resampler::~BASE_Resampler() { delete mFilter; }

void BASE_Resampler::SetMode(bool interpolate, int filterCount, bool sinc, int sincSize, int sincInterpSize) {
  if (sinc && sincSize > 3) {
    mSincLength = std::min(sincSize & ~1, 8192);
    mSincOversampling = std::clamp(sincInterpSize, 1, 8192);
    mFilterPasses = 0;
    mInterpolate = false;
    delete mFilter;
    mFilter = nullptr;
  } else {
    mSincLength = 0;
    mSincOversampling = 1;
    mSincTable.Clear();
    // Ratios are positive, so -1 matches none and a later return to sinc mode rebuilds the table.
    mSincRatio = -1.0;
    mFilterPasses = std::clamp(filterCount, 0, kMaxPasses);
    mInterpolate = interpolate;
    if (mFilterPasses == 0) {
      delete mFilter;
      mFilter = nullptr;
    }
  }
}

void BASE_Resampler::SetRates(double inRate, double outRate) {
  inRate = std::max(inRate, 1.0);
  outRate = std::max(outRate, 1.0);
  if (inRate == mInRate && outRate == mOutRate) return;
  mInRate = inRate;
  mOutRate = outRate;
  mRatio = inRate / outRate;
}

void BASE_Resampler::Reset(double fractionalPosition) {
  mPrepared = 0;
  mFilterLatency = 0;
  mHeld = 0;
  mPosition = fractionalPosition;
  if (mFilter) mFilter->Reset();
}

double BASE_Resampler::GetCurrentLatency() const { return std::max(0.0, (mHeld - mFilterLatency) / mInRate); }

int BASE_Resampler::ResamplePrepare(int count, int channels, double** inputPointer) {
  if (channels < 1 || channels > kMaxChannels) return 0;
  // Zeros go ahead of the first input so that the centre tap starts on a real frame: with 64 taps,
  // 31 zero frames are put in and position 0 weighs frame 31 most.
  if (mSincLength > 3 && mHeld < mSincLength / 2 - 1) {
    int pad = mSincLength / 2 - 1 - mHeld;
    if (mInput.Resize((mHeld + pad) * channels, false)) {
      std::memset(mInput.Get() + mHeld * channels, 0, sizeof(double) * pad * channels);
      mHeld += pad;
      mFilterLatency += pad;
    }
  }
  // In feed mode count means input frames, otherwise output frames to be made. For 512 outputs at
  // ratio 2 with 10 frames held and no sinc, 1024 - 10 + 4 = 1018 frames are asked for.
  long wanted;
  if (mFeedMode)
    wanted = count;
  else
    wanted = (mSincLength >= 2 ? mSincLength : 0) + (long)(count * mRatio) - mHeld + 4;
  if (wanted < 0) wanted = 0;
  // When memory is short the request is halved until it fits or is down to 4, so callers must go
  // by the returned count.
  while (true) {
    long total = (mHeld + wanted) * channels;
    if (mInput.Resize((int)total, false) || total == 0 || wanted <= 4) break;
    wanted /= 2;
  }
  if (mInput.GetSize() < (mHeld + wanted) * channels) wanted = std::max(0, mInput.GetSize() / channels - mHeld);
  mPrepared = (int)wanted;
  if (inputPointer) *inputPointer = mInput.Get() ? mInput.Get() + mHeld * channels : nullptr;
  return mPrepared;
}

void BASE_Resampler::Filter(double* data, int frames, int channels, double cutoff) {
  if (!mFilter) mFilter = new BASE_Resampler_IIRFilter();
  mFilter->setParms(cutoff, mFilterQ);
  for (int c = 0; c < channels; c++)
    for (int p = 0; p < mFilterPasses; p++) mFilter->Apply(data + c, data + c, frames, channels, c * mFilterPasses + p);
}

// w + 1 rows of m taps of a Blackman-Harris windowed sinc; row s is shifted by
// s / w of a sample, and the rows are scaled to unit gain on average.
void BASE_Resampler::BuildSincTable(double cutoff) {
  int m = mSincLength, w = mSincOversampling;
  // Without memory, the length of 0 makes Interpolate give silence, and the ratio of -1 makes it
  // try the build again on its next call.
  if (!mSincTable.Resize(m * (w + 1), false)) {
    mSincTableLength = 0;
    mSincRatio = -1.0;
    return;
  }
  double* table = mSincTable.Get();
  double sum = 0.0;
  for (int s = 0; s <= w; s++)
    for (int x = 0; x < m; x++) {
      double& v = table[s * m + x];
      // Here t equals m / 2 and sin(d) / d would be 0 / 0; its limit is 1, and the window's terms
      // also add up to 1 there.
      bool centre = (s == 0 && x == m / 2) || (s == w && x == m / 2 - 1);
      if (centre) {
        v = 1.0;
        continue;
      }
      double t = x + (double)s / w;
      double d = kPi * cutoff * (t - m / 2);
      double win = 0.35875 - 0.48829 * std::cos(2 * kPi * t / m) + 0.14128 * std::cos(4 * kPi * t / m) -
                   0.01168 * std::cos(6 * kPi * t / m);
      v = std::sin(d) / d * win;
      // Row w is row 0 moved by one tap, so counting it would weigh that phase twice. The centre
      // 1.0 skipped this sum and is added below.
      if (s < w) sum += v;
    }
  double scale = w / (1.0 + sum);
  for (int i = 0; i < m * (w + 1); i++) table[i] *= scale;
  mSincTableLength = m;
  mSincTableOversampling = w;
  mSincRatio = mRatio;
}

int BASE_Resampler::Interpolate(double* out, int outputCount, int channels, int available) {
  const double* x = mInput.Get();
  int written = 0;
  int m = mSincLength;
  if (m > 3) {
    // Downsampling puts the cutoff just under half the output rate: ratio 2 gives 1 / 2.06, about
    // 0.485 of the input's.
    if (mSincRatio != mRatio || mSincTableLength != m || mSincTableOversampling != mSincOversampling)
      BuildSincTable(mRatio > 1.0 ? 1.0 / (1.03 * mRatio) : 1.0);
    int w = mSincTableOversampling;
    const double* table = mSincTable.Get();
    while (written < outputCount) {
      int i = (int)mPosition;
      if (i >= available - m - 1) break;
      double* o = out + written * channels;
      if (mSincTableLength == 0) {
        std::fill(o, o + channels, 0.0);
      } else {
        double frac = mPosition - i;
        double fw = std::floor(w * frac);
        // Rows are taken from the far end as the fraction grows: with w = 4 and frac = 0.3, w *
        // frac is 1.2, so r = 3 and c = 0.2, blending 0.8 of row 3 with 0.2 of row 2.
        int r = w - (int)fw;
        double c = w * frac - fw;
        const double* row0 = table + r * m;
        const double* row1 = table + std::max(r - 1, 0) * m;
        for (int ch = 0; ch < channels; ch++) {
          double a = 0.0, b = 0.0;
          const double* src = x + i * channels + ch;
          for (int k = 0; k < m; k++) {
            a += src[k * channels] * row0[k];
            b += src[k * channels] * row1[k];
          }
          o[ch] = (1.0 - c) * a + c * b;
        }
      }
      written++;
      mPosition += mRatio;
    }
  } else if (mInterpolate) {
    while (written < outputCount) {
      int i = (int)mPosition;
      // The following frame is needed too, so the last one held waits for more input. Position
      // 2.25 gives 0.75 of frame 2 plus 0.25 of frame 3.
      if (i >= available - 1) break;
      double frac = mPosition - i;
      const double* src = x + i * channels;
      double* o = out + written * channels;
      for (int ch = 0; ch < channels; ch++) o[ch] = (1.0 - frac) * src[ch] + frac * src[ch + channels];
      written++;
      mPosition += mRatio;
    }
  } else {
    while (written < outputCount) {
      int i = (int)mPosition;
      if (i >= available) break;
      std::memcpy(out + written * channels, x + i * channels, sizeof(double) * channels);
      written++;
      mPosition += mRatio;
    }
  }
  return written;
}

int BASE_Resampler::ResampleOut(double* out, int inputCount, int outputCount, int channels) {
  if (channels < 1 || channels > kMaxChannels) return 0;
  int prepared = mPrepared;
  int fresh = std::max(0, std::min(inputCount, prepared));
  mPrepared = 0;

  // Downsampling: band-limit the new input first.
  if (mFilterPasses > 0 && mRatio > 1.0 && fresh > 0)
    Filter(mInput.Get() + mHeld * channels, fresh, channels, mFilterCutoff / mRatio);
  // Added only now, because the filter above must start at the old mHeld and not run again over
  // frames from earlier rounds.
  mHeld += fresh;

  // A short feed is the end of the stream: zeros behind it let the
  // interpolation run out the held samples.
  int available = mHeld;
  if (inputCount < prepared) {
    // With 512 frames prepared, 500 fed and no sinc, this is 24. The zeros count in available but
    // not in mHeld, so the final Truncate removes them.
    int padding = 2 * (prepared + mSincLength - std::max(inputCount, 0));
    if (mInput.Resize((mHeld + padding) * channels, false)) {
      std::memset(mInput.Get() + mHeld * channels, 0, sizeof(double) * padding * channels);
      available += padding;
    }
  }

  int written = (out && outputCount > 0 && mInput.Get()) ? Interpolate(out, outputCount, channels, available) : 0;

  // Upsampling: smooth the interpolated output.
  if (mFilterPasses > 0 && mRatio < 1.0 && written > 0) Filter(out, written, channels, mFilterCutoff * mRatio);

  if (available > mHeld && written > 0) {
    double a = mSincLength > 3 ? mSincLength / 2 - 1 : 0;
    // q is how many output steps the position has run past the real input. At ratio 0.5 without
    // sinc, ending 3 frames beyond it gives q = 6, and 6 frames are taken off. Sinc adds a because
    // its centre lies that far ahead of the position.
    double q = (mPosition - mHeld + a) / mRatio;
    if (q > 0) written = std::max(0, written - (int)(q + 0.5));
  }

  // Drop the whole samples consumed; keep the fraction.
  int consumed = std::min((int)mPosition, mHeld);
  if (consumed > 0) {
    std::memmove(mInput.Get(), mInput.Get() + consumed * channels, sizeof(double) * (mHeld - consumed) * channels);
    mHeld -= consumed;
    mPosition -= consumed;
  }
  mInput.Truncate(mHeld * channels, false);
  return written;
}

Resampler2::Resampler2(double inRate, double outRate) { Reset(inRate, outRate); }

void Resampler2::Reset(double inRate, double outRate) {
  mInRate = inRate;
  mOutRate = outRate;
  mResampler.SetMode(true, 1, false, 0, 0);
  // Feed mode makes ResamplePrepare count input frames. Rates that are not positive are stored but
  // not handed on; RatesUsable then turns conversions away.
  mResampler.SetFeedMode(true);
  if (inRate > 0 && outRate > 0) mResampler.SetRates(inRate, outRate);
}

bool Resampler2::RatesUsable() const {
  return std::isfinite(mInRate) && std::isfinite(mOutRate) && mInRate > 0 && mOutRate > 0;
}

void Resampler2::Resample(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out) {
  if (!RatesUsable()) return;
  if (mInRate == mOutRate) {
    *out = in;
    return;
  }
  if (&in == out) {
    // In place: the output would overwrite (or, shrinking, cut off) input
    // not yet read.
    BASE_TypedBuf<double> copy = in;
    if (copy.GetSize() != in.GetSize()) return;
    Resample(copy, out);
    return;
  }
  int n = in.GetSize();
  double length = std::trunc(n * (mOutRate / mInRate));
  // The negated test also catches NaN, and it must precede the cast, which is undefined beyond the
  // range of int. 1000 samples from 44100 to 48000 give 1088.
  if (!(length <= INT_MAX)) return;
  int count = (int)length;
  if (count <= 0 || !out->Resize(count, true)) return;
  Resample(in.Get(), n, out->Get(), count);
}

// Fed in blocks, so the converter's own buffer stays small however long the
// input is.
void Resampler2::Resample(const double* in, int n, double* out, int outCount) {
  if (!RatesUsable() || !out) return;
  const int kBlock = 65536;
  int written = 0;
  for (int pos = 0; pos < n && written < outCount;) {
    int count = std::min(kBlock, n - pos);
    double* dst = nullptr;
    int granted = mResampler.ResamplePrepare(count, 1, &dst);
    int given = std::min(granted, count);
    if (!dst || !in || given <= 0) break;
    std::memcpy(dst, in + pos, sizeof(double) * given);
    pos += given;
    written += std::max(0, mResampler.ResampleOut(out + written, given, outCount - written, 1));
  }
  // Whatever the loop did not produce becomes silence, so out is written in full even after a
  // break.
  for (int i = written; i < outCount; i++) out[i] = 0.0;
}

void Resampler2::Resample(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, double inRate, double outRate) {
  // The converter lives for this one call, so no held input or filter history passes between
  // conversions.
  Resampler2 resampler(inRate, outRate);
  resampler.Resample(in, out);
}

void Resampler2::Resample2(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out) { Resample(in, out); }

void Resampler2::Resample2(const double* in, int n, double* out, int outCount) { Resample(in, n, out, outCount); }

void Resampler2::Resample2(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, double inRate, double outRate) {
  Resample(in, out, inRate, outRate);
}
