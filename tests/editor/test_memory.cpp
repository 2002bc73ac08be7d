// What a long document needs of memory: saves written a block at a time give
// the file the whole-document writer gave, the history keeps its replaced
// samples past a budget in a private file and undoes exactly from it, and an
// edit, copy, paste or save that runs out of memory changes nothing and says
// so.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dsp/audiofile.h"
#include "dsp/utils.h"
#include "editor/editcore.h"
#include "filesizelimit.h"
#include "scopedenv.h"
#include "support_editor.h"
#include "support_plug.h"
#include "textio.h"

using namespace edittest;

namespace {

double LogY(double hz) { return Utils::LogScaleNormInv(hz / (kRate / 2), 1.0, 3.5); }

// A float file's PEAK chunk holds the second it was written in: two saves
// of the same document are compared but for that stamp.
std::string WithoutPeakTime(std::string bytes) {
  size_t at = bytes.find("PEAK");
  if (at != std::string::npos && at + 16 <= bytes.size()) bytes.replace(at + 12, 4, 4, '\0');
  return bytes;
}

// The writer that saved whole documents at once: the document cut to its
// length, converted whole to the file's rate, fitted to the file's length,
// clipped, and saved with the metadata of the file it came from.
bool WriteWhole(Document* doc, const std::string& source, const std::string& path) {
  std::unique_ptr<AudioFile> loaded(AudioFile::Load(source.c_str()));
  if (!loaded) return false;
  std::vector<BASE_TypedBuf<double>> out = *doc->GetChannels();
  for (BASE_TypedBuf<double>& c : out) c.Truncate(static_cast<int>(doc->GetLength()));
  AudioFile file(static_cast<int>(out.size()), doc->GetRate(), doc->GetFileFormat(), &out);
  file.SetMetadata(loaded->GetMetadata());
  if (doc->GetFileRate() != doc->GetRate()) {
    if (!file.Resample(doc->GetFileRate())) return false;
    for (BASE_TypedBuf<double>& c : out) Utils::ResizeFillZeros(&c, static_cast<int>(loaded->GetNumFrames()));
  }
  for (BASE_TypedBuf<double>& c : out)
    for (int i = 0; i < c.GetSize(); i++) c.Get()[i] = c.Get()[i] == c.Get()[i] ? std::clamp(c.Get()[i], -1.0, 1.0) : 0;
  return file.Save(path.c_str());
}

}  // namespace

// Documents at the device's rate and at others, one and two channels, plain
// and compressed, unedited and edited, with markers and texts: the save that
// converts and writes a block at a time writes the very bytes of the whole
// document writer.
TEST(StreamedSaves, WriteTheBytesTheWholeDocumentWriterWrote) {
  struct Case {
    const char* name;
    int channels;
    double fileRate;
    int format;
    bool edited;
  };
  const Case cases[] = {
      {"stereo.wav", 2, 44100.0, SF_FORMAT_WAV | SF_FORMAT_PCM_16, false},
      {"stereo-edited.wav", 2, 44100.0, SF_FORMAT_WAV | SF_FORMAT_FLOAT, true},
      {"mono48.flac", 1, 48000.0, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false},
      {"stereo48-edited.wav", 2, 48000.0, SF_FORMAT_WAV | SF_FORMAT_PCM_24, true},
      {"stereo22-edited.aiff", 2, 22050.0, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true},
  };
  std::string dir = TempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Three seconds and a bit: many blocks, and more than one piece of input
    // for the converter.
    int n = static_cast<int>(3.1 * c.fileRate);
    std::vector<BASE_TypedBuf<double>> channels;
    for (int k = 0; k < c.channels; k++) channels.push_back(Noise(n, 0.9, 7 + k));
    std::string source = dir + "/" + c.name;
    ASSERT_TRUE(WriteFile(source, channels, c.fileRate, c.format, [](SNDFILE* f) {
      sf_set_string(f, SF_STR_TITLE, "take");
      SF_CUES cues{};
      cues.cue_count = 1;
      cues.cue_points[0].indx = 1;
      cues.cue_points[0].position = 40000;
      cues.cue_points[0].fcc_chunk = 0x61746164;
      cues.cue_points[0].sample_offset = 40000;
      sf_command(f, SFC_SET_CUE, &cues, sizeof cues);
    }));
    Document doc;
    std::string message;
    ASSERT_TRUE(doc.Open(source, kRate, &message)) << message;
    if (c.edited) {
      EditCore core(&doc, kRate);
      core.DocumentChanged();
      // A loud band pushes samples past full scale: the clipping counts too.
      ASSERT_TRUE(core.Gain(NormRect{0.1, LogY(300), 0.9, LogY(9000)}, 3.0));
    }
    std::string whole = dir + "/whole-" + c.name, streamed = dir + "/streamed-" + c.name;
    ASSERT_TRUE(WriteWhole(&doc, source, whole));
    ASSERT_TRUE(doc.Save(streamed, &message)) << message;
    std::string expected = zqtest::ReadFile(whole);
    ASSERT_GT(expected.size(), size_t(n));
    EXPECT_TRUE(WithoutPeakTime(zqtest::ReadFile(streamed)) == WithoutPeakTime(expected));
  }
  RemoveDir(dir);
}

namespace {
// Edits on a document whose history keeps little in memory; the history's
// file goes into a cache folder of the test's own.
class SpilledHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    mDir = TempDir();
    mCache.Set("XDG_CACHE_HOME", mDir + "/cache");
    std::string path = mDir + "/doc.wav";
    ASSERT_TRUE(
        WriteFile(path, {Noise(3 * 44100, 0.5, 3), Noise(3 * 44100, 0.5, 4)}, kRate, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
    std::string message;
    ASSERT_TRUE(mDoc.Open(path, kRate, &message)) << message;
    mCore.DocumentChanged();
  }
  void TearDown() override { RemoveDir(mDir); }

  std::string mDir;
  zqtest::ScopedEnv mCache;
  Document mDoc;
  EditCore mCore{&mDoc, kRate};
};
}  // namespace

TEST_F(SpilledHistory, KeepsWhatPassesTheBudgetInAPrivateFileAndUndoesExactlyFromIt) {
  const int64_t budget = 300 * 1024;
  mCore.SetHistoryBudget(budget);
  const SampleStore& store = mCore.GetHistoryStore();
  std::vector<std::vector<BASE_TypedBuf<double>>> states{*mDoc.GetChannels()};
  const NormRect sels[] = {{0.0, LogY(200), 1.0, LogY(3000)},
                           {0.2, LogY(1000), 0.6, LogY(8000)},
                           {0.5, LogY(100), 0.7, LogY(20000)},
                           {0.05, 0.0, 0.3, 1.0}};
  for (const NormRect& sel : sels) {
    ASSERT_TRUE(mCore.Gain(sel, 0.25));
    states.push_back(*mDoc.GetChannels());
    EXPECT_LE(store.GetMemoryBytes(), budget);
  }
  // The first edit alone replaced every sample of both channels: most of it
  // is in the file.
  long samples = mDoc.GetPaddedLength();
  EXPECT_GE(store.GetMemoryBytes() + store.GetFileBytes(), int64_t(2 * samples * sizeof(double)));
  EXPECT_GT(store.GetFileBytes(), int64_t(2 * samples * sizeof(double)) - budget);
  // Of this user alone, nameless, in the cache folder.
  int fd = store.GetFileDescriptor();
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u);
  char link[PATH_MAX] = {0};
  ASSERT_GT(readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1), 0);
  EXPECT_EQ(std::string(link).rfind(mDir + "/cache/Zq-Vexel/", 0), 0u) << link;

  NormRect undone;
  for (size_t k = states.size() - 1; k > 0; k--) {
    ASSERT_TRUE(mCore.Undo(&undone));
    EXPECT_TRUE(SameSamples(*mDoc.GetChannels(), states[k - 1])) << "undo of edit " << k;
  }
  // Nothing held any longer: the file is empty.
  EXPECT_EQ(store.GetMemoryBytes(), 0);
  EXPECT_EQ(store.GetFileBytes(), 0);
  ASSERT_EQ(fstat(fd, &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(SpilledHistory, EditsThatLeaveTheHistoryGiveBackTheirPlace) {
  mCore.SetHistoryBudget(100 * 1024);
  const SampleStore& store = mCore.GetHistoryStore();
  int64_t perEdit = int64_t(2 * mDoc.GetPaddedLength() * sizeof(double));
  // Fifteen full-length edits of a stereo document: the history keeps ten,
  // and the file never holds more than the ten and the one being made.
  for (int k = 0; k < 15; k++) ASSERT_TRUE(mCore.Gain(NormRect{0.0, LogY(500), 1.0, LogY(900)}, 0.9));
  EXPECT_EQ(mCore.GetUndoableEdits(), 10);
  EXPECT_EQ(store.GetMemoryBytes() + store.GetFileBytes(), 10 * perEdit);
  struct stat st;
  ASSERT_EQ(fstat(store.GetFileDescriptor(), &st), 0);
  EXPECT_LE(st.st_size, 11 * perEdit);
  mCore.DocumentChanged();
  EXPECT_EQ(store.GetMemoryBytes() + store.GetFileBytes(), 0);
}

namespace {
// The history's file, when there is one, goes into the test's own folder.
class OutOfMemory : public PlugTest {
 protected:
  void SetUp() override {
    PlugTest::SetUp();
    mCache.Set("XDG_CACHE_HOME", Path("cache"));
  }
  void TearDown() override {
    BASE_FailHeapAllocationsAfter(-1);
    SampleStore::FailFileReadsAfter(-1);
    PlugTest::TearDown();
  }
  // A stereo document of four seconds of noise, opened.
  std::string OpenNoise() {
    std::string path = Write({Noise(4 * 44100, 0.5, 1), Noise(4 * 44100, 0.5, 2)});
    EXPECT_TRUE(mPlug->OpenFile(path));
    // A gain that changes the samples (the default, 0 dB, leaves them as
    // they were, so "nothing changed" would prove nothing).
    mPlug->SetParameterFromGUI(Vexel::kEditGainValue, 0.25);
    return path;
  }

  zqtest::ScopedEnv mCache;
};
}  // namespace

// Allocations of a document's stretch (edits in small segments, blocks of
// 64 KB and more; a save's 32 KB block; the clipboard band's fresh copy an
// undo makes; the stretch a slice write resynthesises) fail from the first,
// the second, ... on: an edit, an inpainting, a copy, a paste, an undo, a
// slice write or a save then changes nothing (document, history, clipboard,
// file on disk) and one alert says that there was not enough memory.
TEST_F(OutOfMemory, AnEditCopyPasteOrSaveChangesNothingAndSaysSo) {
  std::string path = OpenNoise();
  // Lines of a stretch with its magnitudes halved: written back, they would
  // change the document.
  std::vector<SliceLines> magns, phases;
  int margin = 0;
  const NormRect slice = Sel(2.0, 3.0, 30, 20000);
  ASSERT_TRUE(mPlug->GetSpectroDataSlice(slice.x0, slice.x1, &magns, &phases, &margin));
  for (SliceLines& channel : magns)
    for (BASE_TypedBuf<double>& line : channel) Utils::MultValues(&line, 0.5);
  mPlug->SetDataSelection(Sel(0.5, 1.5, 1000, 4000), true);
  mPlug->DoGainCommand();
  mPlug->DoCopyCommand();
  EditCore* core = mPlug->GetEditCore();
  core->SetEditBlocks(8, 1);
  ASSERT_EQ(core->GetUndoableEdits(), 1);
  ASSERT_TRUE(core->HasClipboard());
  const std::string file = zqtest::ReadFile(path);
  const auto doc = *mPlug->GetDocument()->GetChannels();
  const std::string exported = Path("export.wav");
  struct Action {
    const char* name;
    std::function<void()> run;
    // Large blocks the action takes at most (later failures find it done),
    // and their least size.
    int64_t allocations;
    int64_t minBytes;
  };
  const Action actions[] = {
      {"cut", [&] { mPlug->DoCutCommand(); }, 12, 65536},
      {"gain", [&] { mPlug->DoGainCommand(); }, 12, 65536},
      {"inpaint", [&] { mPlug->DoReplaceCommand(); }, 12, 65536},
      // Four bands.
      {"copy", [&] { mPlug->DoCopyCommand(); }, 3, 65536},
      {"paste", [&] { mPlug->DoPasteCommand(); }, 12, 65536},
      // The block the samples go back through, the clipboard's two bands.
      {"undo", [&] { mPlug->UndoLastCommand(); }, 2, 65536},
      // The stretch as read and as written.
      {"slice", [&] { mPlug->SetSpectroDataSlice(slice.x0, slice.x1, magns, phases); }, 1, 65536},
      // The document's block, the writer's, the read-back's.
      {"save", [&] { mPlug->SaveFile(path); }, 2, 16384},
      // The file again: its two channels as read.
      {"open", [&] { mPlug->OpenFile(path); }, 2, 65536},
      // The render's blocks, the writer's, the read-back's.
      {"export", [&] { mPlug->ExportSelection(exported); }, 12, 16384},
  };
  for (const Action& action : actions) {
    for (int64_t after : {0, 1, 3, 12}) {
      if (after > action.allocations) continue;
      SCOPED_TRACE(std::string(action.name) + ", allocations failing after " + std::to_string(after));
      mMessages.clear();
      mPlug->SetDataSelection(Sel(2.0, 3.0, 30, 20000), true);
      BASE_FailHeapAllocationsAfter(after, action.minBytes);
      action.run();
      BASE_FailHeapAllocationsAfter(-1);
      EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
      EXPECT_EQ(core->GetUndoableEdits(), 1);
      EXPECT_TRUE(zqtest::ReadFile(path) == file);
      EXPECT_FALSE(std::filesystem::exists(exported));
      ASSERT_EQ(mMessages.size(), 1u);
      EXPECT_NE(mMessages[0].find("not enough memory"), std::string::npos) << mMessages[0];
      EXPECT_NE(mMessages[0].find(action.name), std::string::npos) << mMessages[0];
    }
  }
  // The clipboard still holds the band copied first: a paste puts the
  // block of 1000..4000 Hz in, not one of all frequencies.
  mPlug->SetDataSelection(Sel(2.0, 3.0, 30, 20000), true);
  mPlug->DoPasteCommand();
  ASSERT_EQ(core->GetUndoableEdits(), 2);
  NormRect pasted = mPlug->GetSelection();
  NormRect copied = Sel(0.5, 1.5, 1000, 4000);
  EXPECT_NEAR(pasted.y0, copied.y0, 1e-6);
  EXPECT_NEAR(pasted.y1, copied.y1, 1e-6);
}

// A slice write, or a selection's render read as an export reads it, whose
// engine cannot get its memory part way (a window, a growing queue), from
// the first allocation of 16 KB or more on, from the second, ...: each
// either makes what it makes with all the memory it wants, or fails (the
// slice write with the alert) and changes nothing; never a stretch or a
// render with the engine's missing blocks in it. The render is short, so
// that its own buffers stay below 16 KB and only the engine's fail.
TEST_F(OutOfMemory, AnEngineWithoutMemoryFailsTheSliceWriteOrRender) {
  std::string path = OpenNoise();
  const NormRect slice = Sel(2.0, 3.0, 30, 20000);
  std::vector<SliceLines> magns, phases;
  ASSERT_TRUE(mPlug->GetSpectroDataSlice(slice.x0, slice.x1, &magns, &phases, nullptr));
  for (SliceLines& channel : magns)
    for (BASE_TypedBuf<double>& line : channel) Utils::MultValues(&line, 0.5);
  const auto doc = *mPlug->GetDocument()->GetChannels();
  // The render's samples per channel (kept out of the failing allocations).
  std::vector<std::vector<double>> render;
  const struct {
    const char* name;
    std::function<bool()> run;
    // What it made, asked once allocations work again.
    std::function<std::vector<BASE_TypedBuf<double>>()> made;
    bool alerts;
  } actions[] = {
      {"slice", [&] { return mPlug->SetSpectroDataSlice(slice.x0, slice.x1, magns, phases); },
       [&] { return *mPlug->GetDocument()->GetChannels(); }, true},
      {"render",
       [&] {
         EditCore* core = mPlug->GetEditCore();
         long length = 0;
         if (!core->StartRender(Sel(1.0, 1.02, 500, 6000), &length)) return false;
         render.assign(2, std::vector<double>(length));
         bool read = true;
         for (long pos = 0; read && pos < length; pos += AudioFile::kBlockFrames)
           for (int c = 0; read && c < 2; c++)
             read = core->ReadRender(c, pos, std::min<long>(AudioFile::kBlockFrames, length - pos), &render[c][pos]);
         core->EndRender();
         return read;
       },
       [&] {
         std::vector<BASE_TypedBuf<double>> made(render.size());
         for (size_t c = 0; c < render.size(); c++)
           EXPECT_TRUE(made[c].Set(render[c].data(), static_cast<int>(render[c].size())));
         return made;
       },
       false},
  };
  for (const auto& action : actions) {
    // Each attempt on the file freshly opened.
    auto attempt = [&](int64_t after) {
      EXPECT_TRUE(mPlug->OpenFile(path));
      mMessages.clear();
      BASE_FailHeapAllocationsAfter(after, 16384);
      bool done = action.run();
      BASE_FailHeapAllocationsAfter(-1);
      return done;
    };
    ASSERT_TRUE(attempt(-1)) << action.name;
    const auto whole = action.made();
    int failed = 0;
    for (int64_t after = 0; after < 40; after++) {
      SCOPED_TRACE(std::string(action.name) + ", allocations failing after " + std::to_string(after));
      if (attempt(after)) {
        EXPECT_TRUE(SameSamples(action.made(), whole));
        EXPECT_TRUE(mMessages.empty());
        continue;
      }
      failed++;
      EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
      ASSERT_EQ(mMessages.size(), action.alerts ? 1u : 0u);
      for (const std::string& m : mMessages) EXPECT_NE(m.find("not enough memory"), std::string::npos) << m;
    }
    EXPECT_GT(failed, 0) << action.name;
  }
}

// The clipboard gives a paste and an undo fresh copies of its band: when a
// copy cannot be held, the paste or undo is refused with the alert, and the
// clipboard keeps its band for the next paste.
TEST_F(OutOfMemory, ARepeatedPasteOrUndoThatCannotCopyTheClipboardKeepsItsBand) {
  OpenNoise();
  mPlug->SetDataSelection(Sel(0.5, 1.5, 1000, 4000), true);
  mPlug->DoCopyCommand();
  mPlug->SetDataSelection(Sel(2.0, 3.0, 30, 20000), true);
  mPlug->DoPasteCommand();
  EditCore* core = mPlug->GetEditCore();
  ASSERT_EQ(core->GetUndoableEdits(), 1);
  const struct {
    const char* name;
    std::function<void()> run;
  } actions[] = {{"paste", [&] { mPlug->DoPasteCommand(); }}, {"undo", [&] { mPlug->UndoLastCommand(); }}};
  for (const auto& action : actions) {
    SCOPED_TRACE(action.name);
    const auto doc = *mPlug->GetDocument()->GetChannels();
    mMessages.clear();
    mPlug->SetDataSelection(Sel(2.5, 3.5, 30, 20000), true);
    BASE_FailHeapAllocationsAfter(0, 16384);
    action.run();
    BASE_FailHeapAllocationsAfter(-1);
    EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
    EXPECT_EQ(core->GetUndoableEdits(), 1);
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_NE(mMessages[0].find("not enough memory"), std::string::npos) << mMessages[0];
    EXPECT_NE(mMessages[0].find(action.name), std::string::npos) << mMessages[0];
  }
  // The band is whole: pasted again, it changes the band of 1000..4000 Hz
  // of its stretch, and well outside that band nothing.
  const auto doc = *mPlug->GetDocument()->GetChannels();
  mPlug->SetDataSelection(Sel(2.5, 3.5, 30, 20000), true);
  mPlug->DoPasteCommand();
  ASSERT_EQ(core->GetUndoableEdits(), 2);
  BASE_TypedBuf<double> change;
  ASSERT_TRUE(change.Set(mPlug->GetDocument()->GetChannel(0)->Get(), doc[0].GetSize()));
  for (int i = 0; i < change.GetSize(); i++) change.Get()[i] -= doc[0].Get()[i];
  std::vector<double> psd = Welch(change, static_cast<long>(2.7 * kRate), static_cast<long>(3.3 * kRate));
  EXPECT_GT(Db(BandPower(psd, 1500, 3500)), Db(BandPower(psd, 8000, 16000)) + 40);
  EXPECT_GT(Db(BandPower(psd, 1500, 3500)), -60);
}

// An edit, copy or paste of a band above the lowest bins, run on a thread of
// its own whose transforms have never run (their working memory is made at
// its first frame), with allocations of 16 KB or more failing after the
// first, the second, ...: each either goes through or changes nothing
// (document, history) and one alert says that there was not enough memory.
TEST_F(OutOfMemory, AnEditOnAThreadWithoutItsTransformsMemoryChangesNothingAndSaysSo) {
  OpenNoise();
  EditCore* core = mPlug->GetEditCore();
  // Every block on the thread that runs the edit.
  core->SetEditBlocks(8, 1);
  mPlug->SetDataSelection(Sel(0.5, 0.8, 1000, 4000), true);
  mPlug->DoCopyCommand();
  ASSERT_TRUE(core->HasClipboard());
  const struct {
    const char* name;
    std::function<void()> run;
  } actions[] = {
      {"cut", [&] { mPlug->DoCutCommand(); }},         {"gain", [&] { mPlug->DoGainCommand(); }},
      {"inpaint", [&] { mPlug->DoReplaceCommand(); }}, {"copy", [&] { mPlug->DoCopyCommand(); }},
      {"paste", [&] { mPlug->DoPasteCommand(); }},
  };
  for (const auto& action : actions) {
    bool done = false;
    for (int64_t after = 0; !done; after++) {
      SCOPED_TRACE(std::string(action.name) + ", allocations failing after " + std::to_string(after));
      ASSERT_LT(after, 1000);
      mPlug->SetDataSelection(Sel(2.0, 2.3, 1000, 4000), true);
      const auto doc = *mPlug->GetDocument()->GetChannels();
      const int edits = core->GetUndoableEdits();
      mMessages.clear();
      std::thread([&] {
        BASE_FailHeapAllocationsAfter(after, 16384);
        action.run();
        BASE_FailHeapAllocationsAfter(-1);
      }).join();
      done = mMessages.empty();
      if (done) continue;
      EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
      EXPECT_EQ(core->GetUndoableEdits(), edits);
      ASSERT_EQ(mMessages.size(), 1u);
      EXPECT_NE(mMessages[0].find("not enough memory"), std::string::npos) << mMessages[0];
      EXPECT_NE(mMessages[0].find(action.name), std::string::npos) << mMessages[0];
    }
  }
}

// An undo whose read from the history's file fails while it checks the file
// (the first read, a later one) changes nothing, keeps the edit undoable and
// says why. A read that fails only after the check (the disk failing between
// the two passes) leaves part of the stretch put back: the alert says so,
// the edit stays in the history, and undoing it again puts back the whole
// stretch exactly.
TEST_F(OutOfMemory, AnUndoThatCannotReadTheHistoryKeepsTheEditAndSaysSo) {
  OpenNoise();
  EditCore* core = mPlug->GetEditCore();
  core->SetHistoryBudget(0);
  const auto before = *mPlug->GetDocument()->GetChannels();
  mPlug->SetDataSelection(Sel(0.5, 3.0, 200, 9000), true);
  mPlug->DoGainCommand();
  ASSERT_EQ(core->GetUndoableEdits(), 1);
  ASSERT_GT(core->GetHistoryStore().GetFileBytes(), 0);
  const auto edited = *mPlug->GetDocument()->GetChannels();
  ASSERT_FALSE(SameSamples(edited, before));
  const std::string reason = std::string("the undo history could not be read (") + std::strerror(EIO) + ")";
  bool partly = false;
  int unchanged = 0;
  for (int64_t after = 0; after < 1000 && !partly; after++) {
    SCOPED_TRACE(after);
    mMessages.clear();
    SampleStore::FailFileReadsAfter(after);
    mPlug->UndoLastCommand();
    SampleStore::FailFileReadsAfter(-1);
    ASSERT_EQ(mMessages.size(), 1u);
    ASSERT_EQ(core->GetUndoableEdits(), 1);
    partly = mMessages[0] != "The edit could not be undone: " + reason + ". Nothing was changed.";
    if (!partly) {
      EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), edited));
      unchanged++;
    }
  }
  EXPECT_GE(unchanged, 2);
  ASSERT_TRUE(partly);
  EXPECT_EQ(mMessages[0], "The edit could only be partly undone: " + reason +
                              ". It is still in the history: undo it again to put back the rest.");
  EXPECT_FALSE(SameSamples(*mPlug->GetDocument()->GetChannels(), edited));
  EXPECT_FALSE(SameSamples(*mPlug->GetDocument()->GetChannels(), before));
  mMessages.clear();
  mPlug->UndoLastCommand();
  EXPECT_TRUE(mMessages.empty());
  EXPECT_EQ(core->GetUndoableEdits(), 0);
  EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), before));
}

// A history file that may not grow (here a file size limit, as a full disk
// would) refuses the edit, and the alert gives the system's reason rather
// than blaming memory.
TEST_F(OutOfMemory, AnEditTheHistorysFileCannotTakeSaysWhatFailed) {
  OpenNoise();
  EditCore* core = mPlug->GetEditCore();
  core->SetHistoryBudget(0);
  const auto doc = *mPlug->GetDocument()->GetChannels();
  const std::string diskFull =
      "There is not enough disk space for the undo history to change the selection's gain. Nothing was changed.";
  const struct {
    int injected;  // 0: a real file size limit
    std::string alert;
  } cases[] = {
      {0, std::string("Could not change the selection's gain: the undo history could not be written (") +
              std::strerror(EFBIG) + "). Nothing was changed."},
      {ENOSPC, diskFull},
      {EDQUOT, diskFull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.injected);
    mMessages.clear();
    mPlug->SetDataSelection(Sel(0.5, 3.0, 200, 9000), true);
    std::unique_ptr<zqtest::FileSizeLimit> limit;
    if (c.injected == 0) {
      limit = std::make_unique<zqtest::FileSizeLimit>(64 * 1024);
      ASSERT_TRUE(limit->IsSet());
    }
    SampleStore::FailFileWritesAfter(c.injected == 0 ? -1 : 0, c.injected);
    mPlug->DoGainCommand();
    SampleStore::FailFileWritesAfter(-1);
    limit.reset();
    EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
    EXPECT_EQ(core->GetUndoableEdits(), 0);
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_EQ(mMessages[0], c.alert);
  }
}

// An edit whose history file fails part way (a disk filling up) puts back
// what it had changed; when the file cannot be read either, part of the
// selection stays changed, and the alert says so instead of "Nothing was
// changed".
TEST_F(OutOfMemory, AnEditThatCannotPutItsSamplesBackSaysPartOfItStaysChanged) {
  OpenNoise();
  EditCore* core = mPlug->GetEditCore();
  core->SetHistoryBudget(0);
  core->SetEditBlocks(8, 1);
  const auto doc = *mPlug->GetDocument()->GetChannels();
  mPlug->SetDataSelection(Sel(0.5, 3.0, 200, 9000), true);
  const std::string diskFull =
      "There is not enough disk space for the undo history to change the selection's gain. Nothing was changed.";
  for (bool readable : {true, false}) {
    SCOPED_TRACE(readable);
    mMessages.clear();
    // Some segments are in the file when the writes begin to fail.
    SampleStore::FailFileWritesAfter(3, ENOSPC);
    SampleStore::FailFileReadsAfter(readable ? -1 : 0);
    mPlug->DoGainCommand();
    SampleStore::FailFileWritesAfter(-1);
    SampleStore::FailFileReadsAfter(-1);
    EXPECT_EQ(core->GetUndoableEdits(), 0);
    ASSERT_EQ(mMessages.size(), 1u);
    if (readable) {
      EXPECT_EQ(mMessages[0], diskFull);
      EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
    } else {
      EXPECT_EQ(mMessages[0], std::string("Could not change the selection's gain, and the samples it had already "
                                          "changed could not all be read back from the undo history (") +
                                  std::strerror(EIO) + "): part of the selection stays changed.");
      EXPECT_FALSE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
    }
  }
}

// An export of a selection longer than what the render keeps, from a
// document at the device's rate and from one at another: rendered and
// written a block at a time, it is the file that the whole render, converted
// and written at once, makes.
namespace {
class StreamedExports : public PlugTest {};
}  // namespace

TEST_F(StreamedExports, WriteWhatTheWholeRenderWrote) {
  for (double fileRate : {44100.0, 48000.0}) {
    SCOPED_TRACE(fileRate);
    int n = static_cast<int>(26 * fileRate);
    std::string path =
        Write({Noise(n, 0.9, 5), Noise(n, 0.9, 6)}, "long.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, fileRate);
    ASSERT_TRUE(mPlug->OpenFile(path));
    NormRect sel = Sel(0.5, 25.5, 300, 15000);
    EditCore* core = mPlug->GetEditCore();
    Document* doc = mPlug->GetDocument();
    long length = 0;
    ASSERT_TRUE(core->StartRender(sel, &length));
    ASSERT_GT(length, 1L << 20);
    std::vector<BASE_TypedBuf<double>> rendered(2);
    for (int c = 0; c < 2; c++) {
      EXPECT_TRUE(rendered[c].Resize(static_cast<int>(length)));
      ASSERT_TRUE(core->ReadRender(c, 0, length, rendered[c].Get()));
    }
    core->EndRender();
    AudioFile file(2, doc->GetRate(), doc->GetFileFormat(), &rendered);
    if (fileRate != doc->GetRate()) {
      ASSERT_TRUE(file.Resample(fileRate));
    }
    for (BASE_TypedBuf<double>& c : rendered)
      for (int i = 0; i < c.GetSize(); i++) c.Get()[i] = std::clamp(c.Get()[i], -1.0, 1.0);
    ASSERT_TRUE(file.Save(Path("whole.wav").c_str()));
    mPlug->SetDataSelection(sel, true);
    ASSERT_TRUE(mPlug->ExportSelection(Path("streamed.wav")));
    std::string expected = zqtest::ReadFile(Path("whole.wav"));
    ASSERT_GT(expected.size(), size_t(length));
    EXPECT_TRUE(WithoutPeakTime(zqtest::ReadFile(Path("streamed.wav"))) == WithoutPeakTime(expected));
  }
}
