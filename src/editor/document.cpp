#include "editor/document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "dsp/audiofile.h"
#include "dsp/utils.h"

namespace {
// -1..1. A sample that is not a number (a damaged float file can hold some)
// becomes silence rather than a full-scale click; an infinite one full scale.
double ClipSample(double x) { return x == x ? std::min(1.0, std::max(-1.0, x)) : 0.0; }

void ClipAll(std::vector<BASE_TypedBuf<double>>* channels) {
  for (BASE_TypedBuf<double>& c : *channels) {
    double* d = c.Get();
    for (int i = 0; i < c.GetSize(); i++) d[i] = ClipSample(d[i]);
  }
}

// Beyond this a float sample is damage, not an over.
const double kWildSample = 16.0;

// Clips only the samples that are not numbers, infinite or wildly beyond
// full scale, so that a rate conversion spreads none of them over its
// filter's length; the rest (overs included) are converted as read.
void TameWildSamples(std::vector<BASE_TypedBuf<double>>* channels) {
  for (BASE_TypedBuf<double>& c : *channels) {
    double* d = c.Get();
    for (int i = 0; i < c.GetSize(); i++)
      if (!(std::fabs(d[i]) <= kWildSample)) d[i] = ClipSample(d[i]);
  }
}

// Resizes every channel to length samples (cut or zero-filled); false when
// memory runs out (that channel keeps its size).
bool FitAll(std::vector<BASE_TypedBuf<double>>* channels, long length) {
  bool fitted = true;
  for (BASE_TypedBuf<double>& c : *channels) {
    Utils::ResizeFillZeros(&c, static_cast<int>(length));
    fitted = fitted && c.GetSize() == length;
  }
  return fitted;
}

// length rounded up to whole blocks of Document::kAlign samples.
long Padded(long length) { return (length + Document::kAlign - 1) / Document::kAlign * Document::kAlign; }

// Why the sound-file reader found nothing to read at path, for the user.
std::string UnreadableReason(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return "there is no such file.";
    if (errno == EACCES) return "permission to read it is denied.";
    return std::string("it cannot be reached (") + std::strerror(errno) + ").";
  }
  if (S_ISDIR(st.st_mode)) return "it is a folder, not a sound file.";
  if (!S_ISREG(st.st_mode)) return "it is not a sound file that can be read, or it holds no sound.";
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) return "permission to read it is denied.";
    return std::string("it cannot be read (") + std::strerror(errno) + ").";
  }
  close(fd);
  return "it is not a sound file that can be read, or it holds no sound.";
}

// Why a save to path failed with the system's error code error, for the
// user; "" when no code is known.
std::string UnwritableReason(const std::string& path, int error) {
  if (error == ENOSPC || error == EDQUOT) return "there is not enough disk space";
  if (error == EISDIR) return "it is a folder";
  if (error == EACCES || error == EPERM) return "permission to write there is denied";
  if (error == ENOENT || error == ENOTDIR) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "there is no such folder";
  }
  return error ? std::string("it could not be written (") + std::strerror(error) + ")" : "";
}
}  // namespace

bool Document::Convert(std::vector<BASE_TypedBuf<double>>* channels, double from, double to, int format) {
  if (from == to || from <= 0.0 || to <= 0.0 || channels->empty()) return true;
  if (std::floor((*channels)[0].GetSize() * (to / from)) > kMaxLength) return false;
  AudioFile file(static_cast<int>(channels->size()), from, format, channels);
  return file.Resample(to);
}

bool Document::Open(const std::string& path, double rate, std::string* message) {
  std::vector<BASE_TypedBuf<double>> channels;
  bool outOfMemory = false;
  std::unique_ptr<AudioFile> file(AudioFile::Load(path.c_str(), &channels, &outOfMemory));
  if (!file || channels.empty() || channels[0].GetSize() == 0) {
    *message = "Could not open \"" + path +
               "\": " + (outOfMemory ? "there is not enough memory to open it." : UnreadableReason(path));
    return false;
  }
  if (channels.size() > 2) {
    *message = "Could not open \"" + path + "\": it has " + std::to_string(channels.size()) +
               " channels, and only files of one or two channels can be edited.";
    return false;
  }
  double fileRate = file->GetSampleRate();
  long fileLength = channels[0].GetSize();
  int format = file->GetInternalFormat();
  std::shared_ptr<const AudioFileMetadata> metadata = file->GetMetadata();
  file.reset();
  std::string refused;
  if (fileLength > kMaxLength) {
    refused = "it is too long to be edited.";
  } else if (rate > 0.0 && rate != fileRate) {
    TameWildSamples(&channels);
    if (!Convert(&channels, fileRate, rate, format))
      refused = "it could not be converted to the device's sample rate of " + std::to_string(static_cast<long>(rate)) +
                " Hz (it would be too long, or there is not enough memory).";
  }
  long length = channels[0].GetSize();
  if (refused.empty()) {
    ClipAll(&channels);
    if (!FitAll(&channels, Padded(length))) refused = "there is not enough memory to open it.";
  }
  if (!refused.empty()) {
    *message = "Could not open \"" + path + "\": " + refused;
    return false;
  }

  mChannels.swap(channels);
  mLength = length;
  mRate = rate > 0.0 ? rate : fileRate;
  mFileRate = fileRate;
  mFileLength = fileLength;
  mFileFormat = format;
  mMetadata = std::move(metadata);
  mPath = path;
  return true;
}

bool Document::SaveSamples(const std::string& path, int channels, long length, const SampleInput& input,
                           std::string* message) const {
  return Write(path, channels, length, input, 0, false, message);
}

bool Document::Write(const std::string& path, int numChannels, long length, const SampleInput& input, long fileLength,
                     bool withMetadata, std::string* message) const {
  if (numChannels <= 0 || length <= 0 || path.size() <= 1) {
    *message = "Nothing was written to \"" + path + "\": there is no sound to write.";
    return false;
  }
  // Converted back to the file's rate, cut or zero-filled to fileLength and
  // clipped a block at a time, as the file is written: no copy of the
  // document is made.
  double fileRate = mFileRate > 0.0 ? mFileRate : mRate;
  bool convert = fileRate != mRate && mRate > 0.0 && fileRate > 0.0;
  long converted = convert ? static_cast<long>(std::floor(length * (fileRate / mRate))) : length;
  if (convert && converted > kMaxLength) {
    *message = "Could not save \"" + path + "\": it would be too long at " +
               std::to_string(static_cast<long>(fileRate)) + " Hz. The file was not written.";
    return false;
  }
  std::vector<std::unique_ptr<AudioFileRateStream>> streams;
  for (int c = 0; convert && c < numChannels; c++) {
    auto channelInput = [&input, c](long pos, long n, double* out) { return input(c, pos, n, out); };
    streams.emplace_back(new AudioFileRateStream(channelInput, length, mRate, fileRate, converted));
  }
  // One channel's block, sized once for the largest block.
  BASE_TypedBuf<double> block;
  if (!block.Resize(AudioFile::kBlockFrames)) {
    *message = "Could not save \"" + path + "\": there is not enough memory. The file was not written.";
    return false;
  }
  bool failed = false;
  AudioFile::FrameSource source = [&](long pos, int count, double* out) {
    for (int c = 0; c < numChannels; c++) {
      if (count > block.GetSize()) return !(failed = true);
      double* in = block.Get();
      if (convert) {
        if (pos == 0) streams[c]->Restart();
        if (!streams[c]->Read(in, count)) return !(failed = true);
      } else if (!input(c, pos, count, in)) {
        return !(failed = true);
      }
      for (int i = 0; i < count; i++) out[size_t(i) * numChannels + c] = pos + i < converted ? ClipSample(in[i]) : 0.0;
    }
    return true;
  };
  long frames = fileLength > 0 ? fileLength : converted;
  AudioFile file(numChannels, fileRate, mFileFormat);
  if (withMetadata) file.SetMetadata(mMetadata);
  if (!file.SaveFrom(path.c_str(), frames, source)) {
    std::string reason = failed || file.SaveRanOutOfMemory() ? "there is not enough memory"
                         : file.SaveHeaderFull()
                             ? "its markers, loops and texts are more than the header of such a file can hold"
                             : UnwritableReason(path, file.SaveError());
    *message =
        "Could not save \"" + path + "\"" + (reason.empty() ? "" : ": " + reason) + ". The file was not written.";
    return false;
  }
  return true;
}

bool Document::SaveCopy(const std::string& path, std::string* message) const {
  SampleInput input = [this](int c, long pos, long n, double* out) {
    const double* in = mChannels[c].Get() + pos;
    std::copy(in, in + n, out);
    return true;
  };
  // Back at the file's rate the document has the file's own length again.
  bool converted = mFileRate > 0.0 && mFileRate != mRate;
  return Write(path, GetNumChannels(), mLength, input, converted ? mFileLength : 0, true, message);
}

bool Document::Save(const std::string& path, std::string* message) {
  if (!SaveCopy(path, message)) return false;
  mPath = path;
  return true;
}

bool Document::SetRate(double rate) {
  if (rate <= 0.0 || rate == mRate) return true;
  if (!mChannels.empty()) {
    // Converted with its padding, silenced, straight to the new padded
    // length, so nothing needs growing afterwards; the converter's ringing
    // past the end is silenced too.
    long length = static_cast<long>(std::floor(mLength * (rate / mRate)));
    if (length > kMaxLength) return false;
    for (BASE_TypedBuf<double>& c : mChannels) std::fill(c.Get() + mLength, c.Get() + c.GetSize(), 0.0);
    AudioFile file(GetNumChannels(), mRate, mFileFormat, &mChannels);
    if (!file.Resample(rate, Padded(length))) return false;
    for (BASE_TypedBuf<double>& c : mChannels) std::fill(c.Get() + length, c.Get() + c.GetSize(), 0.0);
    mLength = length;
  }
  mRate = rate;
  return true;
}

double Document::GetPeak() const {
  if (mChannels.empty()) return 1.0;
  return Utils::ComputeMaxAbs(mChannels[0]);
}
