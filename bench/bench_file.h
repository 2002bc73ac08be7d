// The sound file the load and edit benchmarks share in shape: a stereo WAV of
// ten minutes at 44.1 kHz in /tmp, written once when first asked for and
// removed when the program ends. Each benchmark program picks the sample
// format and what the file holds. Main thread only.
#pragma once

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

const int kBenchRate = 44100;
const int kBenchFrames = 10 * 60 * kBenchRate;

class BenchFile {
 public:
  // Frame i's two samples, asked for in order from frame 0.
  using Samples = std::function<void(int i, double* left, double* right)>;

  // A file named prefixXXXXXX.wav of the libsndfile format (WAV, with its
  // sample type), kBenchFrames frames at kBenchRate.
  BenchFile(const std::string& prefix, int format, const Samples& samples) {
    std::string name = prefix + "XXXXXX.wav";
    std::vector<char> path(name.begin(), name.end());
    path.push_back('\0');
    close(mkstemps(path.data(), 4));
    mPath = path.data();
    SF_INFO info = {};
    info.samplerate = kBenchRate;
    info.channels = 2;
    info.format = format;
    SNDFILE* f = sf_open(mPath.c_str(), SFM_WRITE, &info);
    std::vector<double> chunk(2 * 4096);
    for (int pos = 0; pos < kBenchFrames; pos += 4096) {
      int n = std::min(4096, kBenchFrames - pos);
      for (int i = 0; i < n; i++) samples(pos + i, &chunk[2 * i], &chunk[2 * i + 1]);
      sf_writef_double(f, chunk.data(), n);
    }
    sf_close(f);
  }
  ~BenchFile() { unlink(mPath.c_str()); }
  BenchFile(const BenchFile&) = delete;
  BenchFile& operator=(const BenchFile&) = delete;

  const std::string& Path() const { return mPath; }

 private:
  std::string mPath;
};
