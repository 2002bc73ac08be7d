// In-place complex FFT of power-of-two sizes 2..32768 (split radix).
//
// The forward transform takes N values in natural order and leaves bin k
// (X_k = sum_n x_n e^(-2 pi i k n / N)) at array position
// BASE_fft_permute(N, k); the inverse takes a spectrum in that arrangement and
// returns x_n = sum_k X_k e^(+2 pi i k n / N) in natural order, so inverse
// after forward gives N times the input. Neither direction scales. An
// unsupported N leaves the buffer untouched.
//
// The tables are built once by BASE_fft_init (the transforms call it too);
// after that every function here is reentrant and may run on any thread.
#pragma once

struct BASE_FFT_COMPLEX {
  double re;
  double im;
};

// Builds the twiddle and permutation tables; later calls return at once.
void BASE_fft_init();

// Transforms the N values at buf in place (inverse != 0: inverse direction).
void BASE_fft(BASE_FFT_COMPLEX* buf, int N, int inverse);

// Array position of bin k in an N-point transform (N supported, 0 <= k < N).
int BASE_fft_permute(int N, int k);
// The N positions for size N, indexed by bin; null for an unsupported N.
const int* BASE_fft_permute_tab(int N);

// Element-wise complex products over n values; nothing unless n is even and
// at least 2. dest = dest * src; dest = a * b; dest += a * b.
void BASE_fft_complexmul(BASE_FFT_COMPLEX* dest, const BASE_FFT_COMPLEX* src, int n);
void BASE_fft_complexmul2(BASE_FFT_COMPLEX* dest, const BASE_FFT_COMPLEX* a, const BASE_FFT_COMPLEX* b, int n);
void BASE_fft_complexmul3(BASE_FFT_COMPLEX* dest, const BASE_FFT_COMPLEX* a, const BASE_FFT_COMPLEX* b, int n);

// Transform of N real values (N = 2..65536, a power of two) packed as N/2
// complex values (re = x[2n], im = x[2n+1]), in place, by the two-for-one
// method over an N/2-point complex transform.
// Forward: buf[0] = (2 X_0, 2 X_(N/2)), buf[k] = 2 X_k for k = 1..N/2-1, in
// natural order. Inverse: takes that layout and returns the real signal
// y_n = sum over the full conjugate-symmetric spectrum (unscaled), so inverse
// after forward gives 2N times the input. Other N: untouched.
void BASE_real_fft(BASE_FFT_COMPLEX* buf, int N, int inverse);
