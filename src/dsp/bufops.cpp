// Utils: statistics, arithmetic, editing, decibel, decimation and scalar
// operations beyond the engine's working set.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/utils.h"
#include "dsp/utilsimpl.h"

using namespace utilsimpl;

// ---- Statistics.

double Utils::ComputeRMSAvg(const double* values, int n) {
  if (!values || n <= 0) return 0.0;
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += values[i] * values[i];
  return std::sqrt(sum / n);
}

double Utils::ComputeRMSAvg(const BASE_TypedBuf<double>& buf) { return ComputeRMSAvg(buf.Get(), buf.GetSize()); }

// ---- Decibels and normalised axes.

double Utils::AmpToDB(double a, double eps, double minDB) {
  return std::fabs(a) > eps ? std::log(std::fabs(a)) * kLnToDB : minDB;
}

void Utils::AmpToDB(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double eps, double minDB) {
  BASE_TypedBuf<double> src = in;  // out may be in
  Generate(out, src.GetSize(), [&](int i) { return AmpToDB(src.Get()[i], eps, minDB); });
}

void Utils::AmpToDB(BASE_TypedBuf<double>* buf, double eps, double minDB) { AmpToDB(buf, *buf, eps, minDB); }

void Utils::AmpToDB(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in) {
  BASE_TypedBuf<double> src = in;
  Generate(out, src.GetSize(), [&](int i) { return std::log(std::fabs(src.Get()[i])) * kLnToDB; });
}

double Utils::NormalizedXTodBInv(double x, double minX, double maxX) {
  double lo = 20.0 * std::log10(std::fabs(minX)), hi = 20.0 * std::log10(std::fabs(maxX));
  double d = lo + (hi - lo) * x;
  if (d > 0) d = std::pow(10.0, d / 20.0);
  return (d - minX) / (maxX - minX);
}

double Utils::NormalizedYTodBInv(double y, double minDB, double maxDB) {
  return std::pow(10.0, (y * (maxDB - minDB) + minDB) / 20.0);
}

// ---- Further decimations.

void Utils::DecimateValuesDb(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor,
                             double floorDB) {
  int n = in.GetSize();
  if (n == 0) return;
  BASE_TypedBuf<double> src = in;  // out may be in
  if (!(factor > 0.0)) {
    out->Resize(0);
    return;
  }
  if (factor >= 1.0) {
    *out = src;
    return;
  }
  ResizeFillZeros(out, static_cast<int>(n * factor));
  int size = out->GetSize(), written = 0;
  double acc = 0.0, c = floorDB;
  for (int i = 0; i < n && written < size; i++) {
    c = std::max(c, src.Get()[i]);
    acc += factor;
    if (acc >= 1.0) {
      out->Get()[written++] = c;
      acc -= 1.0;
      c = floorDB;
    }
  }
}

void Utils::DecimateSamples2(BASE_TypedBuf<double>* out, const BASE_TypedBuf<double>& in, double factor) {
  int n = in.GetSize();
  if (n == 0) return;
  if (!(factor > 0.0) || factor >= 1.0) return DecimateSamples(out, in, factor);
  int target = static_cast<int>(n * factor);
  BASE_TypedBuf<double> work = in;
  while (work.GetSize() > 2 * target && work.GetSize() > 1) DecimateSamples(&work, 0.5);
  int cur = work.GetSize();
  if (cur > target) {
    // The last step's factor must give exactly target values.
    double f = double(target) / cur;
    while (static_cast<int>(cur * f) < target) f = std::nextafter(f, 1.0);
    DecimateSamples(&work, f);
  }
  *out = work;
}

// ---- Plug-in sizes.

int Utils::PlugComputeBufferSize(int bufferSize, double sampleRate) {
  return bufferSize * std::max(1, static_cast<int>(std::lround(sampleRate / 44100.0)));
}
