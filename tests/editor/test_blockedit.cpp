// An edit streamed through a long stretch a segment at a time, its undo copy
// in the history's file: the copy holds the samples as they were; an edit
// that runs out of memory half way gives the document back what it held,
// and says so when the history's file cannot give it back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "editor/blockedit.h"
#include "editor/editcommands.h"
#include "scopedenv.h"
#include "tempdir.h"

namespace {
// A cut that runs out of memory at the blocks that reach inner column
// `from`.
class CutFailingFrom : public CutCommand {
 public:
  explicit CutFailingFrom(int from) : mFrom(from) {}
  void ApplyColumns(SliceLines* magns, SliceLines* phases, int first, int total) const override {
    if (first + static_cast<int>(magns->size()) > mFrom) throw std::bad_alloc();
    CutCommand::ApplyColumns(magns, phases, first, total);
  }

 private:
  int mFrom;
};

// Two channels of noise and a history that keeps every replaced sample in
// its file, in a cache folder of the test's own.
class SegmentedEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mDir.Path().empty());
    mCache.Set("XDG_CACHE_HOME", mDir.Path());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-0.5, 0.5);
    for (auto& channel : mOriginal) {
      ASSERT_TRUE(channel.Resize(kSamples));
      for (int i = 0; i < kSamples; i++) channel.Get()[i] = noise(rng);
    }
    mDoc = mOriginal;
  }

  static const int kSamples = 200000;
  zqtest::TempDir mDir;
  zqtest::ScopedEnv mCache;
  std::vector<BASE_TypedBuf<double>> mOriginal{2}, mDoc;
};
}  // namespace

TEST_F(SegmentedEdit, GivesTheDocumentBackOrSaysItCouldNot) {
  // Blocks of 8 lines, segments of 2 blocks a thread; a segment's old
  // samples reach the file while the next one is rewritten.
  struct Case {
    const char* what;
    int failFrom;  // inner column (INT_MAX: never)
    bool readable;
    int workers;
    bool lost;  // samples of the file were needed
  } cases[] = {
      {"no failure", INT_MAX, true, 1, false},
      {"no failure, every core", INT_MAX, true, 0, false},
      {"failure in the first segment, file unreadable", 0, false, 1, false},
      {"failure half way", 150, true, 1, false},
      {"failure half way, every core", 150, true, 0, false},
      {"failure in the second segment, file unreadable", 20, false, 1, false},
      {"failure half way, file unreadable", 150, false, 1, true},
      {"failure in the last segment, file unreadable", 370, false, 2, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    mDoc = mOriginal;
    auto store = std::make_shared<SampleStore>(0);
    // The file is made by a first backup; unreadable, it still takes writes.
    SampleBackup first(store);
    ASSERT_TRUE(first.Append(mOriginal[0].Get(), 1));
    ASSERT_GE(store->GetFileDescriptor(), 0);
    if (!k.readable) {
      int writeOnly = open("/dev/null", O_WRONLY);
      ASSERT_GE(writeOnly, 0);
      ASSERT_GE(dup2(writeOnly, store->GetFileDescriptor()), 0);
      close(writeOnly);
    }
    std::vector<std::unique_ptr<CutFailingFrom>> cuts;
    std::vector<Command*> commands;
    for (int c = 0; c < 2; c++) {
      cuts.emplace_back(new CutFailingFrom(k.failFrom));
      cuts.back()->SetSelection(0.0, 0.2, 1.0, 0.6, false);
      commands.push_back(cuts.back().get());
    }
    BlockEdit edit(2048, 4);
    edit.SetBlocks(8, k.workers);
    long from = -1, count = -1;
    bool done = edit.Run({&mDoc[0], &mDoc[1]}, commands, BlockEdit::Stretch{0, 380, 4}, store, &from, &count);
    ASSERT_EQ(done, k.failFrom == INT_MAX);
    if (done) {
      // Every replaced sample, as it was, in the file.
      ASSERT_EQ(from, 0);
      ASSERT_GT(count, 100000);
      std::vector<double> old(count);
      for (int c = 0; c < 2; c++) {
        const SampleBackup* backup = cuts[c]->GetSampleBackup();
        ASSERT_TRUE(backup && backup->GetFileSamples() == count);
        ASSERT_TRUE(backup->Read(0, count, old.data()));
        for (long i = 0; i < count; i++) ASSERT_EQ(old[i], mOriginal[c].Get()[i]) << "channel " << c << " sample " << i;
      }
      continue;
    }
    EXPECT_TRUE(edit.OutOfMemory());
    // The samples that reached the file before the failure cannot come back
    // from an unreadable one; all others come back from memory: those from
    // the segment before the failing one on (segments of 2 blocks of 8
    // lines a thread, hops of 512 samples) never had to reach the file.
    EXPECT_EQ(edit.RestoreFailed(), k.lost);
    int segment = 2 * 8 * std::max(1, k.workers);
    int restored = k.lost ? ((k.failFrom + 4) / segment - 1) * segment * 512 : 0;
    for (int c = 0; c < 2; c++)
      for (int i = restored; i < kSamples; i++)
        ASSERT_EQ(mDoc[c].Get()[i], mOriginal[c].Get()[i]) << "channel " << c << " sample " << i;
  }
}

// The undo copy lies in memory while the history's budget lasts and in its
// file after, a segment's channels apart where one fits and the next does
// not: it reads back as the samples were, in order, and the store counts
// exactly what it holds in memory.
TEST_F(SegmentedEdit, TheUndoCopyComesBackWhereverTheBudgetPutsIt) {
  const int64_t kSample = sizeof(double);
  for (int64_t budget : {int64_t(0), 30000 * kSample, 100000 * kSample, 333333 * kSample, int64_t(1) << 30})
    for (int workers : {1, 3, 0}) {
      SCOPED_TRACE(testing::Message() << "budget " << budget << " workers " << workers);
      mDoc = mOriginal;
      auto store = std::make_shared<SampleStore>(budget);
      std::vector<std::unique_ptr<CutCommand>> cuts;
      std::vector<Command*> commands;
      for (int c = 0; c < 2; c++) {
        cuts.emplace_back(new CutCommand);
        cuts.back()->SetSelection(0.0, 0.2, 1.0, 0.6, false);
        commands.push_back(cuts.back().get());
      }
      BlockEdit edit(2048, 4);
      edit.SetBlocks(8, workers);
      long from = -1, count = -1;
      ASSERT_TRUE(edit.Run({&mDoc[0], &mDoc[1]}, commands, BlockEdit::Stretch{0, 380, 4}, store, &from, &count));
      ASSERT_EQ(from, 0);
      std::vector<double> old(count);
      int64_t inMemory = 0;
      for (int c = 0; c < 2; c++) {
        const SampleBackup* backup = cuts[c]->GetSampleBackup();
        ASSERT_TRUE(backup && backup->GetSize() == count);
        inMemory += count - backup->GetFileSamples();
        ASSERT_TRUE(backup->Read(0, count, old.data()));
        for (long i = 0; i < count; i++) ASSERT_EQ(old[i], mOriginal[c].Get()[i]) << "channel " << c << " sample " << i;
      }
      EXPECT_EQ(store->GetMemoryBytes(), inMemory * kSample);
      EXPECT_EQ(store->GetFileBytes(), (2 * count - inMemory) * kSample);
      EXPECT_LE(store->GetMemoryBytes(), budget);
    }
}
