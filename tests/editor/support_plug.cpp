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
  mPlug.reset();
  RemoveDir(mDir);
}

std::string PlugTest::Write(const std::vector<BASE_TypedBuf<double>>& channels, const char* name, int format,
                           double rate) {
  std::string path = Path(name);
  EXPECT_TRUE(WriteFile(path, channels, rate, format));
  return path;
}

NormRect PlugTest::Sel(double t0, double t1, double f0, double f1) {
  double n = mPlug->GetDocument()->GetPaddedLength();
  auto y = [](double hz) { return Utils::LogScaleNormInv(hz / (kRate / 2), 1.0, 3.5); };
  return NormRect{t0 * kRate / n, y(f0), t1 * kRate / n, y(f1)};
}

} // namespace edittest
