// The window layer's text doors against any bytes: byte strings to desktop
// text and back, the UTF-8 decoder of key events at every position, and a
// dropped text/uri-list turned into paths, a drop record and the paths read
// back from it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "shim/events.h"
#include "shim/glw.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/sysutil.h"
#include "shim/winapi.h"

namespace {

bool validUtf8(const std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    uint32_t cp = glwDecodeUTF8((const uint8_t*)s.c_str() + i);
    unsigned char c = (unsigned char)s[i];
    int n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (cp == 0xFFFD && !(c == 0xEF && s.compare(i, 3, "\xEF\xBF\xBD") == 0)) return false;
    i += n;
  }
  return true;
}

void dropRoundTrip(const std::vector<std::string>& paths) {
  void* rec = ShimDrop_MakeRecord(paths, 3, 4);
  if (!rec) return;
  HDROP drop = (HDROP)rec;
  if (DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0) != paths.size()) std::abort();
  for (size_t i = 0; i < paths.size(); ++i) {
    UINT len = DragQueryFile(drop, (UINT)i, nullptr, 0);
    std::vector<char> buf(len + 1);
    if (DragQueryFile(drop, (UINT)i, buf.data(), (UINT)buf.size()) != len || paths[i] != buf.data()) std::abort();
    char small[4];
    DragQueryFile(drop, (UINT)i, small, sizeof small);
  }
  POINT pt;
  if (!DragQueryPoint(drop, &pt) || pt.x != 3 || pt.y != 4) std::abort();
  GlobalFree(rec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string text((const char*)data, size);
  std::string cstr(text.c_str());  // up to the first NUL

  // Byte string to desktop text: always valid UTF-8, and it fits back into a
  // buffer of its size plus one, never into a smaller one.
  std::string desktop = SHIM_CStringToCFString(cstr.c_str());
  if (!validUtf8(desktop)) std::abort();
  std::vector<char> back(desktop.size() + 1);
  if (!SHIM_CFStringToCString(desktop, back.data(), (int)back.size()) || desktop != back.data()) std::abort();
  if (!desktop.empty() && SHIM_CFStringToCString(desktop, back.data(), (int)desktop.size())) std::abort();

  // The key-event decoder needs a terminator within four bytes of any start.
  std::string padded = text + std::string(4, '\0');
  for (size_t i = 0; i < size; ++i) {
    uint32_t cp = glwDecodeUTF8((const uint8_t*)padded.data() + i);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) std::abort();
  }

  dropRoundTrip(ShimGtk_PathsFromUriList(cstr.c_str()));
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  return {
      {"uri-list",
       "file:///home/user/Music/take%201.wav\r\n# a comment\r\nfile:///tmp/x.flac\r\nhttp://example.org/a.wav\r\n"},
      {"latin1", "caf\xE9 na\xEFve"},
      {"utf8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"uri-escapes", "file:///a%2Fb%00c%zz\nfile://host/share/f.wav\nfile:relative\n"},
  };
}

std::vector<FuzzCase> FuzzRegressions() {
  return {
      {"overlong-and-surrogate", "\xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xF0\x80\x80"},
      {"lone-continuation-at-end", "file:///x\n\x80"},
  };
}
