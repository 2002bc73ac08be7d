// Utils: stateless operations of the spectral engine on sample, magnitude,
// phase and curve buffers (BASE_TypedBuf<double>), on complex spectra and on
// channel sets (one buffer per channel).
//
// Inputs come by const reference, results by pointer to a buffer that the
// operation resizes to what it produces; in-place forms copy their buffer
// first. A value is zero when |v| <= 1e-16; decibels are 20 log10 |a|.
// Nothing reports errors: a missing or empty input gives the neutral result
// stated with each operation. Reentrant, no locks; callers serialise access
// to shared buffers.
#pragma once

#include <vector>

#include "base/fft.h"
#include "base/heapbuf.h"

class Utils {
public:
  // Statistics and tests.
  static double ComputeAvg(const double* values, int n);  // 0 when n <= 0
  static double ComputeAbsAvg(const BASE_TypedBuf<double>& buf);  // 0 when empty
  static double ComputeMaxAbs(const BASE_TypedBuf<double>& buf);
  static bool IsAllZero(const BASE_TypedBuf<double>& buf);
  static bool IsAllZero(const BASE_TypedBuf<BASE_FFT_COMPLEX>& buf);

  // Filling and editing.
  static void FillAllZero(BASE_TypedBuf<double>* buf);
  static void FillAllZero(BASE_TypedBuf<BASE_FFT_COMPLEX>* buf);
  static void FillAllValue(BASE_TypedBuf<double>* buf, double v);
  // Resizes to n, keeping the values that stay and zeroing the added ones.
  static void ResizeFillZeros(BASE_TypedBuf<double>* buf, int n);
  static void ResizeFillZeros(BASE_TypedBuf<BASE_FFT_COMPLEX>* buf, int n);
  // Appends values (which may be buf itself).
  static void AppendValues(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& values);
  // Removes the first / last n values (n >= 0); never below empty.
  static void ConsumeLeft(BASE_TypedBuf<double>* buf, int n);
  static void ConsumeRight(BASE_TypedBuf<double>* buf, int n);
  // Removes the first buffer of the set.
  static void ConsumeLeft(std::vector<BASE_TypedBuf<double>>* bufs);
  static void PadZerosLeft(BASE_TypedBuf<double>* buf, int n);
  static void PadZerosRight(BASE_TypedBuf<double>* buf, int n);
  // Overwrites buf from index with values, never growing buf.
  static void Replace(BASE_TypedBuf<double>* buf, int index, const BASE_TypedBuf<double>& values);
  static void AddValues(BASE_TypedBuf<double>* buf, double v);
  static void MultValues(BASE_TypedBuf<double>* buf, double v);
  // Each value becomes min(max, max(min, value)).
  static void ClipMinMax(BASE_TypedBuf<double>* buf, double min, double max);
  // Smallest power of two >= n (1 for n <= 1; 2^30 at most).
  static int NextPowerOfTwo(int n);

  // Complex spectra, magnitudes and phases (phases in radians, -pi..pi).
  static void ComplexToMagnPhase(BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases,
                                 const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum);
  // Nothing when magns and phases differ in size.
  static void MagnPhaseToComplex(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, const BASE_TypedBuf<double>& magns,
                                 const BASE_TypedBuf<double>& phases);
  // Keeps bins 0..N/2-1 (drops the Nyquist bin and the mirrored half).
  static void TakeHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum);
  // In an N-value buffer: value N/2 + k = conj(value N/2 - k), k = 1..N/2-1,
  // and value N/2 = 0. Fewer than four values: nothing.
  static void FillSecondFftHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum);

  // Amplitude to 0..1 over minDB..0 dB (above 1 for amplitudes above 1);
  // amplitudes at or below eps count as minDB.
  static double AmpToDBNorm(double a, double eps, double minDB);
  static void AmpToDBNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double eps, double minDB);

  // Decimation for display (factor = wanted size / input size; >= 1 copies).
  // Values: each output is the value of largest magnitude of its span.
  static void DecimateValues(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);
  static void DecimateValues(BASE_TypedBuf<double>* buf, double factor);
  // Waveform: keeps the outline, swinging between minima and maxima at sign
  // changes (on non-negative data the first point is a minimum, then maxima).
  static void DecimateSamples(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);
  static void DecimateSamples(BASE_TypedBuf<double>* buf, double factor);
  // Keeps every step-th value (step >= 1).
  static void DecimateStep(BASE_TypedBuf<double>* buf, int step);

  // Fades over fractions start..end (0..1) of the buffer.
  static void Fade(BASE_TypedBuf<double>* buf, double start, double end, bool fadeIn);
  static void Fade(double* values, int n, double start, double end, bool fadeIn);
  // Cross-fade from buf to other (fadeIn) or back over positions
  // [from * n, to * n); nothing when the sizes differ.
  static void Fade(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other, double start, double end,
                   bool fadeIn, double from, double to);
  // values at both ends, other in the middle, with mirror-image cross-fades.
  static void DoubleFade(double* values, const double* other, int n, double start, double end);

  // Logarithmic axes: y = (e^(x/max k) - 1) / (e^k - 1) max, and its inverse.
  static double LogScaleNorm(double x, double max, double k);
  static double LogScaleNormInv(double y, double max, double k);
  // Re-samples a column onto the warped axis by index (no interpolation).
  static void LogScaleX(BASE_TypedBuf<double>* buf, double k);
  // The same warp for magnitudes to be shown: a row whose span of the old
  // axis covers several values takes the largest of them, so a narrow peak
  // between two sampled indices is not lost.
  static void LogScaleXMax(BASE_TypedBuf<double>* buf, double k);
  static double NormalizedXTodB(double x, double minX, double maxX);
  // Not clamped; |y| < 1e-16 counts as minDB.
  static double NormalizedYTodB(double y, double minDB, double maxDB);
  // Frequency of bin 1 and of bin bufferSize / 2.
  static void GetMinMaxFreqAxisValues(double* minFreq, double* maxFreq, int bufferSize, double sampleRate);

  // Phases made non-decreasing by whole turns, the first at or above 0.
  // Non-finite values are left where they are and do not move the reference.
  static void UnwrapPhases(BASE_TypedBuf<double>* phases);
  // Adds whole turns (at least one) to *phase until it reaches ref, when ref
  // is above it; non-finite values are left alone.
  static void FindNextPhase(double* phase, double ref);

  // Pointer after the last '.' (null when none) / after the last '/'.
  static const char* GetFileExtension(const char* path);
  static const char* GetFileName(const char* path);

  // ---- Statistics (0 for an empty input wherever an average is taken).
  // sqrt(sum v^2 / n).
  static double ComputeRMSAvg(const double* values, int n);
  static double ComputeRMSAvg(const BASE_TypedBuf<double>& buf);

  // ---- Decibels and normalised axes.
  // 20 log10 |a| when |a| > eps, else minDB.
  static double AmpToDB(double a, double eps, double minDB);
  static void AmpToDB(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double eps, double minDB);
  static void AmpToDB(BASE_TypedBuf<double>* buf, double eps, double minDB);
  // Without a floor: a zero amplitude gives minus infinity.
  static void AmpToDB(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in);
  // Inverse of NormalizedXTodB: a position on the decibel-scaled axis back to
  // the linear 0..1 position between minX and maxX.
  static double NormalizedXTodBInv(double x, double minX, double maxX);
  // Inverse of NormalizedYTodB: 10^((y (maxDB - minDB) + minDB) / 20).
  static double NormalizedYTodBInv(double y, double minDB, double maxDB);

  // ---- Further decimations (factor = wanted size / input size).
  // Each output is the largest value of its span, spans starting at floorDB.
  static void DecimateValuesDb(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor,
                               double floorDB);
  // Waveform decimation by halvings, then one last step to (int)(n factor).
  static void DecimateSamples2(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);

  // ---- Plug-in sizes: bufferSize times max(1, round(sampleRate / 44100)),
  // which keeps a frame's duration at multiples of 44100 Hz.
  static int PlugComputeBufferSize(int bufferSize, double sampleRate);

  // ---- Frequency axes.
  // Re-samples a linear-frequency column onto the decibel-scaled axis of
  // NormalizedXTodB between minFreq and maxFreq (sampleRate is not used).
  static void FreqsToDbNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double sampleRate,
                            double minFreq, double maxFreq);
};
