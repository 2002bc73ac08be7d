// The undo history's sample storage: backups written in pieces of any size
// come back exactly from any position, whether they sit in memory, in the
// file or across both, and give their place back when they go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "base/heapbuf.h"
#include "dsp/samplestore.h"
#include "failingnew.h"
#include "filesizelimit.h"
#include "scopedenv.h"
#include "tempdir.h"

using zqtest::gNewsLeft;

namespace {
const int64_t kSample = sizeof(double);

std::vector<double> Values(int64_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  std::vector<double> v(n);
  for (double& x : v) x = value(random);
  return v;
}

// The store's file goes into a cache folder of the test's own.
class SampleStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(mDir.Path().empty());
    mCache.Set("XDG_CACHE_HOME", mDir.Path());
  }
  void TearDown() override { SampleStore::FailFileReadsAfter(-1); }

  zqtest::TempDir mDir{"zq-store-"};
  zqtest::ScopedEnv mCache;
};
}  // namespace

// All in the file, the first pieces in memory and the rest in the file, all
// in memory.
TEST_F(SampleStoreTest, BackupsComeBackExactlyFromMemoryTheFileOrBoth) {
  for (int64_t budget : {int64_t(0), 5000 * kSample, int64_t(1) << 30}) {
    SCOPED_TRACE(budget);
    auto store = std::make_shared<SampleStore>(budget);
    std::vector<double> all = Values(20000, 3);
    std::vector<std::unique_ptr<SampleBackup>> backups;
    for (int b = 0; b < 3; b++) {
      backups.emplace_back(new SampleBackup(store));
      // Pieces of 1, 17, 4096, ... samples; every other one written into
      // room in memory where the budget gives it, else appended.
      int64_t at = 0, piece = 0;
      for (int64_t n : {1, 17, 4096, 999, 1, 2887}) {
        double* room = piece++ % 2 ? backups.back()->Extend(n) : nullptr;
        if (room)
          std::copy(all.begin() + at, all.begin() + at + n, room);
        else
          ASSERT_TRUE(backups.back()->Append(all.data() + at, n));
        at += n;
      }
      ASSERT_EQ(backups.back()->GetSize(), at);
      EXPECT_LE(store->GetMemoryBytes(), budget);
    }
    int64_t size = backups[0]->GetSize();
    EXPECT_EQ(store->GetMemoryBytes() + store->GetFileBytes(), 3 * size * kSample);
    if (budget < 3 * size * kSample) {
      EXPECT_GT(backups[2]->GetFileSamples(), 0);
    }
    std::mt19937 random(5);
    for (int k = 0; k < 200; k++) {
      int64_t pos = random() % size, n = random() % (size - pos + 1);
      std::vector<double> out(n + 1, 7.0);
      const SampleBackup& backup = *backups[k % 3];
      ASSERT_TRUE(backup.Read(pos, n, out.data()));
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + n, all.begin() + pos)) << pos << " " << n;
      EXPECT_EQ(out[n], 7.0);
    }
    std::vector<double> out(2);
    EXPECT_FALSE(backups[0]->Read(size - 1, 2, out.data()));
    // The middle one goes and a new one takes its place (where all is in
    // the file, its very place there); then all go, and the file is empty.
    int fd = store->GetFileDescriptor();
    struct stat before, after;
    if (fd >= 0) {
      ASSERT_EQ(fstat(fd, &before), 0);
    }
    backups.erase(backups.begin() + 1);
    backups.emplace_back(new SampleBackup(store));
    ASSERT_TRUE(backups.back()->Append(all.data(), size));
    if (budget == 0) {
      ASSERT_EQ(fstat(fd, &after), 0);
      EXPECT_EQ(after.st_size, before.st_size);
    }
    std::vector<double> back(size);
    ASSERT_TRUE(backups.back()->Read(0, size, back.data()));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), all.begin()));
    backups.clear();
    EXPECT_EQ(store->GetMemoryBytes(), 0);
    EXPECT_EQ(store->GetFileBytes(), 0);
    if (fd >= 0) {
      ASSERT_EQ(fstat(fd, &after), 0);
      EXPECT_EQ(after.st_size, 0);
    }
  }
}

// Room in memory is refused, with nothing held, beyond the budget and where
// the memory cannot be had.
TEST_F(SampleStoreTest, RoomInMemoryIsGivenOnlyWithinTheBudgetAndTheMemory) {
  auto store = std::make_shared<SampleStore>(1000 * kSample);
  SampleBackup backup(store);
  EXPECT_EQ(backup.Extend(1001), nullptr);
  BASE_FailHeapAllocationsAfter(0, 0);
  EXPECT_EQ(backup.Extend(1000), nullptr);
  BASE_FailHeapAllocationsAfter(-1, 0);
  EXPECT_EQ(backup.GetSize(), 0);
  EXPECT_EQ(store->GetMemoryBytes(), 0);
  double* room = backup.Extend(1000);
  ASSERT_NE(room, nullptr);
  std::fill(room, room + 1000, 0.25);
  EXPECT_EQ(store->GetMemoryBytes(), 1000 * kSample);
  double back[1000];
  ASSERT_TRUE(backup.Read(0, 1000, back));
  EXPECT_TRUE(std::all_of(back, back + 1000, [](double v) { return v == 0.25; }));
}

// An append, or room asked for, whose lists of pieces cannot grow holds
// nothing more: refused (or thrown out of) at any allocation, it leaves the
// backup and the store's counts as they were, in memory and in the file.
TEST_F(SampleStoreTest, AnAppendWhoseListsCannotGrowHoldsNothingMore) {
  struct Case {
    const char* what;
    int64_t budget;
    bool room;
  } cases[] = {
      {"to the file", 0, false},
      {"to memory", int64_t(1) << 30, false},
      {"room in memory", int64_t(1) << 30, true},
  };
  const std::vector<double> all = Values(3100, 11);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto store = std::make_shared<SampleStore>(k.budget);
    SampleBackup backup(store);
    ASSERT_TRUE(backup.Append(all.data(), 100));
    const int64_t memory = store->GetMemoryBytes(), file = store->GetFileBytes();
    for (long fail = 0;; fail++) {
      SCOPED_TRACE(fail);
      bool held = false;
      gNewsLeft = fail;
      try {
        if (k.room) {
          double* room = backup.Extend(3000);
          if (room) std::copy(all.begin() + 100, all.end(), room);
          held = room != nullptr;
        } else {
          held = backup.Append(all.data() + 100, 3000);
        }
      } catch (const std::bad_alloc&) {}
      gNewsLeft = -1;
      if (held) break;
      ASSERT_LT(fail, 10);
      EXPECT_EQ(backup.GetSize(), 100);
      EXPECT_EQ(store->GetMemoryBytes(), memory);
      EXPECT_EQ(store->GetFileBytes(), file);
    }
    std::vector<double> back(3100);
    ASSERT_TRUE(backup.Read(0, 3100, back.data()));
    EXPECT_EQ(back, all);
  }
}

// Verify reads the whole file through and fails at any failed read, with
// the store's reason; what the backup holds stays where it is.
TEST_F(SampleStoreTest, VerifyReadsTheWholeFileAndFailsOnAnyRead) {
  const int64_t n = 300000;
  std::vector<double> all = Values(n, 9);
  for (int64_t budget : {int64_t(0), 100000 * kSample}) {
    SCOPED_TRACE(budget);
    auto store = std::make_shared<SampleStore>(budget);
    SampleBackup backup(store);
    for (int64_t at = 0; at < n; at += 50000) ASSERT_TRUE(backup.Append(all.data() + at, 50000));
    const int64_t inFile = backup.GetFileSamples();
    ASSERT_GT(inFile, 0);
    // The file holds more than one block of the pass: a failure at the first
    // read and at a later one are both seen.
    for (int64_t failAfter : {0, 1, 3}) {
      SampleStore::FailFileReadsAfter(failAfter);
      EXPECT_FALSE(backup.Verify());
      SampleStore::FailFileReadsAfter(-1);
      EXPECT_EQ(store->GetError(), EIO);
      store->ClearError();
    }
    EXPECT_TRUE(backup.Verify());
    EXPECT_EQ(store->GetError(), 0);
    EXPECT_EQ(backup.GetFileSamples(), inFile);
    EXPECT_EQ(store->GetFileBytes(), inFile * kSample);
    std::vector<double> back(n);
    ASSERT_TRUE(backup.Read(0, n, back.data()));
    EXPECT_TRUE(back == all);
  }
}

// A file that may not grow (a disk full, a size limit): the append fails,
// holds nothing, and the store names the system's reason.
TEST_F(SampleStoreTest, AFileThatCannotGrowRefusesTheAppendAndSaysWhy) {
  auto store = std::make_shared<SampleStore>(0);
  SampleBackup backup(store);
  std::vector<double> all = Values(40000, 4);
  bool appended;
  {
    zqtest::FileSizeLimit limit(64 * 1024);
    ASSERT_TRUE(limit.IsSet());
    appended = backup.Append(all.data(), 40000);
  }
  EXPECT_FALSE(appended);
  EXPECT_EQ(store->GetError(), EFBIG);
  EXPECT_EQ(backup.GetSize(), 0);
  EXPECT_EQ(store->GetFileBytes(), 0);
  EXPECT_EQ(store->GetMemoryBytes(), 0);
}

// Backups whose pieces lie in the file between others' go while no
// allocation succeeds: their stretches are free all the same, and new
// backups of their size take them without the file growing.
TEST_F(SampleStoreTest, ABackupGoesWithoutMemoryAndItsPlaceIsUsedAgain) {
  auto store = std::make_shared<SampleStore>(0);
  const std::vector<double> all = Values(1000, 13);
  std::vector<std::unique_ptr<SampleBackup>> backups;
  for (int b = 0; b < 8; b++) {
    backups.emplace_back(new SampleBackup(store));
    ASSERT_TRUE(backups.back()->Append(all.data(), 1000));
  }
  struct stat before, after;
  ASSERT_EQ(fstat(store->GetFileDescriptor(), &before), 0);
  gNewsLeft = 0;
  for (int b = 0; b < 8; b += 2) backups[b].reset();
  gNewsLeft = -1;
  EXPECT_EQ(store->GetFileBytes(), 4 * 1000 * kSample);
  for (int b = 0; b < 8; b += 2) {
    backups[b].reset(new SampleBackup(store));
    ASSERT_TRUE(backups[b]->Append(all.data(), 1000));
  }
  ASSERT_EQ(fstat(store->GetFileDescriptor(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  std::vector<double> back(1000);
  for (const auto& backup : backups) {
    ASSERT_TRUE(backup->Read(0, 1000, back.data()));
    EXPECT_EQ(back, all);
  }
  // Backups of other sizes come and go in any order, every one going while
  // no allocation succeeds; what stays reads back as it was.
  std::mt19937 random(17);
  std::vector<int64_t> sizes(backups.size(), 1000);
  for (int k = 0; k < 400; k++) {
    if (backups.empty() || random() % 5 < 3) {
      sizes.push_back(1 + random() % 1000);
      backups.emplace_back(new SampleBackup(store));
      ASSERT_TRUE(backups.back()->Append(all.data(), sizes.back()));
      continue;
    }
    size_t b = random() % backups.size();
    gNewsLeft = 0;
    backups[b].reset();
    gNewsLeft = -1;
    backups.erase(backups.begin() + static_cast<std::ptrdiff_t>(b));
    sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(b));
  }
  int64_t held = 0;
  for (size_t b = 0; b < backups.size(); b++) {
    ASSERT_TRUE(backups[b]->Read(0, sizes[b], back.data()));
    EXPECT_TRUE(std::equal(back.begin(), back.begin() + sizes[b], all.begin())) << b;
    held += sizes[b];
  }
  EXPECT_EQ(store->GetFileBytes(), held * kSample);
  gNewsLeft = 0;
  backups.clear();
  gNewsLeft = -1;
  EXPECT_EQ(store->GetFileBytes(), 0);
  ASSERT_EQ(fstat(store->GetFileDescriptor(), &after), 0);
  EXPECT_EQ(after.st_size, 0);
}
