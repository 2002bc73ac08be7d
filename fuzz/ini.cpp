// The ini store against any settings file: every read function with buffers of
// exactly the size it is given (so a byte written past one is caught), then a
// write after reading, which must read back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "harness.h"
#include "shim/ini.h"

namespace {

const int kSizes[] = {1, 2, 3, 5, 8, 64, 4096};

// A NUL-separated name list ends inside the buffer with a second NUL: n bytes
// then the final NUL, the last name's own NUL before it; a cut list is
// size - 2 bytes followed by two NULs.
void checkList(const char* out, int size, int n) {
  if (size < 2) return;
  if (n < 0 || n > size - 1 || out[n] != 0) std::abort();
  bool whole = n == 0 ? out[1] == 0 : out[n - 1] == 0;
  bool cut = n == size - 2 && out[n + 1] == 0;
  if (!whole && !cut) std::abort();
}

std::string listAt(const char* section, int size, const char* path) {
  char* out = (char*)std::malloc(size);
  int n = GetPrivateProfileString(section, nullptr, "", out, size, path);
  checkList(out, size, n);
  std::string list(out, size >= 2 ? n : 0);
  std::free(out);
  return list;
}

void readKey(const char* section, const char* key, const char* path) {
  for (int size : kSizes) {
    char* out = (char*)std::malloc(size);
    int n = GetPrivateProfileString(section, key, "default", out, size, path);
    if (n < 0 || n > size - 1 || out[n] != 0) std::abort();
    std::free(out);
  }
  GetPrivateProfileInt(section, key, 7, path);
  for (int size : {1, 4, 16}) {
    unsigned char* buf = (unsigned char*)std::malloc(size);
    GetPrivateProfileStruct(section, key, buf, size, path);
    std::free(buf);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One name, each input renamed over it as a new file (a new inode), so the
  // store's cache sees a changed file and no cache entry piles up per input.
  std::string path = FuzzTempDir() + "/settings.ini";
  std::string next = path + ".next";
  if (!FuzzWriteFile(next, std::string((const char*)data, size)) || std::rename(next.c_str(), path.c_str()) != 0)
    return 0;
  const char* p = path.c_str();

  for (int size : kSizes) listAt(nullptr, size, p);
  std::string sections = listAt(nullptr, 1 << 16, p);
  for (const char* s = sections.c_str(); *s; s += std::strlen(s) + 1) {
    for (int size : kSizes) listAt(s, size, p);
    std::string keys = listAt(s, 1 << 16, p);
    for (const char* k = keys.c_str(); *k; k += std::strlen(k) + 1) readKey(s, k, p);
    for (int size : kSizes) {
      char* out = (char*)std::malloc(size);
      GetPrivateProfileSection(s, out, size, p);
      std::free(out);
    }
  }
  readKey("audio", "sr", p);

  // A write after reading keeps the file readable and reads back.
  const char* section = sections.empty() ? "fuzz" : sections.c_str();
  if (WritePrivateProfileString(section, "written", "42", p)) {
    if (GetPrivateProfileInt(section, "written", 0, p) != 42) std::abort();
  }
  WritePrivateProfileStruct(section, "blob", data, size < 64 ? (int)size : 64, p);
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  return {
      {"settings.ini",
       "[audio]\ndriver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\n"
       "monoinput=0\niovs=512\nsigvs=32\nsr=44100\n\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n\n"},
      {"hand-edited.ini", "\r\n  [ a b ]\r\n x = \"quoted\" \r\n;c=1\n[a b]\nk='v'\n[]\nlost=1\n[open\nn=12abc\n"},
      {"struct.ini", "[s]\nblob=0102030409\nbad=01020304FF\n"},
  };
}

std::vector<FuzzCase> FuzzRegressions() {
  return {
      // Key names "abc" and "d" listed into a 5-byte buffer: the cut fell
      // where the first name had already filled the buffer.
      {"list-cut-after-full-name", "[s]\nabc=1\nd=2\n"},
      {"section-list-cut", "[abc]\nk=1\n[d]\nk=2\n"},
  };
}
