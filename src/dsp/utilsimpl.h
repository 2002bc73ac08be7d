// Constants and small helpers shared by the files that implement Utils
// (utils.cpp, bufops.cpp, specops.cpp); not part of the engine's interface.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>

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

// Sizes buf to n values (n <= 0: empty). False when it cannot grow; buf is
// then as it was.
template <class T>
[[nodiscard]] bool SizeTo(BASE_TypedBuf<T>* buf, int n) {
  if (n <= 0) {
    buf->Clear();
    return true;
  }
  return buf->Resize(n) != nullptr;
}

// buf becomes the n values at src (which may lie in buf). False when it
// cannot grow; buf is then as it was.
template <class T>
[[nodiscard]] bool SetValues(BASE_TypedBuf<T>* buf, const T* src, int n) {
  if (n <= 0) {
    buf->Clear();
    return true;
  }
  return buf->Set(src, n) != nullptr;
}

// *copy becomes a copy of src: the checked form of an assignment, which
// leaves its target empty when it cannot get the memory.
template <class T>
[[nodiscard]] bool CopyInto(BASE_TypedBuf<T>* copy, const BASE_TypedBuf<T>& src) {
  return SetValues(copy, src.Get(), src.GetSize());
}

// Makes buf able to hold n values without allocating, its values kept;
// false when it cannot.
template <class T>
[[nodiscard]] bool Reserve(BASE_TypedBuf<T>* buf, int n) {
  int size = buf->GetSize();
  if (n <= size) return true;
  if (!buf->Resize(n, false)) return false;
  buf->Truncate(size, false);
  return true;
}

// Removes the first n values of a queue (all of them when it holds fewer)
// and keeps its allocation, so that a queue refilled with similar amounts on
// every call never reallocates.
inline void ConsumeKeep(BASE_TypedBuf<double>* queue, int n) {
  if (n <= 0) return;
  int remain = std::max(0, queue->GetSize() - n);
  if (remain > 0) memmove(queue->Get(), queue->Get() + n, sizeof(double) * remain);
  queue->Truncate(remain, false);
}

// *to becomes a copy of the columns of from (containers of buffers); false
// (to as it was) when one cannot be copied (a container's own copy would
// leave it empty unnoticed).
template <class From, class To>
[[nodiscard]] bool CopyColumns(const From& from, To* to) {
  To copy(from.size());
  auto c = copy.begin();
  for (const auto& column : from) {
    if (!CopyInto(&*c++, column)) return false;
  }
  *to = std::move(copy);
  return true;
}

// Sizes both buffers to n, or neither: false (both as they were) when one
// cannot grow. a and b are different buffers.
template <class A, class B>
[[nodiscard]] bool SizeBothTo(BASE_TypedBuf<A>* a, BASE_TypedBuf<B>* b, int n) {
  int oldA = a->GetSize();
  if (n > oldA && !SizeTo(a, n)) return false;
  if (!SizeTo(b, n)) {
    a->Truncate(oldA, false);  // growing kept the values it had
    return false;
  }
  a->Truncate(n);
  return true;
}

// Runs f(i) over the values of out after sizing it to n; false (out as it
// was) when out cannot grow.
template <class T, class F>
[[nodiscard]] bool Generate(BASE_TypedBuf<T>* out, int n, F f) {
  if (!SizeTo(out, n)) return false;
  for (int i = 0; i < n; i++) out->Get()[i] = f(i);
  return true;
}

// f applied to every value in place.
template <class F>
void Map(BASE_TypedBuf<double>* buf, F f) {
  double* d = buf->Get();
  for (int i = 0; i < buf->GetSize(); i++) d[i] = f(d[i]);
}

// out[i] = f(a[i], b[i]) over a's size, b holding at least as many values
// (nothing, and true, when it holds fewer); false (out as it was) when out
// cannot grow. out may be a or b.
template <class F>
[[nodiscard]] bool Zip(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b,
                       F f) {
  int n = a.GetSize();
  if (b.GetSize() < n) return true;
  return Generate(out, n, [&](int i) { return f(a.Get()[i], b.Get()[i]); });
}

// buf[i] = f(buf[i], other[i]) over buf's size when other holds at least as
// many values. Cannot fail.
template <class F>
void ZipInPlace(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other, F f) {
  int n = buf->GetSize();
  if (other.GetSize() < n) return;
  for (int i = 0; i < n; i++) buf->Get()[i] = f(buf->Get()[i], other.Get()[i]);
}

// Slack for the rounding of decimation counts: a factor such as
// height / n times n, or n such factors added up, may land just below the
// whole number they stand for (64 / 98.0 * 98 is 63.99...), which would
// lose the last output value or end a span one value late.
constexpr double kDecimationSlack = 1e-9;

// What PrepareDecimation leaves to do.
enum class Decimation { kFinished, kNoMemory, kDecimate };

// Sizes out for a decimation of in by factor: empty for a factor that keeps
// nothing, a copy for 1 or more (kFinished for both), else (int)(n factor)
// values (within kDecimationSlack), the added ones zeroed (kDecimate).
// kNoMemory: out could not grow and is as it was. out must not be in.
inline Decimation PrepareDecimation(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor) {
  if (!(factor > 0.0)) {
    out->Clear();
    return Decimation::kFinished;
  }
  if (factor >= 1.0) return CopyInto(out, in) ? Decimation::kFinished : Decimation::kNoMemory;
  int n = static_cast<int>(in.GetSize() * factor + kDecimationSlack);
  return Utils::ResizeFillZeros(out, n) ? Decimation::kDecimate : Decimation::kNoMemory;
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
