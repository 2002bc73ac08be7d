// Opening, saving and exporting real sound files through the plug-in.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>

#include "asnobody.h"
#include "dsp/utils.h"
#include "editor/vexel.h"
#include "filesizelimit.h"
#include "markedaiff.h"
#include "support_editor.h"
#include "support_plug.h"
#include "textio.h"

using namespace edittest;
using zqtest::AsNobody;

namespace {

class Files : public PlugTest {
 protected:
  // Opening bad fails with one message naming it; the document (doc) and its
  // path stay.
  void ExpectRefused(const std::string& bad, const std::vector<BASE_TypedBuf<double>>& doc, const std::string& path) {
    SCOPED_TRACE(bad);
    mMessages.clear();
    EXPECT_FALSE(mPlug->OpenFile(bad));
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_NE(mMessages[0].find(bad), std::string::npos);
    EXPECT_TRUE(SameSamples(doc, *mPlug->GetDocument()->GetChannels()));
    EXPECT_EQ(mPlug->GetDocument()->GetPath(), path);
  }
};

// Two cue points, at spacing and twice it; false when the container takes
// none.
bool SetCues(SNDFILE* f, uint32_t spacing) {
  SF_CUES cues{};
  cues.cue_count = 2;
  for (uint32_t i = 0; i < 2; i++) {
    cues.cue_points[i].indx = i + 1;
    cues.cue_points[i].position = spacing * (i + 1);
    cues.cue_points[i].fcc_chunk = 0x61746164;  // "data"
    cues.cue_points[i].sample_offset = spacing * (i + 1);
  }
  return sf_command(f, SFC_SET_CUE, &cues, sizeof cues) == SF_TRUE;
}

}  // namespace

TEST_F(Files, AnUneditedSaveKeepsEverySampleAndTheFormat) {
  const struct {
    const char* name;
    int format;
  } cases[] = {
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16}, {"pcm24.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"f16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},   {"f24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path(c.name);
    ASSERT_TRUE(WriteFile(path, {Noise(7000, 0.9, 1), Noise(7000, 0.9, 2)}, kRate, c.format));
    int format = 0;
    auto original = ReadFile(path, nullptr, &format);
    ASSERT_TRUE(mPlug->OpenFile(path));
    EXPECT_EQ(mPlug->GetDocument()->GetLength(), 7000);
    EXPECT_EQ(mPlug->GetDocument()->GetPaddedLength(), 8192);
    std::string copy = Path(std::string("copy-") + c.name);
    ASSERT_TRUE(mPlug->SaveFile(copy));
    double rate = 0;
    int savedFormat = 0;
    auto saved = ReadFile(copy, &rate, &savedFormat);
    EXPECT_TRUE(SameSamples(original, saved));
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(savedFormat, format);
    EXPECT_EQ(mPlug->GetDocument()->GetPath(), copy);
  }
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(Files, AnEditedSaveReopensWithItsFormatRateAndChannels) {
  std::string path = Path("edit.flac");
  ASSERT_TRUE(WriteFile(path, {Noise(30000, 0.5, 3), Noise(30000, 0.5, 4)}, 48000, SF_FORMAT_FLAC | SF_FORMAT_PCM_24));
  mPlug->SetSampleRate(48000);
  mPlug->Reset();
  ASSERT_TRUE(mPlug->OpenFile(path));
  mPlug->SetDataSelection(NormRect{0.2, 0.3, 0.6, 0.7}, true);
  mPlug->DoCutCommand();
  // "Save as..." under another known extension writes that container.
  std::string wav = Path("edit.wav");
  ASSERT_TRUE(mPlug->SaveFile(wav));
  double rate = 0;
  int format = 0;
  auto saved = ReadFile(wav, &rate, &format);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].GetSize(), 30000);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAV);
  EXPECT_EQ(format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
}

TEST_F(Files, WhatCannotBeOpenedIsReportedAndTheDocumentStays) {
  std::string good = Path("good.wav");
  ASSERT_TRUE(WriteFile(good, {Noise(5000, 0.5, 5)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_TRUE(mPlug->OpenFile(good));
  auto doc = *mPlug->GetDocument()->GetChannels();

  std::string text = Path("notes.wav");
  FILE* f = fopen(text.c_str(), "w");
  fputs("not a sound", f);
  fclose(f);
  std::string surround = Path("six.wav");
  std::vector<BASE_TypedBuf<double>> six;
  for (int c = 0; c < 6; c++) six.push_back(Noise(3000, 0.5, 10 + c));
  ASSERT_TRUE(WriteFile(surround, six, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  // A 5.1 file with its channel mask.
  std::string wavex = Path("five-one.wav");
  ASSERT_TRUE(WriteFile(wavex, six, kRate, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, [](SNDFILE* f) {
    int map[6] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                  SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
    sf_command(f, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map);
  }));
  std::string empty = Path("empty.wav");
  ASSERT_TRUE(WriteFile(empty, {BASE_TypedBuf<double>()}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  std::string folder = Path("folder.wav");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // A pipe nobody writes to and an endless device would keep the reader
  // waiting or reading for ever.
  std::string pipe = Path("pipe.wav");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  // Each with what failed.
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {text, "not a sound file"},
      {surround, "6 channels"},
      {wavex, "6 channels"},
      {empty, "holds no sound"},
      {Path("missing.wav"), "no such file"},
      {Path("missing/inside.wav"), "no such file"},
      {folder, "a folder"},
      {pipe, "not a sound file"},
      {"/dev/zero", "not a sound file"},
  };
  for (const auto& c : cases) {
    ExpectRefused(c.path, doc, good);
    ASSERT_EQ(mMessages.size(), 1u);
    EXPECT_NE(mMessages[0].find(c.why), std::string::npos) << mMessages[0];
  }

  // A sound file the user may not read (as root, who may read every file,
  // this thread reads as the user nobody for the open).
  std::string locked = Path("locked.wav");
  ASSERT_TRUE(WriteFile(locked, {Noise(3000, 0.5, 9)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  {
    AsNobody nobody;
    if (!nobody.Denies(locked)) GTEST_SKIP() << "this process reads every file and cannot read as another user";
    ExpectRefused(locked, doc, good);
  }
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_NE(mMessages[0].find("permission"), std::string::npos) << mMessages[0];
}

// A device rate at which the document would be too long to hold: the
// document keeps its samples and its own rate (and is saved rightly), and a
// file that would be too long at that rate is refused; both are reported.
TEST_F(Files, ADocumentTooLongForTheDevicesRateStaysAsItWas) {
  std::string path = Path("second.wav"), other = Path("other.wav");
  ASSERT_TRUE(WriteFile(path, {Noise(44100, 0.5, 21), Noise(44100, 0.5, 22)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  ASSERT_TRUE(WriteFile(other, {Noise(44100, 0.5, 23)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  ASSERT_TRUE(mPlug->OpenFile(path));
  auto doc = *mPlug->GetDocument()->GetChannels();
  const double huge = 4e9;  // 44100 frames become 4e9, past a channel's reach

  // An edit before the change stays undoable.
  mPlug->SetDataSelection(Sel(0.3, 0.5, 1000, 4000), true);
  mPlug->DoCutCommand();
  auto cut = *mPlug->GetDocument()->GetChannels();
  ASSERT_FALSE(SameSamples(doc, cut));

  mMessages.clear();
  mPlug->SetSampleRate(huge);
  mPlug->Reset();
  EXPECT_EQ(mMessages.size(), 1u) << "the failed conversion is reported";
  EXPECT_TRUE(SameSamples(cut, *mPlug->GetDocument()->GetChannels()));
  EXPECT_EQ(mPlug->GetDocument()->GetRate(), kRate);
  mPlug->UndoLastCommand();
  EXPECT_TRUE(SameSamples(doc, *mPlug->GetDocument()->GetChannels()));
  auto before = ReadFile(path);
  ASSERT_TRUE(mPlug->SaveFile(path));
  double rate = 0;
  EXPECT_TRUE(SameSamples(ReadFile(path, &rate), before));
  EXPECT_EQ(rate, kRate);

  ExpectRefused(other, doc, path);

  // Back at the document's own rate nothing needs converting.
  mMessages.clear();
  mPlug->SetSampleRate(kRate);
  mPlug->Reset();
  EXPECT_TRUE(mMessages.empty());
  EXPECT_TRUE(SameSamples(doc, *mPlug->GetDocument()->GetChannels()));
}

TEST_F(Files, AFailedSaveSaysWhyAndChangesNothing) {
  std::string path = Path("keep.wav");
  ASSERT_TRUE(WriteFile(path, {Noise(5000, 0.5, 6)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  auto before = ReadFile(path);
  ASSERT_TRUE(mPlug->OpenFile(path));
  mPlug->SetDataSelection(NormRect{0.1, 0.1, 0.5, 0.9}, true);
  mPlug->DoCutCommand();
  auto doc = *mPlug->GetDocument()->GetChannels();
  std::filesystem::create_directory(Path("taken.wav"));
  struct Case {
    std::string path, reason;
    size_t fileSizeLimit;  // 0: none
  };
  std::vector<Case> cases = {
      {Path("no/such/folder/x.wav"), "there is no such folder", 0},
      {Path("taken.wav"), "it is a folder", 0},
      {"/proc/zq-vexel-save.wav", "", 0},
      // The disk fills up part way: the file being replaced stays whole.
      {path, std::string("it could not be written (") + std::strerror(EFBIG) + ")", 4096},
  };
  // A read-only folder: the superuser writes there anyway, so it counts only
  // for others.
  std::filesystem::create_directory(Path("locked"));
  std::filesystem::permissions(Path("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (access(Path("locked").c_str(), W_OK) != 0)
    cases.push_back({Path("locked/x.wav"), "permission to write there is denied", 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (bool exported : {false, true}) {
      mMessages.clear();
      {
        std::unique_ptr<zqtest::FileSizeLimit> limit;
        if (c.fileSizeLimit) limit = std::make_unique<zqtest::FileSizeLimit>(c.fileSizeLimit);
        EXPECT_FALSE(exported ? mPlug->ExportSelection(c.path) : mPlug->SaveFile(c.path));
      }
      ASSERT_EQ(mMessages.size(), 1u);
      const std::string& m = mMessages[0];
      EXPECT_EQ(m.rfind("Could not save \"" + c.path + "\": ", 0), 0u) << m;
      if (!c.reason.empty()) {
        EXPECT_NE(m.find(": " + c.reason + ". The file was not written."), std::string::npos) << m;
      }
      EXPECT_EQ(mPlug->GetDocument()->GetPath(), path);
      EXPECT_TRUE(SameSamples(doc, *mPlug->GetDocument()->GetChannels()));
    }
  }
  EXPECT_TRUE(SameSamples(before, ReadFile(path)));

  // An AIFF file with 2500 markers and long texts, which do not fit in the
  // header of a WAV file, saved as one.
  std::string aiff = Path("markers.aiff");
  ASSERT_TRUE(zqtest::WriteMarkedAiff(aiff, static_cast<int>(kRate), 5000, 2500, 6000));
  ASSERT_TRUE(mPlug->OpenFile(aiff));
  mMessages.clear();
  EXPECT_FALSE(mPlug->SaveFile(Path("markers.wav")));
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0], "Could not save \"" + Path("markers.wav") +
                              "\": its markers, loops and texts are more than the header of such a file can hold. "
                              "The file was not written.");
  EXPECT_NE(access(Path("markers.wav").c_str(), F_OK), 0);
}

// Save, "Save as..." and export onto a file its owner made read-only are
// refused as a folder without write permission is: the file keeps every
// byte and nothing is left beside it. (As root, who may write every file,
// the saves run as the user nobody in a folder nobody may write to.)
TEST_F(Files, AFileTheUserMayNotWriteIsNeverReplaced) {
  std::string folder = Path("shared");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(mDir.c_str(), 0711), 0);
  std::string path = folder + "/mine.wav", other = folder + "/other.wav";
  ASSERT_TRUE(WriteFile(path, {Noise(5000, 0.5, 31)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_TRUE(WriteFile(other, {Noise(3000, 0.5, 32)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  ASSERT_TRUE(mPlug->OpenFile(path));
  mPlug->SetDataSelection(NormRect{0.1, 0.1, 0.5, 0.9}, true);
  mPlug->DoCutCommand();
  auto doc = *mPlug->GetDocument()->GetChannels();
  for (const std::string& p : {path, other}) ASSERT_EQ(chmod(p.c_str(), 0444), 0);
  const std::string bytes[] = {zqtest::ReadFile(path), zqtest::ReadFile(other)};
  auto names = [&] {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(folder)) found.insert(e.path().filename().string());
    return found;
  };
  const std::set<std::string> before = names();

  const struct {
    std::string path;
    bool exported;
  } cases[] = {{path, false}, {other, false}, {other, true}, {path, true}};
  {
    AsNobody nobody;
    if (!nobody.Denies(path, O_WRONLY))
      GTEST_SKIP() << "this process writes every file and cannot write as another user";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.path + (c.exported ? " exported" : " saved"));
      mMessages.clear();
      EXPECT_FALSE(c.exported ? mPlug->ExportSelection(c.path) : mPlug->SaveFile(c.path));
      ASSERT_EQ(mMessages.size(), 1u);
      EXPECT_EQ(mMessages[0],
                "Could not save \"" + c.path + "\": permission to write there is denied. The file was not written.");
      EXPECT_EQ(mPlug->GetDocument()->GetPath(), path);
      EXPECT_TRUE(SameSamples(doc, *mPlug->GetDocument()->GetChannels()));
    }
  }
  EXPECT_EQ(zqtest::ReadFile(path), bytes[0]);
  EXPECT_EQ(zqtest::ReadFile(other), bytes[1]);
  EXPECT_EQ(names(), before);
}

TEST_F(Files, ExportWritesTheSelectionBandLimitedAndKeepsTheDocumentsPath) {
  std::string path = Path("noise.wav");
  ASSERT_TRUE(
      WriteFile(path, {Noise(4 * 44100, 0.5, 7), Noise(4 * 44100, 0.5, 8)}, kRate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
  ASSERT_TRUE(mPlug->OpenFile(path));
  mPlug->SetDataSelection(Sel(1.0, 2.0, 1000, 4000), true);
  std::string out = Path("sel.wav");
  ASSERT_TRUE(mPlug->ExportSelection(out));
  double rate = 0;
  auto exported = ReadFile(out, &rate);
  ASSERT_EQ(exported.size(), 2u);
  EXPECT_EQ(exported[0].GetSize(), 44100);
  EXPECT_EQ(rate, kRate);
  for (int c = 0; c < 2; c++) {
    auto psd = Welch(exported[c], 0, 44100);
    double band = Db(BandPower(psd, 1200, 3800));
    EXPECT_LT(Db(BandPower(psd, 0, 800)) - band, -40.0);
    EXPECT_LT(Db(BandPower(psd, 5000, 22050)) - band, -40.0);
    // It is the selection's own sound: the source's band at that time.
    auto source = Welch(*mPlug->GetDocument()->GetChannel(c), 44100, 88200);
    EXPECT_NEAR(band, Db(BandPower(source, 1200, 3800)), 0.5);
  }
  // "Save" still writes the document to its own file.
  EXPECT_EQ(mPlug->GetDocument()->GetPath(), path);

  // A short selection gets fades that fit; an empty one exports nothing.
  mPlug->SetDataSelection(NormRect{0.5, 0.0, 0.5 + 100.0 / mPlug->GetDocument()->GetPaddedLength(), 1.0}, true);
  ASSERT_TRUE(mPlug->ExportSelection(Path("short.wav")));
  auto shortOne = ReadFile(Path("short.wav"));
  EXPECT_EQ(shortOne[0].GetSize(), 100);
  EXPECT_EQ(shortOne[0].Get()[0], 0.0);
  mMessages.clear();
  mPlug->SetDataSelection(NormRect{0.5, 0.2, 0.5, 0.6}, true);
  EXPECT_FALSE(mPlug->ExportSelection(Path("none.wav")));
  EXPECT_EQ(mMessages.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(Path("none.wav")));
  // Without an active selection the whole document is exported.
  mPlug->SetBarSelection(0.3);
  ASSERT_TRUE(mPlug->ExportSelection(Path("all.wav")));
  EXPECT_TRUE(SameSamples(ReadFile(path), ReadFile(Path("all.wav"))));
  EXPECT_EQ(mPlug->GetDocument()->GetPath(), path);
}

TEST_F(Files, AFileAtAnotherRateIsSavedAtItsOwnRateAndLength) {
  std::string path = Path("at48.wav");
  ASSERT_TRUE(WriteFile(path, {Noise(48000 + 123, 0.5, 9)}, 48000, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  ASSERT_TRUE(mPlug->OpenFile(path));  // the device runs at 44.1 kHz
  EXPECT_NEAR(mPlug->GetDocument()->GetLength(), (48000 + 123) * 44100.0 / 48000, 2);
  ASSERT_TRUE(mPlug->SaveFile(Path("back.wav")));
  double rate = 0;
  auto back = ReadFile(Path("back.wav"), &rate);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(back[0].GetSize(), 48000 + 123);

  // The device changes rate: the document is converted, not relabelled.
  long before = mPlug->GetDocument()->GetLength();
  mPlug->SetSampleRate(96000);
  mPlug->Reset();
  EXPECT_NEAR(mPlug->GetDocument()->GetLength(), before * 96000.0 / 44100, 2);
  ASSERT_TRUE(mPlug->SaveFile(Path("again.wav")));
  auto again = ReadFile(Path("again.wav"), &rate);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(again[0].GetSize(), 48000 + 123);
}

TEST_F(Files, LongPathsWork) {
  // As long as the sound-file library takes them (below 1024 bytes).
  std::string dir = mDir;
  while (dir.size() < 960) dir += "/a-rather-long-folder-name-for-the-test";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/sound.wav";
  ASSERT_TRUE(WriteFile(path, {Noise(3000, 0.5, 11)}, kRate, SF_FORMAT_WAV | SF_FORMAT_PCM_16));
  ASSERT_TRUE(mPlug->OpenFile(path));
  ASSERT_TRUE(mPlug->SaveFile(dir + "/copy.wav"));
  EXPECT_EQ(mPlug->GetDocument()->GetPath(), dir + "/copy.wav");
}

TEST_F(Files, ASaveKeepsTheFilesMarkersAndTextsAndAnExportLeavesThemOut) {
  std::string path = Path("marked.wav");
  {  // a file with a title and two cue points, written by the sound-file library itself
    SF_INFO info{};
    info.samplerate = static_cast<int>(kRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(sf_set_string(f, SF_STR_TITLE, "take seven"), 0);
    ASSERT_TRUE(SetCues(f, 5000));
    BASE_TypedBuf<double> noise = Noise(20000, 0.5, 3);
    ASSERT_EQ(sf_writef_double(f, noise.Get(), noise.GetSize()), noise.GetSize());
    sf_close(f);
  }
  auto readBack = [](const std::string& p, std::string* title, std::vector<uint32_t>* positions) {
    SF_INFO info{};
    SNDFILE* f = sf_open(p.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    const char* t = sf_get_string(f, SF_STR_TITLE);
    *title = t ? t : "";
    SF_CUES cues{};
    positions->clear();
    if (sf_command(f, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
      for (uint32_t i = 0; i < cues.cue_count; i++) positions->push_back(cues.cue_points[i].sample_offset);
    sf_close(f);
  };
  std::string title;
  std::vector<uint32_t> positions;
  readBack(path, &title, &positions);
  ASSERT_EQ(title, "take seven");
  ASSERT_EQ(positions, (std::vector<uint32_t>{5000, 10000}));

  ASSERT_TRUE(mPlug->OpenFile(path));
  ASSERT_TRUE(mPlug->SaveFile(Path("saved.wav")));
  readBack(Path("saved.wav"), &title, &positions);
  EXPECT_EQ(title, "take seven");
  EXPECT_EQ(positions, (std::vector<uint32_t>{5000, 10000}));

  // An exported selection is a new sound: the file's markers do not belong to it.
  mPlug->SetDataSelection(NormRect{0.1, 0.0, 0.4, 1.0}, true);
  ASSERT_TRUE(mPlug->ExportSelection(Path("part.wav")));
  readBack(Path("part.wav"), &title, &positions);
  EXPECT_TRUE(positions.empty());
}

namespace {

// What a sound file holds besides its samples, as the sound-file library
// reads it, and the container's own tag from its first bytes.
struct FileFacts {
  int format = 0, channels = 0, rate = 0;
  std::string magic;
  std::vector<int> channelMap;
  std::vector<uint32_t> cues;
  int loops = 0, loopMode = 0;
  uint32_t loopStart = 0, loopEnd = 0;
  bool operator==(const FileFacts& o) const {
    return format == o.format && channels == o.channels && rate == o.rate && magic == o.magic &&
           channelMap == o.channelMap && cues == o.cues && loops == o.loops && loopMode == o.loopMode &&
           loopStart == o.loopStart && loopEnd == o.loopEnd;
  }
};

std::ostream& operator<<(std::ostream& os, const FileFacts& f) {
  os << std::hex << "format 0x" << f.format << std::dec << " " << f.channels << " ch " << f.rate << " Hz " << f.magic
     << " map";
  for (int m : f.channelMap) os << " " << m;
  os << " cues";
  for (uint32_t c : f.cues) os << " " << c;
  return os << " loops " << f.loops << " (" << f.loopMode << " " << f.loopStart << ".." << f.loopEnd << ")";
}

FileFacts Facts(const std::string& path) {
  FileFacts facts;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return facts;
  facts.format = info.format;
  facts.channels = info.channels;
  facts.rate = info.samplerate;
  std::vector<int> map(info.channels);
  if (sf_command(f, SFC_GET_CHANNEL_MAP_INFO, map.data(), static_cast<int>(map.size() * sizeof(int))) == SF_TRUE)
    facts.channelMap = map;
  SF_CUES cues{};
  if (sf_command(f, SFC_GET_CUE, &cues, sizeof cues) == SF_TRUE)
    for (uint32_t i = 0; i < cues.cue_count; i++) facts.cues.push_back(cues.cue_points[i].sample_offset);
  SF_INSTRUMENT inst{};
  if (sf_command(f, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE && inst.loop_count > 0) {
    facts.loops = inst.loop_count;
    facts.loopMode = inst.loops[0].mode;
    facts.loopStart = inst.loops[0].start;
    facts.loopEnd = inst.loops[0].end;
  }
  sf_close(f);
  char head[12] = {};
  if (FILE* raw = fopen(path.c_str(), "rb")) {
    if (fread(head, 1, 12, raw) == 12) facts.magic = std::string(head, 4) + "/" + std::string(head + 8, 4);
    fclose(raw);
  }
  return facts;
}

// A stereo file of noise with cue points, a forward loop and, when given, a
// channel map, as far as the container holds them.
bool WriteMarked(const std::string& path, int format, std::vector<int> channelMap) {
  return WriteFile(path, {Noise(24000, 0.6, 21), Noise(24000, 0.6, 22)}, kRate, format, [&](SNDFILE* f) {
    if (!channelMap.empty())
      sf_command(f, SFC_SET_CHANNEL_MAP_INFO, channelMap.data(), static_cast<int>(channelMap.size() * sizeof(int)));
    SetCues(f, 6000);
    SF_INSTRUMENT inst{};
    inst.basenote = 60;
    inst.velocity_hi = inst.key_hi = 127;
    inst.loop_count = 1;
    inst.loops[0].mode = SF_LOOP_FORWARD;
    inst.loops[0].start = 3000;
    inst.loops[0].end = 15000;
    sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
  });
}

}  // namespace

// Every format the editor opens: an unedited save keeps every sample and
// everything the file holds besides; an edited save to the file itself keeps
// the container variant, the encoding, channels, channel map, rate, cue
// points and loop, and every sample the edit did not reach.
TEST_F(Files, EveryFormatKeepsItsVariantEncodingAndMarkersThroughAnEdit) {
  const struct {
    const char* name;
    int format;
    bool cues, loop;  // what the sound-file library writes into the container
    std::vector<int> map;
  } cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, true, true, {}},
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true, true, {}},
      {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, true, {}},
      {"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, true, true, {}},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, true, true, {}},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, true, true, {}},
      {"wavex.wav",
       SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
       true,
       true,
       {SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT}},
      {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, false, false, {}},
      {"pcm16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, false, false, {}},
      {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, false, false, {}},
      {"sowt.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, false, false, {}},
      {"f16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, false, false, {}},
      {"f24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, false, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path(c.name);
    ASSERT_TRUE(WriteMarked(path, c.format, c.map));
    FileFacts original = Facts(path);
    ASSERT_EQ(original.channels, 2);
    if (c.cues) {
      ASSERT_EQ(original.cues.size(), 2u) << "the test file holds cue points";
    }
    if (c.loop) {
      ASSERT_EQ(original.loops, 1) << "the test file holds a loop";
    }
    if (!c.map.empty()) {
      ASSERT_EQ(original.channelMap, c.map);
    }
    auto samples = ReadFile(path);

    ASSERT_TRUE(mPlug->OpenFile(path));
    std::string copy = Path(std::string("copy-") + c.name);
    ASSERT_TRUE(mPlug->SaveFile(copy));
    EXPECT_EQ(Facts(copy), original);
    EXPECT_TRUE(SameSamples(ReadFile(copy), samples));

    ASSERT_TRUE(mPlug->OpenFile(path));
    mPlug->SetDataSelection(Sel(0.35, 0.45, 2000, 6000), true);
    mPlug->DoCutCommand();
    ASSERT_EQ(mPlug->GetEditCore()->GetUndoableEdits(), 1);
    ASSERT_TRUE(mPlug->SaveFile(path));
    EXPECT_EQ(Facts(path), original);
    auto edited = ReadFile(path);
    ASSERT_EQ(edited.size(), 2u);
    ASSERT_EQ(edited[0].GetSize(), samples[0].GetSize());
    // The stretch starts 4096 samples and a frame before the selection.
    const int untouched = static_cast<int>(0.35 * kRate) - 4096 - 2048;
    for (int ch = 0; ch < 2; ch++) {
      EXPECT_TRUE(std::equal(samples[ch].Get(), samples[ch].Get() + untouched, edited[ch].Get())) << ch;
      EXPECT_FALSE(std::equal(samples[ch].Get(), samples[ch].Get() + samples[ch].GetSize(), edited[ch].Get()))
          << "the cut is in the file";
    }
  }
  EXPECT_TRUE(mMessages.empty());
}

// A 48 kHz file on a 44.1 kHz device: the document is converted for the
// device, and an unedited save gives the file back at 48 kHz, at its length,
// every sample within -100 dB of the original (band-limited material: the
// device's rate cannot carry more than 22 kHz).
TEST_F(Files, AFileAtAnotherRateComesBackWithinTheConvertersNoise) {
  const int n = 3 * 48000 + 77;
  BASE_TypedBuf<double> mix;
  EXPECT_TRUE(mix.Resize(n));
  const double freqs[] = {50, 440, 1000, 5000, 12345, 15000, 18000, 20000};
  for (int i = 0; i < n; i++) {
    // Faded in and out over 4800 samples: no step at the ends.
    double fade = std::min({1.0, i / 4800.0, (n - 1 - i) / 4800.0});
    double w = 0.5 - 0.5 * std::cos(kPi * fade);
    double v = 0;
    for (double f : freqs) v += std::sin(2 * kPi * f * i / 48000.0);
    mix.Get()[i] = 0.1 * w * v;
  }
  std::string path = Path("at48.wav");
  ASSERT_TRUE(WriteFile(path, {mix}, 48000, SF_FORMAT_WAV | SF_FORMAT_DOUBLE));
  ASSERT_EQ(mPlug->GetSampleRate(), 44100.0);
  ASSERT_TRUE(mPlug->OpenFile(path));
  ASSERT_TRUE(mPlug->SaveFile(Path("back.wav")));
  double rate = 0;
  auto back = ReadFile(Path("back.wav"), &rate);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(rate, 48000);
  ASSERT_EQ(back[0].GetSize(), n);
  double worst = 0;
  for (int i = 0; i < n; i++) worst = std::max(worst, std::fabs(back[0].Get()[i] - mix.Get()[i]));
  EXPECT_LT(20 * std::log10(std::max(worst, 1e-300)), -100.0) << worst;
}

// Samples beyond full scale, and the overshoot a rate conversion adds near
// it, never reach a saved or exported file: the document is clipped after
// the conversion and every save and export clips again.
TEST_F(Files, SavesAndExportsStayWithinFullScale) {
  const int n = 48000;
  BASE_TypedBuf<double> loud = Tone(n, 9000, 1.4, 0, n, 48000), square;
  EXPECT_TRUE(square.Resize(n));
  for (int i = 0; i < n; i++) square.Get()[i] = (i / 40) % 2 ? 1.0 : -1.0;
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    std::string path = Path("loud.wav");
    ASSERT_TRUE(WriteFile(path, {loud, square}, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    ASSERT_TRUE(mPlug->OpenFile(path));
    for (const BASE_TypedBuf<double>& c : *mPlug->GetDocument()->GetChannels()) EXPECT_LE(Utils::ComputeMaxAbs(c), 1.0);
    mPlug->SetDataSelection(Sel(0.2, 0.6, 0, 20000), true);
    mPlug->DoGainCommand();  // 0 dB: rewrites the stretch
    ASSERT_TRUE(mPlug->SaveFile(Path("saved.wav")));
    ASSERT_TRUE(mPlug->ExportSelection(Path("part.wav")));
    for (const char* out : {"saved.wav", "part.wav"}) {
      auto channels = ReadFile(Path(out));
      ASSERT_EQ(channels.size(), 2u) << out;
      for (const BASE_TypedBuf<double>& c : channels) EXPECT_LE(Utils::ComputeMaxAbs(c), 1.0) << out;
      EXPECT_NEAR(Utils::ComputeMaxAbs(channels[1]), 1.0, 0.2) << out << ": it is still loud";
    }
  }
}

// A damaged float file holding samples that are not numbers, infinite or
// wildly beyond full scale opens with silence or full scale in their places
// and every other sample as read; converted to the device's rate, they spoil
// nothing around them.
TEST_F(Files, DamagedSamplesOpenAsSilenceOrFullScale) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Bad {
    int at;
    double value, opened;
  };
  const std::vector<Bad> bad = {{100000, std::nan(""), 0.0}, {100001, std::nan(""), 0.0}, {105000, inf, 1.0},
                                {110000, -inf, -1.0},        {112000, 1e20, 1.0},         {114000, -3e30, -1.0}};
  for (double rate : {44100.0, 48000.0}) {
    SCOPED_TRACE(rate);
    const int n = 3 * (int)rate;
    BASE_TypedBuf<double> tone = Tone(n, 1000, 0.3, 0, n, rate);
    for (const Bad& b : bad) tone.Get()[b.at] = b.value;
    std::string path = Path("damaged.wav");
    ASSERT_TRUE(WriteFile(path, {tone}, rate, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    auto read = ReadFile(path);
    ASSERT_TRUE(std::isnan(read[0].Get()[100000])) << "the file holds what was written";
    ASSERT_TRUE(mPlug->OpenFile(path));
    const BASE_TypedBuf<double>& doc = *mPlug->GetDocument()->GetChannel(0);
    int notFinite = 0;
    for (int i = 0; i < doc.GetSize(); i++) notFinite += !std::isfinite(doc.Get()[i]);
    EXPECT_EQ(notFinite, 0);
    if (rate == kRate) {
      int changed = 0;
      for (int i = 0; i < n; i++) changed += doc.Get()[i] != read[0].Get()[i];
      EXPECT_EQ(changed, (int)bad.size()) << "only the damaged samples";
      for (const Bad& b : bad) EXPECT_EQ(doc.Get()[b.at], b.opened) << b.value;
    } else {
      // Around the damage only the full-scale samples ring (the conversion's
      // filter spread each sample that was not a number, and each wild one,
      // over tens of milliseconds of full-scale samples).
      int loud = 0;
      for (int i = 0; i < doc.GetSize(); i++) loud += std::fabs(doc.Get()[i]) > 0.305;
      EXPECT_LT(loud, 100) << "samples above the tone's amplitude";
      // Far from the damage the converted tone keeps its level (0.3 / sqrt 2).
      double sum = 0;
      for (int i = 1000; i < 60000; i++) sum += doc.Get()[i] * doc.Get()[i];
      EXPECT_NEAR(20 * std::log10(std::sqrt(sum / 59000) / (0.3 / std::sqrt(2.0))), 0.0, 0.1);
    }
  }
}
