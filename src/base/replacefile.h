// BASE_FileReplacement: replaces a file whole, so that a reader sees either
// the old file or the complete new one, and a failure at any step (a full
// disk, a folder it may not write, a crash) leaves the old file byte for byte
// as it was.
//
// Open makes a new file beside the target (created here, never an existing
// one, named ".<name>.save-<pid>-<counter>"), after removing such files that
// processes since gone left beside the same target (a new file that some
// process still holds locked is live, whatever its id says). The target is
// the file a link leads to, also one that does not exist yet (it is made
// there), so a link stays a link; a link whose end has a full name longer
// than the system takes is refused (ENAMETOOLONG). Only a plain file is
// replaced: a folder (EISDIR), a pipe, socket or device (ENOTSUP) is refused,
// as is an existing file that this thread may not write. The new file is its
// owner's alone (0600) while it is written; Commit gives it the old file's
// permission bits and group (a group it cannot have, or a new file whose
// group it cannot tell: its group bits dropped; a file that did not exist:
// the bits a plain file made there would have, from the mode asked for, 0666
// by default, less the umask or as the folder's default access list gives),
// so no one may read it beyond what the old file allowed. A file replaced
// also keeps its access list (the users and groups it names beside its owner
// and group), and one without a list gets none, whatever list the folder
// gives new files. Where the system refuses the new file that list (or its
// removal), Commit fails and the old file stays: keeping the list the new
// file inherited could let in users the old file kept out, and dropping its
// group bits would shut out those the old list let in. The caller writes into
// Descriptor() (or with Write); Commit flushes the new file to the disk,
// closes it and renames it over the target. Abandon, or the object going
// without a Commit, removes the new file.
//
// The descriptor is owned by this object: the caller may write, read and
// seek through it but never closes or unlocks it (the new file stays locked
// for its life, which tells others it is live). Error() holds the system's
// error code (errno) of the first of its steps that failed, 0 while none
// did. One object belongs to one thread at a time; objects on different
// threads may replace files at once (also the same one: the last rename
// wins). Not for the audio thread (it opens, writes and renames files).
#pragma once

#include <cstddef>
#include <string>

class BASE_FileReplacement {
 public:
  BASE_FileReplacement() = default;
  ~BASE_FileReplacement() { Abandon(); }
  BASE_FileReplacement(const BASE_FileReplacement&) = delete;
  BASE_FileReplacement& operator=(const BASE_FileReplacement&) = delete;

  // Starts replacing path (a name relative to the working folder or
  // absolute); false, with Error() telling why, when what is there is not a
  // plain file, the existing file may not be written (or its access list
  // read) or no new file can be made beside it. newMode: the permission bits of a file that did not
  // exist (less the umask, or as the folder's default access list gives).
  // One Open per object.
  bool Open(const char* path, unsigned newMode = 0666);

  // The new file, open for reading and writing at its start; -1 before a
  // successful Open and after Commit or Abandon.
  int Descriptor() const { return mFd; }
  // The new file's name while it is open (to read it back by name).
  const std::string& NewPath() const { return mNewPath; }

  // Writes all bytes at the descriptor's position; false (recorded in
  // Error()) when the disk refuses any of them.
  bool Write(const void* data, size_t bytes);

  // Flushes the new file to the disk, closes it and moves it over the
  // target; false when any step (or an earlier Write) failed, the new file
  // then removed and the target as it was.
  bool Commit();
  // Closes and removes the new file (nothing when none is open).
  void Abandon();

  // errno of the first failed step; 0 when none failed.
  int Error() const { return mError; }

 private:
  // Records errno when done is false and no step failed before; answers done.
  bool Step(bool done);
  // Records error when no step failed before; answers false.
  bool Fail(int error);

  int mFd = -1;
  int mError = 0;
  // What the new file is given once written: the old file's permission
  // bits, group (-1: none to keep) and, when it replaces a file, that file's
  // access list as the system stores it (empty: none).
  unsigned mMode = 0;
  long mGroup = -1;
  bool mReplacing = false;
  std::string mAccessList;
  std::string mNewPath;
  std::string mTarget;
};
