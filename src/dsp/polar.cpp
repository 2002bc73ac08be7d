#include "dsp/polar.h"

#include <algorithm>
#include <cmath>

#include <immintrin.h>

#include "base/cpu.h"

// The wide kernels rely on plain IEEE operations in the order written (no
// fused multiply-add).
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace {
const double kReduceLimit = 1e5;

const double kLargest = 1.79769313486231570815e+308;

void FromComplexNarrow(const BASE_FFT_COMPLEX* bins, double* magns, double* phases, int n) {
  for (int i = 0; i < n; i++) {
    magns[i] = std::sqrt(bins[i].re * bins[i].re + bins[i].im * bins[i].im);
    phases[i] = std::atan2(bins[i].im, bins[i].re);
  }
}

void ToComplexNarrow(const double* magns, const double* phases, BASE_FFT_COMPLEX* bins, int n) {
  for (int i = 0; i < n; i++)
    bins[i] = BASE_FFT_COMPLEX{magns[i] * std::cos(phases[i]), magns[i] * std::sin(phases[i])};
}

// Four bins at a time, for processors with AVX2: V holds four doubles, I
// their bits.
BASE_AVX2_BEGIN
typedef double V __attribute__((vector_size(32)));
typedef long long I __attribute__((vector_size(32)));
const int kLanes = 4;

// Sine and cosine of x (|x| below kReduceLimit) by reduction to
// [-pi/4, pi/4] in three parts of pi/2 and the classic minimax kernels.
inline void SinCosLanes(const V& x, V* sinOut, V* cosOut) {
  const double invPio2 = 6.36619772367581382433e-01;
  const double pio2a = 1.57079632673412561417e+00;   // first 33 bits of pi/2
  const double pio2b = 6.07710050630396597660e-11;   // next 33 bits
  const double pio2bt = 2.02226624879595063154e-21;  // pi/2 - pio2a - pio2b
  const double round = 6755399441055744.0;           // 1.5 * 2^52
  V shifted = x * invPio2 + round;
  V q = shifted - round;
  I quadrant = (I)shifted & 3;
  // r + tail = x - q * pi/2, with q * pio2a and q * pio2b exact.
  V t = x - q * pio2a;
  V w = q * pio2b;
  V r = t - w;
  w = q * pio2bt - ((t - r) - w);
  V y = r - w;
  V tail = (r - y) - w;

  V z = y * y;
  V v = z * y;
  V ps = 8.33333333332248946124e-03 +
         z * (-1.98412698298579493134e-04 +
              z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)));
  V s = y - ((z * (0.5 * tail - v * ps) - tail) - v * -1.66666666666666324348e-01);
  V pc = z * (4.16666666666666019037e-02 +
              z * (-1.38888888888741095749e-03 +
                   z * (2.48015872894767294178e-05 +
                        z * (-2.75573143513906633035e-07 +
                             z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  // 1 - z/2 loses bits for larger y: take qx = y/4 cut to 21 bits of
  // mantissa (exact in 1 - qx) out first; qx is 0 below 0.3.
  V ay = (V)((I)y & 0x7fffffffffffffffLL);
  I small = ay < 0.3;
  I large = ay > 0.78125;
  V cut = (V)((I)(ay * 0.25) & (long long)0xffffffff00000000ULL);
  V qx = (V)(((I)cut & ~large & ~small) | ((I)(V{} + 0.28125) & large));
  V hz = 0.5 * z - qx;
  V c = (1.0 - qx) - (hz - (z * pc - y * tail));

  I swap = (quadrant & 1) == 1;
  I sinSign = (quadrant & 2) << 62;
  I cosSign = ((quadrant + 1) & 2) << 62;
  *sinOut = (V)((((I)c & swap) | ((I)s & ~swap)) ^ sinSign);
  *cosOut = (V)((((I)s & swap) | ((I)c & ~swap)) ^ cosSign);
}

// atan2(y, x) for finite y and x, signed zeros included: the angle of the
// smaller over the larger magnitude in [0, pi/4] by the classic reduction to
// three intervals, then moved to its octant.
inline void Atan2Lanes(const V& y, const V& x, V* out) {
  const long long signBit = (long long)0x8000000000000000ULL;
  V ax = (V)((I)x & ~signBit);
  V ay = (V)((I)y & ~signBit);
  I swap = ay > ax;
  V num = (V)(((I)ax & swap) | ((I)ay & ~swap));
  V den = (V)(((I)ay & swap) | ((I)ax & ~swap));
  // Both zero: the angle of 0 over 1, moved by the signs as atan2 does.
  I zero = den == 0.0;
  den = (V)(((I)(V{} + 1.0) & zero) | ((I)den & ~zero));
  V t = num / den;

  I mid = t >= 0.4375;
  I high = t >= 0.6875;
  // z = t, (2t - 1) / (2 + t) or (t - 1) / (t + 1), in one division.
  V one = V{} + 1.0;
  V zNum = (V)(((I)(t - 1.0) & high) | ((I)(2.0 * t - 1.0) & mid & ~high) | ((I)t & ~mid));
  V zDen = (V)(((I)(t + 1.0) & high) | ((I)(2.0 + t) & mid & ~high) | ((I)one & ~mid));
  V z = zNum / zDen;
  V hi = (V)(((I)(V{} + 7.85398163397448278999e-01) & high) | ((I)(V{} + 4.63647609000806093515e-01) & mid & ~high));
  V lo = (V)(((I)(V{} + 3.06161699786838301793e-17) & high) | ((I)(V{} + 2.26987774529616870924e-17) & mid & ~high));
  V z2 = z * z;
  V w = z2 * z2;
  V s1 = z2 * (3.33333333333329318027e-01 +
               w * (1.42857142725034663711e-01 +
                    w * (9.09088713343650656196e-02 +
                         w * (6.66107313738753120669e-02 +
                              w * (4.97687799461593236017e-02 + w * 1.62858201153657823623e-02)))));
  V s2 =
      w *
      (-1.99999999998764832476e-01 +
       w * (-1.11111104054623557880e-01 +
            w * (-7.69187620504482999495e-02 + w * (-5.83357013379057348645e-02 + w * -3.65315727442169155270e-02))));
  V a = hi - ((z * (s1 + s2) - lo) - z);

  V fromPio2 = 1.57079632679489655800e+00 - (a - 6.12323399573676603587e-17);
  a = (V)(((I)fromPio2 & swap) | ((I)a & ~swap));
  I negative = ((I)x & signBit) != 0;
  V fromPi = 3.14159265358979311600e+00 - (a - 1.22464679914735317720e-16);
  a = (V)(((I)fromPi & negative) | ((I)a & ~negative));
  *out = (V)((I)a | ((I)y & signBit));
}

// Four bins' real and imaginary parts from two registers of interleaved
// values, and back.
inline void Deinterleave(const BASE_FFT_COMPLEX* bins, V* re, V* im) {
  __m256d a = _mm256_loadu_pd(&bins[0].re), b = _mm256_loadu_pd(&bins[2].re);
  *re = (V)_mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
  *im = (V)_mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
}

inline void Interleave(const V& re, const V& im, BASE_FFT_COMPLEX* bins) {
  __m256d lo = _mm256_unpacklo_pd((__m256d)re, (__m256d)im), hi = _mm256_unpackhi_pd((__m256d)re, (__m256d)im);
  _mm256_storeu_pd(&bins[0].re, _mm256_permute2f128_pd(lo, hi, 0x20));
  _mm256_storeu_pd(&bins[2].re, _mm256_permute2f128_pd(lo, hi, 0x31));
}

// Whole lines, four bins at a time; a last block of fewer bins is worked in
// a zero-padded copy. A block holding an infinite or NaN value takes atan2
// for it.
void FromComplexBlocks(const BASE_FFT_COMPLEX* bins, double* magns, double* phases, int n) {
  for (int i = 0; i < n; i += kLanes) {
    int lanes = std::min(kLanes, n - i);
    BASE_FFT_COMPLEX padded[kLanes] = {};
    const BASE_FFT_COMPLEX* block = bins + i;
    if (lanes < kLanes) block = std::copy(bins + i, bins + n, padded) - lanes;
    V re, im, angle;
    Deinterleave(block, &re, &im);
    V magn = (V)_mm256_sqrt_pd((__m256d)(re * re + im * im));
    V largest = (V)_mm256_max_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)re),
                                 _mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)im));
    // NaN compares false, so it is caught with the infinities.
    bool finite = _mm256_movemask_pd(_mm256_cmp_pd((__m256d)largest, _mm256_set1_pd(kLargest), _CMP_LE_OQ)) == 15;
    Atan2Lanes(im, re, &angle);
    for (int j = 0; j < lanes; j++) {
      magns[i + j] = magn[j];
      phases[i + j] = finite ? angle[j] : std::atan2(block[j].im, block[j].re);
    }
  }
}

// The inverse; a block holding a phase beyond kReduceLimit (or NaN) takes
// cos and sin for it.
void ToComplexBlocks(const double* magns, const double* phases, BASE_FFT_COMPLEX* bins, int n) {
  for (int i = 0; i < n; i += kLanes) {
    int lanes = std::min(kLanes, n - i);
    V p = V{}, m = V{}, s, c;
    if (lanes == kLanes) {
      p = (V)_mm256_loadu_pd(phases + i);
      m = (V)_mm256_loadu_pd(magns + i);
    }
    for (int j = 0; j < lanes && lanes < kLanes; j++) {
      p[j] = phases[i + j];
      m[j] = magns[i + j];
    }
    __m256d size = _mm256_andnot_pd(_mm256_set1_pd(-0.0), (__m256d)p);
    bool covered = _mm256_movemask_pd(_mm256_cmp_pd(size, _mm256_set1_pd(kReduceLimit), _CMP_LT_OQ)) == 15;
    SinCosLanes(p, &s, &c);
    if (covered && lanes == kLanes) {
      Interleave(m * c, m * s, bins + i);
      continue;
    }
    for (int j = 0; j < lanes; j++)
      bins[i + j] = covered ? BASE_FFT_COMPLEX{m[j] * c[j], m[j] * s[j]}
                            : BASE_FFT_COMPLEX{m[j] * std::cos(p[j]), m[j] * std::sin(p[j])};
  }
}
BASE_AVX2_END
}  // namespace

void Polar::FromComplex(const BASE_FFT_COMPLEX* bins, double* magns, double* phases, int n) {
  if (BASE_cpu_has_avx2())
    FromComplexBlocks(bins, magns, phases, n);
  else
    FromComplexNarrow(bins, magns, phases, n);
}

void Polar::ToComplex(const double* magns, const double* phases, BASE_FFT_COMPLEX* bins, int n) {
  if (BASE_cpu_has_avx2())
    ToComplexBlocks(magns, phases, bins, n);
  else
    ToComplexNarrow(magns, phases, bins, n);
}
