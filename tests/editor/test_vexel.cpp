// The plug-in as the host drives it: its parameter table, parameter actions,
// and playback through the processing call.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "dsp/support_engine.h"
#include "dsp/utils.h"
#include "editor/vexel.h"
#include "editor/vexeldrawer.h"
#include "support_editor.h"
#include "support_plug.h"

using namespace edittest;

namespace {

struct Row {
  int index;
  const char* name;
  IParam::EParamType kind;
  double def, min, max, step;
  const char* label;
};

const IParam::EParamType kInt = IParam::kTypeInt, kDouble = IParam::kTypeDouble, kNone = IParam::kTypeNone;

// The parameters with values of their own.
const Row kValued[] = {
    {0, "Graph", kInt, 0, 0, 1, 1, ""},
    {2, "Range", kDouble, 0, -1, 1, 0.01, ""},
    {3, "Contrast", kDouble, 0.5, 0, 1, 0.01, ""},
    {13, "OutGain", kDouble, 0, -16, 16, 0.01, "dB"},
    {14, "ColorMap", kInt, 0, 0, 9, 1, ""},
    {15, "SpectWaveformDisplay", kDouble, 50, 0, 100, 0.1, "%"},
    {16, "WaveformScale", kDouble, 1, 0, 8, 0.1, ""},
    {17, "SelectionType", kInt, 0, 0, 2, 1, ""},
    {24, "EditGainValue", kDouble, 0, -24, 24, 0.1, "dB"},
    {25, "InpaintDir", kInt, 0, 0, 2, 1, ""},
    {30, "Mode", kInt, 2, 0, 3, 1, ""},
};
// The buttons: integers 0 or 1, 0 by default.
const struct {
  int index;
  const char* name;
} kButtons[] = {{9, "FileOpen"},   {10, "FileSave"}, {11, "FileSaveAs"},         {18, "EditCopy"},
                {19, "EditPaste"}, {20, "EditCut"},  {21, "EditGain"},           {22, "EditReplace"},
                {23, "EditUndo"},  {26, "SmallGUI"}, {27, "MediumGUI"},          {28, "BigGUI"},
                {29, "PlayStop"},  {31, "HugeGUI"},  {32, "FileExportSelection"}};
// The slots no parameter fills: nameless, of no type, over 0 .. 1.
const int kUnused[] = {1, 4, 5, 6, 7, 8, 12};

// The whole table, one row a parameter.
std::vector<Row> Table() {
  std::vector<Row> rows(std::begin(kValued), std::end(kValued));
  for (const auto& b : kButtons) rows.push_back({b.index, b.name, kInt, 0, 0, 1, 1, ""});
  for (int i : kUnused) rows.push_back({i, "", kNone, 0, 0, 1, 0, ""});
  return rows;
}

class Plug : public PlugTest {
 protected:
  void SetParam(int index, double value) {
    mPlug->GetParam(index)->Set(value);
    mPlug->OnParamChange(index);
  }
};

}  // namespace

TEST_F(Plug, DeclaresTheParameterTable) {
  ASSERT_EQ(mPlug->NParams(), 33);
  std::vector<Row> table = Table();
  ASSERT_EQ(table.size(), 33u);
  for (const Row& row : table) {
    const IParam* p = mPlug->GetParam(row.index);
    SCOPED_TRACE(row.index);
    EXPECT_STREQ(p->GetNameForHost(), row.name);
    EXPECT_EQ(p->Type(), row.kind);
    EXPECT_DOUBLE_EQ(p->GetDefault(), row.def);
    EXPECT_DOUBLE_EQ(p->GetMin(), row.min);
    EXPECT_DOUBLE_EQ(p->GetMax(), row.max);
    if (row.kind != kNone) {
      EXPECT_DOUBLE_EQ(p->GetStep(), row.step);
    }
    EXPECT_STREQ(p->GetLabelForHost(), row.label);
  }
  // The small size is the one shown, in the parameter and in the preset.
  EXPECT_EQ(mPlug->GetParam(Vexel::kSmallGUI)->Value(), 1.0);
  for (int i : {Vexel::kMediumGUI, Vexel::kBigGUI, Vexel::kHugeGUI}) EXPECT_EQ(mPlug->GetParam(i)->Value(), 0.0);
  EXPECT_EQ(mPlug->NPresets(), 1);
  EXPECT_STREQ(mPlug->GetPresetName(0), "-");
  EXPECT_STREQ(mPlug->GetEffectName(), "Zq Vexel-X");
  EXPECT_STREQ(mPlug->GetMfrName(), "Marnoke");
  EXPECT_EQ(mPlug->GetUniqueID(), ('r' << 24) | ('e' << 16) | ('0' << 8) | 'd');
  EXPECT_EQ(mPlug->GetMfrID(), ('Z' << 24) | ('q' << 16) | ('k' << 8) | 'a');
  EXPECT_EQ(mPlug->GetLatency(), 2048);
}

TEST_F(Plug, ParameterActions) {
  const struct {
    int value;
    bool h, v;
  } dirs[] = {{2, false, true}, {1, true, false}, {0, true, true}};
  for (const auto& d : dirs) {
    SetParam(Vexel::kInpaintDir, d.value);
    EXPECT_EQ(mPlug->GetInpaintHorizontal(), d.h) << d.value;
    EXPECT_EQ(mPlug->GetInpaintVertical(), d.v) << d.value;
  }
  SetParam(Vexel::kEditGainValue, 6.0);
  EXPECT_NEAR(mPlug->GetEditGainFactor(), std::pow(10.0, 0.3), 1e-12);
  // Size parameters: one pressed at a time; without a window nothing resizes.
  SetParam(Vexel::kBigGUI, 1);
  EXPECT_EQ(mPlug->GetParam(Vexel::kSmallGUI)->Value(), 0.0);
  SetParam(Vexel::kSmallGUI, 1);
  EXPECT_EQ(mPlug->GetParam(Vexel::kBigGUI)->Value(), 0.0);
  // A trigger acts once and is released, also without a document or a panel.
  for (int trigger : {Vexel::kFileOpen, Vexel::kEditCut, Vexel::kEditUndo, Vexel::kFileExportSelection}) {
    SetParam(trigger, 1);
    EXPECT_EQ(mPlug->GetParam(trigger)->Value(), 0.0) << trigger;
  }
  // A cancelled open panel leaves the document.
  std::string path = Write({Noise(10000, 0.5, 1)});
  ASSERT_TRUE(mPlug->OpenFile(path));
  mPlug->SetFilePrompt([](bool, std::string*) { return false; });
  SetParam(Vexel::kFileOpen, 1);
  EXPECT_EQ(mPlug->GetDocument()->GetLength(), 10000);
  EXPECT_EQ(mPlug->GetParam(Vexel::kFileOpen)->Value(), 0.0);
}

// A file handed over while "Save as..." shows its panel (its own loop runs
// on the main thread) waits for the save: the chosen file gets the document
// the user saved, and the handed file is opened after it.
TEST_F(Plug, AFileHandedOverDuringSaveAsIsOpenedAfterTheSave) {
  const std::string saved = Write({Noise(10000, 0.5, 1)}, "saved.wav");
  const std::string handed = Write({Noise(12000, 0.5, 2), Noise(12000, 0.5, 3)}, "handed.wav");
  const std::string chosen = Path("chosen.wav");
  ASSERT_TRUE(mPlug->OpenFile(saved));
  mPlug->SetFilePrompt([&](bool save, std::string* path) {
    EXPECT_TRUE(save);
    mPlug->OpenHandedFile(handed);
    EXPECT_EQ(mPlug->GetDocument()->GetLength(), 10000) << "nothing opens while the panel is up";
    *path = chosen;
    return true;
  });
  SetParam(Vexel::kFileSaveAs, 1);
  std::vector<BASE_TypedBuf<double>> written = ReadFile(chosen), original = ReadFile(saved);
  ASSERT_EQ(written.size(), 1u);
  ASSERT_EQ(written[0].GetSize(), original[0].GetSize());
  EXPECT_EQ(0, std::memcmp(written[0].Get(), original[0].Get(), sizeof(double) * written[0].GetSize()));
  EXPECT_EQ(mPlug->GetDocument()->GetLength(), 12000);
  EXPECT_EQ(mPlug->GetDocument()->GetPath(), handed);
  // With no action running, a handed file opens at once.
  mPlug->OpenHandedFile(saved);
  EXPECT_EQ(mPlug->GetDocument()->GetLength(), 10000);
}

TEST_F(Plug, PlaysTheSelectionLoopedAndBandLimited) {
  const int n = 3 * 44100;
  ASSERT_TRUE(mPlug->OpenFile(Write({Noise(n, 0.5, 2), Noise(n, 0.5, 3)})));
  mPlug->SetDataSelection(Sel(1.0, 1.2, 2000, 4000), true);
  SetParam(Vexel::kPlayStop, 1);
  EXPECT_TRUE(mPlug->PlayStarted());
  auto out = Play(2 * 44100);
  for (int c = 0; c < 2; c++) {
    // Past the engine's latency and the gain's glide in.
    auto psd = Welch(out[c], 8192, out[c].GetSize());
    double band = Db(BandPower(psd, 2200, 3800));
    EXPECT_LT(Db(BandPower(psd, 100, 1500)) - band, -40.0) << c;
    EXPECT_LT(Db(BandPower(psd, 6000, 20000)) - band, -40.0) << c;
    // Sound all the time: every quarter second holds the band.
    for (long t = 8192; t + 11025 <= out[c].GetSize(); t += 11025)
      EXPECT_GT(Db(BandPower(Welch(out[c], t, t + 11025), 2200, 3800)), band - 10.0) << t;
  }
  // It loops: the output repeats with the selection's length.
  const BASE_TypedBuf<double>& o = out[0];
  long best = 0;
  double bestCorr = 0;
  for (long lag = 6000; lag < 14000; lag++) {
    double xy = 0, xx = 0, yy = 0;
    for (long i = 20000; i < 40000; i++) {
      xy += o.Get()[i] * o.Get()[i + lag];
      xx += o.Get()[i] * o.Get()[i];
      yy += o.Get()[i + lag] * o.Get()[i + lag];
    }
    double corr = xy / std::sqrt(xx * yy);
    if (corr > bestCorr) bestCorr = corr, best = lag;
  }
  EXPECT_GT(bestCorr, 0.9);
  EXPECT_NEAR(best, 0.2 * kRate, 2048);
  // Stopping silences it.
  SetParam(Vexel::kPlayStop, 0);
  EXPECT_FALSE(mPlug->PlayStarted());
  Play(8192);
  auto silent = Play(4096);
  EXPECT_EQ(Utils::ComputeMaxAbs(silent[0]), 0.0);
}

TEST_F(Plug, MonoPlaysOnBothOutputsWithoutAnyInput) {
  ASSERT_TRUE(mPlug->OpenFile(Write({Noise(44100, 0.5, 4)})));
  SetParam(Vexel::kPlayStop, 1);
  auto out = Play(20000, 256, false);
  EXPECT_GT(Utils::ComputeMaxAbs(out[0]), 0.1);
  for (int i = 0; i < out[0].GetSize(); i++) ASSERT_EQ(out[0].Get()[i], out[1].Get()[i]);
}

TEST_F(Plug, OutputGainGlides) {
  ASSERT_TRUE(mPlug->OpenFile(Write({enginetest::Tones(5 * 44100, kRate, {{1000, 0.5}})})));
  SetParam(Vexel::kPlayStop, 1);
  Play(30000);
  EXPECT_NEAR(mPlug->GetCurrentOutGain(), 1.0, 1e-9);
  SetParam(Vexel::kOutGain, -16.0);
  double target = std::pow(10.0, -16.0 / 20.0);
  Play(512);
  EXPECT_NEAR(mPlug->GetCurrentOutGain(), target + (1 - target) * std::pow(0.999, 512), 1e-9);
  Play(512 * 19);
  EXPECT_NEAR(mPlug->GetCurrentOutGain(), target + (1 - target) * std::pow(0.999, 512 * 20), 1e-9);
}

TEST_F(Plug, OpeningAFileWhilePlayingStops) {
  ASSERT_TRUE(mPlug->OpenFile(Write({Noise(44100, 0.5, 5)})));
  SetParam(Vexel::kPlayStop, 1);
  Play(4096);
  ASSERT_TRUE(mPlug->OpenFile(Write({Noise(30000, 0.5, 6)}, "other.wav")));
  EXPECT_FALSE(mPlug->PlayStarted());
  EXPECT_EQ(mPlug->GetParam(Vexel::kPlayStop)->Value(), 0.0);
}

TEST_F(Plug, EditButtonsActOnTheActiveSelectionAndUndoTakesBackOneEdit) {
  const int n = 2 * 44100;
  ASSERT_TRUE(mPlug->OpenFile(Write({Noise(n, 0.5, 7), Noise(n, 0.5, 8)})));
  auto original = *mPlug->GetDocument()->GetChannels();
  // A click leaves a hidden selection: cut does nothing, copy takes it.
  mPlug->SetBarSelection(0.5);
  SetParam(Vexel::kEditCut, 1);
  EXPECT_EQ(mPlug->GetEditCore()->GetHistorySize(), 0);
  SetParam(Vexel::kEditCopy, 1);
  EXPECT_TRUE(mPlug->GetEditCore()->HasClipboard());
  mPlug->SetDataSelection(Sel(0.3, 0.6, 500, 5000), true);
  SetParam(Vexel::kEditGainValue, -12);
  SetParam(Vexel::kEditGain, 1);
  SetParam(Vexel::kEditCut, 1);
  EXPECT_EQ(mPlug->GetEditCore()->GetHistorySize(), 4);
  SetParam(Vexel::kEditUndo, 1);
  EXPECT_EQ(mPlug->GetEditCore()->GetHistorySize(), 2);
  SetParam(Vexel::kEditUndo, 1);
  SetParam(Vexel::kEditUndo, 1);
  for (int c = 0; c < 2; c++)
    EXPECT_EQ(0, std::memcmp(original[c].Get(), mPlug->GetDocument()->GetChannel(c)->Get(), sizeof(double) * n));
}

// Every edit runs the edit engine through its stretch and starts playback
// again at the selection's start: the play bar is put there at once, not on
// the next played block.
TEST_F(Plug, AnEditPutsThePlayBarAtTheSelectionsStart) {
  ASSERT_TRUE(mPlug->OpenFile(Write({Noise(4 * 44100, 0.5, 8)})));
  const NormRect sel = Sel(1.0, 2.5, 500, 5000);
  mPlug->ShowSelection(sel);
  double vmin, vmax;
  mPlug->GetVisibleBounds(&vmin, &vmax);
  const double start = (sel.x0 - vmin) / (vmax - vmin);
  // One hop of the edit engine, as a fraction of the graph.
  const double hop = 512.0 / mPlug->GetDocument()->GetPaddedLength() / (vmax - vmin);
  SetParam(Vexel::kPlayStop, 1);
  const struct {
    const char* name;
    int param;
  } edits[] = {{"gain", Vexel::kEditGain},
               {"cut", Vexel::kEditCut},
               {"inpaint", Vexel::kEditReplace},
               {"copy", Vexel::kEditCopy},
               {"undo", Vexel::kEditUndo}};
  for (const auto& edit : edits) {
    Play(20000);
    ASSERT_GT(mPlug->GetPlayBarPos(nullptr), start + 20 * hop) << edit.name << ": played into the selection";
    SetParam(edit.param, 1);
    EXPECT_NEAR(mPlug->GetPlayBarPos(nullptr), start, hop) << edit.name;
    EXPECT_TRUE(mPlug->GetDrawer()->IsPlayBarActive()) << edit.name;
  }
}

// A reset arms the fade-in guard: the next input block rises from silence
// over its first half (the rising half of a Hann window of the block's
// length); the blocks after it pass whole.
TEST_F(Plug, AResetFadesInTheNextInputBlock) {
  const int n = 64;
  BASE_TypedBuf<double> in[2], out[2];
  for (int c = 0; c < 2; c++) {
    EXPECT_TRUE(in[c].Resize(n));
    EXPECT_TRUE(out[c].Resize(n));
    for (int i = 0; i < n; i++) in[c].Get()[i] = c == 0 ? 1.0 : 0.5;
  }
  double* ins[2] = {in[0].Get(), in[1].Get()};
  double* outs[2] = {out[0].Get(), out[1].Get()};
  mPlug->Reset();
  for (int block = 0; block < 2; block++) {
    mPlug->LockMutexAndProcessDoubleReplacing(ins, outs, n);
    const std::vector<BASE_TypedBuf<double>>& faded = mPlug->GetInputBlock();
    ASSERT_EQ(faded.size(), 2u);
    for (int c = 0; c < 2; c++) {
      ASSERT_EQ(faded[c].GetSize(), n);
      for (int i = 0; i < n; i++) {
        double w = block == 0 && i < n / 2 ? 0.5 * (1.0 - std::cos(2.0 * kPi * i / (n - 1))) : 1.0;
        ASSERT_NEAR(faded[c].Get()[i], in[c].Get()[i] * w, 1e-12) << "block " << block << " channel " << c << " " << i;
      }
    }
  }
}
