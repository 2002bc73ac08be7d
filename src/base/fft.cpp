#include "base/fft.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include <emmintrin.h>
#include <immintrin.h>

#include "base/cpu.h"

namespace {

using C = BASE_FFT_COMPLEX;

constexpr int kMaxSize = 32768;
constexpr double kSqrtHalf = 0.70710678118654752440;

// Twiddles (cos, sin) of (x + 1) * 2 pi / N for entry x: N/4 - 1 entries up
// to N = 512, N/8 - 1 entries (angles below pi/4) from N = 1024 on, the
// other angles of those sizes being mirrored (cos and sin exchanged).
C d16[3], d32[7], d64[15], d128[31], d256[63], d512[127];
C d1024[127], d2048[255], d4096[511], d8192[1023], d16384[2047], d32768[4095];
C* const kTables[] = {d16, d32, d64, d128, d256, d512, d1024, d2048, d4096, d8192, d16384, d32768};

// Permutation blocks: the block for size N starts at N - 2.
int _idxperm[2 * kMaxSize - 2];

// The same twiddles laid out for the wide kernels: for each size N = 8..32768
// all N/4 of them, k = 0 included, in the order the pass reads them. The
// block for size N starts at N/4 - 2.
C gQuarters[kMaxSize / 2 - 2];

// Whether the transforms take the AVX2 kernels; fixed by BASE_fft_init.
bool gWide = false;

std::once_flag gInitOnce;

int Log2(int n) {
  int l = 0;
  while ((1 << l) < n) l++;
  return l;
}

bool IsSupported(int N) { return N >= 2 && N <= kMaxSize && (N & (N - 1)) == 0; }

const C* TableFor(int N) { return kTables[Log2(N) - 4]; }

// Frequency index, in the transform's reversed convention, of position x.
int fftfreq_c(int x, int n) {
  if (n < 3) return x;
  if (x < n / 2) return 2 * fftfreq_c(x, n / 2);
  x -= n / 2;
  int q = n / 4;
  if (x < q) return 4 * fftfreq_c(x, q) + 1;
  return (4 * fftfreq_c(x - q, q) - 1) & (n - 1);
}

// Twiddle k of the size-N pass (N >= 8, 0 <= k < N/4) from the tables above.
C Twiddle(int N, int k) {
  int q = N / 4;
  if (k == 0) return C{1.0, 0.0};
  if (N == 8) return C{kSqrtHalf, kSqrtHalf};
  const C* table = TableFor(N);
  if (N <= 512 || k < N / 8) return table[k - 1];
  if (k == N / 8) return C{kSqrtHalf, kSqrtHalf};
  const C& m = table[q - k - 1];
  return C{m.im, m.re};
}

const C* QuarterFor(int N) { return gQuarters + N / 4 - 2; }

void BuildTables() {
  for (int t = 0; t < 12; t++) {
    int N = 16 << t;
    int count = N <= 512 ? N / 4 - 1 : N / 8 - 1;
    C* table = kTables[t];
    for (int x = 0; x < count; x++) {
      if (t > 0 && (x & 1)) {
        table[x] = kTables[t - 1][x / 2];  // the same angle, bit-equal
      } else {
        double theta = (x + 1) * 2.0 * M_PI / N;
        table[x] = C{cos(theta), sin(theta)};
      }
    }
  }
  for (int N = 2; N <= kMaxSize; N *= 2) {
    int* block = _idxperm + N - 2;
    block[0] = 0;
    for (int x = 1; x < N; x++) block[N - fftfreq_c(x, N)] = x;
  }
  for (int N = 8; N <= kMaxSize; N *= 2) {
    C* block = gQuarters + N / 4 - 2;
    for (int k = 0; k < N / 4; k++) block[k] = Twiddle(N, k);
  }
  gWide = BASE_cpu_has_avx2();
}

inline C Mul(C a, C w) { return C{a.re * w.re - a.im * w.im, a.re * w.im + a.im * w.re}; }
inline C MulConj(C a, C w) { return C{a.re * w.re + a.im * w.im, a.im * w.re - a.re * w.im}; }

// Complex values as SSE2 pairs (re, im). A twiddle w = (wr, wi) is held as
// WR = (wr, wr) and WI = (-wi, wi), so that a * w = a WR + swap(a) WI and
// a * conj(w) = a WR - swap(a) WI.
inline __m128d Load(const C& c) { return _mm_loadu_pd(&c.re); }
inline void Store(C& c, __m128d v) { _mm_storeu_pd(&c.re, v); }
inline __m128d Swap(__m128d v) { return _mm_shuffle_pd(v, v, 1); }
// (re, im) -> (-im, re), a product with i
inline __m128d TimesI(__m128d v) { return _mm_xor_pd(Swap(v), _mm_set_pd(0.0, -0.0)); }
inline __m128d MulW(__m128d a, __m128d wr, __m128d wi) {
  return _mm_add_pd(_mm_mul_pd(a, wr), _mm_mul_pd(Swap(a), wi));
}
inline __m128d MulWConj(__m128d a, __m128d wr, __m128d wi) {
  return _mm_sub_pd(_mm_mul_pd(a, wr), _mm_mul_pd(Swap(a), wi));
}

// One split-radix step of the forward transform for quarter length q at
// index k with twiddle w = e^(i theta k):
// x[k] = a + c, x[k+q] = b + d, x[k+2q] = ((a - c) + i(b - d)) w,
// x[k+3q] = ((a - c) - i(b - d)) conj(w).
inline void ForwardButterfly(C* x, int q, int k, C w) {
  __m128d a = Load(x[k]), b = Load(x[k + q]), c = Load(x[k + 2 * q]), d = Load(x[k + 3 * q]);
  __m128d wr = _mm_set1_pd(w.re), wi = _mm_set_pd(w.im, -w.im);
  Store(x[k], _mm_add_pd(a, c));
  Store(x[k + q], _mm_add_pd(b, d));
  __m128d u = _mm_sub_pd(a, c), iv = TimesI(_mm_sub_pd(b, d));
  Store(x[k + 2 * q], MulW(_mm_add_pd(u, iv), wr, wi));
  Store(x[k + 3 * q], MulWConj(_mm_sub_pd(u, iv), wr, wi));
}

// The transpose of ForwardButterfly with conjugate twiddles.
inline void InverseButterfly(C* x, int q, int k, C w) {
  __m128d wr = _mm_set1_pd(w.re), wi = _mm_set_pd(w.im, -w.im);
  __m128d a = Load(x[k]), b = Load(x[k + q]);
  __m128d c = MulWConj(Load(x[k + 2 * q]), wr, wi), d = MulW(Load(x[k + 3 * q]), wr, wi);
  __m128d s = _mm_add_pd(c, d), it = TimesI(_mm_sub_pd(d, c));
  Store(x[k], _mm_add_pd(a, s));
  Store(x[k + 2 * q], _mm_sub_pd(a, s));
  Store(x[k + q], _mm_add_pd(b, it));
  Store(x[k + 3 * q], _mm_sub_pd(b, it));
}

// Runs the butterfly over k = 0..N/4-1 with the twiddles of size N (32 and up).
template <void (*Butterfly)(C*, int, int, C)>
void Pass(C* x, int N) {
  int q = N / 4;
  Butterfly(x, q, 0, C{1.0, 0.0});
  const C* table = TableFor(N);
  if (N <= 512) {
    for (int k = 1; k < q; k++) Butterfly(x, q, k, table[k - 1]);
    return;
  }
  int e = N / 8;
  for (int k = 1; k < e; k++) Butterfly(x, q, k, table[k - 1]);
  // pi/4 sits between the stored angles and their mirror images.
  Butterfly(x, q, e, C{kSqrtHalf, kSqrtHalf});
  for (int k = e + 1; k < q; k++) {
    const C& m = table[q - k - 1];
    Butterfly(x, q, k, C{m.im, m.re});
  }
}

// The pass of a size known at compile time (8 to 64), unrolled.
template <int N, void (*Butterfly)(C*, int, int, C)>
inline void FixedPass(C* x) {
  constexpr int q = N / 4;
  Butterfly(x, q, 0, C{1.0, 0.0});
  if constexpr (N == 8) {
    Butterfly(x, q, 1, C{kSqrtHalf, kSqrtHalf});
  } else {
    const C* table = N == 16 ? d16 : N == 32 ? d32 : d64;
    for (int k = 1; k < q; k++) Butterfly(x, q, k, table[k - 1]);
  }
}

// Sizes up to 64 are fixed kernels, unrolled at compile time.
template <int N>
struct Small {
  static_assert(N >= 8 && N <= 64, "fixed kernels of 8 to 64 points");
  static void Forward(C* x) {
    constexpr int q = N / 4;
    FixedPass<N, ForwardButterfly>(x);
    Small<q>::Forward(x + 3 * q);
    Small<q>::Forward(x + 2 * q);
    Small<2 * q>::Forward(x);
  }
  static void Inverse(C* x) {
    constexpr int q = N / 4;
    Small<2 * q>::Inverse(x);
    Small<q>::Inverse(x + 2 * q);
    Small<q>::Inverse(x + 3 * q);
    FixedPass<N, InverseButterfly>(x);
  }
};

template <>
struct Small<1> {
  static void Forward(C*) {}
  static void Inverse(C*) {}
};

template <>
struct Small<2> {
  static void Forward(C* x) {
    C a = x[0], b = x[1];
    x[0] = C{a.re + b.re, a.im + b.im};
    x[1] = C{a.re - b.re, a.im - b.im};
  }
  static void Inverse(C* x) { Forward(x); }
};

template <>
struct Small<4> {
  static void Forward(C* x) {
    C a = x[0], b = x[1], c = x[2], d = x[3];
    C s{a.re + c.re, a.im + c.im}, t{b.re + d.re, b.im + d.im};
    C u{a.re - c.re, a.im - c.im}, v{b.re - d.re, b.im - d.im};
    x[0] = C{s.re + t.re, s.im + t.im};
    x[1] = C{s.re - t.re, s.im - t.im};
    x[2] = C{u.re - v.im, u.im + v.re};
    x[3] = C{u.re + v.im, u.im - v.re};
  }
  static void Inverse(C* x) {
    C s0 = x[0], s1 = x[1], c = x[2], d = x[3];
    C a{s0.re + s1.re, s0.im + s1.im}, b{s0.re - s1.re, s0.im - s1.im};
    C s{c.re + d.re, c.im + d.im}, t{d.re - c.re, d.im - c.im};
    x[0] = C{a.re + s.re, a.im + s.im};
    x[2] = C{a.re - s.re, a.im - s.im};
    x[1] = C{b.re - t.im, b.im + t.re};
    x[3] = C{b.re + t.im, b.im - t.re};
  }
};

// The AVX2 kernels: two complex values per register, (re0, im0, re1, im1),
// the butterflies of two neighbouring k at once, products by the twiddles
// fused (multiply-add). Compiled for AVX2 and FMA, called only when the
// processor has both.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,fma"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,fma")
#endif

inline __m256d Load2(const C* c) { return _mm256_loadu_pd(&c->re); }
inline void Store2(C* c, __m256d v) { _mm256_storeu_pd(&c->re, v); }
// (re, im) -> (im, re) in each half
inline __m256d Swap2(__m256d v) { return _mm256_permute_pd(v, 5); }
// a * w and a * conj(w), with wr = (w.re, w.re) and wi = (w.im, w.im)
inline __m256d MulW2(__m256d a, __m256d wr, __m256d wi) {
  return _mm256_fmaddsub_pd(a, wr, _mm256_mul_pd(Swap2(a), wi));
}
inline __m256d MulWConj2(__m256d a, __m256d wr, __m256d wi) {
  return _mm256_fmsubadd_pd(a, wr, _mm256_mul_pd(Swap2(a), wi));
}

// The forward butterflies of a size-4q pass (q even) with twiddles tw[0..q).
inline void ForwardPassWide(C* x, int q, const C* tw) {
  const __m256d sign = _mm256_set_pd(-1.0, 1.0, -1.0, 1.0);
  for (int k = 0; k < q; k += 2) {
    __m256d w = Load2(tw + k);
    __m256d wr = _mm256_movedup_pd(w), wi = _mm256_permute_pd(w, 15);
    __m256d a = Load2(x + k), b = Load2(x + k + q), c = Load2(x + k + 2 * q), d = Load2(x + k + 3 * q);
    Store2(x + k, _mm256_add_pd(a, c));
    Store2(x + k + q, _mm256_add_pd(b, d));
    __m256d u = _mm256_sub_pd(a, c), sv = Swap2(_mm256_sub_pd(b, d));
    // u + i v and u - i v
    __m256d plus = _mm256_addsub_pd(u, sv), minus = _mm256_fmadd_pd(sv, sign, u);
    Store2(x + k + 2 * q, MulW2(plus, wr, wi));
    Store2(x + k + 3 * q, MulWConj2(minus, wr, wi));
  }
}

// The transpose of ForwardPassWide with conjugate twiddles.
inline void InversePassWide(C* x, int q, const C* tw) {
  const __m256d sign = _mm256_set_pd(-1.0, 1.0, -1.0, 1.0);
  for (int k = 0; k < q; k += 2) {
    __m256d w = Load2(tw + k);
    __m256d wr = _mm256_movedup_pd(w), wi = _mm256_permute_pd(w, 15);
    __m256d a = Load2(x + k), b = Load2(x + k + q);
    __m256d c = MulWConj2(Load2(x + k + 2 * q), wr, wi), d = MulW2(Load2(x + k + 3 * q), wr, wi);
    __m256d s = _mm256_add_pd(c, d), st = Swap2(_mm256_sub_pd(d, c));
    Store2(x + k, _mm256_add_pd(a, s));
    Store2(x + k + 2 * q, _mm256_sub_pd(a, s));
    // b + i t and b - i t
    Store2(x + k + q, _mm256_addsub_pd(b, st));
    Store2(x + k + 3 * q, _mm256_fmadd_pd(st, sign, b));
  }
}

// Sizes 8 to 64 unrolled at compile time; 4 and below share the SSE2 kernels.
template <int N>
struct SmallWide {
  static void Forward(C* x) {
    constexpr int q = N / 4;
    ForwardPassWide(x, q, QuarterFor(N));
    SmallWide<q>::Forward(x + 3 * q);
    SmallWide<q>::Forward(x + 2 * q);
    SmallWide<2 * q>::Forward(x);
  }
  static void Inverse(C* x) {
    constexpr int q = N / 4;
    SmallWide<2 * q>::Inverse(x);
    SmallWide<q>::Inverse(x + 2 * q);
    SmallWide<q>::Inverse(x + 3 * q);
    InversePassWide(x, q, QuarterFor(N));
  }
};

template <int N>
struct SmallNarrow {
  static void Forward(C* x) { Small<N>::Forward(x); }
  static void Inverse(C* x) { Small<N>::Inverse(x); }
};
template <>
struct SmallWide<1> : SmallNarrow<1> {};
template <>
struct SmallWide<2> : SmallNarrow<2> {};
template <>
struct SmallWide<4> : SmallNarrow<4> {};

void ForwardWide(C* x, int N) {
  switch (N) {
    case 1: return;
    case 2: return Small<2>::Forward(x);
    case 4: return Small<4>::Forward(x);
    case 8: return SmallWide<8>::Forward(x);
    case 16: return SmallWide<16>::Forward(x);
    case 32: return SmallWide<32>::Forward(x);
    case 64: return SmallWide<64>::Forward(x);
  }
  int q = N / 4;
  ForwardPassWide(x, q, QuarterFor(N));
  ForwardWide(x + 3 * q, q);
  ForwardWide(x + 2 * q, q);
  ForwardWide(x, 2 * q);
}

void InverseWide(C* x, int N) {
  switch (N) {
    case 1: return;
    case 2: return Small<2>::Inverse(x);
    case 4: return Small<4>::Inverse(x);
    case 8: return SmallWide<8>::Inverse(x);
    case 16: return SmallWide<16>::Inverse(x);
    case 32: return SmallWide<32>::Inverse(x);
    case 64: return SmallWide<64>::Inverse(x);
  }
  int q = N / 4;
  InverseWide(x, 2 * q);
  InverseWide(x + 2 * q, q);
  InverseWide(x + 3 * q, q);
  InversePassWide(x, q, QuarterFor(N));
}

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

void ForwardNarrow(C* x, int N) {
  switch (N) {
    case 1: return;
    case 2: return Small<2>::Forward(x);
    case 4: return Small<4>::Forward(x);
    case 8: return Small<8>::Forward(x);
    case 16: return Small<16>::Forward(x);
    case 32: return Small<32>::Forward(x);
    case 64: return Small<64>::Forward(x);
  }
  Pass<ForwardButterfly>(x, N);
  int q = N / 4;
  ForwardNarrow(x + 3 * q, q);
  ForwardNarrow(x + 2 * q, q);
  ForwardNarrow(x, 2 * q);
}

void InverseNarrow(C* x, int N) {
  switch (N) {
    case 1: return;
    case 2: return Small<2>::Inverse(x);
    case 4: return Small<4>::Inverse(x);
    case 8: return Small<8>::Inverse(x);
    case 16: return Small<16>::Inverse(x);
    case 32: return Small<32>::Inverse(x);
    case 64: return Small<64>::Inverse(x);
  }
  int q = N / 4;
  InverseNarrow(x, 2 * q);
  InverseNarrow(x + 2 * q, q);
  InverseNarrow(x + 3 * q, q);
  Pass<InverseButterfly>(x, N);
}

void Forward(C* x, int N) {
  if (gWide) {
    ForwardWide(x, N);
  } else {
    ForwardNarrow(x, N);
  }
}

void Inverse(C* x, int N) {
  if (gWide) {
    InverseWide(x, N);
  } else {
    InverseNarrow(x, N);
  }
}

}  // namespace

void BASE_fft_init() { std::call_once(gInitOnce, BuildTables); }

void BASE_fft(BASE_FFT_COMPLEX* buf, int N, int inverse) {
  if (!buf || !IsSupported(N)) return;
  BASE_fft_init();
  if (inverse) {
    Inverse(buf, N);
  } else {
    Forward(buf, N);
  }
}

int BASE_fft_permute(int N, int k) {
  if (!IsSupported(N) || k < 0 || k >= N) return 0;
  BASE_fft_init();
  return _idxperm[N - 2 + k];
}

const int* BASE_fft_permute_tab(int N) {
  if (!IsSupported(N)) return nullptr;
  BASE_fft_init();
  return _idxperm + N - 2;
}

void BASE_fft_complexmul(BASE_FFT_COMPLEX* dest, const BASE_FFT_COMPLEX* src, int n) {
  if (n < 2 || (n & 1)) return;
  for (int i = 0; i < n; i++) dest[i] = Mul(dest[i], src[i]);
}

void BASE_fft_complexmul2(BASE_FFT_COMPLEX* dest, const BASE_FFT_COMPLEX* a, const BASE_FFT_COMPLEX* b, int n) {
  if (n < 2 || (n & 1)) return;
  for (int i = 0; i < n; i++) dest[i] = Mul(a[i], b[i]);
}

void BASE_fft_complexmul3(BASE_FFT_COMPLEX* dest, const BASE_FFT_COMPLEX* a, const BASE_FFT_COMPLEX* b, int n) {
  if (n < 2 || (n & 1)) return;
  for (int i = 0; i < n; i++) {
    C p = Mul(a[i], b[i]);
    dest[i].re += p.re;
    dest[i].im += p.im;
  }
}

bool BASE_fft_real_forward(const double* x, int N, double scale, BASE_FFT_COMPLEX* bins, BASE_FFT_COMPLEX* work) {
  if (!x || !bins || !work || N < 8 || !IsSupported(N)) return false;
  BASE_fft_init();
  const int M = N / 2;
  // Z = DFT of z_n = x_2n + i x_2n+1; the evens' spectrum is
  // E_k = (Z_k + conj Z_(M-k)) / 2, the odds' O_k = -i (Z_k - conj Z_(M-k)) / 2,
  // and X_k = E_k + e^(-2 pi i k / N) O_k, X_(k+M) = E_k - e^(-2 pi i k / N) O_k.
  for (int n = 0; n < M; n++) work[n] = C{x[2 * n] * scale, x[2 * n + 1] * scale};
  Forward(work, M);
  const int* perm = _idxperm + M - 2;
  const C* tw = QuarterFor(N);
  C z0 = work[0];
  bins[0] = C{z0.re + z0.im, 0.0};
  bins[M] = C{z0.re - z0.im, 0.0};
  for (int k = 1; k < M / 2; k++) {
    C a = work[perm[k]], b = work[perm[M - k]];
    C e{0.5 * (a.re + b.re), 0.5 * (a.im - b.im)};
    C o{0.5 * (a.im + b.im), 0.5 * (b.re - a.re)};
    C t = MulConj(o, tw[k]);
    C lo{e.re + t.re, e.im + t.im}, hi{e.re - t.re, e.im - t.im};
    bins[k] = lo;
    bins[N - k] = C{lo.re, -lo.im};
    bins[k + M] = hi;
    bins[M - k] = C{hi.re, -hi.im};
  }
  C h = work[perm[M / 2]];
  bins[M / 2] = C{h.re, -h.im};
  bins[M + M / 2] = h;
  return true;
}

bool BASE_fft_real_inverse(const BASE_FFT_COMPLEX* bins, int N, double scale, double* x, BASE_FFT_COMPLEX* work) {
  if (!x || !bins || !work || N < 8 || !IsSupported(N)) return false;
  BASE_fft_init();
  const int M = N / 2;
  // Only the conjugate-symmetric part H_k = (X_k + conj X_(N-k)) / 2 reaches
  // the real part. With y_n the wanted samples and z_n = y_2n + i y_2n+1,
  // z = inverse DFT of W_k = (H_k + conj H_(M-k)) + i e^(2 pi i k / N) (H_k - conj H_(M-k)).
  const int* perm = _idxperm + M - 2;
  const C* tw = QuarterFor(N);
  auto sym = [&](int k) {
    const C &p = bins[k], &q = bins[(N - k) & (N - 1)];
    return C{0.5 * (p.re + q.re), 0.5 * (p.im - q.im)};
  };
  double h0 = bins[0].re, hm = bins[M].re;
  work[0] = C{h0 + hm, h0 - hm};
  for (int k = 1; k < M / 2; k++) {
    C hk = sym(k), hr = sym(M - k);
    C s{hk.re + hr.re, hk.im - hr.im}, d{hk.re - hr.re, hk.im + hr.im};
    C ud = Mul(d, tw[k]);
    C t{-ud.im, ud.re};
    work[perm[k]] = C{s.re + t.re, s.im + t.im};
    work[perm[M - k]] = C{s.re - t.re, t.im - s.im};
  }
  C hh = sym(M / 2);
  work[perm[M / 2]] = C{2.0 * hh.re, -2.0 * hh.im};
  Inverse(work, M);
  for (int n = 0; n < M; n++) {
    x[2 * n] = work[n].re * scale;
    x[2 * n + 1] = work[n].im * scale;
  }
  return true;
}

void BASE_real_fft(BASE_FFT_COMPLEX* buf, int N, int inverse) {
  int M = N / 2;
  if (!buf || N < 2 || N > 2 * kMaxSize || (N & (N - 1))) return;
  BASE_fft_init();
  C* z = static_cast<C*>(malloc(sizeof(C) * M));
  if (!z) return;
  const int* perm = M >= 2 ? _idxperm + M - 2 : nullptr;
  if (!inverse) {
    // Z = DFT of the packed pairs, taken back into natural order.
    for (int k = 0; k < M; k++) z[k] = buf[k];
    if (perm) {
      Forward(z, M);
      for (int k = 0; k < M; k++) buf[k] = z[perm[k]];
    }
    C z0 = buf[0];
    for (int k = 1; k <= M / 2; k++) {
      // Bins k and M - k come from the same pair of Z values.
      C zk = buf[k], zm = buf[M - k];
      for (int side = 0; side < 2 && (side == 0 || k != M - k); side++) {
        C p = side ? zm : zk, r = side ? zk : zm;
        int bin = side ? M - k : k;
        C sum{p.re + r.re, p.im - r.im}, diff{p.re - r.re, p.im + r.im};
        double theta = -2.0 * M_PI * bin / N;
        C w{cos(theta), sin(theta)};
        C wd = Mul(diff, w);
        buf[bin] = C{sum.re + wd.im, sum.im - wd.re};  // sum - i w diff
      }
    }
    buf[0] = C{2.0 * (z0.re + z0.im), 2.0 * (z0.re - z0.im)};
  } else {
    // W_k = (Y_k + conj Y_(M-k)) + i e^(i 2 pi k / N) (Y_k - conj Y_(M-k)).
    z[0] = C{buf[0].re + buf[0].im, buf[0].re - buf[0].im};
    for (int k = 1; k < M; k++) {
      C y = buf[k], r = buf[M - k];
      C sum{y.re + r.re, y.im - r.im}, diff{y.re - r.re, y.im + r.im};
      double theta = 2.0 * M_PI * k / N;
      C wd = Mul(diff, C{cos(theta), sin(theta)});
      z[k] = C{sum.re - wd.im, sum.im + wd.re};
    }
    if (perm) {
      for (int k = 0; k < M; k++) buf[perm[k]] = z[k];
      Inverse(buf, M);
    } else {
      buf[0] = z[0];
    }
  }
  free(z);
}
