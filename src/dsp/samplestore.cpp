#include "dsp/samplestore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace {
const int64_t kSample = static_cast<int64_t>(sizeof(double));
// Samples of one memory piece at most (a BASE_TypedBuf counts in ints).
const int64_t kMaxPiece = 1L << 26;

// Reads of the file left before the injected failures begin (negative: none).
std::atomic<int64_t> gReadsLeft{-1};
// Writes of the file left before the injected failures begin (negative:
// none), and the error they fail with.
std::atomic<int64_t> gWritesLeft{-1};
std::atomic<int> gWriteError{0};

// Takes one of the reads or writes left (-1: no limit); false when none is.
bool TakeOne(std::atomic<int64_t>* left) {
  int64_t n = left->load(std::memory_order_relaxed);
  while (n >= 0) {
    if (n == 0) return false;
    if (left->compare_exchange_weak(n, n - 1, std::memory_order_relaxed)) return true;
  }
  return true;
}

// Room in v for want elements, doubled as it grows (pieces come one at a
// time); false when it cannot be had.
template <class T>
bool Room(std::vector<T>* v, size_t want) {
  if (want <= v->capacity()) return true;
  try {
    v->reserve(std::max(want, 2 * v->capacity()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// path made (with its parents) as a folder only its owner may enter, or
// already a folder.
bool MakeFolder(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CacheFolder() {
  const char* cache = getenv("XDG_CACHE_HOME");
  if (cache && *cache == '/') return std::string(cache) + "/Zq-Vexel";
  const char* home = getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.cache/Zq-Vexel";
  return std::string();
}

std::string TempFolder() {
  const char* tmp = getenv("TMPDIR");
  return tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
}

// A new file of this user's alone in folder, open and already without a
// name; -1 when none can be made there.
int OpenNameless(const std::string& folder) {
  if (folder.empty()) return -1;
  std::string name = folder + "/history-XXXXXX";
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  unlink(path.data());
  fchmod(fd, 0600);
  return fd;
}

// Moves bytes between data and the file at offset with io (pread or
// pwrite), a gigabyte at most a call, across interruptions; false, with
// errno set (to noMore when the file takes or gives nothing more), when the
// file ends or fails first.
template <class Io, class Data>
bool Transfer(Io io, int fd, Data data, int64_t bytes, int64_t offset, int noMore) {
  while (bytes > 0) {
    ssize_t done = io(fd, data, static_cast<size_t>(std::min<int64_t>(bytes, 1L << 30)), offset);
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = noMore;
    if (done <= 0) return false;
    data += done;
    bytes -= done;
    offset += done;
  }
  return true;
}
}  // namespace

// ---- SampleStore

SampleStore::SampleStore(int64_t budgetBytes) : mBudget(budgetBytes < 0 ? DefaultBudget() : budgetBytes) {}

SampleStore::~SampleStore() {
  if (mFd >= 0) close(mFd);
}

int64_t SampleStore::DefaultBudget() {
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || size <= 0) return int64_t(1) << 30;
  return static_cast<int64_t>(pages) * size / 4;
}

void SampleStore::FailFileReadsAfter(int64_t count) {
  gReadsLeft.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

void SampleStore::FailFileWritesAfter(int64_t count, int error) {
  gWriteError.store(error, std::memory_order_relaxed);
  gWritesLeft.store(count < 0 ? -1 : count, std::memory_order_relaxed);
}

void SampleStore::SetBudget(int64_t bytes) { mBudget = bytes < 0 ? DefaultBudget() : bytes; }

bool SampleStore::TakeMemory(int64_t bytes) {
  if (mMemoryBytes + bytes > mBudget) return false;
  mMemoryBytes += bytes;
  return true;
}

void SampleStore::GiveMemory(int64_t bytes) { mMemoryBytes -= bytes; }

bool SampleStore::OpenFile() {
  if (mFd >= 0) return true;
  std::string cache = CacheFolder();
  if (!cache.empty() && MakeFolder(cache)) mFd = OpenNameless(cache);
  if (mFd < 0) mFd = OpenNameless(TempFolder());
  if (mFd < 0) mError = errno;
  return mFd >= 0;
}

int64_t SampleStore::Write(const double* samples, int64_t n) {
  int64_t bytes = n * kSample;
  if (bytes <= 0 || !OpenFile() || !ReserveFree()) return -1;
  // The first free stretch that holds it, else the end.
  int64_t offset = mFileEnd;
  auto fits = std::find_if(mFree.begin(), mFree.end(), [bytes](const Extent& e) { return e.bytes >= bytes; });
  if (fits != mFree.end()) offset = fits->offset;
  int injected = TakeOne(&gWritesLeft) ? 0 : gWriteError.load(std::memory_order_relaxed);
  if (injected != 0 || !Transfer(pwrite, mFd, reinterpret_cast<const char*>(samples), bytes, offset, ENOSPC)) {
    mError = injected != 0 ? injected : errno;
    return -1;
  }
  if (fits != mFree.end()) {
    fits->offset += bytes;
    fits->bytes -= bytes;
    if (fits->bytes == 0) mFree.erase(fits);
  } else {
    mFileEnd += bytes;
  }
  mFileBytes += bytes;
  mFilePieces++;
  return offset;
}

bool SampleStore::ReserveFree() {
  // Every free stretch ends where a piece in the file begins (merged, and
  // none at the file's end), so there are never more stretches than pieces;
  // a Free adds its stretch before merging it. With that room, giving a
  // piece back (from a backup's destructor, often when memory is short)
  // needs no memory.
  return Room(&mFree, static_cast<size_t>(mFilePieces) + 2);
}

bool SampleStore::Read(int64_t offset, double* samples, int64_t n) const {
  errno = EIO;
  if (mFd >= 0 && TakeOne(&gReadsLeft) &&
      Transfer(pread, mFd, reinterpret_cast<char*>(samples), n * kSample, offset, EIO))
    return true;
  mError = errno;
  return false;
}

void SampleStore::Free(int64_t offset, int64_t bytes) {
  mFileBytes -= bytes;
  mFilePieces--;
  if (mFileBytes == 0) {
    // Nothing held: the file is emptied.
    mFree.clear();
    mFileEnd = 0;
    if (ftruncate(mFd, 0) != 0) {
      // The space is used again all the same.
    }
    return;
  }
  // The disk's blocks go back now; the stretch is written again later.
  fallocate(mFd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, bytes);
  auto at =
      std::lower_bound(mFree.begin(), mFree.end(), offset, [](const Extent& e, int64_t o) { return e.offset < o; });
  // Within the room ReserveFree kept: no allocation.
  at = mFree.insert(at, Extent{offset, bytes});
  // Merged with its neighbours; a stretch reaching the end shortens the file.
  if (at + 1 != mFree.end() && at->offset + at->bytes == (at + 1)->offset) {
    at->bytes += (at + 1)->bytes;
    mFree.erase(at + 1);
  }
  if (at != mFree.begin() && (at - 1)->offset + (at - 1)->bytes == at->offset) {
    (at - 1)->bytes += at->bytes;
    at = mFree.erase(at) - 1;
  }
  if (at->offset + at->bytes == mFileEnd) {
    mFileEnd = at->offset;
    mFree.erase(at);
  }
}

// ---- SampleBackup

SampleBackup::SampleBackup(std::shared_ptr<SampleStore> store) : mStore(std::move(store)) {}

SampleBackup::~SampleBackup() {
  for (const Piece& piece : mPieces) GiveBack(piece);
}

void SampleBackup::GiveBack(const Piece& piece) {
  if (piece.offset >= 0)
    mStore->Free(piece.offset, piece.count * kSample);
  else
    mStore->GiveMemory(piece.count * kSample);
}

bool SampleBackup::Reserve(int64_t more) { return Room(&mPieces, mPieces.size() + static_cast<size_t>(more)); }

bool SampleBackup::Append(const double* samples, int64_t n) {
  // The list's room first: once a piece holds samples nothing throws.
  size_t held = mPieces.size();
  if (!Reserve((std::max<int64_t>(n, 0) + kMaxPiece - 1) / kMaxPiece)) return false;
  // Undoes what this call added so far.
  auto giveBack = [this, held] {
    for (size_t i = held; i < mPieces.size(); i++) GiveBack(mPieces[i]);
    mPieces.erase(mPieces.begin() + static_cast<std::ptrdiff_t>(held), mPieces.end());
    return false;
  };
  for (int64_t done = 0; done < n;) {
    Piece piece;
    piece.start = mSize + done;
    piece.count = std::min(n - done, kMaxPiece);
    int64_t bytes = piece.count * kSample;
    if (mStore->TakeMemory(bytes)) {
      if (!piece.memory.Set(samples + done, static_cast<int>(piece.count))) {
        mStore->GiveMemory(bytes);
        return giveBack();
      }
    } else {
      piece.offset = mStore->Write(samples + done, piece.count);
      if (piece.offset < 0) return giveBack();
    }
    done += piece.count;
    mPieces.push_back(std::move(piece));
  }
  mSize += n;
  return true;
}

double* SampleBackup::Extend(int64_t n) {
  if (n <= 0 || n > kMaxPiece || !Reserve(1) || !mStore->TakeMemory(n * kSample)) return nullptr;
  Piece piece;
  piece.start = mSize;
  piece.count = n;
  if (!piece.memory.Resize(static_cast<int>(n), false)) {
    mStore->GiveMemory(n * kSample);
    return nullptr;
  }
  mPieces.push_back(std::move(piece));
  mSize += n;
  return mPieces.back().memory.Get();
}

bool SampleBackup::Read(int64_t pos, int64_t n, double* out) const {
  if (pos < 0 || n < 0 || pos + n > mSize) return false;
  auto first = std::upper_bound(mPieces.begin(), mPieces.end(), pos,
                                [](int64_t p, const Piece& piece) { return p < piece.start; });
  for (auto piece = first == mPieces.begin() ? first : first - 1; n > 0 && piece != mPieces.end(); ++piece) {
    int64_t skip = pos - piece->start, count = std::min(n, piece->count - skip);
    if (piece->offset >= 0) {
      if (!mStore->Read(piece->offset + skip * kSample, out, count)) return false;
    } else {
      std::copy(piece->memory.Get() + skip, piece->memory.Get() + skip + count, out);
    }
    out += count;
    pos += count;
    n -= count;
  }
  return n == 0;
}

bool SampleBackup::Verify() const {
  const int64_t block = 1 << 16;
  BASE_TypedBuf<double> scratch;
  if (GetFileSamples() > 0 && !scratch.Resize(static_cast<int>(block))) return false;
  for (const Piece& piece : mPieces) {
    if (piece.offset < 0) continue;
    for (int64_t done = 0; done < piece.count; done += block) {
      int64_t n = std::min(block, piece.count - done);
      if (!mStore->Read(piece.offset + done * kSample, scratch.Get(), n)) return false;
    }
  }
  return true;
}

int64_t SampleBackup::GetFileSamples() const {
  int64_t n = 0;
  for (const Piece& piece : mPieces)
    if (piece.offset >= 0) n += piece.count;
  return n;
}
