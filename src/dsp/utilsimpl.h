// Constants and small helpers shared by the files that implement Utils
// (utils.cpp, bufops.cpp, specops.cpp); not part of the engine's interface.
#pragma once

#include <cmath>

#include "base/heapbuf.h"
#include "dsp/utils.h"

namespace utilsimpl {

constexpr double kZero = 1e-16;   // a value at or below this magnitude is zero
constexpr double kEqual = 1e-15;  // two values this close are equal
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLnToDB = 8.685889638065037;  // 20 / ln 10

// Gain of value i for a ramp over the fractions start..end of a length m.
inline double Ramp(int i, double m, double start, double end) {
  double s = start * m, e = end * m;
  if (i < s) return 0.0;
  if (i < e) return (i - s) / ((end - start) * m);
  return 1.0;
}

// v linearly interpolated at position pos; positions below 0 give v[0] and
// positions at or beyond n - 1 give v[n - 1] (n > 0).
inline double InterpAt(const double* v, int n, double pos) {
  if (!(pos > 0.0)) return v[0];
  if (pos >= n - 1) return v[n - 1];
  int i = static_cast<int>(pos);
  double t = pos - i;
  return v[i] * (1.0 - t) + v[i + 1] * t;
}

// Runs f(i) over the values of out after sizing it to n.
template <class F>
void Generate(BASE_TypedBuf<double>* out, int n, F f) {
  out->Resize(n);
  double* d = out->Get();
  for (int i = 0; i < n; i++) d[i] = f(i);
}

// f applied to every value in place.
template <class F>
void Map(BASE_TypedBuf<double>* buf, F f) {
  double* d = buf->Get();
  for (int i = 0; i < buf->GetSize(); i++) d[i] = f(d[i]);
}

// out[i] = f(a[i], b[i]), out sized as a; nothing when a and b differ in
// size. out may be a or b.
template <class F>
void Zip(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, F f) {
  int n = a.GetSize();
  if (b.GetSize() != n) return;
  out->Resize(n);
  double* d = out->Get();
  for (int i = 0; i < n; i++) d[i] = f(a.Get()[i], b.Get()[i]);
}

// Slack for the rounding of decimation counts: a factor such as
// height / n times n, or n such factors added up, may land just below the
// whole number they stand for (64 / 98.0 * 98 is 63.99...), which would
// lose the last output value or end a span one value late.
constexpr double kDecimationSlack = 1e-9;

// Sizes out for a decimation of in by factor: empty for a factor that keeps
// nothing, a copy for 1 or more (false for both), else (int)(n factor)
// values (within kDecimationSlack), the added ones zeroed. out must not be in.
inline bool PrepareDecimation(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor) {
  if (!(factor > 0.0)) {
    out->Resize(0);
    return false;
  }
  if (factor >= 1.0) {
    *out = in;
    return false;
  }
  Utils::ResizeFillZeros(out, static_cast<int>(in.GetSize() * factor + kDecimationSlack));
  return true;
}

// Whether the factors added up since the last written value reach 1, so
// that a value is written.
inline bool DecimationSpanDone(double acc) { return acc >= 1.0 - kDecimationSlack; }

// Decimates in into out, sized by PrepareDecimation: the kept value starts at
// start and takes in each value through keep(kept, value); it is written out
// each time the factors added up since the last write reach 1.
template <typename Keep>
void DecimateKeeping(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor, double start,
                     Keep keep) {
  int n = in.GetSize(), size = out->GetSize(), written = 0;
  double acc = 0.0, kept = start;
  for (int i = 0; i < n && written < size; i++) {
    kept = keep(kept, in.Get()[i]);
    acc += factor;
    if (DecimationSpanDone(acc)) {
      out->Get()[written++] = kept;
      acc -= 1.0;
      kept = start;
    }
  }
}

}  // namespace utilsimpl
