/*
 * Builds windows from per-index formulas, measures how they overlap-add, and scales or applies
 * them. Most makers hand a formula to one shared helper, which sizes the buffer first and reports
 * failure, and the Hann variants reshape a single Hann formula. The analysis and synthesis
 * versions build on each other, rescaling a buffer that is already filled. Normalising by overlap
 * runs the overlap check first and divides by the level it finds.
 */
#include "dsp/window.h"

#include <cmath>

#include "dsp/utils.h"

namespace {
constexpr double kColaTolerance = 0.001;

// Sizes out to n values (n > 0) and sets each to value(i); false (out as it
// was) when out cannot grow or n <= 0.
template <class F>
bool Fill(int n, BASE_TypedBuf<double>* out, F value) {
  if (n <= 0 || !out->Resize(n)) return false;
  for (int i = 0; i < n; i++) out->Get()[i] = value(i);
  return true;
}

// A single value needs its own case, since n - 1 would make the fraction 0 / 0. For n = 5 the
// values are 0, 0.5, 1, 0.5, 0.
double Hann(int i, int n) { return n == 1 ? 1.0 : 0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1))); }

// out[i] = f(hann[i]).
template <class F>
bool MakeFromHanning(int n, BASE_TypedBuf<double>* out, F f) {
  return Fill(n, out, [&](int i) { return f(Hann(i, n)); });
}

// Value i of the window overlap-added circularly at hop.
double OverlapSum(const double* w, int n, int hop, int i) {
  double sum = 0.0;
  // The loop ends only for a hop of at least 1. It runs until shift reaches n, so n = 10 with hop
  // 2 adds five values.
  for (int shift = 0; shift < n; shift += hop) sum += w[(shift + i) % n];
  return sum;
}
}  // namespace

bool Window::MakeHanning(int n, BASE_TypedBuf<double>* out) {
  return Fill(n, out, [n](int i) { return Hann(i, n); });
}

bool Window::MakeHanningPow(int n, double power, BASE_TypedBuf<double>* out) {
  return MakeFromHanning(n, out, [power](double h) { return std::pow(h, power); });
}

bool Window::MakeSquare(int n, double value, BASE_TypedBuf<double>* out) {
  return Fill(n, out, [value](int) { return value; });
}

// The overlap sums are computed twice (for their mean, then against it)
// rather than kept: the check needs no memory.
double Window::CheckCOLA(const BASE_TypedBuf<double>* win, int overlap) {
  int n = win->GetSize();
  // Holding overlap to n or less keeps the truncated hop below at 1 or more.
  if (n == 0 || overlap < 1 || overlap > n) return -1.0;
  int hop = static_cast<int>(static_cast<double>(n) / overlap);
  const double* w = win->Get();
  double total = 0.0;
  for (int i = 0; i < n; i++) total += OverlapSum(w, n, hop, i);
  double level = total / n;
  for (int i = 0; i < n; i++) {
    // Written as a negated <= so that a NaN sum fails the check too.
    if (!(std::fabs(OverlapSum(w, n, hop, i) - level) <= kColaTolerance)) return -1.0;
  }
  return level;
}

void Window::NormalizeWindow(BASE_TypedBuf<double>* win, int overlap) {
  double level = CheckCOLA(win, overlap);
  // A double level picks the overload that divides; an int would be taken as an overlap and run
  // the check again.
  if (level > 0.0) NormalizeWindow(win, level);
}

void Window::NormalizeWindow(BASE_TypedBuf<double>* win, double level) {
  if (level == 0.0) return;
  Utils::MultValues(win, 1.0 / level);
}

bool Window::MakeRootHanning(int n, BASE_TypedBuf<double>* out) {
  return MakeFromHanning(n, out, [](double h) { return 0.5 * std::sqrt(h); });
}

bool Window::MakeRootHanning2(int n, BASE_TypedBuf<double>* out) {
  return MakeFromHanning(n, out, [](double h) { return std::sqrt(h); });
}

bool Window::MakeRoot2Hanning(int n, BASE_TypedBuf<double>* out) {
  return MakeFromHanning(n, out, [](double h) { return std::sqrt(std::sqrt(h)); });
}

bool Window::MakeAnalysisHanning(int n, BASE_TypedBuf<double>* out) {
  if (!MakeHanning(n, out)) return false;
  double sum = Utils::ComputeAvg(out->Get(), n) * n;
  Utils::MultValues(out, 2.0 / sum);
  return true;
}

bool Window::MakeSynthesisHanning(int n, BASE_TypedBuf<double>* out) {
  if (!MakeAnalysisHanning(n, out)) return false;
  double squares = 0.0;
  for (int i = 0; i < n; i++) squares += out->Get()[i] * out->Get()[i];
  // The squares are those of the already scaled window, so analysis times synthesis sums to 1 over
  // the window. For n = 9 they add up to 0.75.
  Utils::MultValues(out, 1.0 / squares);
  return true;
}

bool Window::MakeTriangular(int n, BASE_TypedBuf<double>* out) {
  int half = n / 2;
  return Fill(n, out, [=](int i) { return half == 0 ? 1.0 : (i < half ? i : n - i) / static_cast<double>(half); });
}

double Window::Gaussian(double sigma, double x) {
  return std::exp(-x * x / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * M_PI));
}

bool Window::MakeGaussian(double sigma, int n, BASE_TypedBuf<double>* out) {
  // The position runs from -4 up to just short of 4, with the peak at i = n / 2.
  return Fill(n, out, [=](int i) { return Gaussian(sigma, 4.0 * (2.0 * i / n - 1.0)); });
}

bool Window::MakeGaussian2(double sigma, int n, BASE_TypedBuf<double>* out) {
  return Fill(n, out, [=](int i) {
    double c = (i - (n - 1) / 2.0) / (2.0 * n * sigma);
    return std::exp(-c * c);
  });
}

bool Window::MakeHanningKernel(int n, BASE_TypedBuf<double>* out) {
  // 46340 is the largest n whose square fits a 32-bit int.
  if (n <= 0 || n % 2 == 0 || n > 46340 || !out->Resize(n * n)) return false;
  int h = n / 2;
  // For n = 1 the radius r would be 0 and the distance 0 / 0.
  if (h == 0) {
    out->Get()[0] = 1.0;
    return true;
  }
  double r = std::sqrt(2.0 * h * h);
  for (int i = -h; i <= h; i++) {
    for (int k = -h; k <= h; k++) {
      double d = std::sqrt((i * i + k * k) / r);
      out->Get()[(i + h) * n + (k + h)] = 0.5 * (1.0 - std::cos(M_PI * (1.0 - d)));
    }
  }
  return true;
}

void Window::Apply(const BASE_TypedBuf<double>& win, BASE_TypedBuf<double>* buf) {
  int n = win.GetSize();
  if (n == 0 || buf->GetSize() != n) return;
  double* x = buf->Get();
  const double* w = win.Get();
  for (int i = 0; i < n; i++) x[i] *= w[i];
}
