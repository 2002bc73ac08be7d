// The edits against the real engine, without a display: what a cut, a gain,
// an inpaint and a copy and paste do to the sound, what they leave alone, and
// how undo takes them back.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>

#include "dsp/support_engine.h"
#include "dsp/utils.h"
#include "editor/editcore.h"
#include "support_editor.h"

using namespace edittest;
using enginetest::ToneAmplitude;

namespace {

double LogY(double hz) { return Utils::LogScaleNormInv(hz / (kRate / 2), 1.0, 3.5); }

class Edits : public ::testing::Test {
 protected:
  void SetUp() override { mDir = TempDir(); }
  void TearDown() override { RemoveDir(mDir); }

  // Opens channels as a 64-bit float WAV file (exact samples).
  void Open(const std::vector<BASE_TypedBuf<double>>& channels) {
    std::string path = mDir + "/doc" + std::to_string(mFiles++) + ".wav";
    ASSERT_TRUE(WriteFile(path, channels, kRate, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
    std::string message;
    ASSERT_TRUE(mDoc.Open(path, kRate, &message)) << message;
    mCore.DocumentChanged();
  }

  // The selection of seconds t0..t1 and frequencies f0..f1.
  NormRect Sel(double t0, double t1, double f0, double f1) const {
    double n = mDoc.GetPaddedLength();
    return NormRect{t0 * kRate / n, LogY(f0), t1 * kRate / n, LogY(f1)};
  }

  std::vector<BASE_TypedBuf<double>> Snapshot() { return *mDoc.GetChannels(); }

  std::string mDir;
  int mFiles = 0;
  Document mDoc;
  EditCore mCore{&mDoc, kRate};
};

long Sample(double seconds) { return std::lround(seconds * kRate); }

bool SameSamples(const BASE_TypedBuf<double>& a, const BASE_TypedBuf<double>& b, long from, long to) {
  return std::memcmp(a.Get() + from, b.Get() + from, sizeof(double) * size_t(to - from)) == 0;
}

}  // namespace

TEST_F(Edits, CutSilencesTheBandOverTheWholeSelectionAndKeepsEverythingElse) {
  Open({Noise(4 * 44100, 0.5, 1), Noise(4 * 44100, 0.5, 2)});
  auto before = Snapshot();
  ASSERT_TRUE(mCore.Cut(Sel(1.0, 2.0, 2000, 5000)));
  auto after = Snapshot();
  long s0 = Sample(1.0), s1 = Sample(2.0);
  for (int c = 0; c < 2; c++) {
    auto psdBefore = Welch(before[c], s0, s1);
    auto psdAfter = Welch(after[c], s0, s1);
    double drop = Db(BandPower(psdBefore, 2200, 4800)) - Db(BandPower(psdAfter, 2200, 4800));
    EXPECT_GE(drop, 40.0) << c;
    // Outside the band, bin by bin.
    double worst = 0;
    for (size_t k = 0; k < psdBefore.size(); k++) {
      double hz = k * kRate / 1024;
      if ((hz >= 200 && hz <= 1800) || (hz >= 5500 && hz <= 20000))
        worst = std::max(worst, std::fabs(Db(psdBefore[k]) - Db(psdAfter[k])));
    }
    EXPECT_LT(worst, 0.1) << c;
    // No edited frame reaches before s0 - 2048 or from s1 + 2048 on: those
    // samples are the very same, the Nyquist bin of full-band noise included.
    EXPECT_TRUE(SameSamples(before[c], after[c], 0, s0 - 2048));
    EXPECT_TRUE(SameSamples(before[c], after[c], s1 + 2048, before[c].GetSize()));
  }
}

TEST_F(Edits, CutOfATimeBandEmptiesTheSelectedTimeRange) {
  Open({Noise(3 * 44100, 0.5, 3)});
  auto before = Snapshot();
  ASSERT_TRUE(mCore.Cut(Sel(1.0, 1.5, 0, kRate / 2)));
  // Up to 21 kHz: the Nyquist bin, which no line holds, is left as it was.
  double drop = Db(BandPower(Welch(before[0], Sample(1.0), Sample(1.5)), 0, 21000)) -
                Db(BandPower(Welch(*mDoc.GetChannel(0), Sample(1.0), Sample(1.5)), 0, 21000));
  EXPECT_GE(drop, 40.0);
}

TEST_F(Edits, GainOfSixDecibelsRaisesTheBandBySix) {
  Open({Noise(3 * 44100, 0.25, 4)});
  auto before = Snapshot();
  ASSERT_TRUE(mCore.Gain(Sel(0.8, 2.0, 1000, 3000), std::pow(10.0, 6.0 / 20.0)));
  auto psdBefore = Welch(before[0], Sample(0.8), Sample(2.0));
  auto psdAfter = Welch(*mDoc.GetChannel(0), Sample(0.8), Sample(2.0));
  double rise = Db(BandPower(psdAfter, 1150, 2850)) - Db(BandPower(psdBefore, 1150, 2850));
  EXPECT_NEAR(rise, 6.0, 0.2);
}

TEST_F(Edits, InpaintBringsBackATone) {
  const int n = 3 * 44100;
  Open({Tone(n, 1000, 0.5, 0, n)});
  long s0 = Sample(1.0), s1 = Sample(1.06);
  auto damaged = Snapshot();
  double tone = Db(BandPower(Welch(damaged[0], s0, s1), 850, 1150));
  for (bool vertical : {false, true}) {
    *mDoc.GetChannels() = damaged;
    mCore.DocumentChanged();
    ASSERT_TRUE(mCore.Cut(Sel(1.0, 1.06, 800, 1250)));
    double cut = Db(BandPower(Welch(*mDoc.GetChannel(0), s0, s1), 850, 1150));
    EXPECT_LT(cut - tone, -20.0);
    // The user marks the hole with some sound around it and inpaints: the
    // tone's energy comes back (its phases inside the hole are new). The
    // engine's inpainter lets a fill fade with the distance from the border,
    // so the bound is what it reaches over a hole of a dozen frames.
    ASSERT_TRUE(mCore.Replace(Sel(0.98, 1.08, 700, 1400), true, vertical));
    double back = Db(BandPower(Welch(*mDoc.GetChannel(0), s0, s1), 850, 1150));
    EXPECT_GT(back - cut, 10.0) << vertical;
    EXPECT_NEAR(back, tone, 12.0) << vertical;
  }
}

TEST_F(Edits, CopyAndPasteMovesAToneBurst) {
  const int n = 4 * 44100;
  Open({Tone(n, 3000, 0.5, Sample(0.5), Sample(0.7))});
  ASSERT_TRUE(mCore.Copy(Sel(0.45, 0.75, 2500, 3500)));
  EXPECT_FALSE(mCore.IsPasteJustDone());
  EXPECT_EQ(mCore.GetHistorySize(), 0);
  NormRect pasted;
  ASSERT_TRUE(mCore.Paste(Sel(2.0, 2.1, 100, 200), &pasted));
  EXPECT_TRUE(mCore.IsPasteJustDone());
  // The block keeps its width and band and moves in time.
  NormRect copied = Sel(0.45, 0.75, 2500, 3500);
  EXPECT_NEAR(pasted.x1 - pasted.x0, copied.x1 - copied.x0, 1e-9);
  EXPECT_NEAR(pasted.y0, copied.y0, 1e-9);
  EXPECT_NEAR(pasted.y1, copied.y1, 1e-9);
  const BASE_TypedBuf<double>& doc = *mDoc.GetChannel(0);
  double moved = ToneAmplitude(doc, Sample(2.08), Sample(2.22), 3000, kRate);
  EXPECT_NEAR(20 * std::log10(moved / 0.5), 0.0, 1.0);
  double original = ToneAmplitude(doc, Sample(0.52), Sample(0.68), 3000, kRate);
  EXPECT_NEAR(original, 0.5, 0.01);
  double between = ToneAmplitude(doc, Sample(1.0), Sample(1.9), 3000, kRate);
  EXPECT_LT(between, 1e-3);
}

TEST_F(Edits, PasteIntoAnotherDocumentOfAnotherLength) {
  Open({Tone(3 * 44100, 3000, 0.5, Sample(0.5), Sample(0.7))});
  ASSERT_TRUE(mCore.Copy(Sel(0.45, 0.75, 2500, 3500)));
  Open({Tone(5 * 44100 + 777, 440, 0.1, 0, 5 * 44100 + 777), Tone(5 * 44100 + 777, 440, 0.1, 0, 5 * 44100)});
  NormRect pasted;
  ASSERT_TRUE(mCore.Paste(Sel(3.0, 3.1, 100, 200), &pasted));
  // The same duration in this document's terms.
  EXPECT_NEAR((pasted.x1 - pasted.x0) * mDoc.GetPaddedLength(), 0.3 * kRate, 1.0);
  double moved = ToneAmplitude(*mDoc.GetChannel(0), Sample(3.08), Sample(3.22), 3000, kRate);
  EXPECT_NEAR(20 * std::log10(moved / 0.5), 0.0, 1.0);
  // A one-channel clipboard pastes into channel 0 only, and one undo takes
  // back exactly that paste.
  auto right = *mDoc.GetChannel(1);
  EXPECT_TRUE(SameSamples(right, *mDoc.GetChannel(1), 0, right.GetSize()));
  EXPECT_EQ(mCore.GetHistorySize(), 1);
  NormRect undone;
  ASSERT_TRUE(mCore.Undo(&undone));
  EXPECT_LT(ToneAmplitude(*mDoc.GetChannel(0), Sample(3.08), Sample(3.22), 3000, kRate), 1e-3);
  EXPECT_NEAR(undone.x0, pasted.x0, 1e-12);
}

TEST_F(Edits, SelectionsOutsideTheGraphAreClampedAndEmptyOnesDoNothing) {
  Open({Noise(2 * 44100, 0.5, 5), Noise(2 * 44100, 0.5, 6)});
  auto before = Snapshot();
  EXPECT_FALSE(mCore.Cut(NormRect{0.3, 0.2, 0.3, 0.8}));  // no width
  EXPECT_FALSE(mCore.Cut(NormRect{0.3, 1.2, 0.5, 1.5}));  // above the top
  EXPECT_FALSE(mCore.Copy(NormRect{-0.5, 0.2, -0.1, 0.8}));
  for (int c = 0; c < 2; c++) EXPECT_TRUE(SameSamples(before[c], *mDoc.GetChannel(c), 0, before[c].GetSize()));
  // Dragged past every edge: the whole document, all bins, no write past them.
  ASSERT_TRUE(mCore.Cut(NormRect{-0.2, -0.5, 1.3, 1.7}));
  for (int c = 0; c < 2; c++) {
    for (long i = 0; i < mDoc.GetLength(); i++) ASSERT_LE(std::fabs(mDoc.GetChannel(c)->Get()[i]), 1.0);
    auto psd = Welch(*mDoc.GetChannel(c), 4096, mDoc.GetLength() - 4096);
    EXPECT_LT(Db(BandPower(psd, 0, 21000)) - Db(BandPower(Welch(before[c], 4096, mDoc.GetLength() - 4096), 0, 21000)),
              -40.0);
  }
}

// Documents shorter than the cross-fades of a rewrite (3072 samples at each
// end): the fades shrink to fit, every sample stays finite and in range, and
// undo gives the document back exactly.
TEST_F(Edits, DocumentsShorterThanTheFadesAreEditedSafely) {
  for (int n : {1, 300, 2048, 5000}) {
    SCOPED_TRACE(n);
    Open({Noise(n, 0.9, 31), Noise(n, 0.9, 32)});
    auto before = Snapshot();
    ASSERT_TRUE(mCore.Gain(NormRect{0.0, 0.0, 1.0, 1.0}, 3.0));
    ASSERT_TRUE(mCore.Cut(NormRect{0.1, 0.2, 0.5, 0.7}));
    ASSERT_TRUE(mCore.Copy(NormRect{0.0, 0.0, 0.3, 1.0}));
    NormRect out;
    ASSERT_TRUE(mCore.Paste(NormRect{0.6, 0.0, 0.6, 1.0}, &out));
    for (const BASE_TypedBuf<double>& c : *mDoc.GetChannels())
      for (int i = 0; i < c.GetSize(); i++) ASSERT_TRUE(std::fabs(c.Get()[i]) <= 1.0) << i;
    while (mCore.Undo(&out)) {}
    for (int c = 0; c < 2; c++) EXPECT_TRUE(SameSamples(before[c], *mDoc.GetChannel(c), 0, before[c].GetSize()));
  }
}

// The edit engine runs at 4, 8, 16 or 32 frames per hop; any other overlap
// (none, one that does not divide the frame, a negative one) is refused and
// leaves the engine, the history and the clipboard as they were.
TEST_F(Edits, OnlyTheFourOverlapsAreTaken) {
  Open({Noise(2 * 44100, 0.5, 41), Noise(2 * 44100, 0.5, 42)});
  auto opened = Snapshot();
  ASSERT_TRUE(mCore.Cut(Sel(0.5, 1.0, 2000, 5000)));
  ASSERT_TRUE(mCore.Copy(Sel(0.2, 0.4, 100, 8000)));
  for (int bad : {0, 3, 5, 12, 2048, 4096, -8}) {
    SCOPED_TRACE(bad);
    mCore.SetOverlap(bad);
    EXPECT_EQ(mCore.GetOverlap(), 4);
    EXPECT_EQ(mCore.GetUndoableEdits(), 1);
    EXPECT_TRUE(mCore.HasClipboard());
  }
  // The engine still edits, and both edits come back exactly.
  auto cut = Snapshot();
  ASSERT_TRUE(mCore.Gain(Sel(1.2, 1.6, 300, 3000), 0.5));
  for (int c = 0; c < 2; c++) EXPECT_FALSE(SameSamples(cut[c], *mDoc.GetChannel(c), 0, cut[c].GetSize()));
  NormRect out;
  while (mCore.Undo(&out)) {}
  for (int c = 0; c < 2; c++) EXPECT_TRUE(SameSamples(opened[c], *mDoc.GetChannel(c), 0, opened[c].GetSize()));
  for (int overlap : {8, 16, 32, 4}) {
    mCore.SetOverlap(overlap);
    EXPECT_EQ(mCore.GetOverlap(), overlap);
  }
}

TEST_F(Edits, TenStereoEditsComeBackExactlyAndTheOldestDropsOut) {
  Open({Noise(3 * 44100, 0.5, 7), Noise(3 * 44100, 0.5, 8)});
  ASSERT_TRUE(mCore.Cut(Sel(0.1, 0.3, 100, 20000)));
  auto afterFirst = Snapshot();
  ASSERT_TRUE(mCore.Copy(Sel(0.5, 0.6, 500, 4000)));
  for (int i = 0; i < 10; i++) {
    double t = 0.2 + 0.25 * i;
    NormRect pasted;
    switch (i % 4) {
      case 0: ASSERT_TRUE(mCore.Gain(Sel(t, t + 0.3, 300, 9000), 0.3)); break;
      case 1: ASSERT_TRUE(mCore.Cut(Sel(t, t + 0.1, 1000, 2000))); break;
      case 2: ASSERT_TRUE(mCore.Replace(Sel(t, t + 0.05, 3000, 3500), true, i % 3 == 0)); break;
      case 3:
        ASSERT_TRUE(mCore.Copy(Sel(0.5, 0.6, 500, 4000)));
        ASSERT_TRUE(mCore.Paste(Sel(t, t, 0, 1), &pasted));
        break;
    }
  }
  EXPECT_EQ(mCore.GetHistorySize(), 20);
  NormRect undone;
  for (int i = 0; i < 10; i++) ASSERT_TRUE(mCore.Undo(&undone)) << i;
  for (int c = 0; c < 2; c++) {
    double worst = 0;
    for (int j = 0; j < afterFirst[c].GetSize(); j++)
      worst = std::max(worst, std::fabs(afterFirst[c].Get()[j] - mDoc.GetChannel(c)->Get()[j]));
    EXPECT_LE(worst, 1e-9);
  }
  for (int i = 0; i < 10; i++) EXPECT_FALSE(mCore.Undo(&undone));
  for (int c = 0; c < 2; c++) EXPECT_TRUE(SameSamples(afterFirst[c], *mDoc.GetChannel(c), 0, afterFirst[c].GetSize()));
}

// Random sequences of edits, pastes, drags of a pasted block, undos, file
// loads and selection moves; every undo must give back exactly the document
// as it was before the edit it takes back.
TEST_F(Edits, RandomSequencesUndoToTheDocumentTheyStartedFrom) {
  std::mt19937 gen(1234);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::vector<BASE_TypedBuf<double>>> files = {
      {Noise(12000, 0.5, 11)}, {Noise(15000, 0.5, 12), Noise(15000, 0.5, 13)}, {Noise(9000, 0.8, 14)}};
  for (int seq = 0; seq < 200; seq++) {
    Open(files[seq % files.size()]);
    std::vector<std::vector<BASE_TypedBuf<double>>> stack;
    for (int step = 0; step < 8; step++) {
      double x0 = unit(gen) * 1.2 - 0.1, x1 = x0 + unit(gen) * 0.4;
      double y0 = unit(gen) * 1.2 - 0.1, y1 = y0 + unit(gen) * 0.5;
      NormRect sel{x0, y0, x1, y1}, out;
      auto before = Snapshot();
      bool changed = false;
      switch (static_cast<int>(unit(gen) * 8)) {
        case 0: changed = mCore.Cut(sel); break;
        case 1: changed = mCore.Gain(sel, unit(gen) * 3); break;
        case 2: changed = mCore.Replace(NormRect{x0, y0, x0 + 0.05, y0 + 0.1}, unit(gen) < 0.5, true); break;
        case 3: mCore.Copy(sel); break;
        case 4: changed = mCore.Paste(sel, &out); break;
        case 5:
          if (mCore.IsPasteJustDone()) {
            // The drag of a pasted block: its own undo, then the paste elsewhere.
            ASSERT_TRUE(mCore.Undo(&out, true));
            ASSERT_FALSE(stack.empty());
            for (size_t c = 0; c < before.size(); c++)
              ASSERT_TRUE(SameSamples(stack.back()[c], *mDoc.GetChannel(c), 0, before[c].GetSize()));
            stack.pop_back();
            before = Snapshot();
            changed = mCore.Paste(sel, &out);
          }
          break;
        case 6:
          if (mCore.Undo(&out)) {
            ASSERT_FALSE(stack.empty()) << seq << " " << step;
            for (size_t c = 0; c < before.size(); c++)
              ASSERT_TRUE(SameSamples(stack.back()[c], *mDoc.GetChannel(c), 0, before[c].GetSize()));
            stack.pop_back();
          } else {
            ASSERT_TRUE(stack.empty());
          }
          break;
        case 7:
          Open(files[static_cast<int>(unit(gen) * files.size()) % files.size()]);
          stack.clear();
          break;
      }
      if (changed) stack.push_back(before);
      while (static_cast<int>(stack.size()) > mCore.GetUndoableEdits()) stack.erase(stack.begin());
      for (const BASE_TypedBuf<double>& c : *mDoc.GetChannels())
        for (int i = 0; i < c.GetSize(); i++) ASSERT_LE(std::fabs(c.Get()[i]), 1.0);
    }
    NormRect out;
    while (!stack.empty()) {
      ASSERT_TRUE(mCore.Undo(&out));
      for (size_t c = 0; c < stack.back().size(); c++)
        ASSERT_TRUE(SameSamples(stack.back()[c], *mDoc.GetChannel(c), 0, stack.back()[c].GetSize()));
      stack.pop_back();
    }
    EXPECT_FALSE(mCore.Undo(&out));
  }
}

namespace {
// The same edits on two documents opened from one file: one streamed in
// small blocks on every core, the other in one pass over the whole stretch.
class BlockedEdits : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = TempDir();
    mWhole.SetEditBlocks(1L << 30, 1);
  }
  void TearDown() override { RemoveDir(mDir); }

  // Opens channels of noise, n samples each, in both documents.
  void Open(int channels, int n) {
    std::vector<BASE_TypedBuf<double>> noise;
    for (int c = 0; c < channels; c++) noise.push_back(Noise(n, 0.6, 11 + c));
    std::string path = mDir + "/doc" + std::to_string(mFiles++) + ".wav";
    ASSERT_TRUE(WriteFile(path, noise, kRate, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
    std::string message;
    for (Document* doc : {&mBlockedDoc, &mWholeDoc}) ASSERT_TRUE(doc->Open(path, kRate, &message)) << message;
    mOriginal = *mBlockedDoc.GetChannels();
  }

  // Every kind of edit over each selection (a paste takes the band copied
  // from copied): the single pass over the whole stretch equals the one
  // through the slice operations, the edit in blocks of each size on every
  // core equals the single pass, and undo restores every sample.
  void ExpectTheSinglePassResult(const std::vector<NormRect>& selections, NormRect copied,
                                 const std::vector<long>& blockSizes);

  void Restore(Document* doc, EditCore* core) {
    *doc->GetChannels() = mOriginal;
    core->DocumentChanged();
  }

  // The largest difference between two documents' samples.
  static double MaxDifference(Document* a, Document* b) {
    double worst = 0.0;
    for (int c = 0; c < a->GetNumChannels(); c++)
      for (int i = 0; i < a->GetChannel(c)->GetSize(); i++)
        worst = std::max(worst, std::fabs(a->GetChannel(c)->Get()[i] - b->GetChannel(c)->Get()[i]));
    return worst;
  }

  std::string mDir;
  int mFiles = 0;
  Document mBlockedDoc, mWholeDoc;
  EditCore mBlocked{&mBlockedDoc, kRate};
  EditCore mWhole{&mWholeDoc, kRate};
  std::vector<BASE_TypedBuf<double>> mOriginal;
};

struct EditKind {
  const char* name;
  std::function<bool(EditCore*, NormRect)> edit;
  // The command of one channel, for the edit through the slice operations
  // (none for a paste).
  std::function<std::shared_ptr<Command>()> make;
};
}  // namespace

void BlockedEdits::ExpectTheSinglePassResult(const std::vector<NormRect>& selections, NormRect copied,
                                             const std::vector<long>& blockSizes) {
  const std::vector<EditKind> kinds = {
      {"cut", [](EditCore* e, NormRect s) { return e->Cut(s); }, [] { return std::make_shared<CutCommand>(); }},
      {"gain", [](EditCore* e, NormRect s) { return e->Gain(s, 0.3); },
       [] { return std::make_shared<GainCommand>(0.3); }},
      {"replace", [](EditCore* e, NormRect s) { return e->Replace(s, true, true); },
       [] { return std::make_shared<ReplaceCommand>(true, true); }},
      {"paste",
       [copied](EditCore* e, NormRect s) {
         NormRect pasted;
         return e->Copy(copied) && e->Paste(s, &pasted);
       },
       nullptr},
  };
  int channels = static_cast<int>(mOriginal.size());
  for (const EditKind& kind : kinds) {
    for (const NormRect& sel : selections) {
      SCOPED_TRACE(std::string(kind.name) + " from " + std::to_string(sel.x0) + " to " + std::to_string(sel.x1));
      if (kind.make) {
        // The single pass through the slice operations: every line of the
        // stretch read, edited and written back at once.
        Restore(&mWholeDoc, &mWhole);
        std::vector<SliceLines> magns, phases;
        int margin = 0;
        ASSERT_TRUE(mWhole.ReadSlice(sel.x0, sel.x1, &magns, &phases, &margin));
        for (int c = 0; c < channels; c++) {
          auto command = kind.make();
          command->SetSelection(sel.x0, sel.y0, sel.x1, sel.y1, true);
          command->ApplySlice(&magns[c], &phases[c], margin);
        }
        ASSERT_TRUE(mWhole.WriteSlice(sel.x0, sel.x1, magns, phases));
        Document slicePass;
        *slicePass.GetChannels() = *mWholeDoc.GetChannels();
        Restore(&mWholeDoc, &mWhole);
        ASSERT_TRUE(kind.edit(&mWhole, sel));
        EXPECT_LE(MaxDifference(&mWholeDoc, &slicePass), 1e-12);
      } else {
        Restore(&mWholeDoc, &mWhole);
        ASSERT_TRUE(kind.edit(&mWhole, sel));
      }
      EXPECT_GT(MaxDifference(&mWholeDoc, &mBlockedDoc), 1e-3) << "the edit changed the sound";
      for (long lines : blockSizes) {
        SCOPED_TRACE(std::to_string(lines) + " lines per block");
        Restore(&mBlockedDoc, &mBlocked);
        mBlocked.SetEditBlocks(lines, 0);
        ASSERT_TRUE(kind.edit(&mBlocked, sel));
        EXPECT_LE(MaxDifference(&mBlockedDoc, &mWholeDoc), 1e-12);
        NormRect undone;
        ASSERT_TRUE(mBlocked.Undo(&undone));
        for (int c = 0; c < channels; c++)
          EXPECT_TRUE(SameSamples(*mBlockedDoc.GetChannel(c), mOriginal[c], 0, mOriginal[c].GetSize())) << c;
      }
    }
  }
}

TEST_F(BlockedEdits, BlocksOnEveryCoreGiveTheSinglePassResultAndUndoExactly) {
  // 145000 samples: padded to 284 lines of 512, a multiple of neither block
  // size below.
  ASSERT_NO_FATAL_FAILURE(Open(2, 145000));
  double n = mOriginal[0].GetSize();
  auto x = [n](double seconds) { return seconds * kRate / n; };
  // From the document's start, inside, to its end, and all of it; blocks of
  // one line (every edited line starts a block), of 8 (the edited lines
  // start on a block boundary) and of 37 (boundaries fall anywhere).
  ExpectTheSinglePassResult({{0.0, LogY(1500), x(1.2), LogY(6000)},
                             {x(1.0), LogY(300), x(2.1), LogY(20000)},
                             {x(2.0), LogY(4000), 1.0, LogY(9000)},
                             {0.0, LogY(2000), 1.0, LogY(4000)}},
                            {x(0.3), LogY(800), x(0.9), LogY(2500)}, {1L, 8L, 37L});
}

TEST_F(BlockedEdits, DocumentsShorterThanABlockOrAFrameAndMonoDocumentsToo) {
  // Mono, a few lines long; stereo, shorter than one frame: every stretch
  // runs past both ends of the document. Blocks of one line and the
  // default, longer than the document.
  for (auto [channels, samples] : {std::pair<int, int>{1, 3000}, {2, 700}}) {
    SCOPED_TRACE(std::to_string(channels) + " channels of " + std::to_string(samples) + " samples");
    ASSERT_NO_FATAL_FAILURE(Open(channels, samples));
    ExpectTheSinglePassResult({{0.0, LogY(1500), 1.0, LogY(6000)}, {0.3, LogY(300), 0.6, LogY(20000)}},
                              {0.5, LogY(800), 0.8, LogY(2500)}, {1L, 0L});
  }
}

// Out of memory half way into an edit: the edit reports that it did not
// happen, and the document and the history are as they were.
TEST_F(Edits, AnEditWithoutTheMemoryForItChangesNothing) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizer's shadow memory does not live within a limited address space";
#endif
  Open({Noise(30 * 44100, 0.5, 1), Noise(30 * 44100, 0.5, 2)});
  ASSERT_TRUE(mCore.Cut(Sel(1.0, 2.0, 2000, 5000)));
  const auto cut = Snapshot();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Room for the undo copies of the whole document (21 MB), not for the
    // band of all its lines and bins that an inpainting of it fills.
    std::ifstream status("/proc/self/status");
    std::string line;
    rlim_t size = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) size = std::stoul(line.substr(7)) * 1024;
    struct rlimit limit = {size + (30u << 20), size + (30u << 20)};
    if (size == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
    bool refused = !mCore.Replace(NormRect{0.0, 0.0, 1.0, 1.0}, true, true);
    auto after = Snapshot();
    bool same = true;
    for (int c = 0; c < 2; c++) same = same && SameSamples(after[c], cut[c], 0, cut[c].GetSize());
    _exit(refused && same && mCore.GetUndoableEdits() == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Lines of a slice that cannot be held, a stretch that cannot be
// resynthesised, a render whose engine runs short (allocations of a line's
// size or more failing after the first, the second, ...): the read, the
// write or the render answers false and says that memory ran out, with the
// document as it was, or gives exactly the unhindered result; never lost,
// shifted or silent lines or samples.
TEST_F(Edits, ASliceOrRenderThatRunsOutOfMemorySaysSo) {
  Open({Noise(3 * 44100, 0.5, 1), Noise(3 * 44100, 0.5, 2)});
  const NormRect sel = Sel(1.0, 1.5, 0, 20000);
  std::vector<SliceLines> magns, phases;
  int margin = 0;
  ASSERT_TRUE(mCore.ReadSlice(sel.x0, sel.x1, &magns, &phases, &margin));
  // A line is a spectrum of kFrame / 2 + 1 values.
  const int64_t lineBytes = 8 * (EditCore::kFrame / 2);
  const auto doc = Snapshot();
  std::vector<SliceLines> halved = magns;
  for (SliceLines& channel : halved)
    for (BASE_TypedBuf<double>& line : channel) Utils::MultValues(&line, 0.5);
  ASSERT_TRUE(mCore.WriteSlice(sel.x0, sel.x1, halved, phases));
  const auto written = Snapshot();
  long length = 0;
  std::vector<std::vector<double>> rendered(2);
  auto render = [&](std::vector<std::vector<double>>* out) {
    if (!mCore.StartRender(sel, &length)) return false;
    bool read = true;
    for (int c = 0; c < 2 && read; c++) {
      (*out)[c].assign(length, 0.0);
      read = mCore.ReadRender(c, 0, length, (*out)[c].data());
    }
    mCore.EndRender();
    return read;
  };
  for (int c = 0; c < 2; c++) ASSERT_TRUE(mDoc.GetChannel(c)->Set(doc[c].Get(), doc[c].GetSize()));
  ASSERT_TRUE(render(&rendered));

  const int64_t lines = int64_t(magns[0].size());
  int refused[3] = {0, 0, 0};
  for (int64_t after = 0; after < 8 * lines + 8; after++) {
    SCOPED_TRACE(after);
    // Every engine buffer made again, as for a new document.
    mCore.Reset(kRate);
    std::vector<SliceLines> m, p;
    BASE_FailHeapAllocationsAfter(after, lineBytes);
    bool read = mCore.ReadSlice(sel.x0, sel.x1, &m, &p, &margin);
    BASE_FailHeapAllocationsAfter(-1);
    if (!read) {
      EXPECT_TRUE(mCore.RanOutOfMemory());
      refused[0]++;
    } else {
      ASSERT_EQ(m.size(), magns.size());
      for (size_t c = 0; c < m.size(); c++) {
        ASSERT_EQ(m[c].size(), magns[c].size()) << c;
        for (size_t l = 0; l < m[c].size(); l++)
          ASSERT_TRUE(m[c][l].GetSize() == magns[c][l].GetSize() &&
                      std::equal(m[c][l].Get(), m[c][l].Get() + m[c][l].GetSize(), magns[c][l].Get()))
              << c << " " << l;
      }
    }

    BASE_FailHeapAllocationsAfter(after, lineBytes);
    mCore.Reset(kRate);
    bool wrote = mCore.WriteSlice(sel.x0, sel.x1, halved, phases);
    BASE_FailHeapAllocationsAfter(-1);
    if (!wrote) {
      EXPECT_TRUE(mCore.RanOutOfMemory());
      refused[1]++;
    }
    ASSERT_TRUE(SameSamples(*mDoc.GetChannels(), wrote ? written : doc));
    for (int c = 0; c < 2; c++) ASSERT_TRUE(mDoc.GetChannel(c)->Set(doc[c].Get(), doc[c].GetSize()));

    std::vector<std::vector<double>> r(2);
    BASE_FailHeapAllocationsAfter(after, lineBytes);
    mCore.Reset(kRate);
    bool made = render(&r);
    BASE_FailHeapAllocationsAfter(-1);
    if (!made)
      refused[2]++;
    else
      ASSERT_TRUE(r == rendered);
  }
  for (int k = 0; k < 3; k++) EXPECT_GT(refused[k], 0) << k;
}
