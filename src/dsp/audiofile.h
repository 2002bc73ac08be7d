// AudioFile: one sound file's samples as a channel set (one buffer of doubles
// per channel, all of the same length), its sample rate and its file format
// (a libsndfile format code, or -1 when unknown), read and written through
// libsndfile. The channel set is either owned or borrowed from the caller.
// No locks; the editor uses it on the main thread under the plug-in mutex.
#pragma once

#include <vector>

#include "base/heapbuf.h"

class AudioFile
{
public:
    // channels, when given, is borrowed (not freed); either set is resized to
    // channelCount buffers.
    AudioFile(int channelCount, double sampleRate, int internalFormat,
              std::vector<BASE_TypedBuf<double>>* channels = nullptr);
    virtual ~AudioFile();

    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Reads a whole file (samples appended to the buffers, as libsndfile
    // scales them). Null when the file cannot be opened, yields no frame or
    // does not fit in memory.
    // The caller deletes the result.
    static AudioFile* Load(const char* path, std::vector<BASE_TypedBuf<double>>* channels = nullptr);

    // Writes the samples as 32-bit floats handed to libsndfile. The container
    // follows a known extension ("wav", "aif", "aiff", "flac", any case),
    // keeping the loaded sample encoding where that container supports it;
    // an unknown or missing extension keeps the loaded format, and without
    // one a missing extension writes 32-bit float WAV. An existing file is
    // replaced only once the new one is complete. False on any failure.
    bool Save(const char* path);

    // Converts every channel to rate (linear interpolation, one IIR pass).
    // When a channel cannot be converted the document keeps its samples and rate.
    void Resample(double rate);
    void Resample2(double rate);

    int GetNumChannels() const { return mNumChannels; }
    double GetSampleRate() const { return mSampleRate; }
    int GetInternalFormat() const { return mInternalFormat; }

    void GetData(int channel, BASE_TypedBuf<double>** buffer);
    // Copies length (or, with length <= 0, all) samples into channel.
    void SetData(int channel, const BASE_TypedBuf<double>& samples, long length);

    // The format Save writes for path, or 0 when none fits.
    static int FormatForPath(const char* path, int internalFormat);

private:
    bool WriteFile(const char* path, int format);

    int mNumChannels;
    double mSampleRate;
    int mInternalFormat;
    std::vector<BASE_TypedBuf<double>>* mData;
    bool mDataBorrowed;
};
