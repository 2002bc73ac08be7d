/*
 * Gives each test its own plug-in and folder, and drives the plug-in block by block as a host
 * would. Selections given in seconds and hertz become fractions of the open document's padded
 * length and of the logarithmic frequency axis.
 */
#include "support_plug.h"

#include "dsp/utils.h"
#include "support_editor.h"

namespace edittest {

void PlugTest::SetUp() {
  mDir = TempDir();
  mPlug.reset(static_cast<Vexel*>(MakePlug(nullptr, nullptr)));
  mPlug->SetReporter([this](const std::string& m) { mMessages.push_back(m); });
  mPlug->RestorePreset(0);
}

void PlugTest::TearDown() {
  // The plug-in goes first, while mMessages, which its reporter appends to, still exists.
  mPlug.reset();
  RemoveDir(mDir);
}

std::string PlugTest::Write(const std::vector<BASE_TypedBuf<double>>& channels, const char* name, int format,
                            double rate) {
  std::string path = Path(name);
  EXPECT_TRUE(WriteFile(path, channels, rate, format));
  return path;
}

std::vector<BASE_TypedBuf<double>> PlugTest::Play(int frames, int block, bool inputs,
                                                  const std::function<void()>& afterBlock) {
  std::vector<BASE_TypedBuf<double>> out(2), in(2);
  for (auto& b : in) {
    EXPECT_TRUE(b.Resize(block));
    Utils::FillAllZero(&b);
  }
  BASE_TypedBuf<double> o0, o1;
  EXPECT_TRUE(o0.Resize(block));
  EXPECT_TRUE(o1.Resize(block));
  // Only whole blocks run: 1000 frames in blocks of 512 return 1024 samples.
  for (int done = 0; done < frames; done += block) {
    double* ins[2] = {inputs ? in[0].Get() : nullptr, inputs ? in[1].Get() : nullptr};
    double* outs[2] = {o0.Get(), o1.Get()};
    mPlug->LockMutexAndProcessDoubleReplacing(ins, outs, block);
    EXPECT_TRUE(out[0].Add(o0.Get(), block));
    EXPECT_TRUE(out[1].Add(o1.Get(), block));
    if (afterBlock) afterBlock();
  }
  return out;
}

NormRect PlugTest::Sel(double t0, double t1, double f0, double f1) {
  // Needs an open document at kRate: with 88200 padded samples, second 1 lies at 0.5.
  double n = mPlug->GetDocument()->GetPaddedLength();
  auto y = [](double hz) { return Utils::LogScaleNormInv(hz / (kRate / 2), 1.0, 3.5); };
  return NormRect{t0 * kRate / n, y(f0), t1 * kRate / n, y(f1)};
}

}  // namespace edittest
