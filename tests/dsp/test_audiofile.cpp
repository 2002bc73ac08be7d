// Sound files through libsndfile: real files made at test time.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <string>

#include <sndfile.h>

#include "dsp/audiofile.h"
#include "failingnew.h"
#include "filesizelimit.h"
#include "markedaiff.h"
#include "tempdir.h"
#include "textio.h"

namespace {
class AudioFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(mDir, ""); }
  // (Read-only parts made by a test are removed too.)
  void TearDown() override { ASSERT_TRUE(mTemp.Remove()); }
  std::string Path(const std::string& name) const { return mDir + "/" + name; }

  zqtest::TempDir mTemp{"zq-audiofile-"};
  std::string mDir = mTemp.Path();
};

// channel c, frame i: a distinct tone per channel within -0.9..0.9.
double Sample(int c, int i) { return 0.9 * std::sin(0.01 * (c + 1) * i + c); }

// A new file that libsndfile writes, in format, at rate.
SNDFILE* OpenToWrite(const std::string& path, int format, int channels = 1, int rate = 44100) {
  SF_INFO info = {};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  return sf_open(path.c_str(), SFM_WRITE, &info);
}

void WriteWithLibrary(const std::string& path, int format, int channels, int frames, int rate = 44100) {
  SNDFILE* f = OpenToWrite(path, format, channels, rate);
  ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
  std::vector<double> data(size_t(frames) * channels);
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < channels; c++) data[size_t(i) * channels + c] = Sample(c, i);
  ASSERT_EQ(sf_writef_double(f, data.data(), frames), frames);
  sf_close(f);
}

SF_INFO InfoOf(const std::string& path) {
  SF_INFO info = {};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f)
    sf_close(f);
  else
    info.format = 0;
  return info;
}

using zqtest::ReadFile;

std::vector<std::pair<std::string, std::string>> ParseChunks(const std::string& b);

AudioFile* Document(int channels, int frames, double rate, int format) {
  AudioFile* f = new AudioFile(channels, rate, format);
  for (int c = 0; c < channels; c++) {
    BASE_TypedBuf<double> s;
    EXPECT_TRUE(s.Resize(frames));
    for (int i = 0; i < frames; i++) s.Get()[i] = Sample(c, i);
    EXPECT_TRUE(f->SetData(c, s, 0));
  }
  return f;
}

// Runs fn in a child process (as an unprivileged user when we are root, so
// that file permissions apply); returns what fn returned.
bool InChild(const std::function<bool()>& fn, bool dropRoot) {
  pid_t pid = fork();
  if (pid == 0) {
    if (dropRoot && geteuid() == 0 && setuid(65534) != 0) _exit(3);
    _exit(fn() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
}  // namespace

TEST_F(AudioFileTest, LoadsEveryFormatAndChannelCount) {
  struct Case {
    const char* name;
    int format;
    double tolerance;
  };
  const Case cases[] = {
      {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1e-4},     {"b.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-7},
      {"c.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1e-7},    {"d.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1e-6},
      {"e.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1.0 / 64}, {"f.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 0.0},
  };
  const int frames = 10007;  // not a multiple of any chunk
  for (const Case& c : cases)
    for (int channels = 1; channels <= 3; channels++) {
      std::string path = Path(std::to_string(channels) + c.name);
      WriteWithLibrary(path, c.format, channels, frames, 48000);
      std::unique_ptr<AudioFile> f(AudioFile::Load(path.c_str()));
      ASSERT_NE(f, nullptr) << path;
      EXPECT_EQ(f->GetNumChannels(), channels);
      EXPECT_EQ(f->GetSampleRate(), 48000.0);
      EXPECT_EQ(f->GetInternalFormat(), c.format);
      for (int ch = 0; ch < channels; ch++) {
        BASE_TypedBuf<double>* buf = nullptr;
        f->GetData(ch, &buf);
        ASSERT_NE(buf, nullptr);
        ASSERT_EQ(buf->GetSize(), frames);
        for (int i = 0; i < frames; i++)
          ASSERT_NEAR(buf->Get()[i], Sample(ch, i), c.tolerance) << path << " ch " << ch << " i " << i;
      }
    }
}

// Long files, whose channels are mapped in beside the reading in stretches
// of a million frames, come in whole and exact: lengths just below, at and
// past a stretch, and several stretches with a partial one at the end.
TEST_F(AudioFileTest, LongFilesComeInWholeAndExact) {
  for (int frames : {(1 << 20) - 1, 1 << 20, (1 << 20) + 1, 2600011})
    for (int channels : {1, 2}) {
      std::string path = Path(std::to_string(frames) + "-" + std::to_string(channels) + ".wav");
      WriteWithLibrary(path, SF_FORMAT_WAV | SF_FORMAT_DOUBLE, channels, frames);
      std::unique_ptr<AudioFile> f(AudioFile::Load(path.c_str()));
      ASSERT_NE(f, nullptr) << path;
      for (int ch = 0; ch < channels; ch++) {
        BASE_TypedBuf<double>* buf = nullptr;
        f->GetData(ch, &buf);
        ASSERT_EQ(buf->GetSize(), frames) << path;
        int wrong = 0;
        for (int i = 0; i < frames; i++) wrong += buf->Get()[i] != Sample(ch, i);
        EXPECT_EQ(wrong, 0) << path << " channel " << ch;
      }
      std::remove(path.c_str());
    }
}

TEST_F(AudioFileTest, RefusesGarbageMissingAndEmptyFiles) {
  std::ofstream(Path("garbage.wav")) << "this is not a sound file at all, just text";
  EXPECT_EQ(AudioFile::Load(Path("garbage.wav").c_str()), nullptr);
  EXPECT_EQ(AudioFile::Load(Path("missing.wav").c_str()), nullptr);
  EXPECT_EQ(AudioFile::Load(nullptr), nullptr);
  // Only plain files: a pipe without a writer, an endless device.
  ASSERT_EQ(mkfifo(Path("pipe.wav").c_str(), 0600), 0);
  EXPECT_EQ(AudioFile::Load(Path("pipe.wav").c_str()), nullptr);
  EXPECT_EQ(AudioFile::Load("/dev/zero"), nullptr);
  WriteWithLibrary(Path("empty.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 0);
  EXPECT_EQ(AudioFile::Load(Path("empty.wav").c_str()), nullptr);

  // Damaged headers: cut short, no channels, 65535 channels, rate 0.
  WriteWithLibrary(Path("good.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 100);
  const std::string good = ReadFile(Path("good.wav"));
  struct Damage {
    size_t offset;
    std::string bytes;
  };
  const Damage damages[] = {
      {22, std::string("\0\0", 2)},
      {22, "\xff\xff"},
      {24, std::string(4, '\0')},
  };
  for (size_t length : {4, 12, 36, 44}) {
    std::ofstream(Path("cut.wav"), std::ios::binary) << good.substr(0, length);
    EXPECT_EQ(AudioFile::Load(Path("cut.wav").c_str()), nullptr) << length;
  }
  for (const Damage& d : damages) {
    std::string bytes = good;
    bytes.replace(d.offset, d.bytes.size(), d.bytes);
    std::ofstream(Path("bad.wav"), std::ios::binary) << bytes;
    EXPECT_EQ(AudioFile::Load(Path("bad.wav").c_str()), nullptr) << d.offset;
  }

  // A compressed file cut in half whose frames cannot be decoded is no
  // document, never an empty one.
  WriteWithLibrary(Path("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8, 5000);
  std::string flac = ReadFile(Path("whole.flac"));
  std::ofstream(Path("half.flac"), std::ios::binary) << flac.substr(0, flac.size() / 2);
  std::unique_ptr<AudioFile> half(AudioFile::Load(Path("half.flac").c_str()));
  if (half) {
    BASE_TypedBuf<double>* b = nullptr;
    half->GetData(0, &b);
    EXPECT_GT(b->GetSize(), 0);
  }
}

// A header claiming two billion frames in a file of 5000: the file's frames
// are read without reserving memory for the claim (which runs out of memory
// or crawls under the sanitizer).
TEST_F(AudioFileTest, HeaderClaimingMoreFramesThanTheFileHolds) {
  WriteWithLibrary(Path("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8, 5000);
  std::string bytes = ReadFile(Path("a.flac"));
  // The stream info's 36-bit total sample count: low 4 bits of byte 21,
  // bytes 22 to 25.
  ASSERT_EQ(bytes.compare(0, 4, "fLaC"), 0);
  bytes[21] = (char)(bytes[21] & 0xf0);
  bytes.replace(22, 4, "\x7f\xff\xff\xf0");
  std::ofstream(Path("claims.flac"), std::ios::binary) << bytes;
  ASSERT_EQ(InfoOf(Path("claims.flac")).frames, 0x7ffffff0);

  std::string path = Path("claims.flac");
  EXPECT_TRUE(InChild(
      [&] {
        alarm(60);
#ifndef __SANITIZE_ADDRESS__
        struct rlimit limit = {4L << 30, 4L << 30};
        setrlimit(RLIMIT_AS, &limit);
#endif
        std::unique_ptr<AudioFile> f(AudioFile::Load(path.c_str()));
        if (!f || f->GetNumChannels() != 8) return false;
        BASE_TypedBuf<double>* b = nullptr;
        f->GetData(7, &b);
        return b->GetSize() == 5000 && std::fabs(b->Get()[4999] - Sample(7, 4999)) < 1e-4;
      },
      false));
}

TEST_F(AudioFileTest, SavesRoundTrips) {
  struct Case {
    const char* name;
    int loadedFormat;
    int expectFormat;
    double tolerance;
  };
  const Case cases[] = {
      {"f.wav", -1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-7},
      {"f.aif", -1, SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1e-7},
      {"f.flac", -1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 1e-6},
      {"noext", -1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1e-7},
      {"i16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1e-4},
  };
  for (const Case& c : cases)
    for (int channels = 1; channels <= 3; channels++) {
      std::string path = Path(std::to_string(channels) + c.name);
      std::unique_ptr<AudioFile> doc(Document(channels, 5000, 44100.7, c.loadedFormat));
      ASSERT_TRUE(doc->Save(path.c_str())) << path;
      SF_INFO info = InfoOf(path);
      EXPECT_EQ(info.format, c.expectFormat) << path;
      EXPECT_EQ(info.samplerate, 44100) << path;
      std::unique_ptr<AudioFile> back(AudioFile::Load(path.c_str()));
      ASSERT_NE(back, nullptr) << path;
      ASSERT_EQ(back->GetNumChannels(), channels);
      for (int ch = 0; ch < channels; ch++) {
        BASE_TypedBuf<double>* buf = nullptr;
        back->GetData(ch, &buf);
        ASSERT_EQ(buf->GetSize(), 5000);
        for (int i = 0; i < 5000; i++) ASSERT_NEAR(buf->Get()[i], Sample(ch, i), c.tolerance) << path << " " << i;
      }
    }
}

TEST_F(AudioFileTest, FormatFollowsTheExtension) {
  const int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const int wavFloat = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  struct Case {
    const char* path;
    int loaded;
    int expected;
  };
  const Case cases[] = {
      {"take1.WAV", -1, wavFloat},
      {"take1.Aiff", -1, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"take1.FLAC", -1, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"my.music/take1", -1, wavFloat},
      {"take1.txt", -1, 0},
      {"take1.txt", wav16, wav16},
      {"take1", wav16, wav16},
      {"x.flac", wav16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"x.aif", wav16, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {"x.flac", wavFloat, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      {"x.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
      {"x.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, SF_FORMAT_AIFF | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG},
      // One extension covers a container's variants.
      {"x.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24},
      {"x.WAV", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"x.wav", wav16 | SF_ENDIAN_BIG, wav16 | SF_ENDIAN_BIG},
      // "rf64" names that variant.
      {"x.rf64", wav16, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"x.RF64", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, SF_FORMAT_RF64 | SF_FORMAT_PCM_24},
      {"x.rf64", wav16 | SF_ENDIAN_BIG, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {"x.rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
      {"x.aifc", -1, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
      {"x.w64", wav16, SF_FORMAT_W64 | SF_FORMAT_PCM_16},
      {"x.caf", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_CAF | SF_FORMAT_PCM_16},
      {"x.aiff", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, SF_FORMAT_AIFF | SF_FORMAT_IMA_ADPCM},
      {"x.flac", SF_FORMAT_WAV | SF_FORMAT_ULAW, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
      // A headerless guess is never written again.
      {"x", SF_FORMAT_RAW | SF_FORMAT_ULAW, wavFloat},
      {"x.txt", SF_FORMAT_RAW | SF_FORMAT_ULAW, wavFloat},
      {"x.au", SF_FORMAT_RAW | SF_FORMAT_ULAW, SF_FORMAT_AU | SF_FORMAT_FLOAT},
      {"x.snd", SF_FORMAT_RAW | SF_FORMAT_PCM_16, SF_FORMAT_AU | SF_FORMAT_FLOAT},
      {"x.aiff", SF_FORMAT_RAW | SF_FORMAT_PCM_16, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AudioFile::FormatForPath(c.path, c.loaded), c.expected) << c.path << " " << std::hex << c.loaded;

  // A WAV past its header's 4 GiB (with other programs' chunks after its
  // samples) is written as RF64, a format the library writes; nothing else
  // changes.
  struct Size {
    int loaded;
    long frames;
    int channels;
    unsigned long long chunkBytes;
    int expected;
  };
  const Size sizes[] = {
      {wav16, 1L << 29, 2, 0, wav16},
      {wav16, 1L << 30, 2, 0, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      {SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 200000000, 6, 0, SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
      {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1L << 30, 2, 0, SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
      {wav16, (1L << 30) - (1L << 24), 2, 0, wav16},
      {wav16, (1L << 30) - (1L << 24), 2, 100 << 20, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
      // RF64 is little-endian only.
      {wav16 | SF_ENDIAN_BIG, 1L << 30, 2, 0, SF_FORMAT_RF64 | SF_FORMAT_PCM_16},
  };
  for (const Size& c : sizes) {
    SF_INFO info = {};
    info.format = AudioFile::FormatForPath("big", c.loaded, c.frames, c.channels, c.chunkBytes);
    info.channels = c.channels;
    info.samplerate = 44100;
    EXPECT_EQ(info.format, c.expected) << c.frames;
    EXPECT_TRUE(sf_format_check(&info)) << std::hex << info.format;
  }

  // A 16-bit WAV document saved as .flac really is FLAC, as .rf64 RF64.
  std::unique_ptr<AudioFile> doc(Document(2, 3000, 44100, wav16));
  ASSERT_TRUE(doc->Save(Path("x.flac").c_str()));
  EXPECT_EQ(InfoOf(Path("x.flac")).format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
  ASSERT_TRUE(doc->Save(Path("x.rf64").c_str()));
  EXPECT_EQ(InfoOf(Path("x.rf64")).format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  const std::string rf64 = ReadFile(Path("x.rf64"));
  EXPECT_EQ(rf64.substr(0, 4), "RF64");
  auto parsed = ParseChunks(rf64);
  ASSERT_FALSE(parsed.empty());
  EXPECT_EQ(parsed.back().first, "data");
  EXPECT_EQ(parsed.back().second.size(), 3000u * 2 * 2);
  std::unique_ptr<AudioFile> none(Document(1, 10, 44100, -1));
  EXPECT_FALSE(none->Save(Path("y.txt").c_str()));
  EXPECT_NE(access(Path("y.txt").c_str(), F_OK), 0);
}

// Encodings that cannot hold values past full scale get them clipped (NaN as
// silence) instead of wrapped or handed to the encoder; float files keep them.
TEST_F(AudioFileTest, IntegerFormatsClipInsteadOfWrapping) {
  struct Case {
    const char* name;
    int format;
    double tolerance;
    bool clips;
  };
  const Case cases[] = {
      {"i16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1e-4, true},
      {"i16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1e-4, true},
      {"mu.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 0.02, true},
      {"a.au", SF_FORMAT_AU | SF_FORMAT_ALAW, 0.02, true},
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.0, false},
      {"f64.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, 0.0, false},
  };
  const double in[] = {1.5, -1.5, 1.0, 0.25, -8.0};
  for (const Case& c : cases) {
    std::unique_ptr<AudioFile> doc(new AudioFile(1, 44100, c.format));
    BASE_TypedBuf<double> s;
    ASSERT_TRUE(s.Resize(6));
    std::copy(in, in + 5, s.Get());
    s.Get()[5] = c.clips ? std::nan("") : 0.5;
    ASSERT_TRUE(doc->SetData(0, s, 0));
    ASSERT_TRUE(doc->Save(Path(c.name).c_str())) << c.name;
    std::unique_ptr<AudioFile> back(AudioFile::Load(Path(c.name).c_str()));
    ASSERT_NE(back, nullptr) << c.name;
    BASE_TypedBuf<double>* b = nullptr;
    back->GetData(0, &b);
    ASSERT_EQ(b->GetSize(), 6);
    for (int i = 0; i < 5; i++) {
      double expected = c.clips ? std::max(-1.0, std::min(1.0, in[i])) : in[i];
      EXPECT_NEAR(b->Get()[i], expected, c.tolerance) << c.name << " " << in[i];
    }
    EXPECT_NEAR(b->Get()[5], c.clips ? 0.0 : 0.5, c.tolerance) << c.name;
  }
}

TEST_F(AudioFileTest, FailedSavesLeaveTheOriginalIntact) {
  std::string original = Path("keep.wav");
  WriteWithLibrary(original, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4000);
  std::string before = ReadFile(original);
  std::unique_ptr<AudioFile> doc(Document(2, 200000, 44100, -1));

  // A folder the user may not write to.
  ASSERT_EQ(chmod(mDir.c_str(), 0555), 0);
  EXPECT_FALSE(InChild([&] { return doc->Save(original.c_str()); }, true));
  ASSERT_EQ(chmod(mDir.c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(original), before);

  // A write cut short (file size limit): reported, and nothing replaced.
  EXPECT_FALSE(InChild(
      [&] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {65536, 65536};
        setrlimit(RLIMIT_FSIZE, &limit);
        return doc->Save(original.c_str());
      },
      false));
  EXPECT_EQ(ReadFile(original), before);

  // No stray temporary files are left beside it.
  std::string cmd = "test $(ls -A '" + mDir + "' | wc -l) -eq 1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);

  // And a save that works replaces it, keeping its permissions.
  chmod(original.c_str(), 0640);
  ASSERT_TRUE(doc->Save(original.c_str()));
  struct stat st;
  ASSERT_EQ(stat(original.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(InfoOf(original).frames, 200000);

  // Over a file whose name is as long as a name may be.
  std::string longName = Path(std::string(251, 'n') + ".wav");
  WriteWithLibrary(longName, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 10);
  EXPECT_TRUE(doc->Save(longName.c_str()));
  EXPECT_EQ(InfoOf(longName).frames, 200000);
}

TEST_F(AudioFileTest, ResampleToTheSameRateKeepsSamples) {
  std::unique_ptr<AudioFile> doc(Document(2, 1000, 44100, -1));
  BASE_TypedBuf<double>* b = nullptr;
  doc->GetData(1, &b);
  BASE_TypedBuf<double> before = *b;
  doc->Resample(44100);
  EXPECT_EQ(std::memcmp(before.Get(), b->Get(), 1000 * sizeof(double)), 0);
  doc->Resample(48000);
  EXPECT_EQ(doc->GetSampleRate(), 48000.0);
  doc->GetData(0, &b);
  EXPECT_EQ(b->GetSize(), (int)(1000 * (48000.0 / 44100.0)));
}

TEST_F(AudioFileTest, ResampleThatCannotBeHeldKeepsTheDocument) {
  // 1000 samples from 1 Hz to 3 MHz would be 3e9 samples per channel.
  std::unique_ptr<AudioFile> doc(Document(2, 1000, 1, -1));
  BASE_TypedBuf<double>* b = nullptr;
  doc->GetData(1, &b);
  BASE_TypedBuf<double> before = *b;
  doc->Resample(3e6);
  EXPECT_EQ(doc->GetSampleRate(), 1.0);
  doc->GetData(1, &b);
  ASSERT_EQ(b->GetSize(), 1000);
  EXPECT_EQ(std::memcmp(before.Get(), b->Get(), 1000 * sizeof(double)), 0);
}

namespace {
// What libsndfile reports about a file, read independently of AudioFile.
struct FileFacts {
  bool opened = false;
  SF_INFO info = {};
  std::vector<double> samples;
  std::vector<std::pair<int, std::string>> strings;
  std::vector<int> map;
  std::vector<std::vector<uint32_t>> cues;  // index, position, sample offset
  int basenote = -1;
  std::vector<std::vector<uint32_t>> loops;  // mode, start, end, count
  std::string bext;                          // description, originator, time reference, history
  std::string cartTitle;
  std::vector<std::pair<std::string, std::string>> chunks;
};

FileFacts Facts(const std::string& path) {
  FileFacts f;
  SNDFILE* s = sf_open(path.c_str(), SFM_READ, &f.info);
  if (!s) return f;
  f.opened = true;
  f.samples.resize(size_t(f.info.frames) * f.info.channels);
  sf_readf_double(s, f.samples.data(), f.info.frames);
  for (int t = SF_STR_FIRST; t <= SF_STR_LAST; t++)
    if (const char* str = sf_get_string(s, t)) f.strings.emplace_back(t, str);
  std::vector<int> map(f.info.channels);
  if (sf_command(s, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) == SF_TRUE) f.map = map;
  std::unique_ptr<SF_CUES> cues(new SF_CUES());
  if (sf_command(s, SFC_GET_CUE, cues.get(), sizeof *cues) == SF_TRUE)
    for (uint32_t i = 0; i < cues->cue_count; i++)
      f.cues.push_back(
          {(uint32_t)cues->cue_points[i].indx, cues->cue_points[i].position, cues->cue_points[i].sample_offset});
  SF_INSTRUMENT inst = {};
  if (sf_command(s, SFC_GET_INSTRUMENT, &inst, sizeof inst) == SF_TRUE) {
    f.basenote = inst.basenote;
    for (int i = 0; i < inst.loop_count; i++)
      f.loops.push_back({(uint32_t)inst.loops[i].mode, inst.loops[i].start, inst.loops[i].end, inst.loops[i].count});
  }
  std::unique_ptr<SF_BROADCAST_INFO> bext(new SF_BROADCAST_INFO());
  if (sf_command(s, SFC_GET_BROADCAST_INFO, bext.get(), sizeof *bext) == SF_TRUE)
    f.bext = std::string(bext->description) + "|" + std::string(bext->originator, 32).c_str() + "|" +
             std::to_string(bext->time_reference_low) + "|" + std::to_string(bext->time_reference_high) + "|" +
             std::string(bext->coding_history, strnlen(bext->coding_history, sizeof bext->coding_history));
  std::unique_ptr<SF_CART_INFO> cart(new SF_CART_INFO());
  if (sf_command(s, SFC_GET_CART_INFO, cart.get(), sizeof *cart) == SF_TRUE)
    f.cartTitle = std::string(cart->title, 64).c_str();
  for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(s, nullptr); it; it = sf_next_chunk_iterator(it)) {
    SF_CHUNK_INFO ci = {};
    sf_get_chunk_size(it, &ci);
    if (ci.datalen > (1u << 20)) continue;  // the form itself
    std::string data(ci.datalen, '\0');
    ci.data = &data[0];
    sf_get_chunk_data(it, &ci);
    f.chunks.emplace_back(std::string(ci.id, ci.id_size), data);
  }
  sf_close(s);
  return f;
}

std::string ChunkData(const FileFacts& f, const std::string& id, const std::string& start = "") {
  for (const auto& c : f.chunks)
    if (c.first == id && c.second.compare(0, start.size(), start) == 0) return c.second;
  return "";
}

uint32_t Le32(const std::string& b, size_t at) {
  return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

uint32_t Be32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint8_t(b[at + 1]) << 16 | uint8_t(b[at + 2]) << 8 | uint8_t(b[at + 3]);
}

std::string Put32(uint32_t v, bool big) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[big ? 3 - i : i] = char(v >> (8 * i));
  return s;
}

// Whether a RIFF, RIFX, RF64 or AIFF file's sizes are big-endian.
bool BigEndian(const std::string& bytes) {
  return bytes.compare(0, 4, "FORM") == 0 || bytes.compare(0, 4, "RIFX") == 0;
}

// Inserts a chunk right after the form header of a RIFF, RIFX or AIFF file
// written by hand, as another program would have, fixing the form's size.
void InsertChunk(const std::string& path, const std::string& id, const std::string& data) {
  std::string bytes = ReadFile(path);
  bool big = BigEndian(bytes);
  ASSERT_TRUE(big || bytes.compare(0, 4, "RIFF") == 0);
  std::string chunk = id + Put32((uint32_t)data.size(), big) + data + (data.size() & 1 ? std::string(1, '\0') : "");
  bytes.insert(12, chunk);
  uint32_t form = big ? Be32(bytes, 4) : Le32(bytes, 4);
  bytes.replace(4, 4, Put32(form + (uint32_t)chunk.size(), big));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Appends a chunk at the end of a RIFF, RIFX, RF64 or AIFF file, as another
// program would have, fixing the form's size.
void AppendChunk(const std::string& path, const std::string& id, const std::string& data) {
  std::string bytes = ReadFile(path);
  bool big = BigEndian(bytes), rf64 = bytes.compare(0, 4, "RF64") == 0;
  bytes += id + Put32((uint32_t)data.size(), big) + data + (data.size() & 1 ? std::string(1, '\0') : "");
  uint64_t form = bytes.size() - 8;
  if (rf64)
    bytes.replace(20, 8, Put32(uint32_t(form), false) + Put32(uint32_t(form >> 32), false));
  else
    bytes.replace(4, 4, Put32(uint32_t(form), big));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The chunks of a RIFF, RIFX, RF64 or AIFF file in their order (id, data), read by
// hand; empty when the form's size is not the file's or a chunk passes it.
std::vector<std::pair<std::string, std::string>> ParseChunks(const std::string& b) {
  if (b.size() < 48) return {};
  bool big = BigEndian(b), rf64 = b.compare(0, 4, "RF64") == 0;
  auto le64 = [&](size_t at) { return Le32(b, at) | uint64_t(Le32(b, at + 4)) << 32; };
  uint64_t form = rf64 ? le64(20) : big ? Be32(b, 4) : Le32(b, 4);
  if (form + 8 != b.size()) return {};
  std::vector<std::pair<std::string, std::string>> chunks;
  for (uint64_t at = 12; at < b.size();) {
    if (at + 8 > b.size()) return {};
    std::string id = b.substr(at, 4);
    uint64_t size = rf64 && id == "data" ? le64(28) : big ? Be32(b, at + 4) : Le32(b, at + 4);
    if (at + 8 + size > b.size()) return {};
    chunks.emplace_back(id, b.substr(at + 8, size));
    at += 8 + size + (size & 1);
  }
  return chunks;
}

// A copy of a RIFX file, beside it, with its cue and cart chunks renamed
// JUNK: the library reads those in the wrong byte order, and with them
// every size and sample after them. Other files as they are.
std::string HideMisreadChunks(const std::string& path) {
  std::string bytes = ReadFile(path);
  if (bytes.compare(0, 4, "RIFX") != 0) return path;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = Be32(bytes, at + 4);
    if (bytes.compare(at, 4, "cue ") == 0 || bytes.compare(at, 4, "cart") == 0) bytes.replace(at, 4, "JUNK");
    at += 8 + size + (size & 1);
  }
  std::string copy = path + ".hidden";
  std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
  return copy;
}

// Label lists as other programs write them, not a multiple of four bytes
// long: "verse" for cue point 1 (22 bytes), and that with "ab" for cue point
// 2 (an odd label and its pad byte, 38 bytes).
const std::string kLabels[] = {
    std::string("adtllabl\x0a\0\0\0\x01\0\0\0verse\0", 22),
    std::string("adtllabl\x0a\0\0\0\x01\0\0\0verse\0labl\x07\0\0\0\x02\0\0\0ab\0\0", 38),
};
// An AIFF comment on marker 0: "COMT", one comment, "kept".
const std::string kComment("\0\x01\0\0\0\0\0\0\0\x04kept", 14);
}  // namespace

// An unedited save keeps every sample bit for bit and what the container
// held: its variant and encoding, the channel map, strings, cue points,
// instrument loops, broadcast and cart info, and chunks of other programs
// byte for byte.
TEST_F(AudioFileTest, SaveKeepsWhatTheFileHeld) {
  enum { kCues = 1, kLoops = 2, kBext = 4, kMap = 8, kWavChunks = 16, kAiffChunks = 32, kStrings = 64 };
  const int wav = kCues | kLoops | kBext | kWavChunks | kStrings;
  const int aiff = kCues | kMap | kAiffChunks | kStrings;
  struct Case {
    const char* name;
    int format;
    int channels;
    int kept;
  };
  const Case cases[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2, wav},
      {"i16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, wav},
      {"i24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, wav},
      {"i32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, wav},
      {"f32.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, wav},
      {"f64.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 2, wav},
      {"surround.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 6, wav | kMap},
      {"rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, kBext | kMap | kStrings},
      {"i16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, aiff},
      {"f32.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 2, aiff},
      {"sowt.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 2, aiff},
      {"i16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, kStrings},
      {"i24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 2, kStrings},
      {"f32.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 2, 0},
      {"i16.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, kMap | kStrings},
  };
  const int frames = 5000;
  const int maps[6] = {SF_CHANNEL_MAP_LEFT, SF_CHANNEL_MAP_RIGHT,     SF_CHANNEL_MAP_CENTER,
                       SF_CHANNEL_MAP_LFE,  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT};
  srand(7);
  for (const Case& c : cases) {
    std::string path = Path(c.name);
    SNDFILE* f = OpenToWrite(path, c.format, c.channels, 48000);
    ASSERT_NE(f, nullptr) << c.name << sf_strerror(nullptr);
    if (c.kept & kStrings) {
      sf_set_string(f, SF_STR_TITLE, "Take 3");
      sf_set_string(f, SF_STR_ARTIST, "Ann");
      sf_set_string(f, SF_STR_COMMENT, "first take");
    }
    if (c.kept & kMap) sf_command(f, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(maps), c.channels * int(sizeof(int)));
    if (c.kept & kCues) {
      std::unique_ptr<SF_CUES> cues(new SF_CUES());
      cues->cue_count = 3;
      for (int i = 0; i < 3; i++) {
        cues->cue_points[i].indx = i + 1;
        cues->cue_points[i].position = 100 + 1900 * i;
        cues->cue_points[i].fcc_chunk = 0x61746164;  // "data"
        cues->cue_points[i].sample_offset = 100 + 1900 * i;
      }
      sf_command(f, SFC_SET_CUE, cues.get(), sizeof *cues);
    }
    if (c.kept & kLoops) {
      SF_INSTRUMENT inst = {};
      inst.gain = 1;
      inst.basenote = 57;
      inst.velocity_hi = inst.key_hi = 127;
      inst.loop_count = 1;
      inst.loops[0].mode = SF_LOOP_FORWARD;
      inst.loops[0].start = 1000;
      inst.loops[0].end = 3000;
      inst.loops[0].count = 2;
      sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
    }
    if (c.kept & kBext) {
      std::unique_ptr<SF_BROADCAST_INFO> bext(new SF_BROADCAST_INFO());
      std::strcpy(bext->description, "Session 4");
      std::strcpy(bext->originator, "Field recorder");
      bext->time_reference_low = 12345678;
      bext->time_reference_high = 3;
      std::strcpy(bext->coding_history, "A=PCM,F=48000\r\n");
      bext->coding_history_size = (uint32_t)std::strlen(bext->coding_history);
      sf_command(f, SFC_SET_BROADCAST_INFO, bext.get(), sizeof *bext);
      std::unique_ptr<SF_CART_INFO> cart(new SF_CART_INFO());
      std::strcpy(cart->version, "0101");
      std::strcpy(cart->title, "Spot 12");
      sf_command(f, SFC_SET_CART_INFO, cart.get(), sizeof *cart);
    }
    if ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT || (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE) {
      // Values past full scale too: a float file keeps them.
      std::vector<double> data(size_t(frames) * c.channels);
      for (double& x : data) x = (rand() / (double)RAND_MAX * 3.0 - 1.5) * (1.0 + rand() / (double)RAND_MAX * 1e-9);
      ASSERT_EQ(sf_writef_double(f, data.data(), frames), frames);
    } else {
      // Every bit the encoding holds.
      std::vector<int> data(size_t(frames) * c.channels);
      for (int& x : data) x = int(uint32_t(rand()) << 16 ^ uint32_t(rand()));
      ASSERT_EQ(sf_writef_int(f, data.data(), frames), frames);
    }
    sf_close(f);
    if (c.kept & kWavChunks) {
      InsertChunk(path, "LIST", kLabels[c.channels % 2]);
      InsertChunk(path, "iXML", "<BWFXML><SCENE>4</SCENE></BWFXML>");
    }
    if (c.kept & kAiffChunks) InsertChunk(path, "COMT", kComment);

    FileFacts before = Facts(path);
    ASSERT_TRUE(before.opened) << c.name << " " << sf_strerror(nullptr);
    // The original holds what this case is about.
    EXPECT_EQ(before.cues.size(), (c.kept & kCues) ? 3u : 0u) << c.name;
    EXPECT_EQ(before.loops.size(), (c.kept & kLoops) ? 1u : 0u) << c.name;
    EXPECT_EQ(before.bext.empty(), !(c.kept & kBext)) << c.name;
    EXPECT_EQ(before.map.empty(), !(c.kept & kMap)) << c.name;
    EXPECT_EQ(before.strings.empty(), !(c.kept & kStrings)) << c.name;

    std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
    ASSERT_NE(doc, nullptr) << c.name;
    std::unique_ptr<AudioFile> save(
        new AudioFile(doc->GetNumChannels(), doc->GetSampleRate(), doc->GetInternalFormat()));
    for (int ch = 0; ch < doc->GetNumChannels(); ch++) {
      BASE_TypedBuf<double>* b = nullptr;
      doc->GetData(ch, &b);
      ASSERT_TRUE(save->SetData(ch, *b, frames));
    }
    save->SetMetadata(doc->GetMetadata());
    ASSERT_TRUE(save->Save(path.c_str())) << c.name;

    FileFacts after = Facts(path);
    ASSERT_TRUE(after.opened) << c.name;
    EXPECT_EQ(after.info.format, before.info.format) << c.name;
    EXPECT_EQ(after.info.channels, before.info.channels) << c.name;
    EXPECT_EQ(after.info.samplerate, 48000) << c.name;
    ASSERT_EQ(after.info.frames, frames) << c.name;
    EXPECT_EQ(std::memcmp(after.samples.data(), before.samples.data(), before.samples.size() * sizeof(double)), 0)
        << c.name;
    EXPECT_EQ(after.strings, before.strings) << c.name;
    EXPECT_EQ(after.map, before.map) << c.name;
    EXPECT_EQ(after.cues, before.cues) << c.name;
    EXPECT_EQ(after.basenote, before.basenote) << c.name;
    EXPECT_EQ(after.loops, before.loops) << c.name;
    EXPECT_EQ(after.bext, before.bext) << c.name;
    EXPECT_EQ(after.cartTitle, before.cartTitle) << c.name;
    if (c.kept & kWavChunks) {
      EXPECT_EQ(ChunkData(after, "iXML"), ChunkData(before, "iXML")) << c.name;
      EXPECT_EQ(ChunkData(after, "LIST", "adtl"), kLabels[c.channels % 2]) << c.name;
    }
    if (c.kept & kAiffChunks) {
      EXPECT_EQ(ChunkData(after, "COMT"), kComment) << c.name;
    }
  }
}

// Chunks of other programs of every size up to a few MB, of odd length too,
// come back byte for byte from an unedited open and save, again and again, in
// every container that keeps them (after samples of odd length too), and the
// file stays one that libsndfile reads whole with the same samples.
TEST_F(AudioFileTest, ChunksOfEverySizeComeBack) {
  struct Case {
    const char* name;
    int format;
    int channels;
    int frames;
  };
  const Case cases[] = {
      {"i16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 5000},
      {"u8-odd.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 5001},
      {"i16-rifx.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 2, 5000},
      {"i24.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 5000},
      {"i24-odd.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 1, 5001},
      {"i16.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 5000},
      {"i24-odd.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 5001},
  };
  // An ID3 tag with cover art, as music libraries write it, among others; in
  // RF64 the first one, of odd length, is followed by its pad byte and
  // another chunk.
  const std::pair<std::string, size_t> chunks[] = {
      {"iXML", 3001}, {"axml", 60 << 10}, {"SMED", 200 << 10}, {"id3 ", 2 << 20}, {"odd ", 52001}};
  srand(3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path(c.name);
    WriteWithLibrary(path, c.format, c.channels, c.frames);
    bool rf64 = (c.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& chunk : chunks) {
      std::string data(chunk.second, '\0');
      for (char& b : data) b = char(rand());
      // In RF64 after the samples, elsewhere before them.
      if (rf64)
        AppendChunk(path, chunk.first, data);
      else
        InsertChunk(path, chunk.first, data);
      expected.insert(rf64 ? expected.end() : expected.begin(), {chunk.first, data});
    }
    const FileFacts before = Facts(path);
    ASSERT_TRUE(before.opened);
    for (int round = 0; round < 2; round++) {
      std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
      ASSERT_NE(doc, nullptr);
      ASSERT_TRUE(doc->Save(path.c_str()));
      std::vector<std::pair<std::string, std::string>> saved;
      for (const auto& chunk : ParseChunks(ReadFile(path)))
        for (const auto& ours : chunks)
          if (chunk.first == ours.first) saved.push_back(chunk);
      EXPECT_TRUE(saved == expected) << "round " << round << ": " << saved.size() << " chunks";
      FileFacts after = Facts(path);
      ASSERT_TRUE(after.opened);
      EXPECT_EQ(after.info.format, before.info.format);
      ASSERT_EQ(after.info.frames, before.info.frames);
      EXPECT_TRUE(after.samples == before.samples);
    }
  }

  // Chunks that libsndfile wrote into the header of an RF64 file whose
  // samples take an odd number of bytes.
  std::string path = Path("i24-odd-header.rf64");
  SNDFILE* f = OpenToWrite(path, SF_FORMAT_RF64 | SF_FORMAT_PCM_24);
  ASSERT_NE(f, nullptr);
  std::string ixml(3000, 'x'), axml(10240, 'a');
  for (std::string* data : {&ixml, &axml}) {
    SF_CHUNK_INFO chunk = {};
    std::memcpy(chunk.id, data == &ixml ? "iXML" : "axml", 4);
    chunk.id_size = 4;
    chunk.datalen = (unsigned)data->size();
    chunk.data = &(*data)[0];
    ASSERT_EQ(sf_set_chunk(f, &chunk), SF_ERR_NO_ERROR);
  }
  std::vector<double> samples(5001, 0.25);
  ASSERT_EQ(sf_writef_double(f, samples.data(), 5001), 5001);
  sf_close(f);
  for (int round = 0; round < 2; round++) {
    std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Save(path.c_str()));
    EXPECT_EQ(InfoOf(path).frames, 5001);
    std::vector<std::pair<std::string, std::string>> saved;
    for (const auto& chunk : ParseChunks(ReadFile(path)))
      if (chunk.first == "iXML" || chunk.first == "axml") saved.push_back(chunk);
    EXPECT_TRUE(saved == decltype(saved)({{"iXML", ixml}, {"axml", axml}})) << "round " << round;
  }

  // A chunk that runs past the end of a file cut short is not whole: it is
  // left out, and the chunks before it come back.
  path = Path("cut.wav");
  WriteWithLibrary(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000);
  InsertChunk(path, "iXML", "<BWFXML/>");
  AppendChunk(path, "axml", std::string(1000, 'a'));
  std::string bytes = ReadFile(path);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() - 900);
  std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->Save(path.c_str()));
  auto saved = ParseChunks(ReadFile(path));
  EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const auto& c) { return c.first == "iXML"; }), 1);
  EXPECT_EQ(std::count_if(saved.begin(), saved.end(), [](const auto& c) { return c.first == "axml"; }), 0);

  // A mono WAV with raw bytes after the library's chunks (*library of them),
  // its RIFF size set, opened and saved: the saved file's chunks after the
  // library's.
  auto carriedAfter = [&](const std::string& name, const std::string& raw, size_t* library) {
    std::string file = Path(name);
    WriteWithLibrary(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000);
    std::string made = ReadFile(file);
    *library = ParseChunks(made).size();
    made += raw;
    made.replace(4, 4, Put32(uint32_t(made.size() - 8), false));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << made;
    std::unique_ptr<AudioFile> opened(AudioFile::Load(file.c_str()));
    std::vector<std::pair<std::string, std::string>> chunks;
    if (opened && opened->Save(file.c_str())) chunks = ParseChunks(ReadFile(file));
    chunks.erase(chunks.begin(), chunks.begin() + std::min(*library, chunks.size()));
    return chunks;
  };
  size_t library = 0;

  // Chunks of odd length from a writer that leaves out pad bytes, one whose
  // data starts with a zero byte (so that the header one byte on reads as an
  // empty chunk "bbbA"), come back whole.
  const std::vector<std::pair<std::string, std::string>> unpadded = {
      {"aaaa", "xyz"}, {"bbbb", std::string(65, '\0')}, {"iXML", "<BWFXML/>"}};
  std::string raw;
  for (const auto& chunk : unpadded) raw += chunk.first + Put32((uint32_t)chunk.second.size(), false) + chunk.second;
  saved = carriedAfter("unpadded.wav", raw, &library);
  EXPECT_TRUE(saved == unpadded) << saved.size() << " chunks";

  // Of a file's chunks only the first 65536 are looked at: of a file with
  // 70000 empty ones after the samples, the rest is left out.
  raw.clear();
  for (int i = 0; i < 70000; i++) raw += "none" + Put32(0, false);
  EXPECT_EQ(carriedAfter("many.wav", raw, &library).size(), 65536 - library);
}

// Chunks that libsndfile reads but writes differently or not at all come back
// once each, byte for byte, however often the file is saved: other
// programs' application chunks in AIFF (the library writes one of its own
// for the software string, and only for that), AIFF markers with the
// instrument whose loops use them and Apple loop info, a WAV instrument
// chunk, broadcast and cart chunks too short for the library, and RF64 cue
// points, their labels and loops. At another rate the markers move with the
// samples.
TEST_F(AudioFileTest, ChunksTheLibraryReadsComeBackOnce) {
  // Markers 1 at 100 ("one") and 2 at 500 ("two").
  const std::string markers(
      "\0\x02"
      "\0\x01\0\0\0\x64\x03one"
      "\0\x02\0\0\x01\xf4\x03two",
      22);
  // Cue point 1 at frame 100, as "cue " holds it, and a forward loop over
  // frames 100..500 as "smpl" holds it (at 44100 Hz, note 60), little- or
  // big-endian; the label "verse" for cue point 1.
  auto cueChunk = [](bool big) {
    return Put32(1, big) + Put32(1, big) + Put32(100, big) + "data" + std::string(8, '\0') + Put32(100, big);
  };
  auto loopChunk = [](bool big) {
    return std::string(8, '\0') + Put32(22676, big) + Put32(60, big) + std::string(12, '\0') + Put32(1, big) +
           std::string(12, '\0') + Put32(100, big) + Put32(500, big) + std::string(8, '\0');
  };
  const std::string cues = cueChunk(false), loops = loopChunk(false);
  const std::string bigLabels = "adtllabl" + Put32(10, true) + Put32(1, true) + std::string("verse\0", 6);
  // Note 60, keys and velocities 0..127, a forward sustain loop from marker 1
  // to marker 2.
  const std::string instrument(
      "\x3c\0\0\x7f\0\x7f\0\0"
      "\0\x01\0\x01\0\x02\0\0\0\0\0\0",
      20);
  // Four beats in 4/4 on note 60, then reserved bytes.
  const std::string loopInfo =
      std::string("\0\0\0\x01\0\0\0\x04\0\x3c\0\x01\0\x04\0\x04\0\x01", 18) + std::string(84, '\0');
  // Note 60, keys 0..127, velocities 1..127: an odd length.
  const std::string wavInstrument("\x3c\0\0\0\x7f\x01\x7f", 7);
  struct Row {
    const char* name;
    int format;
    const char* software;  // set through libsndfile, or none
    std::vector<std::pair<std::string, std::string>> inserted;
    int libraryApplications;  // the library's APPL chunks ("m3ga")
  };
  const Row rows[] = {
      {"software.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "MyApp", {{"APPL", "pdosHello"}}, 1},
      {"foreign.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, nullptr, {{"APPL", "pdosHello"}}, 0},
      {"instrument.aiff",
       SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
       nullptr,
       {{"MARK", markers}, {"INST", instrument}, {"basc", loopInfo}},
       0},
      {"markers.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, nullptr, {{"MARK", markers}}, 0},
      {"instrument.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, {{"inst", wavInstrument}}, 0},
      // Shorter than the library takes them.
      {"short.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       nullptr,
       {{"bext", std::string(348, 'b')}, {"cart", std::string(2040, 'c')}},
       0},
      // Not read by the library in RF64.
      {"cues.rf64",
       SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
       nullptr,
       {{"cue ", cues}, {"LIST", kLabels[0]}, {"smpl", loops}},
       0},
      // Read and written by the library in the wrong byte order in RIFX.
      {"cues-rifx.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG,
       nullptr,
       {{"cue ", cueChunk(true)}, {"LIST", bigLabels}, {"smpl", loopChunk(true)}, {"cart", std::string(2050, 'c')}},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = Path(row.name);
    SNDFILE* f = OpenToWrite(path, row.format);
    ASSERT_NE(f, nullptr);
    if (row.software) sf_set_string(f, SF_STR_SOFTWARE, row.software);
    std::vector<double> samples(1000, 0.25);
    ASSERT_EQ(sf_writef_double(f, samples.data(), 1000), 1000);
    sf_close(f);
    // Inserted at the front one by one (the last first), in RF64 appended.
    bool rf64 = (row.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
    for (const auto& chunk : row.inserted) (rf64 ? AppendChunk : InsertChunk)(path, chunk.first, chunk.second);
    std::vector<std::pair<std::string, std::string>> expected(row.inserted.rbegin(), row.inserted.rend());
    if (rf64) expected = row.inserted;
    std::string previous;
    for (int round = 0; round < 3; round++) {
      std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
      ASSERT_NE(doc, nullptr);
      ASSERT_TRUE(doc->Save(path.c_str()));
      std::string bytes = ReadFile(path);
      std::vector<std::pair<std::string, std::string>> carried;
      int library = 0;
      for (const auto& chunk : ParseChunks(bytes)) {
        if (chunk.first == "APPL" && chunk.second.compare(0, 4, "m3ga") == 0)
          library++;
        else
          for (const auto& ours : row.inserted)
            if (chunk.first == ours.first) carried.push_back(chunk);
      }
      EXPECT_TRUE(carried == expected) << "round " << round << ": " << carried.size() << " chunks";
      EXPECT_EQ(library, row.libraryApplications) << "round " << round;
      // The form, byte order and samples as the library reads them (with the
      // chunks it misreads in RIFX hidden from it).
      FileFacts facts = Facts(HideMisreadChunks(path));
      EXPECT_EQ(facts.info.format, row.format) << "round " << round;
      EXPECT_TRUE(facts.samples == std::vector<double>(1000, 0.25)) << "round " << round;
      EXPECT_TRUE(round == 0 || bytes == previous) << "round " << round << " changed the file";
      previous = bytes;
    }
  }

  std::unique_ptr<AudioFile> doc(AudioFile::Load(Path("markers.aiff").c_str()));
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(doc->Resample(88200));
  ASSERT_TRUE(doc->Save(Path("double.aiff").c_str()));
  std::vector<std::vector<uint32_t>> doubled = Facts(Path("markers.aiff")).cues;
  ASSERT_EQ(doubled.size(), 2u);
  for (std::vector<uint32_t>& cue : doubled) cue = {cue[0], cue[1] * 2, cue[2] * 2};
  EXPECT_EQ(Facts(Path("double.aiff")).cues, doubled);

  // The library writes a WAV file's cue points and loops, but not into RF64:
  // there they go byte for byte, with their labels, and come back from it; at
  // another rate they move with the samples.
  std::string wav = Path("cues.wav");
  SNDFILE* f = OpenToWrite(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  ASSERT_NE(f, nullptr);
  std::unique_ptr<SF_CUES> points(new SF_CUES());
  points->cue_count = 2;
  for (int i = 0; i < 2; i++) {
    points->cue_points[i].indx = i + 1;
    points->cue_points[i].position = points->cue_points[i].sample_offset = 100 + 400 * i;
    points->cue_points[i].fcc_chunk = 0x61746164;  // "data"
  }
  sf_command(f, SFC_SET_CUE, points.get(), sizeof *points);
  SF_INSTRUMENT inst = {};
  inst.basenote = 60;
  inst.loop_count = 1;
  inst.loops[0] = {SF_LOOP_FORWARD, 100, 500, 1};
  sf_command(f, SFC_SET_INSTRUMENT, &inst, sizeof inst);
  std::vector<double> samples(1000, 0.25);
  ASSERT_EQ(sf_writef_double(f, samples.data(), 1000), 1000);
  sf_close(f);
  InsertChunk(wav, "LIST", kLabels[1]);
  auto positional = [](const std::string& path) {
    std::vector<std::pair<std::string, std::string>> kept;
    for (const auto& chunk : ParseChunks(ReadFile(path)))
      if (chunk.first == "cue " || chunk.first == "smpl" ||
          (chunk.first == "LIST" && chunk.second.compare(0, 4, "adtl") == 0))
        kept.push_back(chunk);
    std::sort(kept.begin(), kept.end());
    return kept;
  };
  const auto original = positional(wav);
  ASSERT_EQ(original.size(), 3u);
  // Saved in the other form of WAV (as a WAV that passes 4 GiB is), at a rate.
  auto saveAs = [](const std::string& from, const std::string& to, int format, double rate) {
    std::unique_ptr<AudioFile> doc(AudioFile::Load(from.c_str()));
    if (!doc || !doc->Resample(rate)) return false;
    AudioFile other(1, rate, format);
    BASE_TypedBuf<double>* samples = nullptr;
    doc->GetData(0, &samples);
    if (!other.SetData(0, *samples, 0)) return false;
    other.SetMetadata(doc->GetMetadata());
    return other.Save(to.c_str());
  };
  ASSERT_TRUE(saveAs(wav, Path("cues.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 44100));
  EXPECT_TRUE(positional(Path("cues.rf64")) == original);
  ASSERT_TRUE(saveAs(Path("cues.rf64"), Path("back.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100));
  EXPECT_EQ(Facts(Path("back.wav")).cues, Facts(wav).cues);
  EXPECT_EQ(Facts(Path("back.wav")).loops, Facts(wav).loops);
  ASSERT_TRUE(saveAs(wav, Path("double.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 88200));
  const auto moved = positional(Path("double.rf64"));
  ASSERT_EQ(moved.size(), 3u);
  // Cue points at 200 and 1000 (positions and sample offsets); the loop
  // over 200..999.
  const std::pair<size_t, uint32_t> cueFields[] = {{8, 200}, {24, 200}, {32, 1000}, {48, 1000}};
  for (const auto& field : cueFields) EXPECT_EQ(Le32(moved[1].second, field.first), field.second) << field.first;
  EXPECT_EQ(Le32(moved[2].second, 44), 200u);
  EXPECT_EQ(Le32(moved[2].second, 48), 999u);
  // So do a RIFX file's, big-endian: the loop over 100..500 covers 200..1001.
  const int rifx = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG;
  ASSERT_TRUE(saveAs(Path("cues-rifx.wav"), Path("double-rifx.wav"), rifx, 88200));
  EXPECT_EQ(Facts(HideMisreadChunks(Path("double-rifx.wav"))).info.format, rifx);
  const auto big = positional(Path("double-rifx.wav"));
  ASSERT_EQ(big.size(), 3u);
  EXPECT_EQ(big[0].second, bigLabels);
  EXPECT_EQ(Be32(big[1].second, 8), 200u);
  EXPECT_EQ(Be32(big[1].second, 24), 200u);
  EXPECT_EQ(Be32(big[2].second, 44), 200u);
  EXPECT_EQ(Be32(big[2].second, 48), 1001u);
}

// A WAV file's cue points, however many, come back once and byte for byte
// with the labels that point at them, through saves at its rate and at
// another (where the positions and a region's length move): one, 2000 (which the library reads, but whose chunk beside
// the file's broadcast and cart info overfills the header it writes) and 10000 (which it does not read).
TEST_F(AudioFileTest, ManyCuePointsComeBackWithTheirLabels) {
  for (uint32_t count : {1u, 2000u, 10000u}) {
    SCOPED_TRACE(count);
    std::string path = Path("cues" + std::to_string(count) + ".wav");
    SNDFILE* f = OpenToWrite(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    ASSERT_NE(f, nullptr);
    std::vector<double> samples(1000);
    for (int i = 0; i < 1000; i++) samples[i] = Sample(0, i);
    ASSERT_EQ(sf_writef_double(f, samples.data(), 1000), 1000);
    sf_close(f);
    // Cue point i + 1 at frame i % 1000; "first" labels cue point 1, "last"
    // the last one, and a region of length frames (a labelled text) starts
    // at cue point 1.
    std::string cues = Put32(count, false);
    for (uint32_t i = 0; i < count; i++)
      cues += Put32(i + 1, false) + Put32(i % 1000, false) + "data" + std::string(8, '\0') + Put32(i % 1000, false);
    auto labelsWithRegion = [count](uint32_t length) {
      return "adtllabl" + Put32(10, false) + Put32(1, false) + std::string("first\0", 6) + "labl" + Put32(9, false) +
             Put32(count, false) + std::string("last\0\0", 6) + "ltxt" + Put32(20, false) + Put32(1, false) +
             Put32(length, false) + "rgn " + std::string(8, '\0');
    };
    const std::string labels = labelsWithRegion(300);
    // After the samples (the library finds none after 64 KB of chunks before
    // them), with cart info and a long coding history before them, as
    // play-out systems and field recorders write them.
    AppendChunk(path, "cue ", cues);
    AppendChunk(path, "LIST", labels);
    std::string history;
    for (int take = 0; history.size() < 7000; take++)
      history += "A=PCM,F=44100,W=16,M=mono,T=Take " + std::to_string(take) + "\r\n";
    InsertChunk(path, "cart", "0101Spot 12" + std::string(2048 - 11, '\0') + "<tags/>\r\n");
    InsertChunk(path, "bext", "Session 9" + std::string(602 - 9, '\0') + history);
    const FileFacts before = Facts(path);
    ASSERT_TRUE(before.opened);
    auto positional = [](const std::string& file) {
      std::vector<std::pair<std::string, std::string>> kept;
      for (const auto& chunk : ParseChunks(ReadFile(file)))
        if (chunk.first == "cue " || (chunk.first == "LIST" && chunk.second.compare(0, 4, "adtl") == 0))
          kept.push_back(chunk);
      std::sort(kept.begin(), kept.end());
      return kept;
    };
    const decltype(positional(path)) original = {{"LIST", labels}, {"cue ", cues}};
    ASSERT_TRUE(positional(path) == original);
    for (int round = 0; round < 2; round++) {
      std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
      ASSERT_NE(doc, nullptr);
      ASSERT_TRUE(doc->Save(path.c_str())) << "round " << round;
      EXPECT_TRUE(positional(path) == original) << "round " << round;
      FileFacts after = Facts(path);
      ASSERT_TRUE(after.opened);
      EXPECT_EQ(after.info.format, before.info.format);
      EXPECT_TRUE(after.samples == before.samples);
      EXPECT_EQ(after.cues, before.cues);
      EXPECT_EQ(ChunkData(after, "bext").compare(0, 9, "Session 9"), 0);
      EXPECT_EQ(after.cartTitle, "Spot 12");
    }
    // At twice the rate every cue point is at twice its frame, and the
    // region twice as long.
    std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Resample(88200));
    ASSERT_TRUE(doc->Save(Path("double.wav").c_str()));
    const auto moved = positional(Path("double.wav"));
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].second, labelsWithRegion(600));
    ASSERT_EQ(moved[1].second.size(), cues.size());
    int wrong = 0;
    for (uint32_t i = 0; i < count; i++)
      wrong +=
          Le32(moved[1].second, 8 + 24 * i) != 2 * (i % 1000) || Le32(moved[1].second, 24 + 24 * i) != 2 * (i % 1000);
    EXPECT_EQ(wrong, 0);
  }
}

namespace {
struct ToneFit {
  double amplitude;
  double phase;     // radians, against sin(2 pi f n / rate)
  double residual;  // RMS of what is left, relative to the tone's RMS
};

// Least-squares fit of a tone of frequency f to x[from, to): its amplitude
// and phase, and everything else (aliases, images, noise) as a residual.
ToneFit FitTone(const double* x, int from, int to, double f, double rate) {
  double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0;
  for (int n = from; n < to; n++) {
    double w = 2 * M_PI * f * n / rate;
    double s = std::sin(w), c = std::cos(w);
    ss += s * s;
    sc += s * c;
    cc += c * c;
    xs += x[n] * s;
    xc += x[n] * c;
  }
  double det = ss * cc - sc * sc;
  double a = (xs * cc - xc * sc) / det;  // sin part
  double b = (xc * ss - xs * sc) / det;  // cos part
  double rest = 0;
  for (int n = from; n < to; n++) {
    double w = 2 * M_PI * f * n / rate;
    double e = x[n] - a * std::sin(w) - b * std::cos(w);
    rest += e * e;
  }
  ToneFit fit;
  fit.amplitude = std::hypot(a, b);
  fit.phase = std::atan2(b, a);
  fit.residual = std::sqrt(rest / (to - from)) / (fit.amplitude / std::sqrt(2.0));
  return fit;
}

std::unique_ptr<AudioFile> Tone(double f, double rate, int frames, double amplitude) {
  std::unique_ptr<AudioFile> doc(new AudioFile(1, rate, -1));
  BASE_TypedBuf<double> s;
  EXPECT_TRUE(s.Resize(frames));
  for (int n = 0; n < frames; n++) s.Get()[n] = amplitude * std::sin(2 * M_PI * f * n / rate);
  EXPECT_TRUE(doc->SetData(0, s, 0));
  return doc;
}
}  // namespace

// Between 44.1 and 48 kHz both ways, tones up to 20 kHz keep their level
// within 0.1 dB and their timing, and nothing else above -100 dB appears.
TEST_F(AudioFileTest, ResamplingIsTransparent) {
  const double rates[][2] = {{44100, 48000}, {48000, 44100}};
  const int frames = 32768;
  const int edge = 4096;  // the filter's start and end transients
  for (const auto& r : rates)
    for (double f : {1000.0, 5000.0, 10000.0, 15000.0, 18000.0, 20000.0}) {
      std::unique_ptr<AudioFile> doc = Tone(f, r[0], frames, 0.5);
      ASSERT_TRUE(doc->Resample(r[1]));
      EXPECT_EQ(doc->GetSampleRate(), r[1]);
      int out = (int)(frames * r[1] / r[0]);
      ASSERT_EQ(doc->GetNumFrames(), out);
      BASE_TypedBuf<double>* b = nullptr;
      doc->GetData(0, &b);
      ToneFit fit = FitTone(b->Get(), edge, out - edge, f, r[1]);
      EXPECT_NEAR(20 * std::log10(fit.amplitude / 0.5), 0.0, 0.1) << r[0] << " -> " << r[1] << " at " << f;
      EXPECT_LT(20 * std::log10(fit.residual), -100.0) << r[0] << " -> " << r[1] << " at " << f;
      // Aligned in time: within a hundredth of a sample.
      EXPECT_LT(std::fabs(fit.phase) / (2 * M_PI * f / r[1]), 0.01) << r[0] << " -> " << r[1] << " at " << f;
    }
}

// Opening a 96 kHz file on a 44.1 kHz device: tones up to 20 kHz keep their
// level within 0.1 dB, and tones above the new Nyquist frequency, which would
// fold back into the band, leave nothing above -100 dB of their level.
TEST_F(AudioFileTest, DownsamplingRejectsAliases) {
  const int frames = 65536;
  const int edge = 8192;  // the filter's start and end transients
  const int out = (int)(frames * 44100.0 / 96000.0);
  for (double f : {20000.0, 23000.0, 30000.0, 40000.0}) {
    std::unique_ptr<AudioFile> doc = Tone(f, 96000, frames, 0.5);
    ASSERT_TRUE(doc->Resample(44100));
    ASSERT_EQ(doc->GetNumFrames(), out);
    BASE_TypedBuf<double>* b = nullptr;
    doc->GetData(0, &b);
    if (f <= 20000.0) {
      ToneFit fit = FitTone(b->Get(), edge, out - edge, f, 44100);
      EXPECT_NEAR(20 * std::log10(fit.amplitude / 0.5), 0.0, 0.1) << f;
      continue;
    }
    double power = 0;
    for (int n = edge; n < out - edge; n++) power += b->Get()[n] * b->Get()[n];
    double rms = std::sqrt(power / (out - 2 * edge));
    EXPECT_LT(20 * std::log10(rms / (0.5 / std::sqrt(2.0)) + 1e-300), -100.0) << f;
  }
}

// A document opened on a device of another rate and saved goes back to its
// own rate and length, every sample within the conversion's noise floor.
TEST_F(AudioFileTest, ResampleBackToTheFilesOwnRateAndLength) {
  const int frames = 20011;
  std::unique_ptr<AudioFile> doc(new AudioFile(2, 48000, -1));
  BASE_TypedBuf<double> original[2];
  for (int c = 0; c < 2; c++) {
    ASSERT_TRUE(original[c].Resize(frames));
    for (int n = 0; n < frames; n++) {
      // Tones from 100 Hz to 19 kHz, faded in and out smoothly so that
      // nothing lies above the lower rate's band.
      double fade = 0.5 - 0.5 * std::cos(M_PI * std::min(1.0, std::min(n, frames - 1 - n) / 4000.0));
      double x = 0;
      for (double f : {100.0, 3000.0, 11000.0, 19000.0}) x += 0.2 * std::sin(2 * M_PI * f * n / 48000 + c);
      original[c].Get()[n] = fade * x;
    }
    ASSERT_TRUE(doc->SetData(c, original[c], 0));
  }
  ASSERT_TRUE(doc->Resample(44100));
  ASSERT_TRUE(doc->Resample(48000, frames));
  EXPECT_EQ(doc->GetSampleRate(), 48000.0);
  for (int c = 0; c < 2; c++) {
    BASE_TypedBuf<double>* b = nullptr;
    doc->GetData(c, &b);
    ASSERT_EQ(b->GetSize(), frames);
    double worst = 0;
    for (int n = 0; n < frames; n++) worst = std::max(worst, std::fabs(b->Get()[n] - original[c].Get()[n]));
    EXPECT_LT(20 * std::log10(worst / 0.8), -120.0) << c;
  }
  // A length asked for at the same rate cuts or zero-fills, nothing else.
  BASE_TypedBuf<double>* b = nullptr;
  doc->GetData(0, &b);
  BASE_TypedBuf<double> before = *b;
  ASSERT_TRUE(doc->Resample(48000, frames + 5));
  doc->GetData(0, &b);
  ASSERT_EQ(b->GetSize(), frames + 5);
  EXPECT_EQ(std::memcmp(b->Get(), before.Get(), frames * sizeof(double)), 0);
  EXPECT_EQ(b->Get()[frames + 4], 0.0);
  EXPECT_FALSE(doc->Resample(0));
  EXPECT_FALSE(doc->Resample(-48000));
  EXPECT_EQ(doc->GetSampleRate(), 48000.0);
}

// A stream asked for no samples, or for a negative count, reads and writes
// nothing and says so; the conversion then goes on from its first sample.
TEST_F(AudioFileTest, RateStreamReadsNothingForACountBelowOne) {
  long asked = 0;
  AudioFileRateStream::Input wave = [&](long pos, long n, double* out) {
    asked += n;
    for (long i = 0; i < n; i++) out[i] = std::sin(0.01 * (double)(pos + i));
    return true;
  };
  double want[64];
  AudioFileRateStream reference(wave, 1000, 48000, 44100, 919);
  ASSERT_TRUE(reference.Read(want, 64));
  for (long count : {0L, -1L, -4096L, LONG_MIN}) {
    AudioFileRateStream stream(wave, 1000, 48000, 44100, 919);
    double guarded[3] = {7.0, 7.0, 7.0};  // the output is the middle one
    asked = 0;
    EXPECT_FALSE(stream.Read(guarded + 1, count)) << count;
    EXPECT_EQ(asked, 0) << count;
    for (double g : guarded) EXPECT_EQ(g, 7.0) << count;
    double got[64];
    ASSERT_TRUE(stream.Read(got, 64)) << count;
    EXPECT_EQ(std::memcmp(got, want, sizeof(got)), 0) << count;
  }
}

// A file libsndfile could only guess (an .au or .snd without a valid header,
// read as raw mu-law) is saved with a header, so it opens again as it was.
TEST_F(AudioFileTest, HeaderlessGuessIsSavedWithAHeader) {
  std::string noise(3000, '\0');
  for (size_t i = 0; i < noise.size(); i++) noise[i] = char(i * 37 % 251 + 3);
  for (const char* name : {"take.au", "take.snd"}) {
    std::ofstream(Path(name), std::ios::binary) << noise;
    std::unique_ptr<AudioFile> doc(AudioFile::Load(Path(name).c_str()));
    ASSERT_NE(doc, nullptr) << name;
    ASSERT_EQ(doc->GetInternalFormat() & SF_FORMAT_TYPEMASK, SF_FORMAT_RAW) << name;
    BASE_TypedBuf<double>* loaded = nullptr;
    doc->GetData(0, &loaded);
    struct Case {
      const char* name;
      int format;
    };
    const Case saves[] = {
        {"plain", SF_FORMAT_WAV | SF_FORMAT_FLOAT},        {"plain.txt", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"again.au", SF_FORMAT_AU | SF_FORMAT_FLOAT},      {"again.snd", SF_FORMAT_AU | SF_FORMAT_FLOAT},
        {"again.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    for (const Case& c : saves) {
      std::string path = Path(c.name);
      ASSERT_TRUE(doc->Save(path.c_str())) << name << " as " << c.name;
      SF_INFO info = InfoOf(path);
      EXPECT_EQ(info.format & ~SF_FORMAT_ENDMASK, c.format) << name << " as " << c.name;
      std::unique_ptr<AudioFile> back(AudioFile::Load(path.c_str()));
      ASSERT_NE(back, nullptr) << name << " as " << c.name;
      EXPECT_EQ(back->GetSampleRate(), doc->GetSampleRate());
      BASE_TypedBuf<double>* b = nullptr;
      back->GetData(0, &b);
      ASSERT_EQ(b->GetSize(), loaded->GetSize()) << name << " as " << c.name;
      EXPECT_EQ(std::memcmp(b->Get(), loaded->Get(), loaded->GetSize() * sizeof(double)), 0)
          << name << " as " << c.name;
    }
    std::string why;
    EXPECT_TRUE(AudioFile::LoadSaveReload(Path(name).c_str(), Path("replay").c_str(), &why)) << why;
  }
}

// A save whose result the library cannot read back (12-bit DWVW in AIFF
// comes back without frames, a header overfilled with markers and texts) is
// a failed save: reported (SaveHeaderFull telling the last), the original
// kept.
TEST_F(AudioFileTest, SaveThatDoesNotReadBackFails) {
  std::string original = Path("keep.aiff");
  WriteWithLibrary(original, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 3000);
  std::string before = ReadFile(original);
  std::unique_ptr<AudioFile> doc(Document(1, 3000, 44100, SF_FORMAT_AIFF | SF_FORMAT_DWVW_12));
  EXPECT_FALSE(doc->Save(original.c_str()));
  EXPECT_EQ(ReadFile(original), before);
  std::string cmd = "test $(ls -A '" + mDir + "' | wc -l) -eq 1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_FALSE(doc->SaveHeaderFull());
  std::string why;
  EXPECT_TRUE(AudioFile::LoadSaveReload(original.c_str(), Path("copy.aiff").c_str(), &why)) << why;

  // An AIFF file whose 2500 markers and long texts the library cannot write
  // into a WAV file's header (the WAV has no cue chunk of its own to carry):
  // refused, and said so.
  std::string aiff = Path("markers.aiff");
  const uint32_t count = 2500;
  ASSERT_TRUE(zqtest::WriteMarkedAiff(aiff, 44100, 3000, count, 6000));
  SF_INFO info = {};
  SNDFILE* f = sf_open(aiff.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  uint32_t read = 0;
  sf_command(f, SFC_GET_CUE_COUNT, &read, sizeof read);
  sf_close(f);
  ASSERT_EQ(read, count);
  std::unique_ptr<AudioFile> marked(AudioFile::Load(aiff.c_str()));
  ASSERT_NE(marked, nullptr);
  EXPECT_FALSE(marked->Save(Path("markers.wav").c_str()));
  EXPECT_TRUE(marked->SaveHeaderFull());
  EXPECT_NE(access(Path("markers.wav").c_str(), F_OK), 0);
  ASSERT_TRUE(marked->Save(aiff.c_str()));
  EXPECT_FALSE(marked->SaveHeaderFull());
}

// Saves killed at random moments never harm the file: it is the old one or
// the complete new one; their temporary files go with the next save.
TEST_F(AudioFileTest, KilledSavesLeaveTheOriginalAndNoTemporaryFiles) {
  const int frames = 20000;
  std::string original = Path("take.wav");
  WriteWithLibrary(original, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, frames);
  const std::string old = ReadFile(original);
  std::unique_ptr<AudioFile> doc(Document(2, frames, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_24));
  // How long a save takes (the quickest of a few; the first one is slow).
  long saveMicros = LONG_MAX;
  for (int i = 0; i < 4; i++) {
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(doc->Save(Path("probe.wav").c_str()));
    auto took = std::chrono::steady_clock::now() - start;
    saveMicros = std::min(saveMicros, (long)std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  }
  const std::string saved = ReadFile(Path("probe.wav"));
  ASSERT_NE(saved, old);
  unlink(Path("probe.wav").c_str());

  auto temporaries = [&] {
    std::string cmd = "ls -A '" + mDir + "' | grep -c '^\\.take\\.wav\\.save-' > '" + mDir + "/../count-" +
                      std::to_string(getpid()) + "'";
    std::system(cmd.c_str());
    std::ifstream in(mDir + "/../count-" + std::to_string(getpid()));
    int n = -1;
    in >> n;
    return n;
  };
  srand(11);
  int completed = 0;
  for (int k = 0; k < 100; k++) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      close(ready[1]);  // the save starts now
      _exit(doc->Save(original.c_str()) ? 0 : 1);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 0);
    close(ready[0]);
    usleep(useconds_t(rand() % (saveMicros + 1)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string now = ReadFile(original);
    ASSERT_TRUE(now == old || now == saved) << "kill " << k;
    // Keep the kills spread over the save however fast it runs now.
    bool finished = WIFEXITED(status);
    completed += finished;
    saveMicros = finished ? saveMicros * 9 / 10 : saveMicros * 11 / 10 + 1;
  }
  ASSERT_TRUE(doc->Save(original.c_str()));
  EXPECT_EQ(ReadFile(original), saved);
  EXPECT_EQ(temporaries(), 0);
  std::remove((mDir + "/../count-" + std::to_string(getpid())).c_str());
  std::printf("%d of 100 saves finished before their kill\n", completed);
}

// Only temporary files of our own naming, of this file, whose process is
// gone, are removed.
TEST_F(AudioFileTest, SaveRemovesOnlyStaleTemporariesOfItsFile) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(getppid());
  const std::string names[] = {
      ".take.wav.save-" + dead + "-0",  ".take.wav.save-" + dead + "-17", ".take.wav.save-" + alive + "-0",
      ".take.wav.save-" + dead + "-0x", ".take.wav.save-" + dead,         ".take.wav.save-x" + dead + "-0",
      ".other.wav.save-" + dead + "-0", "take.wav.save-" + dead + "-0",
  };
  const bool removed[] = {true, true, false, false, false, false, false, false};
  for (const std::string& n : names) std::ofstream(Path(n)) << "left over";
  std::unique_ptr<AudioFile> doc(Document(1, 100, 44100, -1));
  ASSERT_TRUE(doc->Save(Path("take.wav").c_str()));
  for (size_t i = 0; i < std::size(names); i++)
    EXPECT_EQ(access(Path(names[i]).c_str(), F_OK) != 0, removed[i]) << names[i];
}

// A broadcast coding history written by another program keeps its lines;
// the library's note about its own writing is added once, not per save.
TEST_F(AudioFileTest, CodingHistoryDoesNotGrowWithEverySave) {
  std::string path = Path("field.wav");
  WriteWithLibrary(path, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 1000, 48000);
  std::string history = "A=ANALOGUE,M=stereo,T=Studer A807\r\nA=PCM,F=48000,W=24,M=stereo,T=Converter X\r\n";
  history += std::string(300, 'h') + "\r\n";  // longer than the library's short record
  std::string bext(602, '\0');
  bext.replace(0, 9, "Interview");
  bext += history;
  InsertChunk(path, "bext", bext);
  auto historyOf = [](const std::string& p) {
    std::string b = ChunkData(Facts(p), "bext");
    return b.size() > 602 ? std::string(b.c_str() + 602) : std::string();
  };
  ASSERT_EQ(historyOf(path), history);
  std::string saves[2];
  for (std::string& after : saves) {
    std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(doc->Save(path.c_str()));
    after = historyOf(path);
  }
  EXPECT_EQ(saves[0].compare(0, history.size(), history), 0) << saves[0];
  EXPECT_EQ(saves[1], saves[0]);
  EXPECT_EQ(ChunkData(Facts(path), "bext").compare(0, 9, "Interview"), 0);
}

// A save of a file that holds other programs' chunks that fails (a source
// that cannot give its samples, a disk with room for the samples but not for
// the chunks, memory that runs short) says why and leaves the file as it
// was: it is not tried again without the chunks, which would replace the
// file, its chunks lost, once the samples alone could be written.
TEST_F(AudioFileTest, AFailedSaveOfAFileWithChunksChangesNothing) {
  std::string path = Path("chunks.wav");
  WriteWithLibrary(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 5000);
  InsertChunk(path, "iXML", "<BWFXML><NOTE>" + std::string(30000, 'n') + "</NOTE></BWFXML>");
  const std::string before = ReadFile(path);
  std::unique_ptr<AudioFile> doc(AudioFile::Load(path.c_str()));
  ASSERT_NE(doc, nullptr);
  struct Row {
    const char* name;
    // Called at every block the save asks for; false refuses it.
    std::function<bool(long pos)> atBlock;
    int error;         // SaveError
    bool outOfMemory;  // SaveRanOutOfMemory
    rlim_t sizeLimit;  // 0: none
  };
  int attempts = 0;
  const Row rows[] = {
      {"the first block cannot be given", [&](long pos) { return pos > 0; }, 0, false, 0},
      {"room for the samples only", [](long) { return true; }, EFBIG, false, 30000},
      // Its read back refused in the first attempt (the writing's blocks are
      // smaller), allowed again in any later one.
      {"memory short once",
       [&](long pos) {
         if (pos == 0) BASE_FailHeapAllocationsAfter(attempts++ == 0 ? 0 : -1, 4096 * 2 * sizeof(double));
         return true;
       },
       0, true, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    bool saved;
    {
      std::unique_ptr<zqtest::FileSizeLimit> limit;
      if (row.sizeLimit) limit = std::make_unique<zqtest::FileSizeLimit>(row.sizeLimit);
      saved = doc->SaveFrom(path.c_str(), 5000, [&](long pos, int count, double* out) {
        std::fill(out, out + 2 * count, 0.25);
        return row.atBlock(pos);
      });
      BASE_FailHeapAllocationsAfter(-1);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(doc->SaveError(), row.error);
    EXPECT_EQ(doc->SaveRanOutOfMemory(), row.outOfMemory);
    EXPECT_TRUE(ReadFile(path) == before);
    std::string cmd = "test $(ls -A '" + mDir + "' | wc -l) -eq 1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "no temporary file is left";
  }
}

namespace {
// Entries of a folder, or of /proc/self/fd: what a failed save may not leave.
int CountEntries(const std::string& dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  int n = 0;
  while (d && readdir(d.get())) n++;
  return n;
}
}  // namespace

// Memory that runs out (the heap's large blocks failing from the first on,
// large blocks through new refused, or a sample source throwing): every operation answers failure, the channel
// set, its rate and the file on disk stay as they were, no temporary file or
// descriptor is left, and a channel that could not be set is never saved.
TEST_F(AudioFileTest, OperationsThatRunOutOfMemoryChangeNothingAndSaySo) {
  const std::string target = Path("keep.wav");
  WriteWithLibrary(target, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4000);
  const std::string file = ReadFile(target);
  const std::string chunky = Path("chunky.wav");
  WriteWithLibrary(chunky, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1000);
  InsertChunk(chunky, "id3 ", std::string(60000, 't'));
  // A RIFX file with 3000 empty cue chunks after its samples, each of which
  // Load hides from the library.
  const std::string cueChunks = Path("cue-chunks.wav");
  WriteWithLibrary(cueChunks, SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, 1, 1000);
  std::string rifx = ReadFile(cueChunks);
  for (int i = 0; i < 3000; i++) rifx += "cue " + Put32(0, true);
  rifx.replace(4, 4, Put32(uint32_t(rifx.size() - 8), true));
  std::ofstream(cueChunks, std::ios::binary | std::ios::trunc) << rifx;
  // Whether a load of path with every allocation of 16 KiB or more after the
  // first granted ones refused succeeded or did not say that memory ran out.
  auto loadWithoutMemory = [](const std::string& path, long granted) {
    bool outOfMemory = false;
    std::unique_ptr<AudioFile> loaded;
    zqtest::gNewMinBytes = 16384;
    zqtest::gNewsLeft = granted;
    try {
      loaded.reset(AudioFile::Load(path.c_str(), nullptr, &outOfMemory));
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "the load threw";
    }
    zqtest::gNewsLeft = -1;
    zqtest::gNewMinBytes = 0;
    return loaded != nullptr || !outOfMemory;
  };
  BASE_TypedBuf<double> longer;
  ASSERT_TRUE(longer.Resize(80000));
  std::fill(longer.Get(), longer.Get() + 80000, 0.5);
  struct Row {
    const char* name;
    bool failAllocations;  // else the source throws, or the row fails them itself
    std::function<bool(AudioFile*)> run;
  };
  const Row rows[] = {
      {"set a channel", true, [&](AudioFile* doc) { return doc->SetData(0, longer, 0); }},
      {"save after a channel could not be set", true,
       [&](AudioFile* doc) {
         bool set = doc->SetData(1, longer, 0);
         BASE_FailHeapAllocationsAfter(-1);
         return doc->Save(target.c_str()) || set;
       }},
      {"resample at the same rate to a new length", true, [](AudioFile* doc) { return doc->Resample(44100, 60000); }},
      {"resample to another rate", true, [](AudioFile* doc) { return doc->Resample(48000); }},
      {"save", true, [&](AudioFile* doc) { return doc->Save(target.c_str()); }},
      {"load", true,
       [&](AudioFile*) { return std::unique_ptr<AudioFile>(AudioFile::Load(target.c_str())) != nullptr; }},
      {"load a file whose chunk cannot be held", false, [&](AudioFile*) { return loadWithoutMemory(chunky, 0); }},
      {"load a file whose chunks to hide from the library cannot be listed", false,
       [&](AudioFile*) { return loadWithoutMemory(cueChunks, 0); }},
      // The metadata's block is had, the block read into is not.
      {"load without room for the block read", false, [&](AudioFile*) { return loadWithoutMemory(target, 1); }},
      {"save from a source that runs out of memory", false,
       [&](AudioFile* doc) {
         return doc->SaveFrom(target.c_str(), 50000, [](long pos, int, double*) -> bool {
           if (pos > 0) throw std::bad_alloc();
           return true;
         });
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<AudioFile> doc(Document(2, 50000, 44100, -1));
    std::vector<BASE_TypedBuf<double>> before(2);
    for (int c = 0; c < 2; c++) {
      BASE_TypedBuf<double>* b = nullptr;
      doc->GetData(c, &b);
      ASSERT_TRUE(before[c].Set(b->Get(), b->GetSize()));
    }
    const int entries = CountEntries(mDir), descriptors = CountEntries("/proc/self/fd");
    if (row.failAllocations) BASE_FailHeapAllocationsAfter(0, 16384);
    bool done = row.run(doc.get());
    BASE_FailHeapAllocationsAfter(-1);
    EXPECT_FALSE(done);
    EXPECT_EQ(doc->GetSampleRate(), 44100.0);
    for (int c = 0; c < 2; c++) {
      BASE_TypedBuf<double>* b = nullptr;
      doc->GetData(c, &b);
      ASSERT_EQ(b->GetSize(), before[c].GetSize()) << "channel " << c;
      EXPECT_EQ(std::memcmp(b->Get(), before[c].Get(), sizeof(double) * before[c].GetSize()), 0) << "channel " << c;
    }
    EXPECT_TRUE(ReadFile(target) == file);
    EXPECT_EQ(CountEntries(mDir), entries);
    EXPECT_EQ(CountEntries("/proc/self/fd"), descriptors);
  }
  // A channel set again after a failure may be saved.
  std::unique_ptr<AudioFile> doc(Document(2, 50000, 44100, -1));
  BASE_FailHeapAllocationsAfter(0, 16384);
  EXPECT_FALSE(doc->SetData(0, longer, 0));
  BASE_FailHeapAllocationsAfter(-1);
  ASSERT_TRUE(doc->SetData(0, longer, 50000));
  ASSERT_TRUE(doc->Save(target.c_str()));
  EXPECT_EQ(InfoOf(target).frames, 50000);
}
