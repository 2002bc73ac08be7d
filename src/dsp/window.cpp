#include "dsp/window.h"

#include <cmath>

#include "dsp/utils.h"

namespace {
constexpr double kColaTolerance = 0.001;

// Fills out with f(hann[i]); nothing for n <= 0 or when out cannot hold n
// values (what it held stays as it was).
template <class F>
void MakeFromHanning(int n, BASE_TypedBuf<double>* out, F f) {
  if (n <= 0) return;
  Window::MakeHanning(n, out);
  if (out->GetSize() != n) return;
  for (int i = 0; i < n; i++) out->Get()[i] = f(out->Get()[i]);
}
}  // namespace

void Window::MakeHanning(int n, BASE_TypedBuf<double>* out) {
  if (n <= 0 || !out->Resize(n)) return;
  if (n == 1) {
    out->Get()[0] = 1.0;
    return;
  }
  for (int i = 0; i < n; i++) out->Get()[i] = 0.5 * (1.0 - std::cos(2.0 * M_PI * i / (n - 1)));
}

void Window::MakeHanningPow(int n, double power, BASE_TypedBuf<double>* out) {
  MakeFromHanning(n, out, [power](double h) { return std::pow(h, power); });
}

void Window::MakeSquare(int n, double value, BASE_TypedBuf<double>* out) {
  if (n <= 0 || !out->Resize(n)) return;
  Utils::FillAllValue(out, value);
}

double Window::CheckCOLA(const BASE_TypedBuf<double>* win, int overlap) {
  int n = win->GetSize();
  if (n == 0 || overlap < 1 || overlap > n) return -1.0;
  int hop = static_cast<int>(static_cast<double>(n) / overlap);
  BASE_TypedBuf<double> sum;
  sum.Set(nullptr, n);
  const double* w = win->Get();
  for (int shift = 0; shift < n; shift += hop) {
    for (int i = 0; i < n; i++) sum.Get()[i] += w[(shift + i) % n];
  }
  double level = Utils::ComputeAvg(sum.Get(), n);
  for (int i = 0; i < n; i++) {
    if (!(std::fabs(sum.Get()[i] - level) <= kColaTolerance)) return -1.0;
  }
  return level;
}

void Window::NormalizeWindow(BASE_TypedBuf<double>* win, int overlap) {
  double level = CheckCOLA(win, overlap);
  if (level > 0.0) NormalizeWindow(win, level);
}

void Window::NormalizeWindow(BASE_TypedBuf<double>* win, double level) {
  if (level == 0.0) return;
  Utils::MultValues(win, 1.0 / level);
}

void Window::MakeRootHanning(int n, BASE_TypedBuf<double>* out) {
  MakeFromHanning(n, out, [](double h) { return 0.5 * std::sqrt(h); });
}

void Window::MakeRootHanning2(int n, BASE_TypedBuf<double>* out) {
  MakeFromHanning(n, out, [](double h) { return std::sqrt(h); });
}

void Window::MakeRoot2Hanning(int n, BASE_TypedBuf<double>* out) {
  MakeFromHanning(n, out, [](double h) { return std::sqrt(std::sqrt(h)); });
}

void Window::MakeAnalysisHanning(int n, BASE_TypedBuf<double>* out) {
  MakeHanning(n, out);
  if (n <= 0) return;
  double sum = Utils::ComputeAvg(out->Get(), n) * n;
  Utils::MultValues(out, 2.0 / sum);
}

void Window::MakeSynthesisHanning(int n, BASE_TypedBuf<double>* out) {
  MakeAnalysisHanning(n, out);
  if (n <= 0) return;
  double squares = 0.0;
  for (int i = 0; i < n; i++) squares += out->Get()[i] * out->Get()[i];
  Utils::MultValues(out, 1.0 / squares);
}

void Window::MakeTriangular(int n, BASE_TypedBuf<double>* out) {
  if (n <= 0 || !out->Resize(n)) return;
  int half = n / 2;
  if (half == 0) {
    out->Get()[0] = 1.0;
    return;
  }
  for (int i = 0; i < n; i++) out->Get()[i] = (i < half ? i : n - i) / static_cast<double>(half);
}

double Window::Gaussian(double sigma, double x) {
  return std::exp(-x * x / (2.0 * sigma * sigma)) / (sigma * std::sqrt(2.0 * M_PI));
}

void Window::MakeGaussian(double sigma, int n, BASE_TypedBuf<double>* out) {
  if (n <= 0 || !out->Resize(n)) return;
  for (int i = 0; i < n; i++) out->Get()[i] = Gaussian(sigma, 4.0 * (2.0 * i / n - 1.0));
}

void Window::MakeGaussian2(double sigma, int n, BASE_TypedBuf<double>* out) {
  if (n <= 0 || !out->Resize(n)) return;
  for (int i = 0; i < n; i++) {
    double c = (i - (n - 1) / 2.0) / (2.0 * n * sigma);
    out->Get()[i] = std::exp(-c * c);
  }
}

void Window::MakeHanningKernel(int n, BASE_TypedBuf<double>* out) {
  if (n <= 0 || n % 2 == 0 || n > 46340 || !out->Resize(n * n)) return;
  int h = n / 2;
  if (h == 0) {
    out->Get()[0] = 1.0;
    return;
  }
  double r = std::sqrt(2.0 * h * h);
  for (int i = -h; i <= h; i++) {
    for (int k = -h; k <= h; k++) {
      double d = std::sqrt((i * i + k * k) / r);
      out->Get()[(i + h) * n + (k + h)] = 0.5 * (1.0 - std::cos(M_PI * (1.0 - d)));
    }
  }
}

void Window::Apply(const BASE_TypedBuf<double>& win, BASE_TypedBuf<double>* buf) {
  int n = win.GetSize();
  if (n == 0 || buf->GetSize() != n) return;
  double* x = buf->Get();
  const double* w = win.Get();
  for (int i = 0; i < n; i++) x[i] *= w[i];
}
