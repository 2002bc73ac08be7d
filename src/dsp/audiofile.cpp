#include "dsp/audiofile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include "base/resampler.h"
#include "dsp/utils.h"

namespace {
const int kChunkSamples = 4096;
const long kMaxReserveFrames = 1L << 22;

// Sizes every channel to frames; false, with *capacity unchanged, beyond
// INT_MAX frames or when memory runs out.
bool Reserve(std::vector<BASE_TypedBuf<double>>* channels, long frames, long* capacity)
{
    if (frames <= 0 || frames > INT_MAX)
        return false;
    for (BASE_TypedBuf<double>& ch : *channels)
        if (!ch.Resize((int)frames, false))
            return false;
    *capacity = frames;
    return true;
}

struct ExtensionFormat
{
    const char* extension;
    int format;
};

const ExtensionFormat kExtensionFormats[] = {
    { "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT },
    { "aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
    { "aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT },
    { "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24 },
};

// The format a known extension names, 0 for an unknown one.
int ExtensionToFormat(const char* extension)
{
    for (const ExtensionFormat& e : kExtensionFormats)
        if (strcasecmp(extension, e.extension) == 0)
            return e.format;
    return 0;
}

bool EncodingFits(int format)
{
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    info.format = format;
    info.channels = 1;
    info.samplerate = 44100;
    return sf_format_check(&info) != 0;
}

bool IsIntegerEncoding(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return false;
    default:
        return true;
    }
}

// A file next to target, created here (never an existing one), open for
// writing.
int CreateSibling(const std::string& target, std::string* name)
{
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The target's own name may already be as long as a name can be: keep
    // only its start.
    std::string base = (slash == std::string::npos ? target : target.substr(slash + 1)).substr(0, 64);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; attempt++) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".save-%ld-%u", (long)getpid(), counter++);
        *name = dir + "." + base + suffix;
        int fd = open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}
}

AudioFile::AudioFile(int channelCount, double sampleRate, int internalFormat,
                     std::vector<BASE_TypedBuf<double>>* channels)
    : mNumChannels(channelCount), mSampleRate(sampleRate), mInternalFormat(internalFormat),
      mData(channels), mDataBorrowed(channels != nullptr)
{
    if (!mData)
        mData = new std::vector<BASE_TypedBuf<double>>();
    mData->resize(std::max(channelCount, 0));
}

AudioFile::~AudioFile()
{
    if (!mDataBorrowed)
        delete mData;
}

AudioFile* AudioFile::Load(const char* path, std::vector<BASE_TypedBuf<double>>* channels)
{
    if (!path)
        return nullptr;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file)
        return nullptr;
    if (info.frames <= 0 || info.channels <= 0 || info.frames > INT_MAX) {
        sf_close(file);
        return nullptr;
    }

    AudioFile* result = new AudioFile(info.channels, info.samplerate, info.format, channels);
    std::vector<BASE_TypedBuf<double>>& data = *result->mData;
    int numChannels = info.channels;
    int framesPerRead = std::max(1, kChunkSamples / numChannels);
    std::vector<double> chunk(size_t(framesPerRead) * numChannels);

    // Size every channel once for the frames the header announces (a damaged
    // header may claim far more than the file holds, so at most
    // kMaxReserveFrames), then fill it chunk by chunk, growing as frames
    // arrive (every value up to the final length is written).
    long start = data[0].GetSize();
    long capacity = start;
    bool ok = Reserve(&data, start + std::min<long>(info.frames, kMaxReserveFrames), &capacity);
    long pos = start;
    while (ok) {
        sf_count_t count = sf_readf_double(file, chunk.data(), framesPerRead);
        if (count <= 0)
            break;
        if (pos + count > capacity &&
            !Reserve(&data, std::max<long>(pos + count, std::min<long>(capacity + capacity / 2, INT_MAX)),
                     &capacity)) {
            ok = false;
            break;
        }
        for (int c = 0; c < numChannels; c++) {
            double* dst = data[c].Get() + pos;
            const double* src = chunk.data() + c;
            for (sf_count_t i = 0; i < count; i++)
                dst[i] = src[i * numChannels];
        }
        pos += count;
    }
    sf_close(file);
    // Out of memory, or not one frame readable: no document.
    if (!ok || pos == start) {
        for (BASE_TypedBuf<double>& ch : data)
            ch.Resize((int)start, false);
        delete result;
        return nullptr;
    }
    for (BASE_TypedBuf<double>& ch : data)
        ch.Resize((int)pos, false);
    return result;
}

int AudioFile::FormatForPath(const char* path, int internalFormat)
{
    const char* extension = Utils::GetFileExtension(Utils::GetFileName(path));
    int named = extension ? ExtensionToFormat(extension) : 0;
    if (named == 0) {
        if (internalFormat != -1)
            return internalFormat;
        return extension ? 0 : kExtensionFormats[0].format;
    }
    if (internalFormat == -1)
        return named;
    // The container follows the name; the sample encoding stays where the
    // container can hold it.
    int container = named & SF_FORMAT_TYPEMASK;
    if ((internalFormat & SF_FORMAT_TYPEMASK) == container)
        return internalFormat;
    int kept = container | (internalFormat & SF_FORMAT_SUBMASK);
    return EncodingFits(kept) ? kept : named;
}

bool AudioFile::Save(const char* path)
{
    if (!path || !*path)
        return false;
    int format = FormatForPath(path, mInternalFormat);
    if (format == 0 || mNumChannels <= 0)
        return false;

    // Write beside the target and move the finished file into place, so a
    // failed save leaves an existing file as it was.
    std::string target = path;
    struct stat st;
    bool exists = stat(path, &st) == 0;
    if (exists) {
        char* real = realpath(path, nullptr);
        if (real) {
            target = real;
            std::free(real);
        }
    }
    std::string temp;
    int fd = CreateSibling(target, &temp);
    if (fd < 0)
        return false;
    if (exists)
        fchmod(fd, st.st_mode & 07777);

    bool ok = false;
    SF_INFO info;
    std::memset(&info, 0, sizeof info);
    const long frames = mData->empty() ? 0 : (*mData)[0].GetSize();
    info.frames = frames;
    info.samplerate = (int)mSampleRate;
    info.channels = mNumChannels;
    info.format = format;
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (file) {
        if (IsIntegerEncoding(format))
            sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        ok = true;
        int channels = mNumChannels;
        int framesPerWrite = std::max(1, kChunkSamples / channels);
        std::vector<float> chunk(size_t(framesPerWrite) * channels);
        for (long pos = 0; ok && pos < frames; pos += framesPerWrite) {
            int count = (int)std::min<long>(framesPerWrite, frames - pos);
            for (int c = 0; c < channels; c++) {
                const BASE_TypedBuf<double>* ch = c < (int)mData->size() ? &(*mData)[c] : nullptr;
                for (int i = 0; i < count; i++) {
                    long k = pos + i;
                    chunk[size_t(i) * channels + c] = (ch && k < ch->GetSize()) ? (float)ch->Get()[k] : 0.0f;
                }
            }
            ok = sf_writef_float(file, chunk.data(), count) == count;
        }
        if (sf_close(file) != 0)
            ok = false;
    }
    if (ok && fsync(fd) != 0)
        ok = false;
    if (close(fd) != 0)
        ok = false;
    if (ok && rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

void AudioFile::Resample(double rate)
{
    if (rate == mSampleRate)
        return;
    // Convert every channel before replacing any: a conversion that yields
    // nothing from samples (a length beyond what a buffer holds) leaves the
    // document as it was rather than emptying a channel.
    std::vector<BASE_TypedBuf<double>> converted(mData->size());
    for (size_t c = 0; c < mData->size(); c++) {
        Resampler2::Resample((*mData)[c], &converted[c], mSampleRate, rate);
        if (converted[c].GetSize() == 0 && (*mData)[c].GetSize() > 0)
            return;
    }
    for (size_t c = 0; c < mData->size(); c++)
        (*mData)[c] = std::move(converted[c]);
    mSampleRate = rate;
}

void AudioFile::Resample2(double rate)
{
    if (rate == mSampleRate || mSampleRate <= 0)
        return;
    Resample(rate);
}

void AudioFile::GetData(int channel, BASE_TypedBuf<double>** buffer)
{
    if (channel >= 0 && channel < (int)mData->size())
        *buffer = &(*mData)[channel];
}

void AudioFile::SetData(int channel, const BASE_TypedBuf<double>& samples, long length)
{
    if (channel < 0 || channel >= (int)mData->size())
        return;
    (*mData)[channel] = samples;
    if (length > 0)
        Utils::ResizeFillZeros(&(*mData)[channel], (int)std::min<long>(length, INT_MAX));
}
