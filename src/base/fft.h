// In-place complex FFT of power-of-two sizes 2..32768 (split radix; AVX2
// kernels where the processor has them, see base/cpu.h).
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

// The full spectrum of N real values (N = 8..32768, a power of two) through
// an N/2-point complex transform: bins[k] = scale * sum_n x_n e^(-2 pi i k n / N)
// for k = 0..N-1 in natural order. work holds N/2 values of scratch; x,
// bins and work do not overlap. False, with nothing written, for another N.
bool BASE_fft_real_forward(const double* x, int N, double scale, BASE_FFT_COMPLEX* bins, BASE_FFT_COMPLEX* work);
// The real part of the unscaled inverse of N bins in natural order, times
// scale: x_n = scale * Re sum_k bins[k] e^(+2 pi i k n / N). Same sizes and
// scratch as above; false, with nothing written, for another N.
bool BASE_fft_real_inverse(const BASE_FFT_COMPLEX* bins, int N, double scale, double* x, BASE_FFT_COMPLEX* work);

// Transform of N real values (N = 2..65536, a power of two) packed as N/2
// complex values (re = x[2n], im = x[2n+1]), in place, by the two-for-one
// method over an N/2-point complex transform.
// Forward: buf[0] = (2 X_0, 2 X_(N/2)), buf[k] = 2 X_k for k = 1..N/2-1, in
// natural order. Inverse: takes that layout and returns the real signal
// y_n = sum over the full conjugate-symmetric spectrum (unscaled), so inverse
// after forward gives 2N times the input. Other N: untouched.
void BASE_real_fft(BASE_FFT_COMPLEX* buf, int N, int inverse);
