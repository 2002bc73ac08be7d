// Buffer operations that need memory, run with every allocation after the
// first k refused: each must either give its full result or return false
// with every buffer it was handed as it was. And the two-buffer operations
// whose result runs over the first buffer's size, met with a longer second.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/colormap.h"
#include "dsp/fftprocessobj16.h"
#include "dsp/fifodecimator.h"
#include "dsp/histograms.h"
#include "dsp/samplespyramid.h"
#include "dsp/spectroeditfftobj.h"
#include "dsp/spectrogram.h"
#include "dsp/support_engine.h"
#include "dsp/utils.h"
#include "dsp/window.h"

namespace {

using enginetest::Buf;
using enginetest::kPi;
using enginetest::Vec;
using Values = BASE_TypedBuf<double>;
using Spectrum = BASE_TypedBuf<BASE_FFT_COMPLEX>;

// Inputs long enough (1100 values: 8800 bytes, 4400 as ints) that every result or working
// copy of that length needs a block beyond the one a small buffer holds.
constexpr int kLen = 1100;

// Operands shared by all grow cases. The operations get them as a const reference, so one set
// built at the start of the test serves every run, and MakeInputs has to finish any preparation
// that changes them.
struct Inputs {
  // All these hold kLen values except b, which holds kLen + 5, smallWindow with 3 and pow2 with
  // 1024. The odd length of b gives the two-buffer operations sizes that differ.
  Values a, b, phases, phases2, window, smallWindow, pow2;
  std::vector<Values> set;
  Spectrum spectrum, pow2Spectrum;
  AvgHistogram average{kLen};
  MinMaxAvgHistogram minMax{kLen, 0.5, 0.25};
  FifoDecimator history{kLen, 1.0, false};
  ColorMap4 colors{true};
};

// What an operation may write: outputs holding a few values and working
// buffers holding kLen.
struct Outputs {
  // out and out2 start with 3 and 2 values, so a result of kLen values has to find a new block.
  // work is already full length and serves the in-place operations. prev stays empty, which is the
  // starting point of the two "from nothing" smoothing cases.
  Values out, out2, work, prev;
  BASE_TypedBuf<int> ids;
  Spectrum bins, workSpectrum;
  std::vector<Values> channels;
  SamplesPyramid2 pyramid2;
  SamplesPyramid pyramid;
  FifoDecimator history{kLen, 0.5, false};
  CMASmoother cma{kLen, 5};
  CMA2Smoother cma2{kLen, 5};
  BASE_TypedBuf<unsigned int> table;
  // A store of kRows rows and kCols columns, phases unwrapped along time.
  std::unique_ptr<ZqSpectrogram3> store;
  // columns holds the same phases that were given to the store, one buffer per column. dphases
  // starts empty and receives the result of the ComputeDPhases case.
  ZqSpectrogram3::Columns columns, dphases;
  std::unique_ptr<SpectroEditFftObj2> edit;
  std::vector<Values> lines;
};

// The store is small on purpose: State reads back all columns and a kRows * kCols image of 512
// floats, and it runs twice for every allocation count tried.
constexpr int kRows = 64, kCols = 8;

// Builds the operands from fixed formulas, so each call gives the same values. It must run while
// allocations are allowed, since it sizes buffers itself.
Inputs MakeInputs() {
  Inputs in;
  // EXPECT rather than ASSERT, here and in the other helpers that return a value: a gtest ASSERT
  // can only be used in a function returning void. The chain stops at the first Resize that fails,
  // and the loops below rely on all of them having succeeded.
  EXPECT_TRUE(in.a.Resize(kLen) && in.b.Resize(kLen + 5) && in.phases.Resize(kLen) && in.phases2.Resize(kLen) &&
              in.window.Resize(kLen) && in.spectrum.Resize(kLen));
  for (int i = 0; i < kLen; i++) {
    // Values from 0.2 to 1.0, so the buffer can stand for magnitudes: nothing is zero or negative
    // when an operation takes a logarithm.
    in.a.Get()[i] = 0.6 + 0.4 * std::sin(i * 0.37);
    // The phase grows with the square of i and is wrapped into -pi to pi, so the unwrapping cases
    // meet real jumps. For i = 23 the angle 5.819 gives 2.677; for i = 24 the angle 6.336 wraps to
    // 0.053 and gives -3.089. The largest product, 1099 * 1099, still fits an int.
    in.phases.Get()[i] = std::fmod(i * i * 0.011, 2 * kPi) - kPi;
    in.phases2.Get()[i] = std::fmod(i * 0.7, 2 * kPi) - kPi;
    // A Hann curve with kLen - 1 as its divisor, so it comes down to zero at both ends: the first
    // and the last value are 0, up to rounding.
    in.window.Get()[i] = 0.5 - 0.5 * std::cos(2 * kPi * i / (kLen - 1));
    in.spectrum.Get()[i] = BASE_FFT_COMPLEX{std::cos(i * 0.2), std::sin(i * 0.3)};
  }
  // Its own loop because b is five values longer than the rest. The cosine runs through both
  // signs, which suits the envelope and sample decimation cases that read b as a waveform.
  for (int i = 0; i < kLen + 5; i++) in.b.Get()[i] = std::cos(i * 0.13);
  in.smallWindow = Buf({1, 2, 1});
  // The transform cases need a power of two, which kLen = 1100 is not, so they get the first 1024
  // values. Both sources must be filled by now.
  EXPECT_TRUE(in.pow2.Set(in.b.Get(), 1024) && in.pow2Spectrum.Set(in.spectrum.Get(), 1024));
  // Two members of unequal length, 1100 and 1105, for the operations that take a whole set of
  // buffers.
  in.set = {in.a, in.b};
  // Two stops, black at 0 and orange at 1. The map is generated here because the operations only
  // see it as const.
  in.colors.AddColor(0, 0, 0, 255, 0.0);
  in.colors.AddColor(255, 128, 0, 255, 1.0);
  in.colors.Generate();
  return in;
}

// Builds the starting state of one run. Every call with the same inputs must give equal contents,
// because the result of one run is compared with that of another that started from its own
// Outputs. Call it only while allocations are allowed.
Outputs MakeOutputs(const Inputs& in) {
  Outputs o;
  // The small outputs hold distinct marker values, so a buffer that was emptied, resized or partly
  // overwritten by a refused operation differs from its earlier state.
  o.out = Buf({42, 43, 44});
  o.out2 = Buf({5, 6});
  o.work = in.a;
  EXPECT_TRUE(o.ids.Resize(2) && o.bins.Resize(1) && o.workSpectrum.Set(in.spectrum.Get(), kLen));
  o.ids.Get()[0] = 7;
  o.ids.Get()[1] = 8;
  o.bins.Get()[0] = BASE_FFT_COMPLEX{1, 2};
  // A single channel, which is what the "StereoToMono duplicate" case starts from.
  o.channels = {in.a};
  Values small;
  // Both pyramids start with 64 values, while the cases that set, push or replace give them 1100,
  // so their levels have to grow.
  EXPECT_TRUE(small.Set(in.b.Get(), 64) && o.pyramid2.SetValues(small) && o.pyramid.SetValues(small));
  o.store.reset(new ZqSpectrogram3(kRows, kCols));
  // Switched on before the columns are added, so each AddLine below already runs with unwrapping
  // along time. The cases that change the display phases or add a line start from that state.
  EXPECT_TRUE(o.store->SetDisplayPhasesX(true));
  o.store->SetDisplayDPhases(true);
  for (int c = 0; c < kCols; c++) {
    Values magns, phases;
    // Each column reads kRows values from a shifted start, so the columns differ. For the last
    // one, c = 7, the phases start at 21 and end before 85, well inside kLen.
    EXPECT_TRUE(magns.Set(in.a.Get() + c, kRows) && phases.Set(in.phases.Get() + 3 * c, kRows));
    EXPECT_TRUE(o.store->AddLine(magns, phases));
    o.columns.push_back(phases);
  }
  o.edit.reset(new SpectroEditFftObj2(2048, 4, 1, 44100));
  // Two full-length buffers that the SetReplaceData case passes for both of its arguments.
  o.lines = {in.a, in.phases};
  return o;
}

// Every value an operation may have written, in one list.
std::vector<double> State(Outputs& o) {
  // One flat list lets a single comparison cover all outputs. Building it needs memory, and so do
  // some of the getters called on the way, so it must run outside the stretch in which allocations
  // are refused.
  std::vector<double> s;
  // The size goes in ahead of the values, so different splits cannot flatten to the same list. One
  // buffer holding 1 followed by an empty one gives 1, 1, 0; the reverse order gives 0, 1, 1.
  auto add = [&](const Values& b) {
    s.push_back(b.GetSize());
    s.insert(s.end(), b.Get(), b.Get() + b.GetSize());
  };
  // Counts complex entries, then stores two numbers for each, real part first.
  auto addSpectrum = [&](const Spectrum& b) {
    s.push_back(b.GetSize());
    for (int i = 0; i < b.GetSize(); i++) s.insert(s.end(), {b.Get()[i].re, b.Get()[i].im});
  };
  for (const Values* b : {&o.out, &o.out2, &o.work, &o.prev}) add(*b);
  s.push_back(o.ids.GetSize());
  s.insert(s.end(), o.ids.Get(), o.ids.Get() + o.ids.GetSize());
  addSpectrum(o.bins);
  addSpectrum(o.workSpectrum);
  s.push_back(o.channels.size());
  for (const Values& b : o.channels) add(b);
  for (int k = 0; k < o.pyramid2.GetNumLevels(); k++) add(o.pyramid2.GetLevel(k));
  for (int k = 0; k < o.pyramid.GetNumLevels(); k++) add(o.pyramid.GetLevel(k));
  Values v;
  // The decimator is compared through the values it reports, so the AddValues case is seen here.
  EXPECT_TRUE(o.history.GetValues(&v));
  add(v);
  // What the smoothers give next (on copies: their state stays).
  Values smooth;
  EXPECT_TRUE(smooth.Set(nullptr, 16));
  CMASmoother cma = o.cma;
  CMA2Smoother cma2 = o.cma2;
  // Each smoother is run on the first three values of out, which therefore must never hold fewer.
  // The two results go to separate places in smooth, offsets 0 and 3, and the return values are
  // recorded as numbers too. A smoother whose history had moved on after a refused call would give
  // something else here.
  s.push_back(cma.Process(o.out.Get(), smooth.Get(), 3));
  s.push_back(cma2.Process(o.out.Get(), smooth.Get() + 3, 3));
  add(smooth);
  s.insert(s.end(), o.table.Get(), o.table.Get() + o.table.GetSize());
  // The store: its columns, what it shows of the unwrapped phases, its count.
  s.push_back(o.store->GetNumCols());
  s.push_back(o.store->GetTotalLineNum());
  for (int c = 0; c < o.store->GetNumCols(); c++) {
    Values m, p;
    EXPECT_TRUE(o.store->GetLine(c, &m, &p));
    add(m);
    add(p);
  }
  // The image is the view through which unwrapped phases become visible. The vector starts at
  // zero, so cells that the store does not write compare equal between runs. Its size must match
  // the width kCols and height kRows passed to the call, as the pointer carries no length.
  std::vector<float> image(kRows * kCols);
  o.store->GetImageDataFloat(kCols, kRows, reinterpret_cast<unsigned char*>(image.data()));
  s.insert(s.end(), image.begin(), image.end());
  for (const ZqSpectrogram3::Columns* cs : {&o.columns, &o.dphases}) {
    s.push_back(cs->size());
    for (const Values& b : *cs) add(b);
  }
  std::vector<Values> m, p;
  // Reads back both lists given to SetReplaceData, so one list replaced without the other shows as
  // a difference from the state before.
  o.edit->TakeReplaceData(&m, &p);
  for (const std::vector<Values>* ls : {&o.lines, &m, &p}) {
    s.push_back(ls->size());
    for (const Values& b : *ls) add(b);
  }
  return s;
}

// n values of 1.
bool Ones(Values* b, int n) { return Utils::ResizeFillValue(b, n, 1.0); }

// One operation under test. op returns the operation's own success flag unchanged, because the
// test decides from it whether the state must match the full result or the starting state.
struct GrowCase {
  const char* what;
  std::function<bool(Outputs*, const Inputs&)> op;
};

using O = Outputs*;
using I = const Inputs&;

// An entry has to meet what the test asks of it. It must need at least one heap allocation, or the
// run with none allowed counts as a failure; it must succeed with fewer than 40; it must give the
// same result each time from the same start; and whatever it writes must be something State looks
// at. The operand is chosen with that in mind: in-place operations use work or workSpectrum, the
// others a small output.
const GrowCase kGrowCases[] = {
    // Sizing an output.
    {"ResizeLinear", [](O o, I in) { return Utils::ResizeLinear(&o->out, in.a, 900); }},
    {"ResizeLinear in place", [](O o, I) { return Utils::ResizeLinear(&o->work, 900); }},
    {"ResizeLinear2", [](O o, I) { return Utils::ResizeLinear2(&o->work, 900); }},
    {"StereoToMono pointers", [](O o, I in) { return Utils::StereoToMono(&o->out, in.a.Get(), in.b.Get(), kLen); }},
    {"StereoToMono one pointer", [](O o, I in) { return Utils::StereoToMono(&o->out, in.a.Get(), nullptr, kLen); }},
    {"StereoToMono", [](O o, I in) { return Utils::StereoToMono(&o->out, in.a, in.b); }},
    {"StereoToMono set", [](O o, I in) { return Utils::StereoToMono(&o->out, in.set); }},
    {"StereoToMono duplicate", [](O o, I) { return Utils::StereoToMono(&o->channels); }},
    {"FftFreqs", [](O o, I) { return Utils::FftFreqs(&o->out, kLen, 44100); }},
    {"ComputeSum", [](O o, I in) { return Utils::ComputeSum(in.a, in.a, &o->out); }},
    {"ComputeProduct", [](O o, I in) { return Utils::ComputeProduct(in.a, in.a, &o->out); }},
    {"ComputeAvg", [](O o, I in) { return Utils::ComputeAvg(&o->out, in.a, in.b); }},
    {"ComputeAvg set", [](O o, I in) { return Utils::ComputeAvg(&o->out, in.set); }},
    {"ComputeMax", [](O o, I in) { return Utils::ComputeMax(&o->out, in.a); }},
    {"AddValues", [](O o, I in) { return Utils::AddValues(&o->out, in.a, in.b); }},
    {"ComputeDiff", [](O o, I in) { return Utils::ComputeDiff(&o->out, in.a, in.b); }},
    {"Diff", [](O o, I in) { return Utils::Diff(&o->out, in.b, in.a); }},
    {"Interp", [](O o, I in) { return Utils::Interp(&o->out, &in.a, &in.b, 0.25); }},
    {"AmpToDB", [](O o, I in) { return Utils::AmpToDB(&o->out, in.a, 1e-15, -120); }},
    {"AmpToDB unfloored", [](O o, I in) { return Utils::AmpToDB(&o->out, in.a); }},
    {"AmpToDBNorm", [](O o, I in) { return Utils::AmpToDBNorm(&o->out, in.a, 1e-15, -120); }},
    {"FftIdsToSamplesIds", [](O o, I in) { return Utils::FftIdsToSamplesIds(in.phases, &o->ids); }},
    {"FftIdsToSamplesIdsFloat", [](O o, I in) { return Utils::FftIdsToSamplesIdsFloat(in.phases, &o->out); }},
    {"FftIdsToSamplesIdsSym", [](O o, I in) { return Utils::FftIdsToSamplesIdsSym(in.phases, &o->ids); }},
    {"SamplesIdsToFftIds", [](O o, I in) { return Utils::SamplesIdsToFftIds(in.phases, &o->ids); }},
    {"ComputeTimeDelays", [](O o, I in) { return Utils::ComputeTimeDelays(&o->out, in.phases, in.phases2, 44100); }},
    {"FindMaxima", [](O o, I in) { return Utils::FindMaxima(in.a, &o->out); }},
    {"FindMinima", [](O o, I in) { return Utils::FindMinima(in.a, &o->out, 1.0); }},
    {"ComputeDerivative", [](O o, I in) { return Utils::ComputeDerivative(in.a, &o->out); }},
    {"ComputeDerivative in place", [](O o, I) { return Utils::ComputeDerivative(&o->work); }},
    {"SmoothDataWin", [](O o, I in) { return Utils::SmoothDataWin(&o->out, in.a, in.smallWindow); }},
    {"SmoothDataWin in place", [](O o, I in) { return Utils::SmoothDataWin(&o->work, in.smallWindow); }},
    {"SmoothDataPyramid", [](O o, I in) { return Utils::SmoothDataPyramid(&o->out, in.a, 3); }},
    {"FreqsToLogNorm", [](O o, I in) { return Utils::FreqsToLogNorm(&o->out, in.a, 21.5); }},
    {"LogToFreqsNorm", [](O o, I in) { return Utils::LogToFreqsNorm(&o->out, in.a, 21.5); }},
    {"FreqsToMelNorm", [](O o, I in) { return Utils::FreqsToMelNorm(&o->out, in.a, 21.5, -1); }},
    {"MelToFreqsNorm", [](O o, I in) { return Utils::MelToFreqsNorm(&o->out, in.a, 21.5, -1); }},
    {"FreqsToDbNorm", [](O o, I in) { return Utils::FreqsToDbNorm(&o->out, in.a, 44100, 20, 20000); }},
    {"ComputeEnvelope", [](O o, I in) { return Utils::ComputeEnvelope(in.b, &o->out, false); }},
    {"ComputeEnvelopeSmooth", [](O o, I in) { return Utils::ComputeEnvelopeSmooth(in.b, &o->out, 0.02, true); }},
    {"ComputeEnvelopeSmooth2", [](O o, I in) { return Utils::ComputeEnvelopeSmooth2(in.b, &o->out, 0.02); }},
    {"PolarToCartesian", [](O o, I in) { return Utils::PolarToCartesian(in.a, in.phases, &o->out, &o->out2); }},
    {"PhasesPolarToCartesian",
     [](O o, I in) { return Utils::PhasesPolarToCartesian(in.phases, nullptr, &o->out, &o->out2); }},
    {"ComplexToMagnPhase", [](O o, I in) { return Utils::ComplexToMagnPhase(&o->out, &o->out2, in.spectrum); }},
    {"ComplexToMagn", [](O o, I in) { return Utils::ComplexToMagn(&o->out, in.spectrum); }},
    {"MagnPhaseToComplex", [](O o, I in) { return Utils::MagnPhaseToComplex(&o->bins, in.a, in.phases); }},
    {"TakeHalf", [](O o, I in) { return Utils::TakeHalf(&o->bins, in.spectrum); }},
    {"ComputeDiff spectra", [](O o, I in) { return Utils::ComputeDiff(&o->bins, in.spectrum, in.spectrum); }},
    {"Interp spectra", [](O o, I in) { return Utils::Interp(&o->bins, &in.spectrum, &in.spectrum, 0.5); }},
    {"ApplyInverseWindow spectrum",
     [](O o, I in) { return Utils::ApplyInverseWindow(&o->workSpectrum, in.window, nullptr); }},
    {"ResizeFillZeros", [](O o, I) { return Utils::ResizeFillZeros(&o->out, kLen); }},
    {"ResizeFillValue", [](O o, I) { return Utils::ResizeFillValue(&o->out, kLen, 3); }},
    {"ResizeFillValue2", [](O o, I) { return Utils::ResizeFillValue2(&o->out, kLen, 3); }},
    {"ResizeFillRandom", [](O o, I) { return Utils::ResizeFillRandom(&o->out, kLen, 3); }},
    {"GrowFillZeros", [](O o, I) { return Utils::GrowFillZeros(&o->work, 500); }},
    {"AddZeros", [](O o, I) { return Utils::AddZeros(&o->work, 500); }},
    {"PadZerosLeft", [](O o, I) { return Utils::PadZerosLeft(&o->work, 500); }},
    {"InsertValues", [](O o, I) { return Utils::InsertValues(&o->work, 3, 500, 1); }},
    {"AppendValues", [](O o, I in) { return Utils::AppendValues(&o->work, in.a); }},
    {"MakeSymmetry", [](O o, I in) { return Utils::MakeSymmetry(&o->out, in.a); }},
    {"CopyBuf", [](O o, I in) { return Utils::CopyBuf(&o->out, in.a.Get(), kLen); }},
    {"DecimateValues", [](O o, I in) { return Utils::DecimateValues(&o->out, in.a, 0.9); }},
    {"DecimateSamples", [](O o, I in) { return Utils::DecimateSamples(&o->out, in.b, 0.9); }},
    {"DecimateSamples2", [](O o, I in) { return Utils::DecimateSamples2(&o->out, in.b, 0.1); }},
    {"DecimateValuesDb", [](O o, I in) { return Utils::DecimateValuesDb(&o->out, in.a, 0.9, -120); }},
    {"DecimateSamplesFast", [](O o, I in) { return Utils::DecimateSamplesFast(&o->out, in.a, 0.9); }},
    {"copy by decimation", [](O o, I in) { return Utils::DecimateSamples(&o->out, in.a, 1.0); }},
    // Working copies of the buffer operated on.
    {"DecimateValues in place", [](O o, I) { return Utils::DecimateValues(&o->work, 0.5); }},
    {"DecimateSamples in place", [](O o, I) { return Utils::DecimateSamples(&o->work, 0.5); }},
    {"DecimateSamplesFast in place", [](O o, I) { return Utils::DecimateSamplesFast(&o->work, 0.5); }},
    {"RemoveValuesCyclic", [](O o, I) { return Utils::RemoveValuesCyclic(&o->work, 5, 3); }},
    {"ShiftSamples", [](O o, I) { return Utils::ShiftSamples(&o->work, 7); }},
    {"ScaleNearest", [](O o, I) { return Utils::ScaleNearest(&o->work, 2); }},
    {"ApplyWindowMin", [](O o, I) { return Utils::ApplyWindowMin(&o->work, 5); }},
    {"ApplyWindowMax", [](O o, I) { return Utils::ApplyWindowMax(&o->work, 5); }},
    {"PrepareMatchingValueSorted", [](O o, I) { return Utils::PrepareMatchingValueSorted(&o->work, nullptr); }},
    {"LogScaleX", [](O o, I) { return Utils::LogScaleX(&o->work, 3); }},
    {"LogScaleXMax", [](O o, I) { return Utils::LogScaleXMax(&o->work, 3); }},
    {"FindMaxima in place", [](O o, I) { return Utils::FindMaxima(&o->work); }},
    {"ApplyWindowFft", [](O o, I in) { return Utils::ApplyWindowFft(&o->work, in.phases, in.window); }},
    {"UnapplyWindowFft", [](O o, I in) { return Utils::UnapplyWindowFft(&o->work, in.phases, in.window, 3); }},
    {"ApplyInverseWindow",
     [](O o, I in) { return Utils::ApplyInverseWindow(&o->work, in.phases, in.window, &in.window); }},
    {"Smooth from nothing", [](O o, I) { return Utils::Smooth(&o->work, &o->prev, 0.5); }},
    {"SmoothMax from nothing", [](O o, I) { return Utils::SmoothMax(&o->work, &o->prev, 0.5); }},
    // Windows.
    {"MakeHanning", [](O o, I) { return Window::MakeHanning(kLen, &o->out); }},
    {"MakeHanningPow", [](O o, I) { return Window::MakeHanningPow(kLen, 2, &o->out); }},
    {"MakeSquare", [](O o, I) { return Window::MakeSquare(kLen, 1, &o->out); }},
    {"MakeAnalysisHanning", [](O o, I) { return Window::MakeAnalysisHanning(kLen, &o->out); }},
    {"MakeSynthesisHanning", [](O o, I) { return Window::MakeSynthesisHanning(kLen, &o->out); }},
    {"MakeRootHanning", [](O o, I) { return Window::MakeRootHanning(kLen, &o->out); }},
    {"MakeTriangular", [](O o, I) { return Window::MakeTriangular(kLen, &o->out); }},
    {"MakeGaussian", [](O o, I) { return Window::MakeGaussian(0.5, kLen, &o->out); }},
    {"MakeGaussian2", [](O o, I) { return Window::MakeGaussian2(0.5, kLen, &o->out); }},
    {"MakeHanningKernel", [](O o, I) { return Window::MakeHanningKernel(31, &o->out); }},
    // Histories and smoothers.
    {"AvgHistogram GetValues", [](O o, I in) { return in.average.GetValues(&o->out); }},
    {"MinMaxAvgHistogram GetAvgValues", [](O o, I in) { return in.minMax.GetAvgValues(&o->out); }},
    {"FifoDecimator GetValues", [](O o, I in) { return in.history.GetValues(&o->out); }},
    {"CMA2Smoother ProcessOne", [](O o, I in) { return CMA2Smoother::ProcessOne(in.a, &o->out, 5); }},
    {"CMASmoother Process", [](O o, I in) { return o->cma.Process(in.a.Get(), o->work.Get(), kLen); }},
    {"CMA2Smoother Process", [](O o, I in) { return o->cma2.Process(in.a.Get(), o->work.Get(), kLen); }},
    {"FifoDecimator AddValues", [](O o, I in) { return o->history.AddValues(in.b); }},
    {"ColorMap4 Generate", [](O o, I in) { return in.colors.Generate(&o->table); }},
    {"ColorMap4 GetDataRGBA", [](O o, I in) { return in.colors.GetDataRGBA(&o->table); }},
    // The spectrogram store and the spectral edit processor.
    {"spectrogram AddLine", [](O o, I in) { return o->store->AddLine(in.a, in.phases2); }},
    {"spectrogram GetLine", [](O o, I) { return o->store->GetLine(3, &o->out, &o->out2); }},
    {"spectrogram SetDisplayPhasesY", [](O o, I) { return o->store->SetDisplayPhasesY(true); }},
    {"spectrogram SetDisplayPhasesX off", [](O o, I) { return o->store->SetDisplayPhasesX(false); }},
    {"spectrogram FillWithZeros", [](O o, I) { return o->store->FillWithZeros(); }},
    {"UnwrapAllPhases", [](O o, I) { return ZqSpectrogram3::UnwrapAllPhases(&o->columns, true, true); }},
    {"ComputeDPhases", [](O o, I) { return o->store->ComputeDPhases(o->columns, &o->dphases); }},
    {"SpectroEditFftObj2 SetReplaceData", [](O o, I) { return o->edit->SetReplaceData(o->lines, o->lines); }},
    // Waveform overviews.
    {"SamplesPyramid2 SetValues", [](O o, I in) { return o->pyramid2.SetValues(in.a); }},
    {"SamplesPyramid2 PushValues", [](O o, I in) { return o->pyramid2.PushValues(in.a); }},
    {"SamplesPyramid2 GetValues", [](O o, I) { return o->pyramid2.GetValues(-600, 600, 900, &o->out); }},
    {"SamplesPyramid SetValues", [](O o, I in) { return o->pyramid.SetValues(in.a); }},
    {"SamplesPyramid PushValues", [](O o, I in) { return o->pyramid.PushValues(in.a); }},
    {"SamplesPyramid ReplaceValues", [](O o, I in) { return o->pyramid.ReplaceValues(8, in.a); }},
    {"SamplesPyramid GetValues", [](O o, I) { return o->pyramid.GetValues(-600, 600, 900, &o->out); }},
    // Transforms (sizes that are powers of two).
    {"ComputeFft", [](O o, I in) { return FftProcessObj16::ComputeFft(in.pow2, &o->bins, 1); }},
    {"ComputeInverseFft", [](O o, I in) { return FftProcessObj16::ComputeInverseFft(in.pow2Spectrum, &o->out, 1); }},
    {"ComputeInverseFft complex",
     [](O o, I in) { return FftProcessObj16::ComputeInverseFft(in.pow2Spectrum, &o->bins); }},
    {"ComputeInverseFft real", [](O o, I in) { return FftProcessObj16::ComputeInverseFft(in.pow2, &o->out, true); }},
    {"SamplesToMagnPhases", [](O o, I in) { return FftProcessObj16::SamplesToMagnPhases(in.a, &o->out, &o->out2); }},
    {"HalfMagnPhasesToSamples",
     [](O o, I in) { return FftProcessObj16::HalfMagnPhasesToSamples(in.a, in.phases, &o->out); }},
    {"MagnsToCepstrum", [](O o, I in) { return FftProcessObj16::MagnsToCepstrum(in.a, &o->out); }},
};

// The state an operation leaves with every allocation allowed.
std::vector<double> Unhindered(const GrowCase& c, const Inputs& in) {
  // Starts from the same contents as the limited runs, so the two end states can be compared
  // directly.
  Outputs o = MakeOutputs(in);
  // The same seed is set before the limited runs, so an operation that draws from rand() gets the
  // same sequence in both.
  srand(1);
  EXPECT_TRUE(c.op(&o, in)) << c.what;
  return State(o);
}

// Tries each operation with 0, 1, 2 and more allocations until it succeeds, so the refusal falls
// on each allocation in turn. An operation that needs two is refused at the first, then at the
// second, and both times must leave the starting state; with two allowed it must reach the full
// result.
TEST(BufGrowth, RefusedAllocationsLeaveEverythingAsItWas) {
  const Inputs in = MakeInputs();
  for (const GrowCase& c : kGrowCases) {
    const std::vector<double> done = Unhindered(c, in);
    bool succeeded = false;
    for (int allowed = 0; allowed < 40 && !succeeded; allowed++) {
      // Fresh outputs for every count: a buffer that had already grown in an earlier attempt might
      // need no memory in the next.
      Outputs o = MakeOutputs(in);
      const std::vector<double> before = State(o);
      srand(1);
      // Only the operation may run between this call and the one that lifts the limit. Anything
      // else that allocates there, such as State or a gtest message, would use up the count or be
      // refused itself.
      BASE_FailHeapAllocationsAfter(allowed);
      succeeded = c.op(&o, in);
      BASE_FailHeapAllocationsAfter(-1);
      // This check depends on kLen being too long for the block a small buffer holds; with short
      // inputs an operation could rightly succeed without memory.
      if (allowed == 0) {
        EXPECT_FALSE(succeeded) << c.what << ": reported success without memory";
      }
      // Compared exactly, with no tolerance, since both runs do the same arithmetic on the same
      // values. A NaN anywhere in the state would fail the comparison even when nothing changed,
      // because it is unequal to itself.
      EXPECT_EQ(State(o), succeeded ? done : before) << c.what << " with " << allowed << " allocations";
    }
    // Reached without success when the operation still fails with 39 allocations allowed; the
    // limit of the loop then has to rise with it.
    EXPECT_TRUE(succeeded) << c.what;
  }
}

// Sizes no allocation can meet: false, the buffer as it was.
TEST(BufGrowth, SizesBeyondReachAreRefused) {
  const std::vector<double> held = {1, 2, 3};
  // Two kinds of excess. INT_MAX values fit an int as a count but take 17179869176 bytes as
  // doubles. The others pass INT_MAX in the count itself: 3 + INT_MAX, or 3 * (INT_MAX / 2) =
  // 3221225469, so the size must not be worked out in plain int arithmetic.
  const struct {
    const char* what;
    bool (*op)(Values*);
  } cases[] = {
      {"ResizeLinear to INT_MAX", [](Values* b) { return Utils::ResizeLinear(b, INT_MAX); }},
      {"GrowFillZeros past INT_MAX", [](Values* b) { return Utils::GrowFillZeros(b, INT_MAX); }},
      {"AddZeros past INT_MAX", [](Values* b) { return Utils::AddZeros(b, INT_MAX); }},
      {"ScaleNearest past INT_MAX", [](Values* b) { return Utils::ScaleNearest(b, INT_MAX / 2); }},
      {"ResizeFillValue to INT_MAX", [](Values* b) { return Utils::ResizeFillValue(b, INT_MAX, 1); }},
  };
  for (const auto& c : cases) {
    Values b = Buf({1, 2, 3});
    BASE_FailHeapAllocationsAfter(0, 1 << 20);  // as under a limit on the address space
    // The result is kept and checked only after the limit is lifted, so that the checks and their
    // messages have memory.
    bool ok = c.op(&b);
    BASE_FailHeapAllocationsAfter(-1);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(Vec(b), held) << c.what;
  }
}

// The window is made first, as that does need memory. With an overlap of 4 every point lies under
// four windows of height 1, hence the expected level of 4.
TEST(BufGrowth, OverlapCheckNeedsNoMemory) {
  Values ones;
  ASSERT_TRUE(Window::MakeSquare(2048, 1.0, &ones));
  BASE_FailHeapAllocationsAfter(0);
  double level = Window::CheckCOLA(&ones, 4);
  BASE_FailHeapAllocationsAfter(-1);
  EXPECT_DOUBLE_EQ(level, 4.0);
}

// A second buffer longer than the first: the result runs over the first's
// size. Where the sizes must agree, the output stays as it was.
TEST(BufGrowth, LongerSecondBuffer) {
  const Values a = Buf({1, 2, 3}), longer = Buf({3, 4, 5, 6});
  // Equal to the five nines each case finds in its output, so expecting it means neither size nor
  // values changed. ComputeSum and ComputeProduct return true in that case too: their return value
  // alone does not tell that a result was written.
  const std::vector<double> held = {9, 9, 9, 9, 9};
  // With a = 1, 2, 3 and longer = 3, 4, 5, 6, the fourth value of longer must not show in any
  // result. The sums are 4, 6, 8 and the averages 2, 3, 4. The order of operands matters for the
  // differences: ComputeDiff(a, longer) gives longer minus a, which is 2, while Diff(longer, a)
  // gives a minus longer, which is -2.
  const struct {
    const char* what;
    // A std::function and not a plain pointer, since many of the lambdas capture a and longer.
    std::function<void(Values*)> op;
    std::vector<double> expect;
  } cases[] = {
      {"SubstractValues",
       [](Values* o) {
         *o = Buf({1, 2, 3});
         Utils::SubstractValues(o, Buf({1, 1, 1, 1}));
       },
       {0, 1, 2}},
      {"MultValues",
       [](Values* o) {
         *o = Buf({1, 2, 3});
         Utils::MultValues(o, Buf({2, 2, 2, 2}));
       },
       {2, 4, 6}},
      {"AddValues", [&](Values* o) { EXPECT_TRUE(Utils::AddValues(o, a, longer)); }, {4, 6, 8}},
      {"ComputeAvg", [&](Values* o) { EXPECT_TRUE(Utils::ComputeAvg(o, a, longer)); }, {2, 3, 4}},
      {"ComputeAvg set",
       [&](Values* o) {
         // Averages over three buffers, (1 + 3 + 5) / 3 = 3 and so on, with the size of the first
         // even though both others are longer.
         EXPECT_TRUE(Utils::ComputeAvg(o, {a, longer, Buf({5, 6, 7, 8})}));
       },
       {3, 4, 5}},
      {"ComputeDiff", [&](Values* o) { EXPECT_TRUE(Utils::ComputeDiff(o, a, longer)); }, {2, 2, 2}},
      {"Diff", [&](Values* o) { EXPECT_TRUE(Utils::Diff(o, longer, a)); }, {-2, -2, -2}},
      {"Interp", [&](Values* o) { EXPECT_TRUE(Utils::Interp(o, &a, &longer, 0.5)); }, {2, 3, 4}},
      {"StereoToMono", [&](Values* o) { EXPECT_TRUE(Utils::StereoToMono(o, a, longer)); }, {2, 3, 4}},
      // Positions 0 .. size - 2 with the ramp over size - 1 = 2 (0, 0.5);
      // the last value is left alone.
      {"Fade", [&](Values* o) { Utils::Fade(a, longer, o->Get(), 0, 1); }, {1, 3, 9, 9, 9}},
      // Rescaled to 1..1: b's values over the whole size.
      {"Fade rescaled", [&](Values* o) { Utils::Fade(a, longer, o->Get(), 0, 1, 1, 1); }, {3, 4, 5, 9, 9}},
      // In place, a fade-in over the whole buffer: the ramp 0, 0.5, 1.
      {"Fade in place",
       [&](Values* o) {
         *o = Buf({1, 2, 3});
         // The weights 0, 0.5 and 1 of the second buffer give 1, then 2 * 0.5 + 4 * 0.5 = 3, then
         // 5.
         Utils::Fade(o, longer, 0, 1, true, 0, 1);
       },
       {1, 3, 5}},
      // The ends kept, the other in the middle: in over the first half
      // (0, 0.25), out over the second (0.5, 0.75, 1 of the buffer's own).
      {"DoubleFade",
       [](Values* o) {
         *o = Buf({1, 1, 1, 1, 1});
         // Fading ones against zeros makes each result equal to the buffer's own weight at that
         // position. The sixth value, 7, lies past the buffer's end and would lift a result above
         // 1 if it were mixed in.
         Utils::DoubleFade(o, Buf({0, 0, 0, 0, 0, 7}), 0, 1);
       },
       {1, 0.75, 0.5, 0.75, 1}},
      // The sizes must agree.
      {"ComputeSum", [&](Values* o) { EXPECT_TRUE(Utils::ComputeSum(a, longer, o)); }, held},
      {"ComputeProduct", [&](Values* o) { EXPECT_TRUE(Utils::ComputeProduct(a, longer, o)); }, held},
      {"ApplyWindow",
       [&](Values* o) {
         // Six values against the five of the output. They are zeros, so a window applied despite
         // the mismatch would wipe the nines.
         Utils::ApplyWindow(o, Buf({0, 0, 0, 0, 0, 0}));
       },
       held},
      {"ApplyDiff",
       [&](Values* o) {
         Utils::ApplyDiff(o, Buf({1, 1, 1, 1, 1, 1}));
       },
       held},
  };
  for (const auto& c : cases) {
    // A new output for every case. Those that need other contents assign their own buffer first,
    // which also sets the size their result runs over.
    Values out = Buf({9, 9, 9, 9, 9});
    c.op(&out);
    EXPECT_EQ(Vec(out), c.expect) << c.what;
  }

  // Here the first operand is the longer one: four magnitudes against three phases, and the result
  // has three values. x and y start with one value, so both must also be resized.
  Values x = Buf({9}), y = Buf({9});
  EXPECT_TRUE(Utils::PolarToCartesian(Buf({2, 2, 2, 7}), Buf({0, kPi / 2, kPi}), &x, &y));
  const double ex[] = {2, 0, -2}, ey[] = {0, 2, 0};
  ASSERT_EQ(x.GetSize(), 3);
  ASSERT_EQ(y.GetSize(), 3);
  for (int i = 0; i < 3; i++) {
    // A tolerance is needed because pi / 2 and pi are rounded, so their cosine and sine do not
    // come out as exactly 0.
    EXPECT_NEAR(x.Get()[i], ex[i], 1e-12) << i;
    EXPECT_NEAR(y.Get()[i], ey[i], 1e-12) << i;
  }

  Spectrum ca, cb, cout;
  const std::vector<BASE_FFT_COMPLEX> va = {{1, 1}, {2, 2}}, vb = {{3, 4}, {5, 7}, {9, 9}};
  ASSERT_TRUE(ca.Set(va.data(), 2) && cb.Set(vb.data(), 3));
  // Runs both overloads, for plain vectors and for typed buffers, against the same numbers. The
  // result is second minus first: (3, 4) - (1, 1) = (2, 3) and (5, 7) - (2, 2) = (3, 5); the third
  // entry has no partner and is left out.
  for (bool vectors : {false, true}) {
    EXPECT_TRUE(vectors ? Utils::ComputeDiff(&cout, va, vb) : Utils::ComputeDiff(&cout, ca, cb));
    ASSERT_EQ(cout.GetSize(), 2) << vectors;
    EXPECT_EQ(cout.Get()[0].re, 2) << vectors;
    EXPECT_EQ(cout.Get()[0].im, 3) << vectors;
    EXPECT_EQ(cout.Get()[1].re, 3) << vectors;
    EXPECT_EQ(cout.Get()[1].im, 5) << vectors;
  }
  // Halfway between the two spectra: (1 + 4) / 2 = 2.5 and (2 + 7) / 2 = 4.5. These values are
  // exact in binary, so plain equality will do.
  ASSERT_TRUE(Utils::Interp(&cout, &ca, &cb, 0.5));
  ASSERT_EQ(cout.GetSize(), 2);
  EXPECT_EQ(cout.Get()[0].re, 2);
  EXPECT_EQ(cout.Get()[0].im, 2.5);
  EXPECT_EQ(cout.Get()[1].re, 3.5);
  EXPECT_EQ(cout.Get()[1].im, 4.5);
}

// Once its queues and frames have their blocks, an engine processes without
// new memory: with every allocation refused it delivers what an engine
// allowed them delivers.
TEST(BufGrowth, EngineRunsOnItsOwnBlocks) {
  const int block = 512;
  // Two engines made the same way and fed the same input; only held ever runs under a limit, so
  // free supplies the expected output.
  std::unique_ptr<FftProcessObj16> free(enginetest::MakeEngine(nullptr)), held(enginetest::MakeEngine(nullptr));
  std::vector<Values> in(1), outFree(1), outHeld(1);
  ASSERT_TRUE(in[0].Resize(block));
  for (int b = 0; b < 40; b++) {
    // The sine continues across blocks, since b * block + i counts samples from the start of the
    // run: block 1 begins at 5.12 where block 0 left off.
    for (int i = 0; i < block; i++) in[0].Get()[i] = std::sin((b * block + i) * 0.01);
    bool okFree = free->Process(in, {}, &outFree);
    // The first 20 calls, 10240 samples, let the engine get its blocks. From then on the limit is
    // set anew on each pass, after free has run, and lifted again before the comparisons.
    if (b >= 20) BASE_FailHeapAllocationsAfter(0);
    bool okHeld = held->Process(in, {}, &outHeld);
    BASE_FailHeapAllocationsAfter(-1);
    // The return values are compared as well, because early calls may deliver nothing yet; the two
    // engines must agree on when delivery starts.
    EXPECT_EQ(okHeld, okFree) << b;
    EXPECT_EQ(Vec(outHeld[0]), Vec(outFree[0])) << b;
  }
}

// The block that completes the first frame, with every allocation after the
// first k refused: the engine says so and leaves the outputs' sizes alone,
// and with memory back it delivers again.
TEST(BufGrowth, EngineWithoutMemoryReportsIt) {
  const int block = 512;
  std::vector<Values> in(1);
  ASSERT_TRUE(in[0].Resize(block));
  for (int i = 0; i < block; i++) in[0].Get()[i] = std::sin(i * 0.01);
  for (int allowed = 0; allowed < 40; allowed++) {
    // A new engine for every count, so that the call under test is always the one that meets the
    // first frame without blocks from an earlier attempt.
    std::unique_ptr<FftProcessObj16> engine(enginetest::MakeEngine(nullptr));
    std::vector<Values> out(1);
    // Three calls bring in 1536 samples; the limited fourth call brings the total to 2048.
    for (int b = 0; b < 3; b++) engine->Process(in, {}, &out);
    BASE_FailHeapAllocationsAfter(allowed);
    bool ok = engine->Process(in, {}, &out);
    BASE_FailHeapAllocationsAfter(-1);
    EXPECT_EQ(out[0].GetSize(), block) << allowed;
    // The call returns false for every count, even when nothing is refused, so what shows recovery
    // is the later delivery and not this value.
    EXPECT_FALSE(ok) << allowed << ": the first frame is still within the latency";
    bool delivered = false;
    // Memory is available again. The loop stops at the first delivery and allows eight calls for
    // it.
    for (int b = 0; b < 8 && !delivered; b++) delivered = engine->Process(in, {}, &out);
    EXPECT_TRUE(delivered) << allowed;
  }
}

// Runs blocks of `block` samples of value through a two-channel engine
// (the same on both channels) with allocations refused after `allowed` on
// call `refusedAt`; every delivery must keep the channels identical and
// at most `value` (the windows overlap-add to 1), and the last one must
// be the input level on both.
void RunStereo(FftProcessObj16* engine, int block, int calls, int refusedAt, int allowed, const char* what) {
  // An ASSERT that fails in here ends only this helper; the calling test carries on with its next
  // count.
  std::vector<Values> in(2), out(2);
  // The outputs are preset to the input level as well, so the checks in the loop have equal
  // channels to compare even on calls that deliver nothing.
  ASSERT_TRUE(Ones(&in[0], block) && Ones(&in[1], block) && Ones(&out[0], block) && Ones(&out[1], block));
  bool ok = false;
  for (int b = 0; b < calls; b++) {
    // A refusedAt of -1 matches no call, which makes it a plain run with memory throughout.
    if (b == refusedAt) BASE_FailHeapAllocationsAfter(allowed);
    ok = engine->Process(in, {}, &out);
    BASE_FailHeapAllocationsAfter(-1);
    // Exact equality holds because both channels get the same input. If a refusal let one channel
    // advance or drop a frame without the other, they would differ from here on.
    ASSERT_EQ(Vec(out[0]), Vec(out[1])) << what << ", " << allowed << " allocations, call " << b;
    // Only an upper bound during the run: a frame lost to a refusal may leave the level low, but a
    // frame added twice would push it above 1.
    for (double v : Vec(out[0])) ASSERT_LE(v, 1.01) << what << ", " << allowed << " allocations, call " << b;
  }
  EXPECT_TRUE(ok) << what << ", " << allowed << " allocations";
  // Checking one channel is enough, as the loop has just found both equal on the last call.
  for (double v : Vec(out[0])) ASSERT_NEAR(v, 1.0, 0.01) << what << ", " << allowed << " allocations";
}

// The engine's memory refused at each point of a call (or of its
// construction): the channels stay in step, the output keeps its level, and
// with memory back the engine delivers again.
TEST(BufGrowth, EngineChannelsStayInStepWithoutMemory) {
  using W = FftProcessObj16::WindowType;
  // The refusal falls either on building the engine or on the first call after its analysis window
  // is set again. The block of 16384 samples spans eight frames of 2048, so many frames are
  // handled in one call, while 512 is a quarter of a frame.
  const struct {
    const char* what;
    int block;
    bool refuseBuilding;  // else the call after a window change
    W window;
  } cases[] = {
      {"long blocks", 16384, false, FftProcessObj16::WindowHanningPowOverlap},
      {"window rebuilt", 512, false, FftProcessObj16::WindowHanningPowOverlap},
      {"engine built", 512, true, FftProcessObj16::WindowRectangular},
      {"engine built, Hann", 512, true, FftProcessObj16::WindowHanningPowOverlap},
  };
  for (const auto& c : cases) {
    for (int allowed = 0; allowed < 16; allowed++) {
      // Covers the constructor and both window settings, so the refusal can fall in any of them.
      // The engine must still be usable afterwards, since it is run below in every case.
      if (c.refuseBuilding) BASE_FailHeapAllocationsAfter(allowed);
      std::unique_ptr<FftProcessObj16> engine(new FftProcessObj16({nullptr, nullptr}, 2, 0, 2048, 4, 1, 44100));
      engine->SetAnalysisWindow(-1, c.window);
      engine->SetSynthesisWindow(-1, c.window);
      BASE_FailHeapAllocationsAfter(-1);
      if (!c.refuseBuilding) {
        // Brings the engine to its steady level with memory available, over 36 calls for blocks of
        // 512 or 5 for blocks of 16384. This run must pass on its own before the refusal is tried.
        RunStereo(engine.get(), c.block, 16384 / c.block + 4, -1, -1, c.what);
        // Must come right before the next run, whose first call is the one with allocations
        // refused.
        engine->SetAnalysisWindow(-1, c.window);
      }
      // An engine built under the limit now runs with memory throughout; the others are refused on
      // call 0. The run is eight calls longer than the first one, 44 for blocks of 512, which
      // leaves room to return to the input level by the last call.
      RunStereo(engine.get(), c.block, 16384 / c.block + 12, c.refuseBuilding ? -1 : 0, allowed, c.what);
    }
  }
}

}  // namespace
