// Kernel-object handles and file handles.
#include "shim/handles.h"

#include <sys/stat.h>

namespace {

// The header must stay the first member: the handle given out is its address, and destroyFile and
// streamOf cast that address back to the whole object.
struct FileHandle {
  SHIM_HandleHeader header;
  FILE* stream;
};

void destroyFile(SHIM_HandleHeader* h) {
  FileHandle* f = reinterpret_cast<FileHandle*>(h);
  if (f->stream) fclose(f->stream);
  delete f;
}

// Null for a null handle or another kind, which the file functions turn into their failure
// answers. The type is checked before the cast.
FILE* streamOf(HANDLE handle) {
  SHIM_HandleHeader* h = static_cast<SHIM_HandleHeader*>(handle);
  if (!h || h->type != SHIM_HANDLE_FILE) return nullptr;
  return reinterpret_cast<FileHandle*>(h)->stream;
}

const DWORD kInvalid = 0xFFFFFFFF;

void toFileTime(const struct timespec& t, FILETIME* out) {
  if (!out) return;
  // Seconds from 1601 to 1970. Unix time 0 becomes 116444736000000000 units, stored as high
  // 0x019DB1DE and low 0xD53E8000.
  const long long kUnixFrom1601 = 11644473600LL;
  unsigned long long v =
      (unsigned long long)(t.tv_sec + kUnixFrom1601) * 10000000ULL + (unsigned long long)t.tv_nsec / 100;
  out->dwLowDateTime = (DWORD)v;
  out->dwHighDateTime = (DWORD)(v >> 32);
}

}  // namespace

BOOL CloseHandle(HANDLE handle) {
  SHIM_HandleHeader* h = static_cast<SHIM_HandleHeader*>(handle);
  // A range test, so a new kind needs a value between these two or a wider range.
  if (!h || h->type < SHIM_HANDLE_THREAD || h->type > SHIM_HANDLE_PROCESS) return FALSE;
  if (h->type == SHIM_HANDLE_DESCRIPTOR) return FALSE;
  // fetch_sub returns the old count: 2 leaves 1 and keeps the object, 1 leaves 0 and goes on to
  // destroy it.
  if (h->refcnt.fetch_sub(1) - 1 > 0) return TRUE;
  if (h->destroy) h->destroy(h);
  return TRUE;
}

HANDLE SHIM_CreateFileHandle(FILE* stream) {
  if (!stream) return nullptr;
  FileHandle* f = new FileHandle{{SHIM_HANDLE_FILE, {1}, destroyFile}, stream};
  return &f->header;
}

HANDLE CreateFile(const char*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) { return nullptr; }

DWORD SetFilePointer(HANDLE file, LONG offset, LONG* high, DWORD) {
  FILE* f = streamOf(file);
  if (!f || (high && *high != 0) || fseek(f, offset, SEEK_SET) != 0) {
    if (high) *high = -1;
    return kInvalid;
  }
  return (DWORD)ftell(f);
}

DWORD GetFilePointer(HANDLE file, LONG* high) {
  FILE* f = streamOf(file);
  long pos = f ? ftell(f) : -1;
  if (high) *high = pos < 0 ? -1 : 0;
  return pos < 0 ? kInvalid : (DWORD)pos;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  FILE* f = streamOf(file);
  struct stat st;
  // fstat sees only what has reached the descriptor, so bytes still in the stream's buffer are
  // flushed first.
  if (!f || fflush(f) != 0 || fstat(fileno(f), &st) != 0) {
    if (high) *high = kInvalid;
    return kInvalid;
  }
  // A file of 5368709120 bytes gives high 1 and low 1073741824.
  if (high) *high = (DWORD)((unsigned long long)st.st_size >> 32);
  return (DWORD)st.st_size;
}

BOOL WriteFile(HANDLE file, const void* data, DWORD length, DWORD* written, void*) {
  FILE* f = streamOf(file);
  if (written) *written = 0;
  if (!f || !data || length == 0) return FALSE;
  size_t n = fwrite(data, 1, length, f);
  if (written) *written = (DWORD)n;
  // A short write still counts as success; callers compare *written with length.
  return n != 0;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD length, DWORD* read, void*) {
  FILE* f = streamOf(file);
  if (read) *read = 0;
  if (!f || !buffer || length == 0) return FALSE;
  size_t n = fread(buffer, 1, length, f);
  if (read) *read = (DWORD)n;
  // At the end of the file nothing is read, so the answer is FALSE; a short read gives TRUE.
  return n != 0;
}

BOOL GetFileTime(int fd, FILETIME* creation, FILETIME* access, FILETIME* write) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return FALSE;
  toFileTime(st.st_ctim, creation);
  toFileTime(st.st_atim, access);
  toFileTime(st.st_mtim, write);
  return TRUE;
}
