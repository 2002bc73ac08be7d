// Storage for the samples the undo history keeps: in memory up to a budget,
// the rest in a private temporary file.
//
// SampleStore is shared by every SampleBackup of one history. It counts the
// bytes its backups hold in memory against the budget (a quarter of the
// physical memory by default) and holds the rest in one temporary file,
// opened on the first sample that does not fit: mode 0600, in
// $XDG_CACHE_HOME/Zq-Vexel (~/.cache/Zq-Vexel), or in $TMPDIR (/tmp) when
// that folder cannot be made. The file loses its name as soon as it is
// open, so nothing of it outlives the process, however that ends. Stretches
// of it that a backup gives back are freed on the disk and used again; the
// file is emptied when the last one goes.
//
// SampleBackup is one edit's replaced samples of one channel: written in
// order, block by block (or given room in memory that the caller fills),
// and read back in blocks. Whatever it holds goes back to the store when it
// is destroyed, which needs no memory (the store keeps the room for it when
// a piece goes into the file) and so cannot fail.
//
// Not thread-safe: one thread (the editor's main thread, under the plug-in
// mutex) uses a store and its backups.
#pragma once

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/heapbuf.h"

class SampleStore {
 public:
  // budgetBytes < 0: the default budget.
  explicit SampleStore(int64_t budgetBytes = -1);
  ~SampleStore();
  SampleStore(const SampleStore&) = delete;
  SampleStore& operator=(const SampleStore&) = delete;

  // A quarter of the physical memory (1 GiB where it cannot be known).
  static int64_t DefaultBudget();
  // Bytes of samples held in memory at most; < 0 the default. What is held
  // already stays where it is.
  void SetBudget(int64_t bytes);
  int64_t GetBudget() const { return mBudget; }
  // Bytes of samples held in memory and in the file now.
  int64_t GetMemoryBytes() const { return mMemoryBytes; }
  int64_t GetFileBytes() const { return mFileBytes; }
  // The temporary file's descriptor (-1 before the first spill): for tests.
  int GetFileDescriptor() const { return mFd; }
  // The system's error number (errno) of the last write or read of the file
  // that failed, or of its making (0: none since the last ClearError).
  int GetError() const { return mError; }
  void ClearError() { mError = 0; }

  // For tests of what a failed read leaves: after count more reads of any
  // store's file succeed, every further one fails (with EIO) until this is
  // called again; a negative count (the default) lets every read through.
  // Any thread.
  static void FailFileReadsAfter(int64_t count);
  // For tests of a disk that is full (ENOSPC) or over quota: after count
  // more writes of any store's file succeed, every further one fails with
  // error until this is called again; a negative count lets every write
  // through. Any thread.
  static void FailFileWritesAfter(int64_t count, int error = ENOSPC);

 private:
  friend class SampleBackup;
  struct Extent {
    int64_t offset;
    int64_t bytes;
  };
  // Counts bytes against the budget; false (nothing counted) when they do
  // not fit.
  bool TakeMemory(int64_t bytes);
  void GiveMemory(int64_t bytes);
  // Writes n samples into the file as one piece; their offset, or -1 when
  // the file cannot be made or written, or the room to free the piece
  // cannot be had (nothing is then held).
  int64_t Write(const double* samples, int64_t n);
  bool Read(int64_t offset, double* samples, int64_t n) const;
  // Gives a piece that Write wrote back; needs no memory, so it cannot fail.
  void Free(int64_t offset, int64_t bytes);
  // Room in the list of free stretches for the pieces in the file and one
  // more; false when it cannot be had.
  bool ReserveFree();
  bool OpenFile();

  int64_t mBudget;
  int64_t mMemoryBytes = 0;
  mutable int mError = 0;
  int64_t mFileBytes = 0;
  int mFd = -1;
  // The file's end, its free stretches before it (sorted, merged) and the
  // pieces it holds.
  int64_t mFileEnd = 0;
  std::vector<Extent> mFree;
  int64_t mFilePieces = 0;
};

class SampleBackup {
 public:
  explicit SampleBackup(std::shared_ptr<SampleStore> store);
  ~SampleBackup();
  SampleBackup(const SampleBackup&) = delete;
  SampleBackup& operator=(const SampleBackup&) = delete;

  // Appends n samples, to memory while the budget allows, else to the file.
  // False, with nothing appended, when neither can take them (or the list
  // of its pieces cannot grow).
  bool Append(const double* samples, int64_t n);
  // Appends room for n samples in memory when the budget and the memory
  // allow: where they go, for the caller to write (from any threads, before
  // the backup is read); null, with nothing appended, otherwise (Append
  // then puts them where they fit). The room is fresh memory: its first
  // writes, shared among threads, take the system's page clearing with them.
  double* Extend(int64_t n);
  // Samples [pos, pos + n) into out; false when they are not all held or the
  // file cannot be read (out may then be partly written).
  bool Read(int64_t pos, int64_t n, double* out) const;
  // Reads through everything held in the file, a block at a time, so that
  // an undo knows it can read its samples before it writes any back (in
  // memory of a block, however much the file holds). False when a read
  // fails (the store keeps the reason) or the block cannot be allocated.
  bool Verify() const;
  int64_t GetSize() const { return mSize; }
  // Samples of it held in the file.
  int64_t GetFileSamples() const;

 private:
  struct Piece {
    int64_t start = 0;
    int64_t count = 0;
    BASE_TypedBuf<double> memory;
    int64_t offset = -1;  // in the file, when not in memory
  };
  // Gives a piece's memory or file stretch back to the store.
  void GiveBack(const Piece& piece);
  // Room in the list for more pieces, so that adding them cannot throw;
  // false when it cannot be had.
  bool Reserve(int64_t more);

  std::shared_ptr<SampleStore> mStore;
  std::vector<Piece> mPieces;
  int64_t mSize = 0;
};
