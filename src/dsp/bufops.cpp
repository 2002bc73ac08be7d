// Utils: statistics, arithmetic, editing, decibel, decimation and scalar
// operations beyond the engine's working set.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

using namespace utilsimpl;

namespace {

using Buf = BASE_TypedBuf<double>;

// Runs f from the first value to the last, starting at init. A null v or an n of 0 or less gives
// init back unchanged, so each caller's init is also its answer for no data.
template <class F>
double Fold(const double* v, int n, double init, F f) {
  double acc = init;
  for (int i = 0; v && i < n; i++) acc = f(acc, v[i]);
  return acc;
}

double SumOfSquares(const double* v, int n) {
  return Fold(v, n, 0.0, [](double s, double x) { return s + x * x; });
}

// Clamps from..to into the buffer; false when nothing is left.
bool ClampRange(int size, int* from, int* to) {
  *from = std::max(0, *from);
  *to = std::min(size - 1, *to);
  // Both ends are inclusive, so from == to still leaves one value. With size 10, -3..20 becomes
  // 0..9; with size 0, to ends at -1 or lower while from is at least 0, which gives false.
  return *to >= *from;
}

// The mean distance from the mean, without squares or a root: 0, 0, 3 has the mean 1 and gives (1
// + 1 + 2) / 3 = 1.33.
double Sigma(const double* v, int n) {
  if (n <= 0) return 0.0;
  double mean = Utils::ComputeAvg(v, n);
  return Fold(v, n, 0.0, [mean](double s, double x) { return s + std::fabs(x - mean); }) / n;
}

template <class T>
void ReverseValues(BASE_TypedBuf<T>* buf) {
  std::reverse(buf->Get(), buf->Get() + buf->GetSize());
}

// Forward sends item i to place ids[i]; otherwise place i fetches item ids[i], which undoes the
// forward move when ids holds each index once. With ids 1, 2, 0 the items a, b, c become c, a, b
// forward and b, c, a the other way. A list of ids of another length changes nothing.
template <class T>
void PermuteValues(T* items, int n, const BASE_TypedBuf<int>& ids, bool forward) {
  if (ids.GetSize() != n) return;
  // Reads go to this copy because a place may be overwritten before its old item has been moved.
  std::vector<T> old(items, items + n);
  for (int i = 0; i < n; i++) {
    int id = ids.Get()[i];
    // An id out of range ends the work here: places written so far keep their new items, the
    // others their old ones.
    if (id < 0 || id >= n) return;
    if (forward) {
      items[id] = old[i];
    } else {
      items[i] = old[id];
    }
  }
}

// Draws from rand's process-wide sequence, so the values depend on srand and on other users of
// rand.
double Random01() { return rand() / 2147483647.0; }

// Puts the separator before a value rather than after it, except for the first value of an empty
// file, so that repeated calls build one list: 1, 2 and then 3 with a comma give 1,2,3. %g keeps
// six significant digits. A file that cannot be opened is skipped silently.
template <class T>
void AppendText(const char* path, const BASE_TypedBuf<T>& values, char sep) {
  FILE* f = fopen(path, "a+");
  if (!f) return;
  // The position right after opening for append need not be the end, so ftell could report 0 for a
  // file that has content without this seek.
  fseek(f, 0, SEEK_END);
  bool empty = ftell(f) == 0;
  for (int i = 0; i < values.GetSize(); i++) {
    if (i == 0 && empty) {
      fprintf(f, "%g", double(values.Get()[i]));
    } else {
      fprintf(f, "%c%g", sep, double(values.Get()[i]));
    }
  }
  fclose(f);
}

// Writes the bare values in the machine's byte order with no header or count, so a reader has to
// know the element type; calls simply follow one another in the file.
template <class T>
void AppendRaw(const char* path, const T* values, int n) {
  FILE* f = fopen(path, "ab+");
  if (!f) return;
  if (n > 0) fwrite(values, sizeof(T), static_cast<size_t>(n), f);
  fclose(f);
}

}  // namespace

// ---- Statistics.

double Utils::ComputeRMSAvg(const double* values, int n) {
  return n > 0 ? std::sqrt(SumOfSquares(values, n) / n) : 0.0;
}
double Utils::ComputeRMSAvg(const Buf& buf) { return ComputeRMSAvg(buf.Get(), buf.GetSize()); }
// Takes the root before dividing by n, so the result is the RMS divided by the root of n: 3, 4
// gives 5 / 2 = 2.5, where ComputeRMSAvg gives the root of 12.5, about 3.54.
double Utils::ComputeRMSAvg2(const double* values, int n) {
  return n > 0 ? std::sqrt(SumOfSquares(values, n)) / n : 0.0;
}
double Utils::ComputeRMSAvg2(const Buf& buf) { return ComputeRMSAvg2(buf.Get(), buf.GetSize()); }
double Utils::ComputeAvg(const Buf& buf) { return ComputeAvg(buf.Get(), buf.GetSize()); }

// from and to are inclusive and are cut to the buffer first, so the divisor is the number of
// values really there; a range wholly outside gives 0.
double Utils::ComputeAvg(const Buf& buf, int from, int to) {
  return ClampRange(buf.GetSize(), &from, &to) ? ComputeAvg(buf.Get() + from, to - from + 1) : 0.0;
}

// The same value as ComputeRMSAvg2, not the mean of the squares: 3, 4 gives 2.5, not 12.5.
double Utils::ComputeAvgSquare(const double* values, int n) { return ComputeRMSAvg2(values, n); }
double Utils::ComputeAvgSquare(const Buf& buf) { return ComputeRMSAvg2(buf); }
void Utils::ComputeSquare(Buf* buf) {
  Map(buf, [](double v) { return v * v; });
}

double Utils::ComputeAbsAvg(const double* values, int n) {
  return n > 0 ? Fold(values, n, 0.0, [](double s, double x) { return s + std::fabs(x); }) / n : 0.0;
}

double Utils::ComputeAbsAvg(const Buf& buf, int from, int to) {
  return ClampRange(buf.GetSize(), &from, &to) ? ComputeAbsAvg(buf.Get() + from, to - from + 1) : 0.0;
}

double Utils::ComputeMax(const Buf& buf) { return ComputeMax(buf.Get(), buf.GetSize()); }
// No data gives the starting value -1e16, which callers must not take for a sample. std::max keeps
// its first argument when the comparison fails, so NaN values are passed over.
double Utils::ComputeMax(const double* values, int n) {
  return Fold(values, n, -1e16, [](double m, double x) { return std::max(m, x); });
}
double Utils::ComputeMaxAbs(const double* values, int n) {
  return Fold(values, n, 0.0, [](double m, double x) { return std::max(m, std::fabs(x)); });
}

// Takes the length of other: places that buf already had get the larger value, places beyond its
// old end get other's. The old length is noted first because it decides between the two, and
// buf->Get() is asked for at each value because resizing can move the storage.
bool Utils::ComputeMax(Buf* buf, const Buf& other) {
  int old = buf->GetSize();
  return Generate(buf, other.GetSize(),
                  [&](int i) { return i < old ? std::max(buf->Get()[i], other.Get()[i]) : other.Get()[i]; });
}

// other must hold at least as many values as buf; null leaves buf as it is.
void Utils::ComputeMax(Buf* buf, const double* other) {
  for (int i = 0; other && i < buf->GetSize(); i++) buf->Get()[i] = std::max(buf->Get()[i], other[i]);
}

// Starts from the first value instead of a large constant, hence the separate answer of 0 for an
// empty buffer.
double Utils::ComputeMin(const Buf& buf) {
  if (buf.GetSize() == 0) return 0.0;
  return Fold(buf.Get(), buf.GetSize(), buf.Get()[0], [](double m, double x) { return std::min(m, x); });
}

double Utils::ComputeSum(const Buf& buf) {
  return Fold(buf.Get(), buf.GetSize(), 0.0, [](double s, double x) { return s + x; });
}
double Utils::ComputeAbsSum(const Buf& buf) {
  return Fold(buf.Get(), buf.GetSize(), 0.0, [](double s, double x) { return s + std::fabs(x); });
}
// Negative values count as 0: 1, -2, 3 gives 4.
double Utils::ComputeClipSum(const Buf& buf) {
  return Fold(buf.Get(), buf.GetSize(), 0.0, [](double s, double x) { return s + std::max(0.0, x); });
}

// Buffers of different lengths are not an error: out stays as it was and the answer is true. False
// can only come from Zip.
bool Utils::ComputeSum(const Buf& a, const Buf& b, Buf* out) {
  return b.GetSize() != a.GetSize() || Zip(out, a, b, [](double x, double y) { return x + y; });
}
bool Utils::ComputeProduct(const Buf& a, const Buf& b, Buf* out) {
  return b.GetSize() != a.GetSize() || Zip(out, a, b, [](double x, double y) { return x * y; });
}
bool Utils::ComputeAvg(Buf* out, const Buf& a, const Buf& b) {
  return Zip(out, a, b, [](double x, double y) { return (x + y) * 0.5; });
}

// out may be one of bufs: value i is written after every buffer's value i
// was read.
bool Utils::ComputeAvg(Buf* out, const std::vector<Buf>& bufs) {
  // The first buffer sets the length. Longer ones are read up to it, while a shorter one, like an
  // empty list, leaves out untouched and still answers true.
  if (bufs.empty()) return true;
  int n = bufs[0].GetSize();
  for (const Buf& b : bufs) {
    if (b.GetSize() < n) return true;
  }
  double scale = 1.0 / bufs.size();
  return Generate(out, n, [&](int i) {
    double sum = 0.0;
    for (const Buf& b : bufs) sum += b.Get()[i];
    return sum * scale;
  });
}

double Utils::ComputeMean(const Buf& buf) { return ComputeAvg(buf); }
double Utils::ComputeMean(const std::vector<double>& values) { return ComputeAvg(values.data(), int(values.size())); }
double Utils::ComputeSigma(const Buf& buf) { return Sigma(buf.Get(), buf.GetSize()); }
double Utils::ComputeSigma(const std::vector<double>& values) { return Sigma(values.data(), int(values.size())); }
// Like ComputeMax, but an empty buffer gives -1e15.
double Utils::FindMaxValue(const Buf& buf) {
  return Fold(buf.Get(), buf.GetSize(), -1e15, [](double m, double x) { return std::max(m, x); });
}

double Utils::ComputeCurveMatchCoeff(const double* a, const double* b, int n) {
  if (!a || !b || n <= 0) return 1.0;
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += std::pow(std::fabs(a[i] - b[i]), 4.0);
  return 1.0 - std::clamp(std::pow(sum / n, 0.25), 0.0, 1.0);
}

// ---- Element-wise arithmetic, clipping and comparisons.

void Utils::AddValues(Buf* buf, const Buf& other) {
  // Only the part both buffers have is added; the rest of a longer buf stays as it is.
  int n = std::min(buf->GetSize(), other.GetSize());
  for (int i = 0; i < n; i++) buf->Get()[i] += other.Get()[i];
}

bool Utils::AddValues(Buf* out, const Buf& a, const Buf& b) {
  return Zip(out, a, b, [](double x, double y) { return x + y; });
}

void Utils::AddValues(Buf* buf, const double* other) {
  for (int i = 0; other && i < buf->GetSize(); i++) buf->Get()[i] += other[i];
}

void Utils::SubstractValues(Buf* buf, const Buf& other) {
  ZipInPlace(buf, other, [](double x, double y) { return x - y; });
}
void Utils::MultValues(Buf* buf, const Buf& other) {
  ZipInPlace(buf, other, [](double x, double y) { return x * y; });
}

void Utils::MultValues(double* values, int n, double v) {
  for (int i = 0; values && i < n; i++) values[i] *= v;
}

// Both end gains are reached exactly because the step divides by n - 1: five values from 0 to 1
// get 0, 0.25, 0.5, 0.75, 1. A single value gets from, which also avoids dividing by zero.
void Utils::MultValuesRamp(Buf* buf, double from, double to) {
  int n = buf->GetSize();
  for (int i = 0; i < n; i++) buf->Get()[i] *= n > 1 ? from + (to - from) * i / (n - 1) : from;
}

// A negative value with a fractional p becomes NaN; ApplySqrt below leaves negative values as they
// are instead.
void Utils::ApplyPow(Buf* buf, double p) {
  Map(buf, [p](double v) { return std::pow(v, p); });
}
void Utils::ApplySqrt(Buf* buf) {
  Map(buf, [](double v) { return v > 0 ? std::sqrt(v) : v; });
}
void Utils::ComputeAbs(Buf* buf) {
  Map(buf, [](double v) { return std::fabs(v); });
}
// The result is b minus a, so ApplyDiff on a copy of a gives b back, up to rounding.
bool Utils::ComputeDiff(Buf* out, const Buf& a, const Buf& b) {
  return Zip(out, a, b, [](double x, double y) { return y - x; });
}
// Also b minus a: b goes to Zip first, so the lambda's first parameter is b's value.
bool Utils::Diff(Buf* out, const Buf& a, const Buf& b) {
  return Zip(out, b, a, [](double y, double x) { return y - x; });
}
// A diff of another length is ignored as a whole rather than applied in part.
void Utils::ApplyDiff(Buf* buf, const Buf& diff) {
  if (diff.GetSize() == buf->GetSize()) ZipInPlace(buf, diff, [](double x, double y) { return x + y; });
}
// The limit stands first in std::max on purpose: a NaN fails the comparison and the limit is
// returned. With the arguments swapped the NaN would stay.
void Utils::ClipMin(Buf* buf, double min) {
  Map(buf, [min](double v) { return std::max(min, v); });
}
void Utils::ClipMax(Buf* buf, double max) {
  Map(buf, [max](double v) { return std::min(max, v); });
}
// The upper limit is applied last, so it wins where min is greater than max. NaN becomes min,
// provided min is not above max.
void Utils::ClipMinMax(double* v, double min, double max) { *v = std::min(max, std::max(min, *v)); }
// Limits the upper side alone: with a max of 1, -2 stays -2 here, while SamplesAntiClipping makes
// it -1.
void Utils::AntiClipping(Buf* buf, double max) { ClipMax(buf, max); }
void Utils::SamplesAntiClipping(Buf* buf, double max) { ClipMinMax(buf, -max, max); }
void Utils::ThresholdMin(Buf* buf, double min) {
  Map(buf, [min](double v) { return v < min ? 0.0 : v; });
}
// The threshold is a share of the largest signed value: for 1, 4, 10 and a ratio of 0.3 it is 3,
// and only the 1 is zeroed.
void Utils::ThresholdMinRel(Buf* buf, double ratio) { ThresholdMin(buf, ratio * FindMaxValue(*buf)); }

// Values up to kZero in size count as zero, and so do a null pointer and an empty range.
bool Utils::IsAllZero(const double* values, int n) {
  for (int i = 0; values && i < n; i++) {
    if (std::fabs(values[i]) > kZero) return false;
  }
  return true;
}

bool Utils::IsAllSmallerEps(const Buf& buf, double eps) {
  for (int i = 0; i < buf.GetSize(); i++) {
    if (std::fabs(buf.Get()[i]) > eps) return false;
  }
  return true;
}

bool Utils::IsEqual(const Buf& a, const Buf& b) { return IsMono(a, b, kEqual); }

// eps is an absolute limit for each pair of values, not for their sum. Lengths must agree; two
// empty buffers match.
bool Utils::IsMono(const Buf& left, const Buf& right, double eps) {
  if (left.GetSize() != right.GetSize()) return false;
  for (int i = 0; i < left.GetSize(); i++) {
    if (std::fabs(left.Get()[i] - right.Get()[i]) > eps) return false;
  }
  return true;
}

// Matches within kEqual rather than exactly, so values that carry rounding errors are replaced
// too.
void Utils::ReplaceValue(Buf* buf, double from, double to) {
  Map(buf, [from, to](double v) { return std::fabs(v - from) <= kEqual ? to : v; });
}

bool Utils::ChannelAllZero(const std::vector<Buf>& channels) {
  return std::all_of(channels.begin(), channels.end(), [](const Buf& b) { return IsAllZero(b); });
}

// ---- Buffer editing and resizing.

void Utils::FillAllZero(BASE_TypedBuf<int>* buf) {
  if (buf->GetSize() > 0) memset(buf->Get(), 0, sizeof(int) * buf->GetSize());
}
void Utils::FillAllZero(double* values, int n) {
  if (values && n > 0) memset(values, 0, sizeof(double) * n);
}
bool Utils::AddZeros(Buf* buf, int n) { return PadZerosRight(buf, n); }
// n is the growth, not the new length. The limit is tested by subtraction because adding first
// could overflow int.
bool Utils::GrowFillZeros(Buf* buf, int n) {
  return n <= INT_MAX - buf->GetSize() && ResizeFillZeros(buf, buf->GetSize() + n);
}

// Sets all n values to v, while ResizeFillValue2 writes v just from the old end on.
bool Utils::ResizeFillValue(Buf* buf, int n, double v) {
  return Generate(buf, n, [v](int) { return v; });
}

bool Utils::ResizeFillValue2(Buf* buf, int n, double v) {
  int old = buf->GetSize();
  if (!ResizeFillZeros(buf, n)) return false;
  for (int i = old; i < buf->GetSize(); i++) buf->Get()[i] = v;
  return true;
}

bool Utils::ResizeFillRandom(Buf* buf, int n, double max) {
  return Generate(buf, n, [max](int) { return Random01() * max; });
}

void Utils::GenNoise(Buf* buf) {
  Map(buf, [](double) { return Random01(); });
}

// An index beyond the end appends: the values already there stay.
bool Utils::InsertZeros(Buf* buf, int index, int n) { return InsertValues(buf, index, n, 0.0); }

// Grows the buffer at its end, then moves the tail up and fills the gap: 1, 2, 3 with two zeros at
// index 1 becomes 1, 0, 0, 2, 3. A negative index inserts at the front.
bool Utils::InsertValues(Buf* buf, int index, int n, double v) {
  int old = buf->GetSize();
  if (n <= 0) return true;
  if (!buf->Add(nullptr, n)) return false;
  index = std::clamp(index, 0, old);
  // Fetched after Add, since growing can move the storage and an earlier pointer would dangle. The
  // tail overlaps its new place, which memmove allows and memcpy does not.
  double* d = buf->Get();
  memmove(d + index + n, d + index, sizeof(double) * (old - index));
  for (int i = 0; i < n; i++) d[index + i] = v;
  return true;
}

// Keeps size - n values read from start onwards around the end, so start becomes the first value
// and the n values before it, counted cyclically, go. From 0, 1, 2, 3, 4 a start of 3 and an n of
// 2 leave 3, 4, 0. An n of 0 or less only rotates.
bool Utils::RemoveValuesCyclic(Buf* buf, int start, int n) {
  int size = buf->GetSize();
  if (size == 0) return true;  // nothing to keep or to read from
  if (n >= size) {
    buf->Clear();
    return true;
  }
  Buf old;
  if (!CopyInto(&old, *buf)) return false;
  int keep = size - std::max(0, n);
  // The second modulo brings a negative start into range: -1 of 5 gives -1, then 4.
  int first = ((start % size) + size) % size;
  for (int i = 0; i < keep; i++) buf->Get()[i] = old.Get()[(first + i) % size];
  buf->Truncate(keep);
  return true;
}

// Removes the n values that end at index, counted cyclically, and keeps the others in their order
// without rotating them: from 0, 1, 2, 3, 4 an index of 1 and an n of 3 remove 4, 0, 1 and leave
// 2, 3. Since kept never passes i, it works in place and needs no memory.
void Utils::RemoveValuesCyclic2(Buf* buf, int index, int n) {
  int size = buf->GetSize();
  if (n >= size) {
    buf->Clear();
    return;
  }
  if (n <= 0) return;
  // Here 0 < n < size, so the modulo cannot divide by zero even though an empty buffer has no
  // check of its own.
  int last = ((index % size) + size) % size;
  int kept = 0;
  for (int i = 0; i < size; i++) {
    bool removed = (last - i + size) % size < n;  // i lies among the n positions ending at last
    if (!removed) buf->Get()[kept++] = buf->Get()[i];
  }
  buf->Truncate(kept);
}

// Rotates towards the end, or towards the start for a negative shift: 1, 2, 3, 4 shifted by 1 is
// 4, 1, 2, 3. The copy keeps values that the rotation would overwrite before they are read.
bool Utils::ShiftSamples(Buf* buf, int shift) {
  int n = buf->GetSize();
  if (n == 0) return true;
  Buf old;
  if (!CopyInto(&old, *buf)) return false;
  int s = ((shift % n) + n) % n;
  for (int i = 0; i < n; i++) buf->Get()[(i + s) % n] = old.Get()[i];
  return true;
}

void Utils::Reverse(Buf* buf) { ReverseValues(buf); }
void Utils::Reverse(BASE_TypedBuf<int>* buf) { ReverseValues(buf); }

bool Utils::MakeSymmetry(Buf* out, const Buf& half) {
  int n = half.GetSize();
  Buf src;  // out may be half
  // The length test keeps 2 * n within int.
  if (n > INT_MAX / 2 || !CopyInto(&src, half)) return false;
  // The middle value appears twice: 1, 2, 3 becomes 1, 2, 3, 3, 2, 1.
  return Generate(out, 2 * n, [&](int i) { return src.Get()[i < n ? i : 2 * n - 1 - i]; });
}

void Utils::Permute(Buf* buf, const BASE_TypedBuf<int>& ids, bool forward) {
  PermuteValues(buf->Get(), buf->GetSize(), ids, forward);
}

void Utils::Permute(std::vector<std::vector<int>>* items, const BASE_TypedBuf<int>& ids, bool forward) {
  PermuteValues(items->data(), int(items->size()), ids, forward);
}

// Never changes dst's length: extra source values are dropped and extra places in dst keep what
// they held.
void Utils::CopyBuf(Buf* dst, const Buf& src) {
  int n = std::min(dst->GetSize(), src.GetSize());
  if (n > 0) memmove(dst->Get(), src.Get(), sizeof(double) * n);
}

bool Utils::CopyBuf(Buf* dst, const double* src, int n) { return !src || n < 0 || SetValues(dst, src, n); }

// dst must have room for all of src; nothing here can check it.
void Utils::CopyBuf(double* dst, const Buf& src) {
  if (dst && src.GetSize() > 0) memmove(dst, src.Get(), sizeof(double) * src.GetSize());
}

bool Utils::ScaleNearest(Buf* buf, int factor) {
  int n = buf->GetSize();
  if (factor <= 1 || n == 0) return true;
  Buf old;
  // Multiplied in 64 bits, so that a product too large for int is detected instead of overflowing.
  if (int64_t(n) * factor > INT_MAX || !CopyInto(&old, *buf)) return false;
  return Generate(buf, n * factor, [&](int i) { return old.Get()[i / factor]; });
}

bool Utils::ResizeLinear(Buf* buf, int n) { return ResizeLinear(buf, *buf, n); }

bool Utils::ResizeLinear(Buf* out, const Buf& in, int n) {
  int size = in.GetSize();
  if (size == 0 || n < 0) return true;
  Buf src;  // out may be in
  if (!CopyInto(&src, in)) return false;
  // The positions step by (size - 1) / n and so stop short of the last input value: 3 values
  // resized to 4 are read at 0, 0.5, 1 and 1.5.
  return Generate(out, n, [&](int i) { return InterpAt(src.Get(), size, double(i) * (size - 1) / n); });
}

// Like ResizeLinear, but the last output value is set to the last input value, which the plain
// version does not reach. It is noted before the resize overwrites it. An n of 0 or less leaves
// the buffer alone.
bool Utils::ResizeLinear2(Buf* buf, int n) {
  int size = buf->GetSize();
  if (size == 0 || n <= 0) return true;
  double last = buf->Get()[size - 1];
  if (!ResizeLinear(buf, n)) return false;
  buf->Get()[n - 1] = last;
  return true;
}

// Replaces samples of the unwanted sign with the last kept one: with positive set, -1, 2, -3, -4,
// 5 becomes -1, 2, 2, 2, 5. Zero is kept either way, and unwanted samples before the first kept
// one stay.
void Utils::CutHalfSamples(Buf* buf, bool positive) {
  auto kept = [positive](double v) { return positive ? v >= 0 : v <= 0; };
  double* d = buf->Get();
  int n = buf->GetSize(), i = 0;
  while (i < n && !kept(d[i])) i++;
  // Starts one past the first kept sample, so d[i - 1] exists and already holds a kept value. If
  // none was found, i is past the end and nothing changes.
  for (i++; i < n; i++) {
    if (!kept(d[i])) d[i] = d[i - 1];
  }
}

// One missing side makes the other one the mono signal at full level instead of halving it. With
// both missing, or a negative n, mono stays as it was.
bool Utils::StereoToMono(Buf* mono, const double* left, const double* right, int n) {
  if (n < 0 || (!left && !right)) return true;
  if (!left || !right) return CopyBuf(mono, left ? left : right, n);
  return Generate(mono, n, [&](int i) { return (left[i] + right[i]) * 0.5; });
}

bool Utils::StereoToMono(Buf* mono, const Buf& left, const Buf& right) {
  if (left.GetSize() == 0 && right.GetSize() == 0) return true;
  if (left.GetSize() == 0 || right.GetSize() == 0) return CopyInto(mono, left);
  return ComputeAvg(mono, left, right);  // nothing when right is shorter
}

bool Utils::StereoToMono(Buf* mono, const std::vector<Buf>& channels) {
  if (channels.size() == 1) return CopyInto(mono, channels[0]);
  // Channels beyond the second do not enter the mix, and an empty set leaves mono as it was.
  return channels.size() < 2 || ComputeAvg(mono, channels[0], channels[1]);
}

// Keeps two channels and writes the same mean into both. A single channel is doubled first, after
// which the averaging changes nothing; first two channels of different lengths are left alone.
bool Utils::StereoToMono(std::vector<Buf>* channels) {
  if (channels->size() == 1) {
    Buf copy;
    if (!CopyInto(&copy, (*channels)[0])) return false;
    channels->push_back(std::move(copy));
  }
  if (channels->size() < 2 || (*channels)[0].GetSize() != (*channels)[1].GetSize()) return true;
  double* l = (*channels)[0].Get();
  double* r = (*channels)[1].Get();
  for (int i = 0; i < (*channels)[0].GetSize(); i++) l[i] = r[i] = (l[i] + r[i]) * 0.5;
  return true;
}

// Written with two weights so that t = 1 gives exactly b, which a + t * (b - a) can miss by
// rounding. A t outside 0..1 extrapolates.
double Utils::Interp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

bool Utils::Interp(Buf* out, const Buf* a, const Buf* b, double t) {
  return !a || !b || Zip(out, *a, *b, [t](double x, double y) { return Interp(x, y, t); });
}

// u runs along the first index of corners and v along the second, so u = 0, v = 1 gives
// corners[0][1]. Both intermediate rows are finished before out is written, so out may be one of
// the corners.
bool Utils::Interp2D(Buf* out, const Buf corners[2][2], double u, double v) {
  int n = corners[0][0].GetSize();
  if (corners[0][1].GetSize() != n || corners[1][0].GetSize() != n || corners[1][1].GetSize() != n) return true;
  Buf t0, t1;
  return Interp(&t0, &corners[0][0], &corners[1][0], u) && Interp(&t1, &corners[0][1], &corners[1][1], u) &&
         Interp(out, &t0, &t1, v);
}

void Utils::Mix(double* out, double* a, double* b, int n, double t) {
  for (int i = 0; out && a && b && i < n; i++) out[i] = a[i] * (1.0 - t) + b[i] * t;
}

// ---- Further fades.

void Utils::Fade(const Buf& a, const Buf& b, double* out, double start, double end) {
  int n = a.GetSize();
  if (!out || b.GetSize() < n) return;
  for (int i = 0; i < n - 1; i++) out[i] = Interp(a.Get()[i], b.Get()[i], Ramp(i, n - 1, start, end));
}

// The ramp picks a point between from and to, and that is the weight of b: where Ramp gives 0 it
// is from, where it gives 1 it is to.
void Utils::Fade(const Buf& a, const Buf& b, double* out, double start, double end, double from, double to) {
  int n = a.GetSize();
  if (!out || b.GetSize() < n) return;
  for (int i = 0; i < n; i++) out[i] = Interp(a.Get()[i], b.Get()[i], Interp(from, to, Ramp(i, n, start, end)));
}

void Utils::DoubleFade(Buf* buf, const Buf& other, double start, double end) {
  if (other.GetSize() >= buf->GetSize()) DoubleFade(buf->Get(), other.Get(), buf->GetSize(), start, end);
}

// The gain falls from 1 at from to 0 at to, both inclusive: over 2..6 it is 1, 0.75, 0.5, 0.25, 0.
// The range is cut to the buffer first, so the whole ramp fits into what is left. Samples after to
// keep their level, and a range of one sample is skipped since it would divide by zero.
void Utils::FadeOut(Buf* buf, int from, int to) {
  if (!ClampRange(buf->GetSize(), &from, &to) || from >= to) return;
  for (int i = from; i <= to; i++) buf->Get()[i] *= 1.0 - double(i - from) / (to - from);
}

// ---- Decibels and normalised axes.

double Utils::AmpToDB(double a, double eps, double minDB) {
  return std::fabs(a) > eps ? std::log(std::fabs(a)) * kLnToDB : minDB;
}

bool Utils::AmpToDB(Buf* out, const Buf& in, double eps, double minDB) {
  return Generate(out, in.GetSize(), [&](int i) { return AmpToDB(in.Get()[i], eps, minDB); });
}

bool Utils::AmpToDB(Buf* buf, double eps, double minDB) { return AmpToDB(buf, *buf, eps, minDB); }

// This variant has no floor: a zero sample gives minus infinity.
bool Utils::AmpToDB(Buf* out, const Buf& in) {
  return Generate(out, in.GetSize(), [&](int i) { return std::log(std::fabs(in.Get()[i])) * kLnToDB; });
}

// Ignores the eps it is given and uses 1e-8.
double Utils::AmpToDBClip(double a, double, double minDB) { return std::max(minDB, AmpToDB(a, 1e-8, minDB)); }
bool Utils::AmpToDBNorm(Buf* buf, double eps, double minDB) { return AmpToDBNorm(buf, *buf, eps, minDB); }
void Utils::DBToAmp(Buf* buf) {
  Map(buf, [](double v) { return std::pow(10.0, v / 20.0); });
}

// Takes a position on a scale where 1 is 0 dB and 0 is minDB: with a minDB of -60, 0.5 means -30
// dB, about 0.032. The second parameter is not used.
double Utils::DBToAmpNorm(double x, double, double minDB) {
  return std::pow(10.0, minDB * (1.0 - std::max(minDB, x)) / 20.0);
}

void Utils::DBToAmpNorm(Buf* buf, double eps, double minDB) {
  Map(buf, [=](double v) { return DBToAmpNorm(v, eps, minDB); });
}

double Utils::NormalizedXTodBInv(double x, double minX, double maxX) {
  double lo = 20.0 * std::log10(std::fabs(minX)), hi = 20.0 * std::log10(std::fabs(maxX));
  double d = lo + (hi - lo) * x;
  if (d > 0) d = std::pow(10.0, d / 20.0);
  return (d - minX) / (maxX - minX);
}

// With limits of -40 and 0, an amplitude of 0.1 is -20 dB and gives 0.5; NormalizedYTodBInv turns
// that 0.5 back into 0.1.
double Utils::NormalizedYTodB2(double y, double minDB, double maxDB) {
  return (20.0 * std::log10(std::fabs(y)) - minDB) / (maxDB - minDB);
}

double Utils::NormalizedYTodB3(double y, double min, double max) { return NormalizedXTodB(y, min, max); }

double Utils::NormalizedYTodBInv(double y, double minDB, double maxDB) {
  return std::pow(10.0, (y * (maxDB - minDB) + minDB) / 20.0);
}

// The mean is taken on the normalised decibel axis and then turned back into an amplitude, so it
// differs from the mean of a and b themselves.
double Utils::AverageYDB(double a, double b, double minDB, double maxDB) {
  double y = (NormalizedYTodB(a, minDB, maxDB) + NormalizedYTodB(b, minDB, maxDB)) * 0.5;
  return NormalizedYTodBInv(y, minDB, maxDB);
}

// ---- Further decimations.

// Decimates src (a copy of in: out may be in) into out, sized by
// PrepareDecimation, with decimate(src).
template <class F>
static bool DecimateFromCopy(Buf* out, const Buf& in, double factor, F decimate) {
  Buf src;
  if (!CopyInto(&src, in)) return false;
  Decimation step = PrepareDecimation(out, src, factor);
  // decimate runs only when PrepareDecimation asks for it; any other outcome except lack of memory
  // counts as done.
  if (step == Decimation::kDecimate) decimate(src);
  return step != Decimation::kNoMemory;
}

bool Utils::DecimateValuesDb(Buf* out, const Buf& in, double factor, double floorDB) {
  if (in.GetSize() == 0) return true;
  return DecimateFromCopy(out, in, factor, [&](const Buf& src) {
    // The larger of the competing values is kept, so peaks survive the decimation.
    DecimateKeeping(out, src, factor, floorDB, [](double kept, double v) { return std::max(kept, v); });
  });
}

// Halves repeatedly while more than twice the target is left, then takes one last step of at least
// about a half: 1000 values at 0.1 go to 500, 250, 125 and then by 0.8 to 100. All steps work on a
// copy, so out is untouched if one fails and may be the same buffer as in.
bool Utils::DecimateSamples2(Buf* out, const Buf& in, double factor) {
  int n = in.GetSize();
  if (n == 0) return true;
  // The negated comparison sends a NaN factor this way too, along with those outside 0..1.
  if (!(factor > 0.0) || factor >= 1.0) return DecimateSamples(out, in, factor);
  int target = static_cast<int>(n * factor);
  Buf work;
  if (!CopyInto(&work, in)) return false;
  // The second condition ends the loop for a target of 0, where a single value would still be more
  // than twice the target.
  while (work.GetSize() > 2 * target && work.GetSize() > 1) {
    if (!DecimateSamples(&work, 0.5)) return false;
  }
  int cur = work.GetSize();
  if (cur > target) {
    // The last step's factor must give exactly target values.
    double f = double(target) / cur;
    while (static_cast<int>(cur * f) < target) f = std::nextafter(f, 1.0);
    if (!DecimateSamples(&work, f)) return false;
  }
  *out = std::move(work);
  return true;
}

// A factor of 1 or more copies, as the other decimations do.
bool Utils::DecimateSamplesFast(Buf* out, const Buf& in, double factor) {
  // Noted before the decimation resizes out, which may be the same buffer; the lambda needs the
  // input's length.
  int n = in.GetSize();
  return DecimateFromCopy(out, in, factor, [&](const Buf& src) {
    // Picks every step-th value without averaging: a factor of 0.3 gives a step of 3 and reads
    // places 0, 3, 6 and so on.
    int step = out->GetSize() > 0 ? static_cast<int>(1.0 / factor) : 1;  // a kept value means 1 / factor <= n
    for (int k = 0; k < out->GetSize(); k++) out->Get()[k] = src.Get()[std::min(n - 1, k * step)];
  });
}

bool Utils::DecimateSamplesFast(Buf* buf, double factor) { return DecimateSamplesFast(buf, *buf, factor); }

// ---- Plug-in sizes.

int Utils::PlugComputeBufferSize(int bufferSize, double sampleRate) {
  // The size grows by whole multiples of the 44100 Hz one: 48000 rounds to 1 and 96000 to 2, so
  // 512 becomes 512 and 1024. Lower rates never shrink it.
  return bufferSize * std::max(1, static_cast<int>(std::lround(sampleRate / 44100.0)));
}

// ---- Scalar mathematics and parameter shapes.

double Utils::Round(double x, int digits) {
  // A negative digits rounds to tens and beyond: -1 turns 14 into 10. Halves go away from zero.
  double scale = std::pow(10.0, digits);
  return std::round(x * scale) / scale;
}

void Utils::Round(double* values, int n, int digits) {
  for (int i = 0; values && i < n; i++) values[i] = Round(values[i], digits);
}

double Utils::FactorToDivFactor(double x, double base) { return std::pow(base, x); }

// Returns the number of roots and writes just that many entries. For 1, -3, 2 the discriminant is
// 1 and the roots are 1 and 2; a negative a gives the larger root first. With a and b both 0 the
// answer is 0 whatever c is.
int Utils::SecondOrderEqSolve(double a, double b, double c, double roots[2]) {
  if (a == 0.0) {
    if (b == 0.0) return 0;
    roots[0] = -c / b;
    return 1;
  }
  double D = b * b - 4.0 * a * c;
  if (D > 0) {
    roots[0] = (-b - std::sqrt(D)) / (2.0 * a);
    roots[1] = (-b + std::sqrt(D)) / (2.0 * a);
    return 2;
  }
  // A discriminant slightly below 0 is taken for a double root that rounding has pushed under
  // zero.
  if (std::fabs(D) < kEqual) {
    roots[0] = -b / (2.0 * a);
    return 1;
  }
  return 0;
}

// Euclid's method on real numbers, with a remainder under 0.001 taken as zero because rounding
// seldom leaves an exact one: 0.75 and 0.5 give 0.25.
double Utils::gcd(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  // Without this test the loop would not end: fmod turns such input into NaN, and every comparison
  // with NaN is false.
  if (!std::isfinite(a) || !std::isfinite(b)) return NAN;
  for (;;) {
    if (a < b) std::swap(a, b);
    if (b < 0.001) return a;
    a = std::fmod(a, b);
  }
}

// A single value comes back as it is, sign included, since no pair is reduced.
double Utils::gcd(const std::vector<double>& values) {
  if (values.empty()) return 0.0;
  double g = values[0];
  for (size_t i = 1; i < values.size(); i++) g = gcd(g, values[i]);
  return g;
}

double Utils::FindNearestHarmonic(double f, double fundamental) {
  // Anything below the fundamental gives the fundamental, so harmonic 0 is never returned; the
  // negated comparison catches a NaN f as well. For 260 over 100 the line below gives 3 * 100 =
  // 300.
  if (!(f >= fundamental) || fundamental <= 0) return fundamental;
  return std::floor(f / fundamental + 0.5) * fundamental;
}

// At 0 both coefficients are 1, and moving to one side lowers only the other signal: 0.25 gives a
// = 0.75 and b = 1, while -0.25 gives a = 1 and b = 0.75. The range is -1 to 1; beyond it a
// coefficient turns negative.
void Utils::MixParamToCoeffs(double mix, double* a, double* b) {
  *a = mix <= 0 ? 1.0 : 1.0 - mix;
  *b = mix <= 0 ? 1.0 + mix : 1.0;
}

double Utils::ComputeDist(double p[2], double q[2]) {
  float dx = float(p[0] - q[0]), dy = float(p[1] - q[1]);
  return std::sqrt(dx * dx + dy * dy);
}

// A shape above 1 lifts values between 0 and 1: with 2, 0.25 becomes 0.5.
double Utils::ApplyParamShape(double x, double shape) { return std::pow(x, 1.0 / shape); }
void Utils::ApplyParamShape(Buf* buf, double shape) {
  Map(buf, [shape](double v) { return ApplyParamShape(v, shape); });
}

// Shapes the size and puts the sign back, so both half-waves bend alike and pow never gets a
// negative base, which could give NaN.
void Utils::ApplyParamShapeWaveform(Buf* buf, double shape) {
  Map(buf, [shape](double v) { return v < 0 ? -ApplyParamShape(-v, shape) : ApplyParamShape(v, shape); });
}

// Gives the shape with which ApplyParamShape moves the value 0 of the range to the middle: for
// -10..30, 0 lies at 0.25, the shape is 2, and 0.25 becomes 0.5. It needs min below 0 and max
// above 0.
double Utils::ComputeShapeForCenter0(double min, double max) { return -std::log2(-min / (max - min)); }

// ---- Value files for inspection.

void Utils::AppendValuesFile(const char* path, const Buf& values, char sep) { AppendText(path, values, sep); }
void Utils::AppendValuesFile(const char* path, const BASE_TypedBuf<float>& values, char sep) {
  AppendText(path, values, sep);
}
void Utils::AppendValuesFileBin(const char* path, const Buf& values) {
  AppendRaw(path, values.Get(), values.GetSize());
}
void Utils::AppendValuesFileBin(const char* path, const BASE_TypedBuf<float>& values) {
  AppendRaw(path, values.Get(), values.GetSize());
}

void Utils::AppendValuesFileBinFloat(const char* path, const Buf& values) {
  // Narrowed to float before writing, so the file has the same layout as one from the float
  // overload of AppendValuesFileBin.
  std::vector<float> f(values.Get(), values.Get() + values.GetSize());
  AppendRaw(path, f.data(), int(f.size()));
}
