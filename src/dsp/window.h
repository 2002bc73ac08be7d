// Window: static makers of analysis windows in a BASE_TypedBuf<double> (the
// output is resized to n values), the constant-overlap-add check and
// normalisation. A maker returns true when out holds the window; false, with
// out as it was, for n <= 0 or when out cannot grow. Hann-family windows are
// symmetric (denominator n - 1: zero at both ends); a one-value Hann window
// is {1}. Stateless and reentrant.
#pragma once

#include "base/heapbuf.h"

class Window {
 public:
  // 0.5 (1 - cos(2 pi i / (n - 1)))
  static bool MakeHanning(int n, BASE_TypedBuf<double>* out);
  // Hann raised to power.
  static bool MakeHanningPow(int n, double power, BASE_TypedBuf<double>* out);
  // n copies of value.
  static bool MakeSquare(int n, double value, BASE_TypedBuf<double>* out);

  // The level of the window overlap-added circularly at hop n / overlap, or
  // -1 when it is not constant within 0.001, or when overlap is below 1 or
  // above the window length.
  static double CheckCOLA(const BASE_TypedBuf<double>* win, int overlap);
  // Divides by CheckCOLA(win, overlap); unchanged when the check fails.
  static void NormalizeWindow(BASE_TypedBuf<double>* win, int overlap);
  // Divides by level; unchanged for a level of 0.
  static void NormalizeWindow(BASE_TypedBuf<double>* win, double level);

  static bool MakeRootHanning(int n, BASE_TypedBuf<double>* out);   // 0.5 sqrt(hann)
  static bool MakeRootHanning2(int n, BASE_TypedBuf<double>* out);  // sqrt(hann)
  static bool MakeRoot2Hanning(int n, BASE_TypedBuf<double>* out);  // hann^(1/4)
  // Hann scaled by 2 / sum(hann).
  static bool MakeAnalysisHanning(int n, BASE_TypedBuf<double>* out);
  // The analysis Hann divided by the sum of its own squares.
  static bool MakeSynthesisHanning(int n, BASE_TypedBuf<double>* out);
  // i / (n/2) rising, then (n - i) / (n/2) falling (integer n/2).
  static bool MakeTriangular(int n, BASE_TypedBuf<double>* out);
  // exp(-x^2 / (2 sigma^2)) / (sigma sqrt(2 pi))
  static double Gaussian(double sigma, double x);
  // The Gaussian at t = 4 (2 i / n - 1).
  static bool MakeGaussian(double sigma, int n, BASE_TypedBuf<double>* out);
  // exp(-c^2) with c = (i - (n - 1) / 2) / (2 n sigma).
  static bool MakeGaussian2(double sigma, int n, BASE_TypedBuf<double>* out);
  // n x n radial Hann kernel, row-major; n must be odd (even n: untouched).
  static bool MakeHanningKernel(int n, BASE_TypedBuf<double>* out);
  // buf *= win element-wise when both have the same non-zero size.
  static void Apply(const BASE_TypedBuf<double>& win, BASE_TypedBuf<double>* buf);
};
