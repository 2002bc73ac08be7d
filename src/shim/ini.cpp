// Ini-file store: cached parse trees of up to 32 files, atomic rewrites.
#include "shim/ini.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>
#include "base/mutex.h"
#include "base/replacefile.h"

namespace {

// Byte order without case (ASCII letters only; names are byte strings).
int compareNoCase(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = (unsigned char)a[i], cb = (unsigned char)b[i];
    if (ca >= 'A' && ca <= 'Z') ca += 32;
    if (cb >= 'A' && cb <= 'Z') cb += 32;
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct NoCaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return compareNoCase(a, b) < 0; }
};

typedef std::map<std::string, std::string, NoCaseLess> KeyMap;
typedef std::map<std::string, KeyMap, NoCaseLess> SectionMap;

// What identifies one version of a file on disk. The inode changes with every
// rewrite (each is a rename of a new file), and the time is kept to the
// nanosecond, so a change by another process is seen even within one second
// and at the same size.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  long long mtimeNs = 0;
  long long size = 0;
  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs && size == o.size;
  }
};

FileStamp stampOf(const struct stat& st) {
  FileStamp s;
  s.exists = true;
  s.dev = st.st_dev;
  s.ino = st.st_ino;
  s.mtimeNs = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  s.size = (long long)st.st_size;
  return s;
}

FileStamp stampOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return FileStamp();
  return stampOf(st);
}

struct IniFileContext {
  unsigned long long access = 0;
  bool valid = false;  // false: the tree must be read again before use
  FileStamp stamp;
  std::string path;  // empty: free slot
  SectionMap sections;
};

const int kContexts = 32;
const size_t kMaxLine = 0x2000000;
const size_t kMaxPreamble = 0x40000;

BASE_Mutex s_mutex;
IniFileContext s_ctxs[kContexts];
unsigned long long s_accCnt = 0;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Parses one line (already cut at its line end) into the tree; answers true
// when the line was a section header (an empty one included).
bool parseLine(const char* b, const char* e, KeyMap*& current, SectionMap& sections) {
  while (e > b && (isBlank(e[-1]) || e[-1] == '\r' || e[-1] == '\n')) --e;
  while (b < e && isBlank(*b)) ++b;
  if (b == e) return false;
  if (*b == '[') {
    const char* close = (const char*)memchr(b, ']', e - b);
    if (!close) return false;  // not a header: the current section goes on
    std::string name(b + 1, close);
    if (name.empty()) {
      current = nullptr;
      return true;
    }
    KeyMap& keys = sections[name];
    keys.clear();  // a repeated header drops what its earlier one held
    current = &keys;
    return true;
  }
  if (!current) return false;
  const char* eq = (const char*)memchr(b, '=', e - b);
  if (!eq || eq == b) return false;
  (*current)[std::string(b, eq)] = std::string(eq + 1, e);  // a repeated key keeps its last value
  return false;
}

void parseFile(FILE* f, SectionMap& sections) {
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  KeyMap* current = nullptr;
  bool seenHeader = false;
  size_t preamble = 0;
  const char* p = data.data();
  const char* end = p + data.size();
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\n' && *lineEnd != '\r' && (size_t)(lineEnd - p) < kMaxLine) ++lineEnd;
    const char* next = lineEnd;
    if (next < end && *next == '\r') ++next;
    if (next < end && *next == '\n') ++next;
    if (!seenHeader) {
      preamble += lineEnd - p;
      if (preamble > kMaxPreamble) return;
    }
    if (parseLine(p, lineEnd, current, sections)) seenHeader = true;
    p = next;
  }
}

// The cached tree of path, read again when the file changed since.
IniFileContext* getFileContext(const char* path) {
  int slot = -1;
  for (int i = 0; i < kContexts; ++i) {
    if (s_ctxs[i].path.empty() || s_ctxs[i].path == path) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < kContexts; ++i)
      if (s_ctxs[i].access < s_ctxs[slot].access) slot = i;
  }
  IniFileContext& ctx = s_ctxs[slot];
  ctx.access = ++s_accCnt;
  FileStamp now = stampOfPath(path);
  if (ctx.valid && ctx.path == path && ctx.stamp == now) return &ctx;

  ctx.sections.clear();
  ctx.path = path;
  ctx.valid = true;
  ctx.stamp = FileStamp();
  FILE* f = fopen(path, "rb");
  if (!f) return &ctx;  // a later write creates the file
  flock(fileno(f), LOCK_SH);
  parseFile(f, ctx.sections);
  struct stat st;
  if (fstat(fileno(f), &st) == 0) ctx.stamp = stampOf(st);
  flock(fileno(f), LOCK_UN);
  fclose(f);
  return &ctx;
}

// The file's text for the tree (each name and value up to a NUL it may hold,
// as the file could not read it back past one).
std::string fileText(const SectionMap& sections) {
  std::string text;
  for (const auto& sec : sections) {
    text.append("[").append(sec.first.c_str()).append("]\n");
    for (const auto& kv : sec.second)
      if (!kv.first.empty()) text.append(kv.first.c_str()).append("=").append(kv.second.c_str()).append("\n");
    text.append("\n");
  }
  return text;
}

// Replaces the file with the tree, locked while it is written. On failure
// the file is unchanged, and the cache is marked for re-reading so that it
// does not hold a change the disk lacks.
bool writeBackFile(IniFileContext* ctx) {
  bool ok = false;
  try {
    std::string text = fileText(ctx->sections);
    BASE_FileReplacement file;
    ok = file.Open(ctx->path.c_str()) && file.Write(text.data(), text.size()) && file.Commit();
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (ok) {
    ctx->stamp = stampOfPath(ctx->path);
  } else {
    ctx->valid = false;
  }
  return ok;
}

bool hasLineBreak(const char* s) { return s && strpbrk(s, "\r\n") != nullptr; }

// A section name that the file would read back as itself: "]" would end its
// header early.
bool storableSection(const char* s) { return s && s[0] && !hasLineBreak(s) && !strchr(s, ']'); }

// A key name of length n that the file would read back as itself: a leading
// blank is skipped when read and a leading "[" makes the line a header or an
// ignored line; an "=" would end the key early.
bool storableKey(const char* k, size_t n) {
  return n > 0 && !isBlank(k[0]) && k[0] != '[' && !memchr(k, '=', n) && !memchr(k, '\r', n) && !memchr(k, '\n', n);
}

const std::string* findValue(IniFileContext* ctx, const char* section, const char* key) {
  auto sec = ctx->sections.find(section);
  if (sec == ctx->sections.end()) return nullptr;
  auto kv = sec->second.find(key);
  return kv == sec->second.end() ? nullptr : &kv->second;
}

// Writes a NUL-separated list of names, ended by a second NUL.
int copyNameList(char* out, int size, const std::string* const* names, size_t count) {
  if (!out || size < 1) return 0;
  if (size < 2) {
    out[0] = 0;
    return 0;
  }
  int pos = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::string& n = *names[i];
    if (n.empty()) continue;
    if (pos + (int)n.size() + 2 > size) {
      // Cut at size - 2 bytes; earlier names may already fill them.
      if (pos < size - 2) memcpy(out + pos, n.data(), size - 2 - pos);
      out[size - 2] = 0;
      out[size - 1] = 0;
      return size - 2;
    }
    memcpy(out + pos, n.data(), n.size());
    pos += (int)n.size();
    out[pos++] = 0;
  }
  out[pos] = 0;
  if (pos == 0) out[1] = 0;
  return pos;
}

}  // namespace

void lstrcpyn_trimmed(char* dst, const char* src, int size) {
  if (!dst || size <= 0) return;
  if (!src) src = "";
  const char* b = src;
  while (isBlank(*b)) ++b;
  const char* e = b + strlen(b);
  while (e > b && isBlank(e[-1])) --e;
  if (e - b >= 2 && ((*b == '"' && e[-1] == '"') || (*b == '\'' && e[-1] == '\''))) {
    ++b;
    --e;
  }
  size_t n = (size_t)(e - b);
  if (n > (size_t)size - 1) n = (size_t)size - 1;
  memcpy(dst, b, n);
  dst[n] = 0;
}

int GetPrivateProfileString(const char* section, const char* key, const char* def, char* out, int size,
                            const char* path) {
  if (!path || !out || size <= 0) return 0;
  BASE_MutexLock lock(&s_mutex);
  IniFileContext* ctx = getFileContext(path);
  if (!section) {
    std::vector<const std::string*> names;
    for (const auto& sec : ctx->sections) names.push_back(&sec.first);
    return copyNameList(out, size, names.data(), names.size());
  }
  if (!key) {
    std::vector<const std::string*> names;
    auto sec = ctx->sections.find(section);
    if (sec != ctx->sections.end())
      for (const auto& kv : sec->second) names.push_back(&kv.first);
    return copyNameList(out, size, names.data(), names.size());
  }
  const std::string* value = findValue(ctx, section, key);
  if (value) {
    lstrcpyn_trimmed(out, value->c_str(), size);
    return (int)strlen(out);
  }
  if (!def) def = "";
  size_t n = strlen(def);
  if (n > (size_t)size - 1) n = (size_t)size - 1;
  memmove(out, def, n);
  out[n] = 0;
  return (int)n;
}

int GetPrivateProfileInt(const char* section, const char* key, int def, const char* path) {
  char buf[512];
  GetPrivateProfileString(section, key, "", buf, sizeof buf, path);
  if (!buf[0]) return def;
  int v = atoi(buf);
  if (v == 0 && buf[0] != '0') return def;
  return v;
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
  if (!path || !storableSection(section) || (key && !storableKey(key, strlen(key))) || hasLineBreak(value))
    return false;
  BASE_MutexLock lock(&s_mutex);
  IniFileContext* ctx = getFileContext(path);
  auto sec = ctx->sections.find(section);
  if (!key) {
    if (sec == ctx->sections.end()) return true;
    ctx->sections.erase(sec);
    return writeBackFile(ctx);
  }
  if (!value) {
    if (sec == ctx->sections.end()) return true;
    auto kv = sec->second.find(key);
    if (kv == sec->second.end()) return true;
    sec->second.erase(kv);
    return writeBackFile(ctx);
  }
  if (sec == ctx->sections.end()) sec = ctx->sections.emplace(section, KeyMap()).first;
  auto kv = sec->second.find(key);
  if (kv != sec->second.end()) {
    if (kv->second == value) return true;
    kv->second = value;
  } else {
    sec->second.emplace(key, value);
  }
  return writeBackFile(ctx);
}

int GetPrivateProfileSection(const char* section, char* buffer, int size, const char* path) {
  if (!buffer || size <= 0 || !path) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  buffer[0] = buffer[1] = 0;
  if (!section) return 0;
  BASE_MutexLock lock(&s_mutex);
  IniFileContext* ctx = getFileContext(path);
  auto sec = ctx->sections.find(section);
  if (sec == ctx->sections.end()) return 0;
  std::string all;
  for (const auto& kv : sec->second) {
    std::string v(kv.second.size() + 1, '\0');
    lstrcpyn_trimmed(&v[0], kv.second.c_str(), (int)v.size());
    v.resize(strlen(v.c_str()));
    all += kv.first;
    all += '=';
    all += v;
    all += '\0';
  }
  if (all.size() + 1 > (size_t)size) {
    memcpy(buffer, all.data(), size);
    buffer[size - 2] = 0;
    buffer[size - 1] = 0;
    return size - 2;
  }
  memcpy(buffer, all.data(), all.size());
  buffer[all.size()] = 0;
  if (all.empty()) buffer[1] = 0;
  return (int)all.size();
}

bool WritePrivateProfileSection(const char* section, const char* entries, const char* path) {
  if (!path || !storableSection(section)) return false;
  BASE_MutexLock lock(&s_mutex);
  IniFileContext* ctx = getFileContext(path);
  auto sec = ctx->sections.find(section);
  bool empty = !entries || !entries[0];
  if (sec == ctx->sections.end()) {
    if (empty) return true;
    sec = ctx->sections.emplace(section, KeyMap()).first;
  } else {
    sec->second.clear();
  }
  for (const char* e = entries; e && *e; e += strlen(e) + 1) {
    const char* eq = strchr(e, '=');
    if (!eq || hasLineBreak(eq)) continue;
    size_t klen = (size_t)(eq - e);
    if (klen > 8191) klen = 8191;
    if (!storableKey(e, klen)) continue;
    sec->second[std::string(e, klen)] = std::string(eq + 1);
  }
  return writeBackFile(ctx);
}

bool GetPrivateProfileStruct(const char* section, const char* key, void* buffer, int size, const char* path) {
  if (!section || !key || !buffer || size < 0 || size > (1 << 26)) return false;
  std::string value((size_t)size * 2 + 17, '\0');
  GetPrivateProfileString(section, key, "", &value[0], (int)value.size(), path);
  value.resize(strlen(value.c_str()));
  if (value.size() != (size_t)size * 2 + 2) return false;
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string bytes((size_t)size, '\0');
  unsigned sum = 0;
  for (size_t i = 0; i <= (size_t)size; ++i) {
    int hi = hex(value[2 * i]), lo = hex(value[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    unsigned b = (unsigned)(hi * 16 + lo);
    if (i == (size_t)size) {
      if (b != (sum & 0xFF)) return false;
    } else {
      bytes[i] = (char)b;
      sum += b;
    }
  }
  memcpy(buffer, bytes.data(), (size_t)size);
  return true;
}

bool WritePrivateProfileStruct(const char* section, const char* key, const void* data, int size, const char* path) {
  if (!key || !data) return WritePrivateProfileString(section, key, nullptr, path);
  if (size < 0 || size > (1 << 26)) return false;
  static const char digits[] = "0123456789ABCDEF";
  const unsigned char* p = (const unsigned char*)data;
  std::string value;
  value.reserve((size_t)size * 2 + 2);
  unsigned sum = 0;
  for (int i = 0; i <= size; ++i) {
    unsigned b = i < size ? p[i] : (sum & 0xFF);
    sum += b;
    value += digits[b >> 4];
    value += digits[b & 15];
  }
  return WritePrivateProfileString(section, key, value.c_str(), path);
}
