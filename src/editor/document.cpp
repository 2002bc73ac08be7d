#include "editor/document.h"

#include <algorithm>
#include <cmath>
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

// Clips only the samples that are not finite, so that a rate conversion
// spreads none of them over its filter's length and keeps the rest as read.
void MakeFinite(std::vector<BASE_TypedBuf<double>>* channels) {
  for (BASE_TypedBuf<double>& c : *channels) {
    double* d = c.Get();
    for (int i = 0; i < c.GetSize(); i++)
      if (!std::isfinite(d[i])) d[i] = ClipSample(d[i]);
  }
}

// Resizes every channel to length samples (cut or zero-filled).
void FitAll(std::vector<BASE_TypedBuf<double>>* channels, long length) {
  for (BASE_TypedBuf<double>& c : *channels) Utils::ResizeFillZeros(&c, static_cast<int>(length));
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
  std::unique_ptr<AudioFile> file(AudioFile::Load(path.c_str(), &channels));
  if (!file || channels.empty() || channels[0].GetSize() == 0) {
    *message = "Could not open \"" + path + "\": it is not a sound file that can be read, or it holds no sound.";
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
  bool fits = fileLength <= kMaxLength;
  if (fits && rate > 0.0 && rate != fileRate) {
    MakeFinite(&channels);
    fits = Convert(&channels, fileRate, rate, format);
  }
  if (!fits) {
    *message = "Could not open \"" + path + "\": it is too long to be edited at " +
               std::to_string(static_cast<long>(rate)) +
               " Hz, or there is not enough memory to convert it to that rate.";
    return false;
  }
  ClipAll(&channels);

  mChannels.swap(channels);
  mRate = rate > 0.0 ? rate : fileRate;
  mFileRate = fileRate;
  mFileLength = fileLength;
  mFileFormat = format;
  mMetadata = std::move(metadata);
  mPath = path;
  AlignChannelsSize();
  return true;
}

bool Document::SaveChannels(const std::string& path, const std::vector<BASE_TypedBuf<double>>& channels,
                            std::string* message) const {
  return Write(path, channels, 0, false, message);
}

bool Document::Write(const std::string& path, const std::vector<BASE_TypedBuf<double>>& channels, long fileLength,
                     bool withMetadata, std::string* message) const {
  if (channels.empty() || channels[0].GetSize() == 0 || path.size() <= 1) {
    *message = "Nothing was written to \"" + path + "\": there is no sound to write.";
    return false;
  }
  std::vector<BASE_TypedBuf<double>> out = channels;
  double fileRate = mFileRate > 0.0 ? mFileRate : mRate;
  if (!Convert(&out, mRate, fileRate, mFileFormat)) {
    *message = "Could not save \"" + path + "\": there is not enough memory to convert it back to " +
               std::to_string(static_cast<long>(fileRate)) + " Hz. The file was not written.";
    return false;
  }
  if (fileLength > 0) FitAll(&out, fileLength);
  ClipAll(&out);
  AudioFile file(static_cast<int>(out.size()), fileRate, mFileFormat, &out);
  if (withMetadata) file.SetMetadata(mMetadata);
  if (!file.Save(path.c_str())) {
    *message = "Could not save \"" + path + "\". The file was not written.";
    return false;
  }
  return true;
}

bool Document::SaveCopy(const std::string& path, std::string* message) const {
  std::vector<BASE_TypedBuf<double>> out = mChannels;
  FitAll(&out, mLength);
  // Back at the file's rate the document has the file's own length again.
  bool converted = mFileRate > 0.0 && mFileRate != mRate;
  return Write(path, out, converted ? mFileLength : 0, true, message);
}

bool Document::Save(const std::string& path, std::string* message) {
  if (!SaveCopy(path, message)) return false;
  mPath = path;
  return true;
}

bool Document::SetRate(double rate) {
  if (rate <= 0.0 || rate == mRate) return true;
  if (!mChannels.empty()) {
    FitAll(&mChannels, mLength);
    bool converted = Convert(&mChannels, mRate, rate, mFileFormat);
    AlignChannelsSize();
    if (!converted) return false;
  }
  mRate = rate;
  return true;
}

double Document::GetPeak() const {
  if (mChannels.empty()) return 1.0;
  return Utils::ComputeMaxAbs(mChannels[0]);
}

void Document::AlignChannelsSize() {
  if (mChannels.empty()) return;
  mLength = mChannels[0].GetSize();
  long padded = (mLength + kAlign - 1) / kAlign * kAlign;
  FitAll(&mChannels, padded);
}
