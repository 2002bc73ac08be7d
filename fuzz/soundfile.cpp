// Sound files against any bytes: the first byte picks the name the bytes are
// opened under (its extension), the rest is the file. What opens is saved
// under a second name and opened again.
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "dsp/audiofile.h"
#include "harness.h"

namespace {

const char* const kExtensions[] = {".wav", ".aiff", ".flac", ".au", ".snd", "", ".raw", ".caf"};
const int kNumExtensions = sizeof kExtensions / sizeof kExtensions[0];

// A short stereo file written through libsndfile in the given format.
std::string makeFile(int format, int channels, int frames) {
  std::string path = FuzzTempDir() + "/seed";
  SF_INFO info = {};
  info.samplerate = 8000;
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return std::string();
  std::vector<double> samples((size_t)frames * channels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = ((int)(i * 37 % 200) - 100) / 128.0;
  sf_writef_double(f, samples.data(), frames);
  sf_close(f);
  std::string bytes = FuzzReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const std::string& dir = FuzzTempDir();
  std::string in = dir + "/in" + kExtensions[data[0] % kNumExtensions];
  std::string out = dir + "/out" + kExtensions[(data[0] / kNumExtensions) % kNumExtensions];
  if (!FuzzWriteFile(in, std::string((const char*)data + 1, size - 1))) return 0;
  std::unique_ptr<AudioFile> file(AudioFile::Load(in.c_str()));
  if (file) {
    BASE_TypedBuf<double>* first = nullptr;
    file->GetData(0, &first);
    if (file->Save(out.c_str())) {
      std::unique_ptr<AudioFile> again(AudioFile::Load(out.c_str()));
      (void)again;
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  struct Kind {
    const char* name;
    int ext;  // index into kExtensions
    int format;
  } kinds[] = {
      {"pcm16.wav", 0, SF_FORMAT_WAV | SF_FORMAT_PCM_16},   {"float.wav", 0, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
      {"ulaw.wav", 0, SF_FORMAT_WAV | SF_FORMAT_ULAW},      {"pcm24.aiff", 1, SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
      {"float.aiff", 1, SF_FORMAT_AIFF | SF_FORMAT_FLOAT},  {"pcm16.flac", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {"pcm24.flac", 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"ulaw.au", 3, SF_FORMAT_AU | SF_FORMAT_ULAW},
      {"pcm8.wav", 0, SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
  };
  std::vector<FuzzCase> seeds;
  for (const Kind& k : kinds) {
    for (int channels : {1, 2}) {
      std::string body = makeFile(k.format, channels, 64);
      if (body.empty()) continue;
      // Saved once under its own extension and once as WAV.
      std::string name = std::to_string(channels) + "ch-" + k.name;
      seeds.push_back({name, std::string(1, (char)(k.ext + k.ext * kNumExtensions)) + body});
      seeds.push_back({name + "-to-wav", std::string(1, (char)k.ext) + body});
    }
  }
  return seeds;
}

std::vector<FuzzCase> FuzzRegressions() {
  return {
      // Bytes without a header, opened under ".au": read as headerless audio.
      {"headerless-au-saved-without-extension",
       std::string(1, (char)(3 + 5 * kNumExtensions)) + "not a sound file at all"},
      {"empty-wav", std::string(1, '\0')},
      // A RIFF header whose data chunk claims far more than the file holds.
      {"wav-claims-more",
       std::string(1, '\0') +
           FuzzHex("52494646 24000000 57415645 666D7420 10000000 0100 0200 401F0000 007D0000 0400 1000"
                   "64617461 FFFFFF7F 0000 0100")},
  };
}
