// Document: the sound being edited. One or two channels of doubles at the
// audio device's sample rate, each zero-filled to a multiple of 2048 samples
// (the edit engine's frame), with the unpadded length kept beside them. It
// remembers the file it came from: its path, its sound-file format code, its
// own sample rate and length, so that a save writes the file's own rate and
// length whatever rate the device runs at.
//
// Opening reads into a new channel set and replaces the document only on
// success. Failures are answered with false and a message for the user.
// Not thread-safe: the editor calls it on the main thread under the plug-in
// mutex.
#pragma once

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/heapbuf.h"

struct AudioFileMetadata;

class Document {
 public:
  static const int kAlign = 2048;
  // The longest document in samples per channel: its padding still fits a
  // channel.
  static const long kMaxLength = INT_MAX / kAlign * kAlign;

  Document() = default;

  // Reads path, clips it to -1..1 after converting it to rate (nothing is
  // converted when the file is at that rate), pads it and makes it the
  // document. A file that cannot be read, holds no frame, has more than two
  // channels or would be longer than kMaxLength at rate (or cannot be
  // converted for want of memory) leaves the document as it was.
  bool Open(const std::string& path, double rate, std::string* message);
  // Writes the document, cut to its length, at the file's own rate and length
  // to path, with what else the file held (markers, loops, channel layout,
  // texts); on success path becomes the current path. On failure nothing
  // changes (an existing file at path is left as it was).
  bool Save(const std::string& path, std::string* message);
  // The same write without making path the current path (an export of the
  // whole document).
  bool SaveCopy(const std::string& path, std::string* message) const;
  // Fills samples [pos, pos + n) of channel c into out; each channel is
  // asked in order from 0 on. False stops the save.
  typedef std::function<bool(int c, long pos, long n, double* out)> SampleInput;
  // Writes length samples of each of channels channels that input gives (at
  // the document's rate) converted to the file's own rate, clipped, in the
  // document's format chosen by path, a block at a time; the current path
  // stays.
  bool SaveSamples(const std::string& path, int channels, long length, const SampleInput& input,
                   std::string* message) const;
  // Converts the document to a new device rate (its file rate is kept).
  // False, with the document unchanged and still at its old rate, when the
  // converted document would be too long or there is not enough memory.
  bool SetRate(double rate);

  bool IsEmpty() const { return mChannels.empty(); }
  int GetNumChannels() const { return static_cast<int>(mChannels.size()); }
  std::vector<BASE_TypedBuf<double>>* GetChannels() { return &mChannels; }
  BASE_TypedBuf<double>* GetChannel(int c) { return &mChannels[c]; }
  // Samples per channel before the padding.
  long GetLength() const { return mLength; }
  // Samples per channel with the padding (0 without channels).
  long GetPaddedLength() const { return mChannels.empty() ? 0 : mChannels[0].GetSize(); }
  double GetRate() const { return mRate; }
  double GetFileRate() const { return mFileRate; }
  int GetFileFormat() const { return mFileFormat; }
  const std::string& GetPath() const { return mPath; }
  // Largest absolute sample of channel 0 (1 without a document).
  double GetPeak() const;

 private:
  // Converts length samples of each channel from input to the file's rate,
  // fits them to fileLength when above 0, clips and writes them, a block at
  // a time (a save's memory does not grow with the document); the file's
  // metadata goes with them when withMetadata is set (a whole-document save,
  // not an export).
  bool Write(const std::string& path, int channels, long length, const SampleInput& input, long fileLength,
             bool withMetadata, std::string* message) const;
  // Converts channels between rates in place (nothing when equal); false,
  // with the channels unchanged, when the result would be longer than
  // kMaxLength or there is not enough memory.
  static bool Convert(std::vector<BASE_TypedBuf<double>>* channels, double from, double to, int format);

  std::vector<BASE_TypedBuf<double>> mChannels;
  long mLength = 0;
  double mRate = 44100.0;
  double mFileRate = 0.0;
  long mFileLength = 0;
  int mFileFormat = -1;
  std::shared_ptr<const AudioFileMetadata> mMetadata;  // what the file held beside its samples
  std::string mPath;
};
