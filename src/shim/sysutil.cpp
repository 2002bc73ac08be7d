// Small services of the window layer.
#include "shim/sysutil.h"

#include <dlfcn.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/mutex.h"
#include "base/uptime.h"
#include "base/utf8.h"

BOOL WinSetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL WinOffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

static bool isEmpty(const RECT* r) { return r->left >= r->right || r->top >= r->bottom; }

BOOL WinIntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out) return FALSE;
  *out = RECT{0, 0, 0, 0};
  if (!a || !b || isEmpty(a) || isEmpty(b)) return FALSE;
  // The overlap starts at the larger left and top and ends at the smaller right and bottom:
  // {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that merely touch, such as
  // {0,0,10,10} and {10,0,20,10}, get left 10 and right 10, which counts as empty below.
  RECT r{a->left > b->left ? a->left : b->left, a->top > b->top ? a->top : b->top,
         a->right < b->right ? a->right : b->right, a->bottom < b->bottom ? a->bottom : b->bottom};
  if (isEmpty(&r)) return FALSE;  // no overlap: out stays empty
  *out = r;
  return TRUE;
}

BOOL WinUnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  *out = RECT{a->left < b->left ? a->left : b->left, a->top < b->top ? a->top : b->top,
              a->right > b->right ? a->right : b->right, a->bottom > b->bottom ? a->bottom : b->bottom};
  return TRUE;
}

BOOL SHIM_PtInRect(const RECT* r, POINT p) {
  if (!r) return FALSE;
  // Sorts the two y edges, so top 20 and bottom 5 test 5 <= y < 20. The x edges are not sorted:
  // with left >= right no point is inside.
  LONG lo = r->top < r->bottom ? r->top : r->bottom;
  LONG hi = r->top < r->bottom ? r->bottom : r->top;
  return p.x >= r->left && p.x < r->right && p.y >= lo && p.y < hi;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  // The product is formed in double because it can exceed int: 100000 * 100000 / 50000 passes
  // through 10000000000 and gives 200000. The clamps must come before the cast, as casting an
  // out-of-range double to int is undefined.
  double v = std::trunc((double)a * (double)b / (double)c);
  if (v >= (double)INT_MAX) return INT_MAX;
  if (v <= (double)INT_MIN) return INT_MIN;
  return (int)v;
}

unsigned _controlfp(unsigned, unsigned) { return 0; }

namespace {
// Header in front of a global block's data; 16 bytes keep the data aligned.
struct GlobalHeader {
  uint32_t size;
  int32_t locks;
  uint64_t pad;
};
GlobalHeader* headerOf(HANDLE mem) { return reinterpret_cast<GlobalHeader*>(mem) - 1; }
}  // namespace

HANDLE GlobalAlloc(UINT, long size) {
  if (size < 0) size = 0;
  if ((unsigned long)size > UINT32_MAX) return nullptr;
  GlobalHeader* h = static_cast<GlobalHeader*>(malloc(sizeof(GlobalHeader) + (size_t)size));
  if (!h) return nullptr;
  h->size = (uint32_t)size;
  h->locks = 0;
  return h + 1;
}

void* GlobalLock(HANDLE mem) {
  if (!mem) return nullptr;
  ++headerOf(mem)->locks;
  return mem;
}

BOOL GlobalUnlock(HANDLE mem) {
  if (!mem) return FALSE;
  GlobalHeader* h = headerOf(mem);
  // The count stops at zero. TRUE means another lock is still held: after two locks the first
  // unlock answers TRUE and the second FALSE.
  if (h->locks > 0) --h->locks;
  return h->locks > 0;
}

size_t GlobalSize(HANDLE mem) { return mem ? headerOf(mem)->size : 0; }

HANDLE GlobalFree(HANDLE mem) {
  if (mem) free(headerOf(mem));
  return nullptr;
}

char* lstrcpyn(char* dst, const char* src, int size) {
  if (!dst || size <= 0) return dst;
  if (!src) src = "";
  // Looks at no more than size - 1 bytes, so size 4 with "hello" copies "hel" and the NUL. The cut
  // counts bytes and can fall inside a UTF-8 character.
  size_t n = strnlen(src, (size_t)size - 1);
  memmove(dst, src, n);
  dst[n] = 0;
  return dst;
}

std::string SHIM_CStringToCFString(const char* text) {
  if (!text) return std::string();
  size_t n = strlen(text);
  if (BASE_Utf8Valid(text, n)) return std::string(text, n);
  std::string out;
  char bytes[4];
  // A Latin-1 byte is its own code point, so 0xE9 becomes U+00E9, two bytes in UTF-8. The unsigned
  // cast keeps bytes from 0x80 up from turning negative.
  for (size_t i = 0; i < n; ++i) out.append(bytes, (size_t)BASE_Utf8Encode((unsigned char)text[i], bytes));
  return out;
}

bool SHIM_CFStringToCString(const std::string& text, char* buffer, int size) {
  if (!buffer || size < 1) return false;
  buffer[0] = 0;
  if (text.size() + 1 > (size_t)size) return false;
  memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

void Sleep(DWORD ms) {
  struct timespec t;
  if (ms == 0) {
    t = {0, 100000};
  } else {
    t = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
  }
  // When a signal interrupts the sleep, nanosleep stores the time left in t, so the next round
  // sleeps just the remainder.
  while (nanosleep(&t, &t) != 0) {}
}

DWORD GetTickCount() { return (DWORD)UpTime::GetUpTime(); }

DWORD GetTempPath(DWORD size, char* buffer) {
  const char* env = getenv("TMPDIR");
  std::string dir = env && env[0] ? env : "/tmp/";
  if (dir.back() != '/') dir += '/';
  // The NUL needs room too: "/var/tmp/" has 9 bytes and needs size 10, while size 9 gives an empty
  // buffer and the answer 10.
  if (!buffer || dir.size() + 1 > size) {
    if (buffer && size > 0) buffer[0] = 0;
    return (DWORD)dir.size() + 1;
  }
  memcpy(buffer, dir.c_str(), dir.size() + 1);
  return (DWORD)dir.size();
}

void SHIM_GenerateGUID(unsigned char out[16]) {
  size_t got = 0;
  while (got < 16) {
    ssize_t n = getrandom(out + got, 16 - got, 0);
    if (n > 0) got += (size_t)n;
  }
  // The high half of byte 6 holds the version and the top two bits of byte 8 the variant, so 0xFF
  // becomes 0x4F here and 0xBF below.
  out[6] = (unsigned char)((out[6] & 0x0F) | 0x40);
  out[8] = (unsigned char)((out[8] & 0x3F) | 0x80);
}

namespace {

typedef int (*ShimDllMainFn)(HINSTANCE, int, void*);

struct Module {
  void* dl = nullptr;
  int refcnt = 0;
  ShimDllMainFn shimDllMain = nullptr;
  ShimDllMainFn dllMain = nullptr;
  // Address of the last function GetProcAddress found. GetModuleFileName passes it to dladdr, so
  // it has no answer for a module before the first successful lookup.
  void* lastProc = nullptr;
};

BASE_Mutex s_libraryMutex;
std::map<void*, Module*> s_loadedLibs;

}  // namespace

HINSTANCE LoadLibraryGlobals(const char* path, bool global) {
  if (!path || !path[0]) return nullptr;
  void* dl = dlopen(path, RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
  if (!dl) return nullptr;
  Module* m;
  {
    BASE_MutexLock lock(&s_libraryMutex);
    auto it = s_loadedLibs.find(dl);
    if (it != s_loadedLibs.end()) {
      // The dlopen above took another loader reference as well, and FreeLibrary returns one of
      // each, so the two counts stay in step.
      ++it->second->refcnt;
      return it->second;
    }
    m = new Module;
    m->dl = dl;
    m->refcnt = 1;
    m->shimDllMain = (ShimDllMainFn)dlsym(dl, "SHIM_dllMain");
    m->dllMain = (ShimDllMainFn)dlsym(dl, "DllMain");
    s_loadedLibs[dl] = m;
  }
  // The hooks run after the lock is released, so one that loads or frees a module itself does not
  // wait on this mutex.
  if (m->shimDllMain && !m->shimDllMain(m, 1, nullptr)) {
    m->shimDllMain = nullptr;  // refused: no detach call for an attach that failed
    m->dllMain = nullptr;
    FreeLibrary(m);
    return nullptr;
  }
  if (m->dllMain && !m->dllMain(m, 1, nullptr)) {
    // The first hook has already attached, so it is detached here. Clearing both pointers keeps
    // FreeLibrary from calling them again.
    if (m->shimDllMain) m->shimDllMain(m, 0, nullptr);
    m->shimDllMain = nullptr;
    m->dllMain = nullptr;
    FreeLibrary(m);
    return nullptr;
  }
  return m;
}

HINSTANCE LoadLibrary(const char* path) { return LoadLibraryGlobals(path, false); }

void* GetProcAddress(HINSTANCE module, const char* name) {
  if (!module || !name) return nullptr;
  Module* m = static_cast<Module*>(module);
  void* p = dlsym(m->dl, name);
  if (p) m->lastProc = p;
  return p;
}

BOOL FreeLibrary(HINSTANCE module) {
  if (!module) return FALSE;
  Module* m = static_cast<Module*>(module);
  void* dl = m->dl;
  bool last;
  {
    BASE_MutexLock lock(&s_libraryMutex);
    last = --m->refcnt == 0;
    if (last) s_loadedLibs.erase(dl);
  }
  if (last) {
    // Detach must come before dlclose, which may unmap the hooks' code.
    if (m->shimDllMain) m->shimDllMain(m, 0, nullptr);
    if (m->dllMain) m->dllMain(m, 0, nullptr);
    delete m;
  }
  dlclose(dl);  // each load took one loader reference
  return TRUE;
}

DWORD GetModuleFileName(HINSTANCE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  std::string path;
  if (module) {
    Module* m = static_cast<Module*>(module);
    Dl_info info;
    if (!m->lastProc || !dladdr(m->lastProc, &info) || !info.dli_fname) return 0;
    path = info.dli_fname;
  } else {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    // readlink adds no NUL and cuts silently, so a result that fills the buffer counts as a
    // failure.
    if (n <= 0 || (size_t)n >= sizeof exe) return 0;
    path.assign(exe, (size_t)n);
    // Keeps the folder with its slash: "/opt/app/bin" becomes "/opt/app/".
    path.resize(path.rfind('/') + 1);
  }
  if (!SHIM_CFStringToCString(path, buffer, (int)size)) return 0;
  return (DWORD)path.size();
}

void* SHIM_GetBundle(HINSTANCE) { return nullptr; }
