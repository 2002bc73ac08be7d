#include "dsp/audiofile.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sndfile.h>
#include <soxr.h>

#include "base/beside.h"
#include "base/replacefile.h"
#include "dsp/utils.h"

typedef SF_BROADCAST_INFO_VAR(16384) BroadcastInfo;
typedef SF_CART_INFO_VAR(16384) CartInfo;

struct AudioFileMetadata {
  struct Chunk {
    std::string id;
    std::vector<char> data;
    // A WAV file's cue points or loops that the library read, and so writes
    // itself where it can: carried only where it cannot (RawCarried).
    bool libraryWrites = false;
  };

  int container = 0;  // SF_FORMAT_TYPEMASK part of the file's format
  // A WAV file's sizes and fields are big-endian (RIFX).
  bool bigEndian = false;
  double sampleRate = 0;
  std::vector<std::pair<int, std::string>> strings;
  std::vector<int> channelMap;
  std::vector<SF_CUE_POINT> cues;
  bool hasInstrument = false;
  SF_INSTRUMENT instrument;
  bool hasBroadcast = false;
  BroadcastInfo broadcast;
  bool hasCart = false;
  CartInfo cart;
  bool ambisonic = false;
  std::vector<Chunk> chunks;
};

namespace {
const int kChunkSamples = 4096;
const long kMaxReserveFrames = 1L << 22;
// Channels of at least this many frames are mapped in beside the reading, a
// stretch of this many frames of every channel at a time (8 MB each).
const long kMapInFrames = 1L << 20;
// A file's own chunks are carried up to this size each.
const uint64_t kMaxChunkBytes = 64u << 20;
// Chunks looked at in a file, those of the library included: what follows
// them is not carried over (a hostile file of millions of empty chunks
// would take seconds and hundreds of MB to open and save).
const int kMaxChunks = 65536;
// Entries read from an RF64 file's table of large chunk sizes.
const uint64_t kMaxSizeTable = 4096;
// Room left for the header when deciding whether a WAV passes 4 GiB.
const unsigned long long kWavHeaderRoom = 1ull << 20;

// Sizes every channel to frames; false, with *capacity unchanged, beyond
// INT_MAX frames or when memory runs out.
bool Reserve(std::vector<BASE_TypedBuf<double>>* channels, long frames, long* capacity) {
  if (frames <= 0 || frames > INT_MAX) return false;
  for (BASE_TypedBuf<double>& ch : *channels)
    if (!ch.Resize((int)frames, false)) return false;
  *capacity = frames;
  return true;
}

struct ExtensionFormat {
  const char* extension;
  int format;  // the container's default
};

const ExtensionFormat kExtensionFormats[] = {
    {"wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},    {"aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},  {"aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},
    {"w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},    {"rf64", SF_FORMAT_RF64 | SF_FORMAT_FLOAT},
    {"au", SF_FORMAT_AU | SF_FORMAT_FLOAT},      {"snd", SF_FORMAT_AU | SF_FORMAT_FLOAT},
};

// The format a known extension names, 0 for an unknown one.
int ExtensionToFormat(const char* extension) {
  for (const ExtensionFormat& e : kExtensionFormats)
    if (strcasecmp(extension, e.extension) == 0) return e.format;
  return 0;
}

bool IsWavFamily(int container) {
  return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64;
}

// Containers whose variants one extension covers count as one.
bool SameFamily(int a, int b) { return a == b || (IsWavFamily(a) && IsWavFamily(b)); }

bool FormatFits(int format) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.format = format;
  info.channels = 1;
  info.samplerate = 44100;
  return sf_format_check(&info) != 0;
}

bool IsFloatEncoding(int format) {
  int encoding = format & SF_FORMAT_SUBMASK;
  return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

// Whether a file written with frames frames in format, read back with read
// frames, holds them: exactly for plain samples; codecs that code whole
// blocks add up to a block of silence; lossy codecs only promise sound.
bool FramesFit(int format, long frames, long read) {
  int container = format & SF_FORMAT_TYPEMASK;
  if (container == SF_FORMAT_OGG || container == SF_FORMAT_MPEG) return read > 0;
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
      if (container != SF_FORMAT_VOC) return read == frames;
      break;
    default: break;
  }
  return read >= frames && read - frames <= 8192;
}

int BytesPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 1;
  }
}

// -1..1, NaN as 0.
double Clip(double x) {
  if (x > 1.0) return 1.0;
  if (x < -1.0) return -1.0;
  return x == x ? x : 0.0;
}

// An AIFF application chunk with the library's signature: the library writes
// one of these for the software string.
bool IsLibraryApplication(const std::string& id, const std::vector<char>& data) {
  return id == "APPL" && data.size() >= 4 && std::memcmp(data.data(), "m3ga", 4) == 0;
}

// A WAV chunk that the library writes from what it read of it: cue points,
// instrument, broadcast or cart info. One it did not read (too short for
// it, say) is the file's own.
bool LibraryRead(const std::string& id, const AudioFileMetadata& meta) {
  return (id == "cue " && !meta.cues.empty()) || (id == "smpl" && meta.hasInstrument) ||
         (id == "bext" && meta.hasBroadcast) || (id == "cart" && meta.hasCart);
}

// Chunks that the library writes itself (from the format, the samples or the
// metadata it read) or that only pad; every other chunk is the file's own
// and is carried over, also those the library reads but never writes: a WAV
// file's inst, an AIFF file's INST and basc, and its MARK (which the library
// would write from the cue points, but not beside an INST, whose loops refer
// to its markers).
bool LibraryOwnsChunk(const AudioFileMetadata& meta, const std::string& id, const std::vector<char>& data) {
  static const char* const kWav[] = {"fmt ", "data", "fact", "PEAK", "ds64", "JUNK", "junk", "PAD ", "FLLR"};
  static const char* const kAiff[] = {"COMM", "SSND", "FVER", "NAME", "AUTH", "(c) ", "ANNO", "PEAK", "CHAN"};
  if (IsWavFamily(meta.container)) {
    // LIST INFO holds the strings, which go through the library's own calls.
    if (id == "LIST" && (data.size() < 4 || std::memcmp(data.data(), "INFO", 4) == 0)) return true;
    for (const char* own : kWav)
      if (id == own) return true;
    return LibraryRead(id, meta);
  }
  for (const char* own : kAiff)
    if (id == own) return true;
  return IsLibraryApplication(id, data);
}

// A chunk id is four printable ASCII characters.
bool IsChunkId(const char* id) {
  for (int i = 0; i < 4; i++)
    if (id[i] < 0x20 || id[i] > 0x7e) return false;
  return true;
}

uint32_t Get32(const unsigned char* b, bool big) {
  return big ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
             : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

uint64_t Get64(const unsigned char* b) { return Get32(b, false) | uint64_t(Get32(b + 4, false)) << 32; }

// Reads a WAV (RIFF, RIFX, RF64, BW64) or AIFF (AIFF, AIFF-C) file's chunks
// from its own bytes: each one's id, where its data starts and how long it
// is (an RF64 chunk's size from the ds64 chunk where its own field says so).
class ChunkWalker {
 public:
  struct Place {
    char id[4];
    uint64_t at, size;
  };

  // False when fd holds no such form.
  bool Start(int fd) {
    struct stat st;
    unsigned char head[12];
    if (fstat(fd, &st) != 0 || !Read(fd, 0, head, 12)) return false;
    mFd = fd;
    mFileSize = (uint64_t)st.st_size;
    bool wave = std::memcmp(head + 8, "WAVE", 4) == 0;
    bool aiff = std::memcmp(head + 8, "AIFF", 4) == 0 || std::memcmp(head + 8, "AIFC", 4) == 0;
    mRf64 = wave && (std::memcmp(head, "RF64", 4) == 0 || std::memcmp(head, "BW64", 4) == 0);
    mAiff = aiff && std::memcmp(head, "FORM", 4) == 0;
    mBig = (wave && std::memcmp(head, "RIFX", 4) == 0) || mAiff;
    if (!mRf64 && !mBig && !(wave && std::memcmp(head, "RIFF", 4) == 0)) return false;
    mAt = 12;
    return !mRf64 || ReadSizeTable();
  }

  // The next chunk, or false at the end of the chunk list. The list ends
  // with the file, after kMaxChunks chunks, at anything that is no chunk
  // header, or at a chunk that runs past the file's end: such a chunk is not
  // whole (the file was cut short or its sizes are wrong), so it is not
  // taken, and nothing after it can be found.
  bool Next(Place* place) {
    if (mCount == kMaxChunks || !HeaderAt(mAt, place)) return false;
    mCount++;
    uint64_t next = place->at + place->size;
    // An odd chunk is followed by a pad byte; a writer that left it out is
    // told by a whole chunk starting right after the data, and another
    // header (or the file's end) after that one, where there is none such
    // after the pad byte.
    if ((place->size & 1) && next < mFileSize) next += Chains(next + 1) || !Chains(next) ? 1 : 0;
    mAt = next;
    return true;
  }

  bool ReadData(const Place& place, char* data) const { return Read(mFd, place.at, data, (size_t)place.size); }

  // Whether the form is a big-endian WAV (RIFX).
  bool Rifx() const { return mBig && !mAiff; }

 private:
  static bool Read(int fd, uint64_t at, void* data, size_t bytes) {
    for (size_t done = 0; done < bytes;) {
      ssize_t n = pread(fd, static_cast<char*>(data) + done, bytes - done, off_t(at + done));
      if (n <= 0) return false;
      done += (size_t)n;
    }
    return true;
  }

  // Whether a whole chunk starts at: a header with an id and a size that the
  // file holds.
  bool HeaderAt(uint64_t at, Place* place) const {
    unsigned char head[8];
    if (at + 8 > mFileSize || !Read(mFd, at, head, 8) || !IsChunkId(reinterpret_cast<const char*>(head))) return false;
    std::memcpy(place->id, head, 4);
    place->at = at + 8;
    place->size = Get32(head + 4, mBig);
    if (mRf64 && place->size == 0xffffffffu && !LargeSize(place->id, &place->size)) return false;
    return place->size <= mFileSize - place->at;
  }

  // Whether a whole chunk starts at and is followed by another chunk header,
  // or by the file's end, its pad byte there or not.
  bool Chains(uint64_t at) const {
    Place place, after;
    if (!HeaderAt(at, &place)) return false;
    uint64_t end = place.at + place.size;
    bool odd = place.size & 1;
    return end == mFileSize || (odd && end + 1 == mFileSize) || HeaderAt(end, &after) ||
           (odd && HeaderAt(end + 1, &after));
  }

  // RF64's ds64 chunk: the data's size, then a table of other chunks' sizes.
  bool ReadSizeTable() {
    unsigned char ds64[36];
    if (!Read(mFd, 12, ds64, sizeof ds64) || std::memcmp(ds64, "ds64", 4) != 0) return false;
    uint32_t size = Get32(ds64 + 4, false);
    if (size < 28 || size > mFileSize) return false;
    mDataSize = Get64(ds64 + 16);
    uint64_t entries = std::min<uint64_t>({Get32(ds64 + 32, false), (size - 28) / 12, kMaxSizeTable});
    for (uint64_t i = 0; i < entries; i++) {
      unsigned char entry[12];
      if (!Read(mFd, 48 + 12 * i, entry, 12)) break;
      mTable.emplace_back(std::string(reinterpret_cast<const char*>(entry), 4), Get64(entry + 4));
    }
    return true;
  }

  bool LargeSize(const char* id, uint64_t* size) const {
    if (std::memcmp(id, "data", 4) == 0) {
      *size = mDataSize;
      return true;
    }
    for (const std::pair<std::string, uint64_t>& entry : mTable)
      if (entry.first.compare(0, 4, id, 4) == 0) {
        *size = entry.second;
        return true;
      }
    return false;
  }

  int mFd = -1, mCount = 0;
  uint64_t mFileSize = 0, mAt = 0, mDataSize = 0;
  bool mBig = false, mRf64 = false, mAiff = false;
  std::vector<std::pair<std::string, uint64_t>> mTable;
};

// A sound file opened for the library to read. The library reads a
// big-endian WAV's (RIFX) cue and cart chunks in the wrong byte order, and
// with them every size and sample after them; such chunks are shown to it
// as padding ("JUNK"), and the sound-file layer carries them itself as the
// file's own. Other files the library opens by their path. Keep the view
// until the library's file is closed. One thread.
class LibraryView {
 public:
  LibraryView() = default;
  LibraryView(const LibraryView&) = delete;
  LibraryView& operator=(const LibraryView&) = delete;
  ~LibraryView() {
    if (mFd >= 0) close(mFd);
  }

  // sf_open(path, SFM_READ, info) as seen through the view; null when the
  // library cannot open it. Throws std::bad_alloc when the list of chunks to
  // hide cannot be held.
  SNDFILE* Open(const char* path, SF_INFO* info) {
    mFd = open(path, O_RDONLY | O_CLOEXEC);
    ChunkWalker walker;
    ChunkWalker::Place place;
    if (mFd >= 0 && walker.Start(mFd) && walker.Rifx())
      while (walker.Next(&place))
        if (std::memcmp(place.id, "cue ", 4) == 0 || std::memcmp(place.id, "cart", 4) == 0)
          mHidden.push_back(place.at - 8);
    struct stat st;
    if (mHidden.empty() || fstat(mFd, &st) != 0) return sf_open(path, SFM_READ, info);
    mSize = (sf_count_t)st.st_size;
    return sf_open_virtual(&mIo, SFM_READ, info, this);
  }

 private:
  static LibraryView* Of(void* self) { return static_cast<LibraryView*>(self); }
  static sf_count_t Length(void* self) { return Of(self)->mSize; }
  static sf_count_t Tell(void* self) { return Of(self)->mPos; }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    LibraryView* v = Of(self);
    sf_count_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? v->mPos + offset : v->mSize + offset;
    if (to < 0) return -1;
    return v->mPos = to;
  }
  static sf_count_t Read(void* data, sf_count_t count, void* self) {
    LibraryView* v = Of(self);
    ssize_t n = count > 0 ? pread(v->mFd, data, (size_t)count, (off_t)v->mPos) : 0;
    if (n <= 0) return 0;
    char* bytes = static_cast<char*>(data);
    // Only the ids that the bytes read overlap are looked at: a file of
    // thousands of such chunks is read as fast as one of a few.
    uint64_t from = (uint64_t)v->mPos, to = from + (uint64_t)n;
    for (auto at = std::lower_bound(v->mHidden.begin(), v->mHidden.end(), from < 3 ? 0 : from - 3);
         at != v->mHidden.end() && *at < to; ++at)
      for (uint64_t k = 0; k < 4; k++)
        if (*at + k >= from && *at + k < to) bytes[*at + k - from] = "JUNK"[k];
    v->mPos += n;
    return n;
  }

  SF_VIRTUAL_IO mIo = {&LibraryView::Length, &LibraryView::Seek, &LibraryView::Read, &LibraryView::Write,
                       &LibraryView::Tell};
  int mFd = -1;
  sf_count_t mSize = 0, mPos = 0;
  // Where the ids of the chunks hidden from the library start, in the
  // file's order.
  std::vector<uint64_t> mHidden;
};

// The file's own chunks (those the library does not write itself), up to
// kMaxChunkBytes each, in their order, and the texts of the library's own
// AIFF application chunks.
void ReadChunks(const char* path, int container, AudioFileMetadata* meta, std::vector<std::string>* libraryTexts) {
  if (!IsWavFamily(container) && container != SF_FORMAT_AIFF) return;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // Closed also when memory runs out.
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* d) { close(*d); });
  ChunkWalker walker;
  ChunkWalker::Place place;
  if (walker.Start(fd)) {
    meta->bigEndian = walker.Rifx();
    while (walker.Next(&place)) {
      AudioFileMetadata::Chunk chunk;
      chunk.id.assign(place.id, 4);
      // The samples are not read twice.
      if (place.size > kMaxChunkBytes || chunk.id == "data" || chunk.id == "SSND") continue;
      chunk.data.resize((size_t)place.size);
      if (!walker.ReadData(place, chunk.data.data())) continue;
      if (IsLibraryApplication(chunk.id, chunk.data))
        libraryTexts->emplace_back(chunk.data.data() + 4, strnlen(chunk.data.data() + 4, chunk.data.size() - 4));
      else {
        // The cue points and loops that the library read are kept for a
        // save that carries them itself (RawCarried).
        bool own = LibraryOwnsChunk(*meta, chunk.id, chunk.data);
        chunk.libraryWrites = own && (chunk.id == "cue " || chunk.id == "smpl");
        if (!own || chunk.libraryWrites) meta->chunks.push_back(std::move(chunk));
      }
    }
  }
}

std::shared_ptr<AudioFileMetadata> ReadMetadata(SNDFILE* file, const SF_INFO& info, const char* path) {
  std::shared_ptr<AudioFileMetadata> meta = std::make_shared<AudioFileMetadata>();
  meta->container = info.format & SF_FORMAT_TYPEMASK;
  meta->sampleRate = info.samplerate;
  for (int type = SF_STR_FIRST; type <= SF_STR_LAST; type++) {
    const char* s = sf_get_string(file, type);
    if (s) meta->strings.emplace_back(type, s);
  }
  std::vector<int> map(info.channels);
  if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) == SF_TRUE)
    meta->channelMap = map;

  uint32_t cueCount = 0;
  if (sf_command(file, SFC_GET_CUE_COUNT, &cueCount, sizeof cueCount) == SF_TRUE && cueCount > 0 && cueCount <= 65536) {
    // SF_CUES_VAR(cueCount): the count, then the points.
    std::vector<SF_CUE_POINT> points(cueCount + 1);
    size_t bytes = offsetof(SF_CUES, cue_points) + cueCount * sizeof(SF_CUE_POINT);
    if (sf_command(file, SFC_GET_CUE, points.data(), (int)bytes) == SF_TRUE) {
      uint32_t got;
      std::memcpy(&got, points.data(), sizeof got);
      const char* base = reinterpret_cast<const char*>(points.data()) + offsetof(SF_CUES, cue_points);
      meta->cues.resize(std::min(got, cueCount));
      std::memcpy(meta->cues.data(), base, meta->cues.size() * sizeof(SF_CUE_POINT));
    }
  }

  std::memset(&meta->instrument, 0, sizeof meta->instrument);
  meta->hasInstrument = sf_command(file, SFC_GET_INSTRUMENT, &meta->instrument, sizeof meta->instrument) == SF_TRUE;
  meta->instrument.loop_count = std::min(std::max(meta->instrument.loop_count, 0), 16);
  std::memset(&meta->broadcast, 0, sizeof meta->broadcast);
  meta->hasBroadcast = sf_command(file, SFC_GET_BROADCAST_INFO, &meta->broadcast, sizeof meta->broadcast) == SF_TRUE;
  std::memset(&meta->cart, 0, sizeof meta->cart);
  meta->hasCart = sf_command(file, SFC_GET_CART_INFO, &meta->cart, sizeof meta->cart) == SF_TRUE;
  meta->ambisonic = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX &&
                    sf_command(file, SFC_WAVEX_GET_AMBISONIC, nullptr, 0) == SF_AMBISONIC_B_FORMAT;
  std::vector<std::string> libraryTexts;
  ReadChunks(path, meta->container, meta.get(), &libraryTexts);
  // The library takes an AIFF file's software string from whichever
  // application chunk it read last and writes it as one of its own: the
  // string is the text of the library's own chunk, none without one (another
  // program's chunk is carried as it is).
  if (meta->container == SF_FORMAT_AIFF) {
    meta->strings.erase(std::remove_if(meta->strings.begin(), meta->strings.end(),
                                       [](const std::pair<int, std::string>& s) { return s.first == SF_STR_SOFTWARE; }),
                        meta->strings.end());
    if (!libraryTexts.empty()) meta->strings.emplace_back(SF_STR_SOFTWARE, libraryTexts.front());
  }
  return meta;
}

// A sample position at the metadata's rate, at rate.
uint32_t ScalePosition(uint32_t position, double from, double to) {
  if (from <= 0 || from == to) return position;
  double scaled = std::floor(position * (to / from) + 0.5);
  return scaled >= 4294967295.0 ? 0xffffffffu : (uint32_t)scaled;
}

// The library adds a line describing its own coding to the broadcast coding
// history of every file it writes; the line it added when this file was
// last written goes, so that saves do not pile them up.
void DropLibraryHistoryLine(BroadcastInfo* broadcast) {
  size_t size = std::min<size_t>(broadcast->coding_history_size, sizeof broadcast->coding_history - 1);
  std::string history(broadcast->coding_history, strnlen(broadcast->coding_history, size));
  size_t end = history.size();
  if (end >= 2 && history.compare(end - 2, 2, "\r\n") == 0) end -= 2;
  size_t start = history.rfind("\r\n", end == 0 ? 0 : end - 1);
  start = start == std::string::npos ? 0 : start + 2;
  std::string line = history.substr(start, end - start);
  if (line.compare(0, 2, "A=") != 0 || line.find(",T=libsndfile") == std::string::npos) return;
  std::memset(broadcast->coding_history + start, 0, sizeof broadcast->coding_history - start);
  broadcast->coding_history_size = (uint32_t)start;
}

// A WAV file's cue chunk larger than this goes byte for byte after the
// samples rather than through the library: the library's header (about 64 KB,
// where it may also write up to about 36 KB of broadcast, cart and loop info)
// would not hold it. 16 KiB is 682 cue points.
const size_t kLibraryCueBytes = 16u << 10;

// Which of a WAV file's cue points and loops that the library read a save
// carries byte for byte in the file's own chunks (with AppendChunks) instead
// of handing them to the library: both into RF64, where the library writes
// neither; loops into RIFX, which the library writes wrongly beside cue
// points (Load leaves a RIFX file's cue points to the file's own chunks), so
// that such a file comes back as it was; cue points for which the library's
// header has no room.
struct RawCarried {
  bool cues = false, loops = false;
};

// The chunk of meta with id that the library read, or null.
const AudioFileMetadata::Chunk* LibraryReadChunk(const AudioFileMetadata& meta, const char* id) {
  for (const AudioFileMetadata::Chunk& chunk : meta.chunks)
    if (chunk.libraryWrites && chunk.id == id) return &chunk;
  return nullptr;
}

// What a save in format of a file with meta whose own chunks it carries
// carries of those the library read.
RawCarried RawCarriedFor(const AudioFileMetadata& meta, int format) {
  RawCarried raw;
  bool rf64 = (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64;
  const AudioFileMetadata::Chunk* cues = LibraryReadChunk(meta, "cue ");
  raw.cues = cues && (rf64 || cues->data.size() > kLibraryCueBytes);
  raw.loops = LibraryReadChunk(meta, "smpl") && (rf64 || meta.bigEndian);
  return raw;
}

// Whether a save that carries raw writes chunk.
bool Carried(const AudioFileMetadata::Chunk& chunk, const RawCarried& raw) {
  if (!chunk.libraryWrites) return true;
  return chunk.id == "cue " ? raw.cues : raw.loops;
}

// Hands the metadata but the file's own chunks (AppendChunks writes those,
// where chunksCarried, and with them what raw names) to a file opened for
// writing, before any sample.
void WriteMetadata(SNDFILE* file, const SF_INFO& info, double rate, const AudioFileMetadata& meta, bool chunksCarried,
                   const RawCarried& raw) {
  int container = info.format & SF_FORMAT_TYPEMASK;
  // An AIFF file's cue points are the markers of its own MARK chunk.
  bool markersCarried = chunksCarried && container == SF_FORMAT_AIFF &&
                        std::any_of(meta.chunks.begin(), meta.chunks.end(),
                                    [](const AudioFileMetadata::Chunk& c) { return c.id == "MARK"; });
  for (const std::pair<int, std::string>& s : meta.strings) sf_set_string(file, s.first, s.second.c_str());
  if ((int)meta.channelMap.size() == info.channels)
    sf_command(file, SFC_SET_CHANNEL_MAP_INFO, const_cast<int*>(meta.channelMap.data()),
               int(meta.channelMap.size() * sizeof(int)));
  if (!meta.cues.empty() && !markersCarried && !raw.cues) {
    std::vector<SF_CUE_POINT> points(meta.cues.size() + 1);
    char* bytes = reinterpret_cast<char*>(points.data());
    uint32_t count = (uint32_t)meta.cues.size();
    std::memcpy(bytes, &count, sizeof count);
    SF_CUE_POINT* dst = reinterpret_cast<SF_CUE_POINT*>(bytes + offsetof(SF_CUES, cue_points));
    for (uint32_t i = 0; i < count; i++) {
      SF_CUE_POINT p = meta.cues[i];
      p.position = ScalePosition(p.position, meta.sampleRate, rate);
      p.sample_offset = ScalePosition(p.sample_offset, meta.sampleRate, rate);
      std::memcpy(dst + i, &p, sizeof p);
    }
    sf_command(file, SFC_SET_CUE, bytes, int(offsetof(SF_CUES, cue_points) + count * sizeof(SF_CUE_POINT)));
  }
  // The library writes no AIFF instrument chunk, and asking for one drops
  // the markers too.
  if (meta.hasInstrument && container != SF_FORMAT_AIFF && !raw.loops) {
    SF_INSTRUMENT instrument = meta.instrument;
    for (int i = 0; i < instrument.loop_count; i++) {
      instrument.loops[i].start = ScalePosition(instrument.loops[i].start, meta.sampleRate, rate);
      instrument.loops[i].end = ScalePosition(instrument.loops[i].end, meta.sampleRate, rate);
    }
    sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument);
  }
  if (meta.hasBroadcast) {
    std::unique_ptr<BroadcastInfo> broadcast(new BroadcastInfo(meta.broadcast));
    if (meta.sampleRate > 0 && meta.sampleRate != rate) {
      uint64_t t = (uint64_t(broadcast->time_reference_high) << 32) | broadcast->time_reference_low;
      t = (uint64_t)std::floor(double(t) * (rate / meta.sampleRate) + 0.5);
      broadcast->time_reference_low = uint32_t(t);
      broadcast->time_reference_high = uint32_t(t >> 32);
    }
    DropLibraryHistoryLine(broadcast.get());
    uint32_t history = std::min<uint32_t>(broadcast->coding_history_size, sizeof broadcast->coding_history - 1);
    sf_command(file, SFC_SET_BROADCAST_INFO, broadcast.get(),
               int(offsetof(BroadcastInfo, coding_history) + history + 1));
  }
  if (meta.hasCart) {
    uint32_t text = std::min<uint32_t>(meta.cart.tag_text_size, sizeof meta.cart.tag_text - 1);
    sf_command(file, SFC_SET_CART_INFO, const_cast<CartInfo*>(&meta.cart),
               int(offsetof(CartInfo, tag_text) + text + 1));
  }
  if (meta.ambisonic && container == SF_FORMAT_WAVEX)
    sf_command(file, SFC_WAVEX_SET_AMBISONIC, nullptr, SF_AMBISONIC_B_FORMAT);
}

// Bytes that a file's own chunks take after the samples (headers and pads).
unsigned long long ChunkBytes(const AudioFileMetadata& meta) {
  unsigned long long bytes = 0;
  for (const AudioFileMetadata::Chunk& chunk : meta.chunks) bytes += 8 + chunk.data.size() + (chunk.data.size() & 1);
  return bytes;
}

// size as 4 bytes, big-endian or little-endian.
std::string SizeBytes(uint32_t size, bool big) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; i++) bytes[big ? 3 - i : i] = char(size >> (8 * i));
  return bytes;
}

// Moves the 32-bit position at byte at of data, counted at rate from, to
// rate to; nothing where data ends before it. A last position (inclusive)
// moves with the position after it.
void ScaleField(std::vector<char>* data, size_t at, bool big, double from, double to, bool last = false) {
  if (at + 4 > data->size()) return;
  unsigned char* field = reinterpret_cast<unsigned char*>(data->data()) + at;
  uint32_t position = Get32(field, big);
  if (last && position == 0xffffffffu) return;
  uint32_t scaled = ScalePosition(last ? position + 1 : position, from, to);
  if (last && scaled > 0) scaled--;
  for (int k = 0; k < 4; k++) field[big ? 3 - k : k] = uint8_t(scaled >> (8 * k));
}

// Whether a chunk holds sample positions or lengths: an AIFF file's
// markers, a WAV file's cue points, loops and labels (whose texts may span a
// length from their cue point).
bool HoldsPositions(const AudioFileMetadata::Chunk& chunk, bool aiff) {
  if (aiff) return chunk.id == "MARK";
  return chunk.id == "cue " || chunk.id == "smpl" ||
         (chunk.id == "LIST" && chunk.data.size() >= 4 && std::memcmp(chunk.data.data(), "adtl", 4) == 0);
}

// A chunk that HoldsPositions with its positions and lengths moved from rate
// from to rate to (and a loop chunk's sample period with them).
std::vector<char> ScaledPositions(const AudioFileMetadata::Chunk& chunk, bool aiff, bool big, double from, double to) {
  std::vector<char> data = chunk.data;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.data());
  if (aiff) {
    unsigned count = data.size() >= 2 ? bytes[0] << 8 | bytes[1] : 0;
    size_t at = 2;
    for (unsigned i = 0; i < count && at + 7 <= data.size(); i++) {
      ScaleField(&data, at + 2, true, from, to);
      size_t name = 1 + bytes[at + 6];
      at += 6 + name + (name & 1);
    }
  } else if (chunk.id == "cue ") {
    uint32_t count = data.size() >= 4 ? Get32(bytes, big) : 0;
    for (size_t i = 0, at = 4; i < count && at + 24 <= data.size(); i++, at += 24) {
      ScaleField(&data, at + 4, big, from, to);
      ScaleField(&data, at + 20, big, from, to);
    }
  } else if (chunk.id == "LIST") {
    // A labelled text's length follows its cue point's id.
    for (size_t at = 4; at + 8 <= data.size();) {
      uint32_t size = Get32(bytes + at + 4, big);
      if (std::memcmp(bytes + at, "ltxt", 4) == 0 && size >= 8 && at + 8 + size <= data.size())
        ScaleField(&data, at + 12, big, from, to);
      at += 8 + (size_t)size + (size & 1);
    }
  } else if (data.size() >= 36) {
    ScaleField(&data, 8, big, to, from);
    uint32_t count = Get32(bytes + 28, big);
    for (size_t i = 0, at = 36; i < count && at + 24 <= data.size(); i++, at += 24) {
      ScaleField(&data, at + 8, big, from, to);
      ScaleField(&data, at + 12, big, from, to, true);
    }
  }
  return data;
}

// Appends the file's own chunks, byte for byte, after everything the library
// wrote into file (its header holds only about 50 KB of them) and sets the
// form's size to cover them: RIFF's or RIFX's, RF64's in its ds64 chunk,
// AIFF's. A chunk of odd length is followed by a pad byte. The positions of
// chunks that hold them (HoldsPositions), counted at rate from, are moved to
// rate to. Of the chunks the library read, only those raw names go. False,
// with errno set, when the disk refuses or the form would pass its 4 GiB.
bool AppendChunks(BASE_FileReplacement* file, const std::vector<AudioFileMetadata::Chunk>& chunks,
                  const RawCarried& raw, double from, double to) {
  char head[28];
  if (pread(file->Descriptor(), head, sizeof head, 0) != (ssize_t)sizeof head) {
    errno = EIO;
    return false;
  }
  bool big = std::memcmp(head, "FORM", 4) == 0 || std::memcmp(head, "RIFX", 4) == 0;
  bool rf64 = std::memcmp(head, "RF64", 4) == 0 && std::memcmp(head + 12, "ds64", 4) == 0;
  if (!big && !rf64 && std::memcmp(head, "RIFF", 4) != 0) {
    errno = EIO;
    return false;
  }
  off_t end = lseek(file->Descriptor(), 0, SEEK_END);
  auto put = [&](const void* data, size_t bytes) {
    if (!file->Write(data, bytes)) {
      errno = file->Error();
      return false;
    }
    end += (off_t)bytes;
    return true;
  };
  const char zero = 0;
  if (end < 0 || ((end & 1) && !put(&zero, 1))) return false;
  bool aiff = std::memcmp(head, "FORM", 4) == 0;
  for (const AudioFileMetadata::Chunk& chunk : chunks) {
    if (!Carried(chunk, raw)) continue;
    std::vector<char> scaled;
    if (HoldsPositions(chunk, aiff) && from > 0 && from != to) scaled = ScaledPositions(chunk, aiff, big, from, to);
    const std::vector<char>& data = scaled.empty() ? chunk.data : scaled;
    bool odd = data.size() & 1;
    std::string header = chunk.id + SizeBytes(uint32_t(data.size()), big);
    if (!put(header.data(), header.size()) || !put(data.data(), data.size()) || (odd && !put(&zero, 1))) return false;
  }
  unsigned long long form = (unsigned long long)end - 8;
  if (!rf64 && form > 0xffffffffull) {
    errno = EFBIG;
    return false;
  }
  std::string size = SizeBytes(uint32_t(form), big);
  if (rf64) size += SizeBytes(uint32_t(form >> 32), false);
  return lseek(file->Descriptor(), rf64 ? 20 : 4, SEEK_SET) >= 0 && put(size.data(), size.size());
}

// The library looks for the samples of a file it reads among its first
// 64 KiB only.
const uint64_t kLibraryHeaderBytes = 64u << 10;

// Whether a WAV or AIFF file that the library wrote into fd holds its
// samples' chunk where the library will find it again: it cuts a header that
// its metadata overfills (leaving out the samples' chunk), and reads none
// that starts past kLibraryHeaderBytes. True for other forms.
bool HeaderHeld(int fd) {
  ChunkWalker walker;
  ChunkWalker::Place place;
  if (!walker.Start(fd)) return true;
  while (walker.Next(&place))
    if (std::memcmp(place.id, "data", 4) == 0 || std::memcmp(place.id, "SSND", 4) == 0)
      return place.at <= kLibraryHeaderBytes;
  return false;
}

// Reads the written file back as Load would: the same container, channels
// and rate, and the frames written (FramesFit), every one decodable.
// *outOfMemory tells when its block could not be had.
bool ReadsBack(const std::string& path, const SF_INFO& written, long frames, bool* outOfMemory) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  LibraryView view;
  SNDFILE* file = view.Open(path.c_str(), &info);
  if (!file) return false;
  bool ok = (info.format & SF_FORMAT_TYPEMASK) == (written.format & SF_FORMAT_TYPEMASK) &&
            info.channels == written.channels && info.samplerate == written.samplerate;
  BASE_TypedBuf<double> block;
  double* chunk = ok ? block.Resize(kChunkSamples * info.channels) : nullptr;
  if (chunk) {
    sf_count_t total = 0, count;
    while ((count = sf_readf_double(file, chunk, kChunkSamples)) > 0) total += count;
    ok = FramesFit(written.format, frames, (long)total);
  } else {
    *outOfMemory = ok;
    ok = false;
  }
  sf_close(file);
  return ok;
}

// Very high quality, linear phase, flat (no roll-off) up to 95 % of the
// lower Nyquist frequency: a conversion there and back changes nothing in
// that band above the 28-bit noise floor.
soxr_quality_spec_t ConversionQuality() {
  soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_ROLLOFF_NONE);
  quality.passband_end = 0.95;
  return quality;
}

// Input samples handed to a streamed conversion per call.
const long kStreamInput = 1L << 16;

// in cut or zero-filled to length samples (<= 0: in's own length) into out;
// false, with out untouched, when the copy cannot be held.
bool CopyFitted(const BASE_TypedBuf<double>& in, long length, BASE_TypedBuf<double>* out) {
  if (length <= 0) length = in.GetSize();
  if (length > INT_MAX) return false;
  BASE_TypedBuf<double> copy;
  double* to = copy.Resize(static_cast<int>(length));
  if (!to && length > 0) return false;
  long kept = std::min<long>(length, in.GetSize());
  std::copy(in.Get(), in.Get() + kept, to);
  std::fill(to + kept, to + length, 0.0);
  *out = std::move(copy);
  return true;
}

// One channel from rate `from` to rate `to`, length frames.
bool ConvertChannel(const BASE_TypedBuf<double>& in, BASE_TypedBuf<double>* out, double from, double to, long frames) {
  if (!out->Resize((int)frames, true) && frames > 0) return false;
  if (frames == 0) return true;
  size_t done = 0;
  soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
  soxr_quality_spec_t quality = ConversionQuality();
  soxr_error_t error = soxr_oneshot(from, to, 1, in.Get(), (size_t)in.GetSize(), nullptr, out->Get(), (size_t)frames,
                                    &done, &io, &quality, nullptr);
  if (error) return false;
  std::fill(out->Get() + done, out->Get() + frames, 0.0);
  return true;
}
}  // namespace

AudioFile::AudioFile(int channelCount, double sampleRate, int internalFormat,
                     std::vector<BASE_TypedBuf<double>>* channels)
    : mNumChannels(channelCount),
      mSampleRate(sampleRate),
      mInternalFormat(internalFormat),
      mData(channels),
      mDataBorrowed(channels != nullptr) {
  if (!mData) mData = new std::vector<BASE_TypedBuf<double>>();
  mData->resize(std::max(channelCount, 0));
  mDataMissing.resize(mData->size(), false);
}

AudioFile::~AudioFile() {
  if (!mDataBorrowed) delete mData;
}

AudioFile* AudioFile::Load(const char* path, std::vector<BASE_TypedBuf<double>>* channels, bool* outOfMemory) {
  if (outOfMemory) *outOfMemory = false;
  if (!path) return nullptr;
  // Only a plain file is read: a pipe or a device would keep the reader
  // waiting (or reading) for ever.
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  LibraryView view;
  SNDFILE* file = nullptr;
  try {
    file = view.Open(path, &info);
  } catch (const std::bad_alloc&) {
    if (outOfMemory) *outOfMemory = true;
    return nullptr;
  }
  if (!file) return nullptr;
  if (info.frames <= 0 || info.channels <= 0 || info.frames > INT_MAX) {
    sf_close(file);
    return nullptr;
  }

  AudioFile* result = new AudioFile(info.channels, info.samplerate, info.format, channels);
  long fileBytes = (long)st.st_size;
  std::vector<BASE_TypedBuf<double>>& data = *result->mData;
  int numChannels = info.channels;
  int framesPerRead = std::max(1, kChunkSamples / numChannels);
  std::vector<double> chunk;
  try {
    result->mMetadata = ReadMetadata(file, info, path);
    chunk.resize(size_t(framesPerRead) * numChannels);
  } catch (const std::bad_alloc&) {
    sf_close(file);
    if (outOfMemory) *outOfMemory = true;
    delete result;
    return nullptr;
  }

  // Size every channel once for the frames the header announces, then fill
  // it chunk by chunk, growing as frames arrive (every value up to the final
  // length is written). A damaged header may claim far more than the file
  // holds: trust it up to kMaxReserveFrames, or up to one frame for every
  // channel's byte of the file (no plain encoding packs a sample tighter).
  long start = data[0].GetSize();
  long capacity = start;
  long trusted = std::max<long>(kMaxReserveFrames, fileBytes / numChannels);
  bool ok = Reserve(&data, start + std::min<long>(info.frames, trusted), &capacity);
  long pos = start;
  // How far the reading has come, for the helper below.
  std::atomic<long> readTo{start};
  auto read = [&] {
    while (ok) {
      sf_count_t count = sf_readf_double(file, chunk.data(), framesPerRead);
      if (count <= 0) break;
      if (pos + count > capacity &&
          !Reserve(&data, std::max<long>(pos + count, std::min<long>(capacity + capacity / 2, INT_MAX)), &capacity)) {
        ok = false;
        break;
      }
      for (int c = 0; c < numChannels; c++) {
        double* dst = data[c].Get() + pos;
        const double* src = chunk.data() + c;
        for (sf_count_t i = 0; i < count; i++) dst[i] = src[i * numChannels];
      }
      pos += count;
      readTo = pos;
    }
  };
  if (ok && capacity - start >= kMapInFrames) {
    // A long file's fresh channels are mapped in beside the reading, a
    // stretch of every channel at a time, no more than three stretches ahead
    // of where the reading writes: far cheaper than a page fault per page. So a
    // header that claims more than the file holds commits little of its
    // claim; should such a header make the reading move the channels, this
    // only maps in freed memory.
    std::vector<double*> blocks;
    for (BASE_TypedBuf<double>& ch : data) blocks.push_back(ch.Get() + start);
    long frames = capacity - start;
    std::atomic<bool> finished{false};
    BASE_RunBeside(
        [blocks, frames, start, &readTo, &finished] {
          for (long at = 0; at < frames && !finished; at += kMapInFrames) {
            while (!finished && at > readTo - start + 2 * kMapInFrames)
              std::this_thread::sleep_for(std::chrono::microseconds(500));
            for (double* block : blocks)
              BASE_MapIn(block + at, std::min(kMapInFrames, frames - at) * (int64_t)sizeof(double));
          }
        },
        [&] {
          read();
          finished = true;
        });
  } else {
    read();
  }
  sf_close(file);
  // Out of memory, or not one frame readable: no document.
  if (!ok || pos == start) {
    if (outOfMemory) *outOfMemory = !ok;
    for (BASE_TypedBuf<double>& ch : data) ch.Truncate((int)start, false);
    delete result;
    return nullptr;
  }
  for (BASE_TypedBuf<double>& ch : data) ch.Truncate((int)pos, false);
  return result;
}

int AudioFile::FormatForPath(const char* path, int internalFormat, long frames, int channels,
                             unsigned long long chunkBytes) {
  const char* extension = Utils::GetFileExtension(Utils::GetFileName(path));
  int named = extension ? ExtensionToFormat(extension) : 0;
  bool guessed = internalFormat != -1 && (internalFormat & SF_FORMAT_TYPEMASK) == SF_FORMAT_RAW;
  int format;
  if (guessed)
    format = named ? named : kExtensionFormats[0].format;
  else if (named == 0)
    format = internalFormat != -1 ? internalFormat : (extension ? 0 : kExtensionFormats[0].format);
  else if (internalFormat == -1)
    format = named;
  else if (SameFamily(internalFormat & SF_FORMAT_TYPEMASK, named & SF_FORMAT_TYPEMASK) &&
           (named & SF_FORMAT_TYPEMASK) != SF_FORMAT_RF64)
    format = internalFormat;
  else {
    // The container follows the name; the sample encoding stays where the
    // container can hold it.
    int kept = (named & SF_FORMAT_TYPEMASK) | (internalFormat & SF_FORMAT_SUBMASK);
    format = FormatFits(kept) ? kept : named;
  }
  int container = format & SF_FORMAT_TYPEMASK;
  unsigned long long bytes =
      (unsigned long long)std::max(frames, 0L) * std::max(channels, 0) * BytesPerSample(format) + chunkBytes;
  // RF64 is little-endian only: a big-endian WAV (RIFX) becomes a
  // little-endian one.
  if ((container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX) && bytes > 0xffffffffull - kWavHeaderRoom)
    format = SF_FORMAT_RF64 | (format & SF_FORMAT_SUBMASK);
  return format;
}

long AudioFile::GetNumFrames() const { return mData->empty() ? 0 : (*mData)[0].GetSize(); }

bool AudioFile::Save(const char* path) {
  mSaveOutOfMemory = false;
  mSaveHeaderFull = false;
  mSaveError = 0;
  if (std::find(mDataMissing.begin(), mDataMissing.end(), true) != mDataMissing.end()) return false;
  const int channels = mNumChannels;
  return SaveFrom(path, GetNumFrames(), [this, channels](long pos, int count, double* out) {
    for (int c = 0; c < channels; c++) {
      const BASE_TypedBuf<double>& ch = (*mData)[c];
      for (int i = 0; i < count; i++) {
        long k = pos + i;
        out[size_t(i) * channels + c] = k < ch.GetSize() ? ch.Get()[k] : 0.0;
      }
    }
    return true;
  });
}

bool AudioFile::SaveFrom(const char* path, long frames, const FrameSource& source) {
  mSaveOutOfMemory = false;
  mSaveHeaderFull = false;
  mSaveError = 0;
  if (!path || !*path || mNumChannels <= 0) return false;
  unsigned long long chunkBytes = mMetadata && IsWavFamily(mMetadata->container) ? ChunkBytes(*mMetadata) : 0;
  int format = FormatForPath(path, mInternalFormat, frames, mNumChannels, chunkBytes);
  if (format == 0) return false;

  // Write beside the target and move the finished file into place, so a
  // failed save leaves an existing file as it was (and a file the user may
  // not write is never replaced).
  BASE_FileReplacement replacement;
  if (!replacement.Open(path)) {
    mSaveError = replacement.Error();
    return false;
  }
  bool ok = false;
  try {
    ok = WriteFile(&replacement, format, frames, source);
  } catch (const std::bad_alloc&) {
    mSaveOutOfMemory = true;
    ok = false;
  }
  if (!ok) return false;  // the new file goes with replacement
  ok = replacement.Commit();
  mSaveError = replacement.Error();
  return ok;
}

bool AudioFile::SaveStep(bool done) {
  if (!done && mSaveError == 0) mSaveError = errno;
  return done;
}

// Writes the samples and metadata into the new file of replacement and
// reads it back; replacement keeps the file (flushing, closing and removing it).
bool AudioFile::WriteFile(BASE_FileReplacement* replacement, int format, long frames, const FrameSource& source) {
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  info.frames = frames;
  info.samplerate = (int)mSampleRate;
  info.channels = mNumChannels;
  info.format = format;
  int channels = mNumChannels;
  int framesPerWrite = std::max(1, kChunkSamples / channels);
  BASE_TypedBuf<double> block;
  double* chunk = block.Resize(framesPerWrite * channels);
  if (!chunk) return !(mSaveOutOfMemory = true);
  // Closed also when source throws.
  errno = 0;
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open_fd(replacement->Descriptor(), SFM_WRITE, &info, SF_FALSE),
                                                   sf_close);
  if (!SaveStep(file != nullptr)) return false;
  // The file's own chunks go into a form of its family and byte order (a
  // big-endian WAV's chunks hold big-endian fields).
  int container = format & SF_FORMAT_TYPEMASK;
  bool big = IsWavFamily(container) && (format & SF_FORMAT_ENDMASK) == SF_ENDIAN_BIG;
  const std::vector<AudioFileMetadata::Chunk>* chunks =
      mMetadata && SameFamily(mMetadata->container, container) && mMetadata->bigEndian == big ? &mMetadata->chunks
                                                                                              : nullptr;
  RawCarried raw = chunks ? RawCarriedFor(*mMetadata, format) : RawCarried();
  if (mMetadata) WriteMetadata(file.get(), info, info.samplerate, *mMetadata, chunks != nullptr, raw);
  bool keepValues = IsFloatEncoding(format);
  if (!keepValues) sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  bool ok = true;
  for (long pos = 0; ok && pos < frames; pos += framesPerWrite) {
    int count = (int)std::min<long>(framesPerWrite, frames - pos);
    ok = source(pos, count, chunk);
    if (!keepValues)
      for (int i = 0; i < count * channels; i++) chunk[i] = Clip(chunk[i]);
    errno = 0;
    ok = ok && SaveStep(sf_writef_double(file.get(), chunk, count) == count);
  }
  errno = 0;
  if (!SaveStep(sf_close(file.release()) == 0)) ok = false;
  bool headerHeld = !ok || HeaderHeld(replacement->Descriptor());
  if (ok && chunks && std::any_of(chunks->begin(), chunks->end(), [&raw](const AudioFileMetadata::Chunk& c) {
        return Carried(c, raw);
      }))
    ok = SaveStep(AppendChunks(replacement, *chunks, raw, mMetadata->sampleRate, info.samplerate));
  ok = ok && ReadsBack(replacement->NewPath(), info, frames, &mSaveOutOfMemory);
  mSaveHeaderFull = !ok && !headerHeld;
  return ok;
}

bool AudioFile::Resample(double rate, long frames) {
  if (rate == mSampleRate && frames <= 0) return true;
  if (!(rate > 0) || !(mSampleRate > 0) || !std::isfinite(rate)) return false;
  // Convert every channel before replacing any: a conversion that cannot be
  // held leaves the document as it was rather than emptying a channel.
  double length = frames > 0 ? (double)frames : std::floor(GetNumFrames() * (rate / mSampleRate));
  if (length > INT_MAX) return false;
  std::vector<BASE_TypedBuf<double>> converted(mData->size());
  for (size_t c = 0; c < mData->size(); c++) {
    const BASE_TypedBuf<double>& in = (*mData)[c];
    if (rate == mSampleRate) {
      if (!CopyFitted(in, (long)length, &converted[c])) return false;
    } else if (!ConvertChannel(in, &converted[c], mSampleRate, rate, (long)length)) {
      return false;
    }
  }
  for (size_t c = 0; c < mData->size(); c++) (*mData)[c] = std::move(converted[c]);
  mSampleRate = rate;
  return true;
}

void AudioFile::GetData(int channel, BASE_TypedBuf<double>** buffer) {
  if (channel >= 0 && channel < (int)mData->size()) *buffer = &(*mData)[channel];
}

bool AudioFile::SetData(int channel, const BASE_TypedBuf<double>& samples, long length) {
  if (channel < 0 || channel >= (int)mData->size()) return false;
  bool copied = CopyFitted(samples, length, &(*mData)[channel]);
  mDataMissing[channel] = !copied;
  return copied;
}

bool AudioFile::LoadSaveReload(const char* path, const char* savePath, std::string* why) {
  std::unique_ptr<AudioFile> loaded(Load(path));
  if (!loaded) return true;
  if (!loaded->Save(savePath)) {
    *why = "save failed";
    return false;
  }
  std::unique_ptr<AudioFile> back(Load(savePath));
  if (!back) {
    *why = "saved file does not load";
    return false;
  }
  if (back->GetNumChannels() != loaded->GetNumChannels() || back->GetSampleRate() != (int)loaded->GetSampleRate() ||
      !FramesFit(back->GetInternalFormat(), loaded->GetNumFrames(), back->GetNumFrames())) {
    *why = "saved file holds other channels, rate or length";
    return false;
  }
  return true;
}

// ---- AudioFileRateStream

AudioFileRateStream::AudioFileRateStream(Input input, long inLength, double from, double to, long outLength)
    : mInput(std::move(input)),
      mInLength(std::max(inLength, 0L)),
      mFrom(from),
      mTo(to),
      mOutLength(std::max(outLength, 0L)) {}

AudioFileRateStream::~AudioFileRateStream() { Restart(); }

void AudioFileRateStream::Restart() {
  if (mSoxr) soxr_delete(mSoxr);
  mSoxr = nullptr;
  mFetched = mPieceUsed = mPieceLength = mOutPos = 0;
  mFlushed = false;
}

bool AudioFileRateStream::Read(double* out, long n) {
  if (n <= 0) return false;
  if (!mSoxr && mOutPos == 0) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT64_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = ConversionQuality();
    mSoxr = soxr_create(mFrom, mTo, 1, &error, &io, &quality, nullptr);
    if (error || !mSoxr) {
      mSoxr = nullptr;
      return false;
    }
  }
  long got = 0;
  // The input goes in a piece at a time, then its end; the output stops at
  // its length, as a conversion of the whole channel would.
  while (got < n && mOutPos < mOutLength && !mFlushed) {
    size_t inDone = 0, outDone = 0;
    size_t want = (size_t)std::min(n - got, mOutLength - mOutPos);
    soxr_error_t error;
    if (mPieceUsed < mPieceLength || mFetched < mInLength) {
      if (mPieceUsed == mPieceLength) {
        long k = std::min(kStreamInput, mInLength - mFetched);
        if (!mPiece.Resize((int)kStreamInput, false) || !mInput(mFetched, k, mPiece.Get())) return false;
        mFetched += k;
        mPieceUsed = 0;
        mPieceLength = k;
      }
      error = soxr_process(mSoxr, mPiece.Get() + mPieceUsed, (size_t)(mPieceLength - mPieceUsed), &inDone, out + got,
                           want, &outDone);
      mPieceUsed += (long)inDone;
    } else {
      error = soxr_process(mSoxr, nullptr, 0, nullptr, out + got, want, &outDone);
      mFlushed = outDone == 0;
    }
    if (error) return false;
    got += (long)outDone;
    mOutPos += (long)outDone;
  }
  std::fill(out + got, out + n, 0.0);
  return true;
}
