// Utils: stateless operations of the spectral engine on sample, magnitude,
// phase and curve buffers (BASE_TypedBuf<double>), on complex spectra and on
// channel sets (one buffer per channel).
//
// Inputs come by const reference, results by pointer to a buffer that the
// operation resizes to what it produces; in-place forms copy their buffer
// first. A value is zero when |v| <= 1e-16; decibels are 20 log10 |a|.
// A missing or empty input gives the neutral result stated with each
// operation. An operation that returns bool sizes an output or takes a
// working copy: it returns false when it cannot get that memory, and then
// leaves everything it was handed as it was; true otherwise (the neutral
// results included). Reentrant, no locks; callers serialise access
// to shared buffers. The operations are spread over utils.cpp (the working
// set), bufops.cpp (arithmetic, statistics, conversions) and specops.cpp
// (spectral, phase, window, envelope and axis operations); the ones that need
// the plug-in framework are in PlugUtils (fx/plugutils.h).
#pragma once

#include <vector>

#include "base/fft.h"
#include "base/heapbuf.h"

class Utils {
 public:
  // Statistics and tests.
  static double ComputeAvg(const double* values, int n);          // 0 when n <= 0
  static double ComputeAbsAvg(const BASE_TypedBuf<double>& buf);  // 0 when empty
  static double ComputeMaxAbs(const BASE_TypedBuf<double>& buf);
  static bool IsAllZero(const BASE_TypedBuf<double>& buf);
  static bool IsAllZero(const BASE_TypedBuf<BASE_FFT_COMPLEX>& buf);

  // Filling and editing.
  static void FillAllZero(BASE_TypedBuf<double>* buf);
  static void FillAllZero(BASE_TypedBuf<BASE_FFT_COMPLEX>* buf);
  static void FillAllValue(BASE_TypedBuf<double>* buf, double v);
  // Resizes to n, keeping the values that stay and zeroing the added ones.
  static bool ResizeFillZeros(BASE_TypedBuf<double>* buf, int n);
  static bool ResizeFillZeros(BASE_TypedBuf<BASE_FFT_COMPLEX>* buf, int n);
  // Appends values (which may be buf itself).
  static bool AppendValues(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& values);
  // Removes the first / last n values (n >= 0); never below empty.
  static void ConsumeLeft(BASE_TypedBuf<double>* buf, int n);
  static void ConsumeRight(BASE_TypedBuf<double>* buf, int n);
  // Removes the first buffer of the set.
  static void ConsumeLeft(std::vector<BASE_TypedBuf<double>>* bufs);
  static bool PadZerosLeft(BASE_TypedBuf<double>* buf, int n);
  static bool PadZerosRight(BASE_TypedBuf<double>* buf, int n);
  // Overwrites buf from index with values, never growing buf.
  static void Replace(BASE_TypedBuf<double>* buf, int index, const BASE_TypedBuf<double>& values);
  static void AddValues(BASE_TypedBuf<double>* buf, double v);
  static void MultValues(BASE_TypedBuf<double>* buf, double v);
  // Each value becomes min(max, max(min, value)).
  static void ClipMinMax(BASE_TypedBuf<double>* buf, double min, double max);
  // Smallest power of two >= n (1 for n <= 1; 2^30 at most).
  static int NextPowerOfTwo(int n);

  // Complex spectra, magnitudes and phases (phases in radians, -pi..pi).
  static bool ComplexToMagnPhase(BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases,
                                 const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum);
  // Nothing when magns and phases differ in size.
  static bool MagnPhaseToComplex(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, const BASE_TypedBuf<double>& magns,
                                 const BASE_TypedBuf<double>& phases);
  // Keeps bins 0..N/2-1 (drops the Nyquist bin and the mirrored half).
  static void TakeHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum);
  // In an N-value buffer: value N/2 + k = conj(value N/2 - k), k = 1..N/2-1,
  // and value N/2 = 0. Fewer than four values: nothing.
  static void FillSecondFftHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum);
  // Undoes TakeHalf: fullSize bins, zeros past the half, then
  // FillSecondFftHalf. TakeHalf keeps the block, so this needs no memory;
  // should it need some it cannot have, the spectrum becomes zeros.
  static void RestoreFullSpectrum(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, int fullSize);

  // Amplitude to 0..1 over minDB..0 dB (above 1 for amplitudes above 1);
  // amplitudes at or below eps count as minDB.
  static double AmpToDBNorm(double a, double eps, double minDB);
  static bool AmpToDBNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double eps, double minDB);

  // Decimation for display (factor = wanted size / input size; >= 1 copies).
  // Values: each output is the value of largest magnitude of its span.
  static bool DecimateValues(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);
  static bool DecimateValues(BASE_TypedBuf<double>* buf, double factor);
  // Waveform: keeps the outline, swinging between minima and maxima at sign
  // changes (on non-negative data the first point is a minimum, then maxima).
  static bool DecimateSamples(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);
  static bool DecimateSamples(BASE_TypedBuf<double>* buf, double factor);
  // Keeps every step-th value (step >= 1).
  static void DecimateStep(BASE_TypedBuf<double>* buf, int step);

  // Fades over fractions start..end (0..1) of the buffer.
  static void Fade(BASE_TypedBuf<double>* buf, double start, double end, bool fadeIn);
  static void Fade(double* values, int n, double start, double end, bool fadeIn);
  // Cross-fade from buf to other (fadeIn) or back over positions
  // [from * n, to * n), n being buf's size; nothing when other is shorter.
  static void Fade(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other, double start, double end,
                   bool fadeIn, double from, double to);
  // values at both ends, other in the middle, with mirror-image cross-fades.
  static void DoubleFade(double* values, const double* other, int n, double start, double end);

  // Logarithmic axes: y = (e^(x/max k) - 1) / (e^k - 1) max, and its inverse.
  static double LogScaleNorm(double x, double max, double k);
  static double LogScaleNormInv(double y, double max, double k);
  // Re-samples a column onto the warped axis by index (no interpolation).
  static bool LogScaleX(BASE_TypedBuf<double>* buf, double k);
  // The same warp for magnitudes to be shown: a row whose span of the old
  // axis covers several values takes the largest of them, so a narrow peak
  // between two sampled indices is not lost.
  static bool LogScaleXMax(BASE_TypedBuf<double>* buf, double k);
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

  // ------------------------------------------------------------------------
  // Further operations. Two-buffer operations do nothing when the sizes
  // differ, unless a line says otherwise: a result "over a's size" (or
  // "sized as a") takes a second buffer of at least that size and does
  // nothing when it is shorter. None reads past a buffer; pointer forms
  // trust the caller's count.

  // ---- Statistics (0 for an empty input wherever an average is taken).
  static double ComputeRMSAvg(const double* values, int n);  // sqrt(sum v^2 / n)
  static double ComputeRMSAvg(const BASE_TypedBuf<double>& buf);
  static double ComputeRMSAvg2(const double* values, int n);  // sqrt(sum v^2) / n
  static double ComputeRMSAvg2(const BASE_TypedBuf<double>& buf);
  static double ComputeAvg(const BASE_TypedBuf<double>& buf);
  // Mean of positions from..to (inclusive) that lie inside the buffer.
  static double ComputeAvg(const BASE_TypedBuf<double>& buf, int from, int to);
  static double ComputeAvgSquare(const double* values, int n);  // sqrt(sum v^2) / n
  static double ComputeAvgSquare(const BASE_TypedBuf<double>& buf);
  static void ComputeSquare(BASE_TypedBuf<double>* buf);
  static double ComputeAbsAvg(const double* values, int n);
  static double ComputeAbsAvg(const BASE_TypedBuf<double>& buf, int from, int to);
  static double ComputeMax(const BASE_TypedBuf<double>& buf);  // -1e16 when empty
  static double ComputeMax(const double* values, int n);
  static double ComputeMaxAbs(const double* values, int n);  // 0 when empty
  // Element-wise maximum into buf; buf takes other's size, positions it did
  // not hold taking other's values.
  static bool ComputeMax(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other);
  static void ComputeMax(BASE_TypedBuf<double>* buf, const double* other);  // other holds buf's size
  static double ComputeMin(const BASE_TypedBuf<double>& buf);               // 0 when empty
  static double ComputeSum(const BASE_TypedBuf<double>& buf);
  static double ComputeAbsSum(const BASE_TypedBuf<double>& buf);
  static double ComputeClipSum(const BASE_TypedBuf<double>& buf);  // sum of max(0, v)
  static bool ComputeSum(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, BASE_TypedBuf<double>* out);
  static bool ComputeProduct(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b,
                             BASE_TypedBuf<double>* out);
  // (a + b) / 2 over a's size.
  static bool ComputeAvg(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b);
  // Value i averaged over all buffers, over the first's size (nothing when
  // another is shorter).
  static bool ComputeAvg(BASE_TypedBuf<double>* out, const std::vector<BASE_TypedBuf<double>>& bufs);
  static double ComputeMean(const BASE_TypedBuf<double>& buf);
  static double ComputeMean(const std::vector<double>& values);
  // Mean absolute deviation from the mean.
  static double ComputeSigma(const BASE_TypedBuf<double>& buf);
  static double ComputeSigma(const std::vector<double>& values);
  static double FindMaxValue(const BASE_TypedBuf<double>& buf);  // from -1e15
  // 1 for identical curves, 0 for curves that differ by 1 or more.
  static double ComputeCurveMatchCoeff(const double* a, const double* b, int n);

  // ---- Element-wise arithmetic, clipping and comparisons.
  static void AddValues(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other);  // over the shorter size
  static bool AddValues(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& a,
                        const BASE_TypedBuf<double>& b);  // a + b over a's size
  static void AddValues(BASE_TypedBuf<double>* buf, const double* other);
  // buf[i] -= other[i], buf[i] *= other[i] over buf's size.
  static void SubstractValues(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other);
  static void MultValues(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other);
  static void MultValues(double* values, int n, double v);
  // Gain going linearly from `from` (value 0) to `to` (value n - 1).
  static void MultValuesRamp(BASE_TypedBuf<double>* buf, double from, double to);
  static void ApplyPow(BASE_TypedBuf<double>* buf, double p);
  static void ApplySqrt(BASE_TypedBuf<double>* buf);  // values <= 0 unchanged
  static void ComputeAbs(BASE_TypedBuf<double>* buf);
  // out = b - a, over a's size (ComputeDiff) or over b's (Diff).
  static bool ComputeDiff(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b);
  static bool Diff(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b);
  static void ApplyDiff(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& diff);
  static void ClipMin(BASE_TypedBuf<double>* buf, double min);
  static void ClipMax(BASE_TypedBuf<double>* buf, double max);
  static void ClipMinMax(double* v, double min, double max);
  static void AntiClipping(BASE_TypedBuf<double>* buf, double max);         // v = min(max, v)
  static void SamplesAntiClipping(BASE_TypedBuf<double>* buf, double max);  // into [-max, max]
  static void ThresholdMin(BASE_TypedBuf<double>* buf, double min);         // below min: 0
  static void ThresholdMinRel(BASE_TypedBuf<double>* buf, double ratio);    // below ratio * maximum: 0
  static bool IsAllZero(const double* values, int n);                       // true for null
  static bool IsAllSmallerEps(const BASE_TypedBuf<double>& buf, double eps);
  static bool IsEqual(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b);
  static bool IsMono(const BASE_TypedBuf<double>& left, const BASE_TypedBuf<double>& right, double eps);
  static void ReplaceValue(BASE_TypedBuf<double>* buf, double from, double to);
  static bool ChannelAllZero(const std::vector<BASE_TypedBuf<double>>& channels);

  // ---- Buffer editing and resizing.
  static void FillAllZero(BASE_TypedBuf<int>* buf);
  static void FillAllZero(double* values, int n);
  static bool AddZeros(BASE_TypedBuf<double>* buf, int n);
  static bool GrowFillZeros(BASE_TypedBuf<double>* buf, int n);
  static bool ResizeFillValue(BASE_TypedBuf<double>* buf, int n, double v);     // every value v
  static bool ResizeFillValue2(BASE_TypedBuf<double>* buf, int n, double v);    // added values v
  static bool ResizeFillRandom(BASE_TypedBuf<double>* buf, int n, double max);  // rand() in 0..max
  static void GenNoise(BASE_TypedBuf<double>* buf);                             // rand() in 0..1
  // n zeros before index; an index beyond the size gives size + n zeros.
  static bool InsertZeros(BASE_TypedBuf<double>* buf, int index, int n);
  static bool InsertValues(BASE_TypedBuf<double>* buf, int index, int n, double v);
  // Keeps size - n values read cyclically from start.
  static bool RemoveValuesCyclic(BASE_TypedBuf<double>* buf, int start, int n);
  // Removes the n values ending at index (wrapping), the rest keeping their
  // cyclic order.
  static void RemoveValuesCyclic2(BASE_TypedBuf<double>* buf, int index, int n);
  // Rotation: value i goes to (i + shift) mod size.
  static bool ShiftSamples(BASE_TypedBuf<double>* buf, int shift);
  static void Reverse(BASE_TypedBuf<double>* buf);
  static void Reverse(BASE_TypedBuf<int>* buf);
  static bool MakeSymmetry(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& half);  // half, then reversed
  // forward: buf[ids[i]] = old[i]; else buf[i] = old[ids[i]]; stops at the
  // first id out of range.
  static void Permute(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<int>& ids, bool forward);
  static void Permute(std::vector<std::vector<int>>* items, const BASE_TypedBuf<int>& ids, bool forward);
  static void CopyBuf(BASE_TypedBuf<double>* dst, const BASE_TypedBuf<double>& src);  // common length, no resize
  static bool CopyBuf(BASE_TypedBuf<double>* dst, const double* src, int n);
  static void CopyBuf(double* dst, const BASE_TypedBuf<double>& src);
  static bool ScaleNearest(BASE_TypedBuf<double>* buf, int factor);
  // n values interpolated at i (size - 1) / n; one value is repeated.
  static bool ResizeLinear(BASE_TypedBuf<double>* buf, int n);
  static bool ResizeLinear(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, int n);
  static bool ResizeLinear2(BASE_TypedBuf<double>* buf, int n);  // and the last value kept
  // Half-wave cut: values on the other side repeat the previous output.
  static void CutHalfSamples(BASE_TypedBuf<double>* buf, bool positive);
  static bool StereoToMono(BASE_TypedBuf<double>* mono, const double* left, const double* right, int n);
  // Over left's size: the average, or a copy of left when either is empty.
  static bool StereoToMono(BASE_TypedBuf<double>* mono, const BASE_TypedBuf<double>& left,
                           const BASE_TypedBuf<double>& right);
  static bool StereoToMono(BASE_TypedBuf<double>* mono, const std::vector<BASE_TypedBuf<double>>& channels);
  // Two channels: both become their average; one: duplicated.
  static bool StereoToMono(std::vector<BASE_TypedBuf<double>>* channels);
  static double Interp(double a, double b, double t);  // (1 - t) a + t b
  static bool Interp(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>* a, const BASE_TypedBuf<double>* b,
                     double t);  // over a's size
  static bool Interp2D(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double> corners[2][2], double u, double v);
  static void Mix(double* out, double* a, double* b, int n, double t);  // a (1 - t) + b t

  // ---- Further fades (ramps as in Fade above).
  // out = a (1 - t) + b t, the ramp over size - 1, at positions 0 .. size - 2
  // (out's last value is left alone).
  static void Fade(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, double* out, double start,
                   double end);
  // The same with the ramp rescaled to from..to and taken over size.
  static void Fade(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, double* out, double start,
                   double end, double from, double to);
  // DoubleFade over buf's size; nothing when other is shorter.
  static void DoubleFade(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& other, double start, double end);
  // Positions from..to times 1 at from down to 0 at to.
  static void FadeOut(BASE_TypedBuf<double>* buf, int from, int to);

  // ---- Decibels and normalised axes.
  // 20 log10 |a| when |a| > eps, else minDB.
  static double AmpToDB(double a, double eps, double minDB);
  static bool AmpToDB(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double eps, double minDB);
  static bool AmpToDB(BASE_TypedBuf<double>* buf, double eps, double minDB);
  // Without a floor: a zero amplitude gives minus infinity.
  static bool AmpToDB(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in);
  // Floor at 1e-8 (eps unused); at least minDB.
  static double AmpToDBClip(double a, double eps, double minDB);
  static bool AmpToDBNorm(BASE_TypedBuf<double>* buf, double eps, double minDB);
  static void DBToAmp(BASE_TypedBuf<double>* buf);
  // Inverse of AmpToDBNorm (eps unused).
  static double DBToAmpNorm(double x, double eps, double minDB);
  static void DBToAmpNorm(BASE_TypedBuf<double>* buf, double eps, double minDB);
  // Inverse of NormalizedXTodB: a position on the decibel-scaled axis back to
  // the linear 0..1 position between minX and maxX.
  static double NormalizedXTodBInv(double x, double minX, double maxX);
  static double NormalizedYTodB2(double y, double minDB, double maxDB);  // no floor
  static double NormalizedYTodB3(double y, double min, double max);      // as NormalizedXTodB
  // Inverse of NormalizedYTodB: 10^((y (maxDB - minDB) + minDB) / 20).
  static double NormalizedYTodBInv(double y, double minDB, double maxDB);
  // The amplitude whose decibels are the mean of a's and b's.
  static double AverageYDB(double a, double b, double minDB, double maxDB);

  // ---- Further decimations (factor = wanted size / input size).
  // Each output is the largest value of its span, spans starting at floorDB.
  static bool DecimateValuesDb(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor,
                               double floorDB);
  // Waveform decimation by halvings, then one last step to (int)(n factor).
  static bool DecimateSamples2(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);
  // Plain subsampling: value k = in[k (int)(1 / factor)].
  static bool DecimateSamplesFast(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor);
  static bool DecimateSamplesFast(BASE_TypedBuf<double>* buf, double factor);

  // ---- Plug-in sizes: bufferSize times max(1, round(sampleRate / 44100)),
  // which keeps a frame's duration at multiples of 44100 Hz. The operations
  // that need the plug-in itself are in PlugUtils (fx/plugutils.h).
  static int PlugComputeBufferSize(int bufferSize, double sampleRate);

  // ---- Scalar mathematics and parameter shapes.
  static double Round(double x, int digits);
  static void Round(double* values, int n, int digits);
  static double FactorToDivFactor(double x, double base);  // base^x
  // Real roots of a x^2 + b x + c (the linear equation when a is 0, none
  // when b is 0 too); returns their count, (-b - sqrt D) / 2a first.
  static int SecondOrderEqSolve(double a, double b, double c, double roots[2]);
  static double gcd(double a, double b);  // Euclid on reals, to 0.001
  static double gcd(const std::vector<double>& values);
  // Multiple of fundamental nearest to f (halves round up), at least fundamental.
  static double FindNearestHarmonic(double f, double fundamental);
  // mix in -1..1 to two gains.
  static void MixParamToCoeffs(double mix, double* a, double* b);
  static double ComputeDist(double p[2], double q[2]);    // single precision
  static double ApplyParamShape(double x, double shape);  // x^(1 / shape)
  static void ApplyParamShape(BASE_TypedBuf<double>* buf, double shape);
  static void ApplyParamShapeWaveform(BASE_TypedBuf<double>* buf, double shape);  // keeps the sign
  // The shape that puts 0 at the middle of a min..max parameter.
  static double ComputeShapeForCenter0(double min, double max);

  // ---- Value files for inspection: text ("%g", sep before every value but
  // the file's first), raw doubles or floats in machine order. Nothing when
  // the file cannot be opened.
  static void AppendValuesFile(const char* path, const BASE_TypedBuf<double>& values, char sep);
  static void AppendValuesFile(const char* path, const BASE_TypedBuf<float>& values, char sep);
  static void AppendValuesFileBin(const char* path, const BASE_TypedBuf<double>& values);
  static void AppendValuesFileBin(const char* path, const BASE_TypedBuf<float>& values);
  static void AppendValuesFileBinFloat(const char* path, const BASE_TypedBuf<double>& values);

  // ------------------------------------------------------------------------
  // Spectral, phase, window and envelope operations (n is the buffer's size).

  // ---- FFT bins and frequencies (numBins is the FFT size unless stated).
  static double FftBinToFreq(int bin, int numBins, double sampleRate);   // -1 above numBins / 2
  static double FftBinToFreq2(int bin, int numBins, double sampleRate);  // half spectrum; -1 above numBins
  // Bin of freq; t (when given) receives the fractional position to the next bin.
  static int FreqToFftBin(double freq, int numBins, double sampleRate, double* t);
  static bool FftFreqs(BASE_TypedBuf<double>* freqs, int numBins, double sampleRate);  // i sr / (2 numBins)
  // Frequencies of bin 2 (sr / (numBins / 2)) and of bin numBins / 2 - 1.
  static void MinMaxFftBinFreq(double* minFreq, double* maxFreq, int numBins, double sampleRate);

  // ---- Single values and whole spectra.
  static void ComplexToMagnPhase(BASE_FFT_COMPLEX c, double* magn, double* phase);
  static void MagnPhaseToComplex(BASE_FFT_COMPLEX* c, double magn, double phase);
  static bool ComplexToMagn(BASE_TypedBuf<double>* magns, const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum);
  static bool ComplexToPhase(BASE_TypedBuf<double>* phases, const BASE_TypedBuf<BASE_FFT_COMPLEX>& spectrum);
  // Adds the second polar spectrum to the first as complex numbers.
  static void ComplexSum(BASE_TypedBuf<double>* magns, BASE_TypedBuf<double>* phases,
                         const BASE_TypedBuf<double>& magns2, BASE_TypedBuf<double>& phases2);
  static void TakeHalf(BASE_TypedBuf<double>* buf);
  static bool TakeHalf(BASE_TypedBuf<BASE_FFT_COMPLEX>* out, const BASE_TypedBuf<BASE_FFT_COMPLEX>& in);
  // Value n/2 = 0, value n/2 + k = value n/2 - k; fewer than four values: nothing.
  static void FillSecondFftHalf(BASE_TypedBuf<double>* buf);
  // The mean of values 1..n-1 into the first and the last value.
  static void NormalizeFftValues(BASE_TypedBuf<double>* buf);
  // out = b - a over a's size.
  static bool ComputeDiff(BASE_TypedBuf<BASE_FFT_COMPLEX>* out, const BASE_TypedBuf<BASE_FFT_COMPLEX>& a,
                          const BASE_TypedBuf<BASE_FFT_COMPLEX>& b);
  static bool ComputeDiff(BASE_TypedBuf<BASE_FFT_COMPLEX>* out, const std::vector<BASE_FFT_COMPLEX>& a,
                          const std::vector<BASE_FFT_COMPLEX>& b);
  static bool Interp(BASE_TypedBuf<BASE_FFT_COMPLEX>* out, const BASE_TypedBuf<BASE_FFT_COMPLEX>* a,
                     const BASE_TypedBuf<BASE_FFT_COMPLEX>* b, double t);

  // ---- Phases (radians) and the sample positions they stand for.
  // 0 for y = 0; +-pi/2 for x = 0; else atan2(y, x).
  static double DomainAtan2(double y, double x);
  static double MapToPi(double phase);  // into (-pi, pi]
  static void MapToPi(BASE_TypedBuf<double>* phases);
  // Position 0..n-1 of each bin from its phase step to the previous bin.
  static bool FftIdsToSamplesIds(const BASE_TypedBuf<double>& phases, BASE_TypedBuf<int>* ids);
  static bool FftIdsToSamplesIdsFloat(const BASE_TypedBuf<double>& phases, BASE_TypedBuf<double>* ids);
  static bool FftIdsToSamplesIdsSym(const BASE_TypedBuf<double>& phases, BASE_TypedBuf<int>* ids);
  static bool SamplesIdsToFftIds(const BASE_TypedBuf<double>& phases, BASE_TypedBuf<int>* ids);
  // Seconds between the positions of B and of A.
  static bool ComputeTimeDelays(BASE_TypedBuf<double>* delays, const BASE_TypedBuf<double>& phasesA,
                                const BASE_TypedBuf<double>& phasesB, double sampleRate);
  // Over phases' size.
  static bool PolarToCartesian(const BASE_TypedBuf<double>& magns, const BASE_TypedBuf<double>& phases,
                               BASE_TypedBuf<double>* x, BASE_TypedBuf<double>* y);
  // Magnitude 1 where magns is null or empty.
  static bool PhasesPolarToCartesian(const BASE_TypedBuf<double>& phases, const BASE_TypedBuf<double>* magns,
                                     BASE_TypedBuf<double>* x, BASE_TypedBuf<double>* y);
  // In place: x becomes the angle mapped to -1..1 (2 atan2 / pi - 1), y the radius.
  static void CartesianToPolarFlat(BASE_TypedBuf<double>* x, BASE_TypedBuf<double>* y);
  static void PolarToCartesianFlat(BASE_TypedBuf<double>* x, BASE_TypedBuf<double>* y);

  // ---- Windows.
  static void ApplyWindow(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& window);
  // For a window of any size: nearest window value at the same fraction.
  static void ApplyWindowRescale(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& window);
  // Through the bins' sample positions, then times 2.
  static bool ApplyWindowFft(BASE_TypedBuf<double>* magns, const BASE_TypedBuf<double>& phases,
                             const BASE_TypedBuf<double>& window);
  // Divides by the window where it exceeds 1e-6 (from first to n - first - 1),
  // fills the edge zones with the nearest divided value and restores the peak.
  static void UnapplyWindow(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& window, int first);
  static bool UnapplyWindowFft(BASE_TypedBuf<double>* magns, const BASE_TypedBuf<double>& phases,
                               const BASE_TypedBuf<double>& window, int first);
  // Bins above 1e-6 times 1 / window at their sample position (0 where the
  // window is at most 0.001), times |windowFft| there when given.
  static bool ApplyInverseWindow(BASE_TypedBuf<double>* magns, const BASE_TypedBuf<double>& phases,
                                 const BASE_TypedBuf<double>& window, const BASE_TypedBuf<double>* windowFft);
  static bool ApplyInverseWindow(BASE_TypedBuf<BASE_FFT_COMPLEX>* spectrum, const BASE_TypedBuf<double>& window,
                                 const BASE_TypedBuf<double>* windowFft);
  // Running minimum / maximum over width values from width / 2 before.
  static bool ApplyWindowMin(BASE_TypedBuf<double>* buf, int width);
  static bool ApplyWindowMax(BASE_TypedBuf<double>* buf, int width);

  // ---- Envelopes, smoothing and peaks.
  // Local maxima of |samples| between the first and the last sign change,
  // joined by lines; falling to 0 at the ends (or held, with extendBounds).
  static bool ComputeEnvelope(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* env, bool extendBounds);
  static bool ComputeEnvelopeSmooth(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* env,
                                    double smoothFactor, bool extendBounds);
  static bool ComputeEnvelopeSmooth2(const BASE_TypedBuf<double>& samples, BASE_TypedBuf<double>* env,
                                     double smoothFactor);
  static void ZeroBoundEnvelope(BASE_TypedBuf<double>* env);
  static void CorrectEnvelope(BASE_TypedBuf<double>* samples, const BASE_TypedBuf<double>& env,
                              const BASE_TypedBuf<double>& targetEnv);
  static int GetEnvelopeShift(const BASE_TypedBuf<double>& env0, const BASE_TypedBuf<double>& env1, int precision);
  // Values at or below undefined are missing; runs of them become lines.
  static void FillMissingValues(BASE_TypedBuf<double>* buf, bool extendBounds, double undefined);
  static void FillMissingValues2(BASE_TypedBuf<double>* buf, bool extendBounds, double undefined);
  // Weighted moving average, normalised by the weights used.
  static bool SmoothDataWin(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in,
                            const BASE_TypedBuf<double>& window);
  static bool SmoothDataWin(BASE_TypedBuf<double>* buf, const BASE_TypedBuf<double>& window);
  static bool SmoothDataPyramid(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, int levels);
  // One-pole smoothing between calls: buf = buf (1 - coeff) + prev coeff,
  // then prev = buf. An empty prev starts the smoothing from buf.
  static bool Smooth(BASE_TypedBuf<double>* buf, BASE_TypedBuf<double>* prev, double coeff);
  static bool Smooth(std::vector<BASE_TypedBuf<double>>* bufs, std::vector<BASE_TypedBuf<double>>* prevs, double coeff);
  static bool SmoothMax(BASE_TypedBuf<double>* buf, BASE_TypedBuf<double>* prev, double coeff);
  // Zeros but at strict local maxima (outside neighbours count as 0).
  static bool FindMaxima(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out);
  static bool FindMaxima(BASE_TypedBuf<double>* buf);
  static bool FindMinima(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, double fill);
  static bool ComputeDerivative(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out);
  static bool ComputeDerivative(BASE_TypedBuf<double>* buf);
  static int FindMaxIndex(const BASE_TypedBuf<double>& buf);  // -1 when empty

  // ---- Interpolated look-up of matching values.
  // In ascending values: the index before the first value above x (0 below
  // every value) with the fraction t to it; -1 when none is above x.
  static int FindValueIndex(double x, const BASE_TypedBuf<double>& sorted, double* t);
  // y at x over the (xs, ys) pairs, interpolated; the last y beyond them.
  static double FindMatchingValue(double x, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys);
  // Sorts the pairs by ascending x; ys may be null or empty.
  static bool PrepareMatchingValueSorted(BASE_TypedBuf<double>* xs, BASE_TypedBuf<double>* ys);
  static double FindMatchingValueSorted(double x, const BASE_TypedBuf<double>& xs, const BASE_TypedBuf<double>& ys);

  // ---- Frequency axes (hzPerBin = sampleRate / N).
  static double LogScale(double x, double k);  // (e^(x k) - 1) / (e^k - 1)
  // Linear-frequency column onto a log10 frequency axis and back.
  static bool FreqsToLogNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double hzPerBin);
  static bool LogToFreqsNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double hzPerBin);
  // Re-samples a linear-frequency column onto the decibel-scaled axis of
  // NormalizedXTodB between minFreq and maxFreq (sampleRate is not used).
  static bool FreqsToDbNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double sampleRate,
                            double minFreq, double maxFreq);
  static double LogNormToFreq(int id, double hzPerBin, int n);          // 0 for id <= 0
  static int FreqIdToLogNormId(int bin, double hzPerBin, int fftSize);  // 0..fftSize/2
  static double FreqToMel(double f);
  static double MelToFreq(double m);
  // Linear-frequency column onto the mel axis and back; rows outside the
  // source keep fill.
  static bool FreqsToMelNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double hzPerBin, double fill);
  static bool MelToFreqsNorm(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double hzPerBin, double fill);
  static double MelNormIdToFreq(double id, double hzPerBin, int fftSize);
  static int FreqIdToMelNormId(int bin, double hzPerBin, int fftSize);  // 0..fftSize/2
  static double FreqIdToMelNormIdF(double bin, double hzPerBin, int fftSize);
  static int FreqToMelNormId(double freq, double hzPerBin, int fftSize);
  static double FreqToMelNorm(double freq, double hzPerBin, int fftSize);  // 0..1 on the mel axis
};
