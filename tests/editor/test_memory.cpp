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
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "dsp/audiofile.h"
#include "dsp/utils.h"
#include "editor/editcore.h"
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
  for (BASE_TypedBuf<double>& c : out) c.Resize(static_cast<int>(doc->GetLength()));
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
    const char* cache = getenv("XDG_CACHE_HOME");
    mOldCache = cache ? std::make_unique<std::string>(cache) : nullptr;
    setenv("XDG_CACHE_HOME", (mDir + "/cache").c_str(), 1);
    std::string path = mDir + "/doc.wav";
    ASSERT_TRUE(
        WriteFile(path, {Noise(3 * 44100, 0.5, 3), Noise(3 * 44100, 0.5, 4)}, kRate, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
    std::string message;
    ASSERT_TRUE(mDoc.Open(path, kRate, &message)) << message;
    mCore.DocumentChanged();
  }
  void TearDown() override {
    if (mOldCache)
      setenv("XDG_CACHE_HOME", mOldCache->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    RemoveDir(mDir);
  }

  std::string mDir;
  std::unique_ptr<std::string> mOldCache;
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
class OutOfMemory : public PlugTest {
 protected:
  void TearDown() override {
    BASE_FailHeapAllocationsAfter(-1);
    PlugTest::TearDown();
  }
};
}  // namespace

// Allocations of a document's stretch (edits in small segments, blocks of
// 64 KB and more; a save's 32 KB block) fail from the first, the second, ...
// on: an edit, an inpainting, a copy, a paste or a save then changes nothing
// (document, history, clipboard, file on disk) and one alert says that there
// was not enough memory.
TEST_F(OutOfMemory, AnEditCopyPasteOrSaveChangesNothingAndSaysSo) {
  std::string path = Write({Noise(4 * 44100, 0.5, 1), Noise(4 * 44100, 0.5, 2)});
  ASSERT_TRUE(mPlug->OpenFile(path));
  mPlug->SetDataSelection(Sel(0.5, 1.5, 1000, 4000), true);
  mPlug->DoGainCommand();
  mPlug->DoCopyCommand();
  EditCore* core = mPlug->GetEditCore();
  core->SetEditBlocks(8, 1);
  ASSERT_EQ(core->GetUndoableEdits(), 1);
  ASSERT_TRUE(core->HasClipboard());
  const std::string file = zqtest::ReadFile(path);
  const auto doc = *mPlug->GetDocument()->GetChannels();
  struct Action {
    const char* name;
    std::function<void()> run;
  };
  const Action actions[] = {
      {"cut", [&] { mPlug->DoCutCommand(); }},         {"gain", [&] { mPlug->DoGainCommand(); }},
      {"inpaint", [&] { mPlug->DoReplaceCommand(); }}, {"copy", [&] { mPlug->DoCopyCommand(); }},
      {"paste", [&] { mPlug->DoPasteCommand(); }},     {"save", [&] { mPlug->SaveFile(path); }},
  };
  for (const Action& action : actions) {
    bool save = std::string(action.name) == "save", copy = std::string(action.name) == "copy";
    for (int64_t after : {0, 1, 3, 12}) {
      // A save takes one block of its own, a copy four bands; the edits a
      // few for every segment.
      if ((save && after > 0) || (copy && after > 3)) continue;
      SCOPED_TRACE(std::string(action.name) + ", allocations failing after " + std::to_string(after));
      mMessages.clear();
      mPlug->SetDataSelection(Sel(2.0, 3.0, 30, 20000), true);
      BASE_FailHeapAllocationsAfter(after, save ? 16384 : 65536);
      action.run();
      BASE_FailHeapAllocationsAfter(-1);
      EXPECT_TRUE(SameSamples(*mPlug->GetDocument()->GetChannels(), doc));
      EXPECT_EQ(core->GetUndoableEdits(), 1);
      EXPECT_TRUE(zqtest::ReadFile(path) == file);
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
      rendered[c].Resize(static_cast<int>(length));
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
