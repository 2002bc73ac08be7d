// AudioFile: one sound file's samples as a channel set (one buffer of doubles
// per channel, all of the same length), its sample rate, its file format (a
// libsndfile format code, or -1 when unknown) and what else the file held
// that can be written again (its metadata), read and written through
// libsndfile. The channel set is either owned or borrowed from the caller.
// No locks; the editor uses it on the main thread under the plug-in mutex.
//
// A document opened on a device of another rate and saved unedited comes back
// as it was: Load, note the file's GetSampleRate, GetNumFrames,
// GetInternalFormat and GetMetadata, Resample(deviceRate). To save, build an
// AudioFile with the device rate and the noted format, SetData each channel
// (cut to the document length), SetMetadata, Resample(fileRate, fileFrames)
// (nothing happens where the rates are equal) and Save. Resample replaces the
// buffers of the channel set, a borrowed one too, so convert a copy.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/heapbuf.h"

// What a loaded file held besides its samples, kept so that a save can write
// it again: string metadata (title, artist, comment, ...), the channel map,
// cue points, instrument and loop data, broadcast (bext) and cart info, the
// ambisonic flag, and the file's own chunks that the library does not write
// itself (labels and notes, iXML, AIFF markers, ...). Positions inside it are
// counted in samples at the rate of the file it came from; a save at another
// rate scales them. Immutable once loaded; shared between documents.
struct AudioFileMetadata;
class BASE_FileReplacement;

class AudioFile {
 public:
  // channels, when given, is borrowed (not freed); either set is resized to
  // channelCount buffers.
  AudioFile(int channelCount, double sampleRate, int internalFormat,
            std::vector<BASE_TypedBuf<double>>* channels = nullptr);
  virtual ~AudioFile();

  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // Reads a whole file: samples appended to the buffers as libsndfile scales
  // them (integers to -1..1, floats as stored, never clipped), the file's rate,
  // format code and metadata. A file that libsndfile only guessed (a headerless
  // .au or .snd read as raw mu-law) keeps its raw format code, which Save
  // never writes again. Null when the file cannot be opened, yields no frame
  // or does not fit in memory; *outOfMemory (when given) tells the last from
  // the others. A big-endian WAV's (RIFX) cue and cart chunks, which the
  // library misreads, are kept as the file's own chunks rather than read by
  // it. The caller deletes the result.
  static AudioFile* Load(const char* path, std::vector<BASE_TypedBuf<double>>* channels = nullptr,
                         bool* outOfMemory = nullptr);

  // Writes the channels, cut or zero-filled to the first channel's length,
  // as 64-bit floats handed to libsndfile, so an unedited integer or float
  // file comes back bit-identical. Refused (false, nothing written) while a
  // channel's SetData has failed: the file would hold less than the caller
  // gave. The format is FormatForPath's. Samples are
  // clipped to -1..1 (NaN to 0) for every encoding but 32- and 64-bit float,
  // which keep what they hold. The metadata given with SetMetadata goes with
  // them where the container can hold it; other programs' chunks and those
  // the library reads but does not write (each up to 64 MiB, among the
  // file's first 65536 chunks, found by Load in the file's own bytes) follow
  // the samples in WAV (RIFF, RIFX, RF64) and AIFF files once and byte for
  // byte, written here rather than by the library, whose header holds only
  // about 50 KB of them; a WAV file's chunks go only into a WAV of its byte
  // order. So do a WAV file's cue points and loops where the library would
  // write them wrongly or not at all (into RF64 and RIFX, and cue points
  // beyond 16 KiB). Nothing after a chunk header that Load cannot read
  // (of a chunk that a file cut short holds only in part, say) is carried
  // over. The file is written
  // beside the target, read back completely, and only then moved into
  // place, so a failed save (reported as false) leaves an existing file as
  // it was. An existing
  // file that this thread may not write is refused (SaveError says why)
  // rather than replaced. Temporary files left beside the target by earlier
  // saves that were killed are removed.
  bool Save(const char* path);

  // Fills frames [pos, pos + count) of every channel into out, interleaved
  // (frame by frame, channel 0 first); count is at most kBlockFrames, pos
  // runs up from 0 in order, and a call at 0 starts over. False stops the
  // save.
  static const int kBlockFrames = 4096;
  typedef std::function<bool(long pos, int count, double* out)> FrameSource;
  // Save, of frames frames that source gives a block at a time instead of
  // the channel set (which is not used): a long document is written without
  // a copy of it. The same file as Save of the same samples.
  bool SaveFrom(const char* path, long frames, const FrameSource& source);
  // Whether the last Save or SaveFrom failed for want of memory (its own
  // blocks, or a source that threw std::bad_alloc).
  bool SaveRanOutOfMemory() const { return mSaveOutOfMemory; }
  // Whether the last Save or SaveFrom failed because the metadata handed to
  // the library (cue points or markers, loops, texts, broadcast and cart
  // info) did not fit in the header it writes. A WAV file's own cue points
  // never fail so: past what that header holds they follow the samples.
  bool SaveHeaderFull() const { return mSaveHeaderFull; }
  // The system's error code (errno) of the step that failed the last Save
  // or SaveFrom: an existing file it may not write, or making, writing,
  // flushing, closing or moving its file; 0 when it succeeded or failed
  // otherwise (no format for the path, a file that did not read back, a
  // source that refused).
  int SaveError() const { return mSaveError; }

  // Converts every channel to rate with a linear-phase very-high-quality
  // filter (flat to 1e-6 dB up to 95 % of the lower Nyquist frequency, so a
  // conversion there and back is exact there to about -150 dB; aliases and
  // images below -150 dB), time-aligned with the input. The
  // result holds frames samples per channel (cut or zero-filled), or, with
  // frames <= 0, the input's length times the rate ratio, truncated. Samples
  // are not clipped. An equal rate changes nothing (not a bit). False, with
  // the document unchanged, for a rate <= 0, a length beyond what a buffer
  // holds or a failed conversion.
  bool Resample(double rate, long frames = 0);

  int GetNumChannels() const { return mNumChannels; }
  double GetSampleRate() const { return mSampleRate; }
  int GetInternalFormat() const { return mInternalFormat; }
  // The first channel's length (0 without channels).
  long GetNumFrames() const;

  void GetData(int channel, BASE_TypedBuf<double>** buffer);
  // Copies length (or, with length <= 0, all) samples into channel,
  // zero-filled past the end of samples. False, with the channel as it was,
  // for a channel out of range or when the copy cannot be held; Save then
  // refuses until a SetData of that channel succeeds.
  [[nodiscard]] bool SetData(int channel, const BASE_TypedBuf<double>& samples, long length);

  // A loaded file's metadata (null for a document built here); hand it to
  // the AudioFile of a save so the file keeps it. An export of a part of the
  // document should not carry it (its positions describe the whole file).
  std::shared_ptr<const AudioFileMetadata> GetMetadata() const { return mMetadata; }
  void SetMetadata(std::shared_ptr<const AudioFileMetadata> metadata) { mMetadata = std::move(metadata); }

  // The format Save writes for path, or 0 when none fits. A known extension
  // ("wav", "aif", "aiff", "aifc", "flac", "caf", "w64", "rf64", "au", "snd",
  // any case) names the container; the loaded encoding and container variant
  // (WAVEX, RF64, RIFX, AIFF-C) stay where that container can hold them
  // ("wav" keeps every WAV variant, "rf64" makes any of them RF64), otherwise
  // the container's default (32-bit float, 24-bit for FLAC). An unknown or
  // missing extension keeps the loaded format; without one (-1) a missing
  // extension writes 32-bit float WAV and an unknown one nothing. A headerless
  // guess counts as no format, except that an unknown or missing extension
  // then writes 32-bit float WAV. A WAV whose samples (frames x channels)
  // would pass the 4 GiB limit of its header, with chunkBytes of other
  // programs' chunks after them, is written as RF64 (little-endian, a RIFX
  // one too: RF64 has no big-endian form).
  static int FormatForPath(const char* path, int internalFormat, long frames = 0, int channels = 0,
                           unsigned long long chunkBytes = 0);

  // For the fuzzing harness and regression inputs: loads path, saves it to
  // savePath, loads that and checks that it holds the same channels, rate
  // and frame count. False, with a reason in *why, where any step fails
  // (a file that does not load is no failure: true).
  static bool LoadSaveReload(const char* path, const char* savePath, std::string* why);

 private:
  // done, after a step of a save that sets errno when it fails: the first
  // failure's errno is kept as the save's error.
  bool SaveStep(bool done);
  bool WriteFile(BASE_FileReplacement* replacement, int format, long frames, const FrameSource& source);

  int mNumChannels;
  double mSampleRate;
  int mInternalFormat;
  std::vector<BASE_TypedBuf<double>>* mData;
  bool mDataBorrowed;
  // Channels whose last SetData failed.
  std::vector<bool> mDataMissing;
  bool mSaveOutOfMemory = false;
  bool mSaveHeaderFull = false;
  int mSaveError = 0;
  std::shared_ptr<const AudioFileMetadata> mMetadata;
};

struct soxr;

// One channel converted to another rate exactly as AudioFile::Resample
// converts it, sample for sample, but read a block at a time in order, so
// that converting a long channel needs no converted copy of it (a few MB of
// the converter's own). No locks; one thread.
class AudioFileRateStream {
 public:
  // Fills input samples [pos, pos + n) into out; asked in order from 0 on.
  // False stops the conversion.
  typedef std::function<bool(long pos, long n, double* out)> Input;
  // The input is inLength samples at rate from that input gives; the output
  // at rate to is outLength samples long, zeros after that.
  AudioFileRateStream(Input input, long inLength, double from, double to, long outLength);
  ~AudioFileRateStream();
  AudioFileRateStream(const AudioFileRateStream&) = delete;
  AudioFileRateStream& operator=(const AudioFileRateStream&) = delete;

  // The next n output samples into out; false when the converter cannot be
  // made (no memory), fails or its input fails. A count n <= 0 reads and
  // writes nothing and answers false.
  bool Read(double* out, long n);
  // Starts again at the first output sample.
  void Restart();

 private:
  Input mInput;
  long mInLength;
  double mFrom, mTo;
  long mOutLength;
  // Input samples asked for so far; of the last piece, mPieceUsed of
  // mPieceLength went into the converter.
  long mFetched = 0, mPieceUsed = 0, mPieceLength = 0;
  long mOutPos = 0;
  bool mFlushed = false;
  BASE_TypedBuf<double> mPiece;
  struct soxr* mSoxr = nullptr;
};
