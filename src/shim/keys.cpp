/*
 * Turns key input into key codes with flags, answers polled key and button state, and loads, draws
 * and sets mouse cursors. The cursor loaders pass their results through remember(), and
 * SHIM_SetCursor accepts only what was recorded there. Hiding the cursor starts a relative mode in
 * which the position lives in s_rel_x and s_rel_y instead of the desktop's pointer;
 * ShimCursor_AddDelta moves it, and showing the cursor again warps the pointer there. All this
 * state sits in plain statics without a lock.
 */
#include "shim/keys.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/resourcefolder.h"
#include "shim/platform.h"
#include "shim/winapi.h"

// ---- Keys -------------------------------------------------------------------

namespace {
// While on, the Control key is no longer reported as FLWIN or VK_LWIN.
bool s_right_click_emulate = false;

int modifier_flags(unsigned mods) {
  int f = 0;
  if (mods & SHIM_MOD_SHIFT) f |= FSHIFT;
  if (mods & SHIM_MOD_COMMAND) f |= FCONTROL;
  if (mods & SHIM_MOD_OPTION) f |= FALT;
  if ((mods & SHIM_MOD_CONTROL) && !s_right_click_emulate) f |= FLWIN;
  return f;
}

// Expects letters already in upper case: 'a' answers false, so SHIM_TranslateKey converts first.
bool is_virtual_char(std::uint32_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == 8 || c == 9 || c == 10 || c == 13 || c == 27 ||
         c == 32;
}
}  // namespace

void SHIM_EnableRightClickEmulate(bool on) { s_right_click_emulate = on; }
bool IsRightClickEmulateEnabled() { return s_right_click_emulate; }

// A fixed key code wins, then a character (plain, or the typed or layout one by mode when it is
// not 0), then the raw key code. Plain 'a' with Shift gives 65 with FVIRTKEY and FSHIFT; plain '!'
// with Shift gives 33 with neither.
int SHIM_TranslateKey(const ShimKeyInput& key, int* flags, int mode) {
  int f = modifier_flags(key.mods);
  int code;
  if (key.fixed_vk) {
    code = key.fixed_vk;
    f |= FVIRTKEY;
  } else {
    std::uint32_t c = key.plain;
    if (mode == 1 && key.typed) c = key.typed;
    if (mode == 2 && key.layout) c = key.layout;
    if (c) {
      if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
      // As 9 it passes is_virtual_char, gets FVIRTKEY and so keeps its Shift flag below.
      if (c == 0x19 && (f & FSHIFT)) c = 9;
      code = (int)c;
      if (is_virtual_char(c)) f |= FVIRTKEY;
    } else if (mode == 1 && key.layout) {
      code = (int)key.layout;
    } else {
      code = key.keycode + 0x400;
      f |= FVIRTKEY;
    }
  }
  // A character already shows Shift.
  if (!(f & FVIRTKEY)) f &= ~FSHIFT;
  if (flags) *flags = f;
  return code;
}

int SHIM_KeyToASCII(int code, int flags, int* flags_out) {
  static const char shifted[] = ")!@#$%^&*(";
  // An exact match, so a further modifier such as FALT gives 0. Code '3' with Shift picks
  // shifted[3], which is '#'.
  if (code >= '0' && code <= '9' && flags == (FVIRTKEY | FSHIFT)) {
    if (flags_out) *flags_out = 0;
    return shifted[code - '0'];
  }
  return 0;
}

WORD GetAsyncKeyState(int key) {
  ShimPlatform* pf = ShimPlatform_Get();
  bool down = false;
  switch (key) {
    case VK_LBUTTON: down = pf->buttons() & SHIM_BUTTON_LEFT; break;
    case VK_RBUTTON: down = pf->buttons() & SHIM_BUTTON_RIGHT; break;
    case VK_MBUTTON: down = pf->buttons() & SHIM_BUTTON_MIDDLE; break;
    case VK_SHIFT: down = pf->modifiers() & SHIM_MOD_SHIFT; break;
    case VK_CONTROL: down = pf->modifiers() & SHIM_MOD_COMMAND; break;
    case VK_MENU: down = pf->modifiers() & SHIM_MOD_OPTION; break;
    case VK_LWIN: down = !s_right_click_emulate && (pf->modifiers() & SHIM_MOD_CONTROL); break;
    default: break;
  }
  return down ? 0x8000 : 0;
}

// ---- Resources ----------------------------------------------------------------

const char* SHIM_ResourceFolder() {
  static std::string folder;
  // An empty answer is asked for again on the next call; once filled, the string stays put and the
  // returned pointer remains valid.
  if (folder.empty()) folder = BASE_ResourceFolder();
  return folder.c_str();
}

// ---- Cursors --------------------------------------------------------------------

namespace {

// The file name is not copied, so it must outlive the entry. The hot spot is the registered one
// until a load replaces it with the file's own.
struct CursorResource {
  int id;
  const char* file;
  int hot_x, hot_y;
  HCURSOR loaded;
};
std::vector<CursorResource> s_cursor_resources;  // newest first

HCURSOR s_last_set = nullptr;
// Every cursor the loaders handed out (cursors are never freed): SHIM_SetCursor
// hands the desktop nothing else.
std::unordered_set<HCURSOR> s_cursors;
HCURSOR remember(HCURSOR c) {
  if (c) s_cursors.insert(c);
  return c;
}
// The cursor is visible while this is 0 or more.
int s_visible_count = 0;
bool s_relmode = false;
double s_rel_x = 0, s_rel_y = 0;

bool read_file(const std::string& path, std::vector<unsigned char>* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !out->empty();
}

bool ends_with_cur(const std::string& s) { return s.size() >= 4 && strcasecmp(s.c_str() + s.size() - 4, ".cur") == 0; }

// A cursor file of one image becomes the bytes of an icon file, in memory; the
// hot spot comes from the directory entry.
bool cursor_to_icon(std::vector<unsigned char>* bytes, int* hx, int* hy) {
  // Both formats share a 6-byte header and 16-byte entries, hence the minimum of 22. Bytes 10 to
  // 13 hold the hot spot in a cursor but planes and bit count in an icon, so they are read, low
  // byte first, before being overwritten.
  std::vector<unsigned char>& b = *bytes;
  static const unsigned char head[6] = {0, 0, 2, 0, 1, 0};
  if (b.size() < 22 || std::memcmp(b.data(), head, 6) != 0) return false;
  if (b[9] != 0) return false;  // reserved byte of the entry
  *hx = b[10] | (b[11] << 8);
  *hy = b[12] | (b[13] << 8);
  b[2] = 1;              // icon
  b[10] = 1, b[11] = 0;  // planes
  b[12] = 0, b[13] = 0;  // bit count
  return true;
}

// The hot spot passed in is the default and changes only when a cursor file supplies its own. A
// bare name is looked up in the resource folder, first with ".cur" added, then as it stands.
HCURSOR image_from_cursor_string(const char* name, int* hx, int* hy) {
  ShimPlatform* pf = ShimPlatform_Get();
  std::string n = name;
  bool is_path = n.find('/') != std::string::npos || n.size() >= 1024;
  std::vector<unsigned char> bytes;
  if (is_path && !ends_with_cur(n)) {
    if (!read_file(n, &bytes)) return nullptr;
    return pf->cursor_from_image(bytes, *hx, *hy);
  }
  std::string path = is_path ? n : std::string(SHIM_ResourceFolder()) + "/" + n + ".cur";
  int x = 0, y = 0;
  if (read_file(path, &bytes) && cursor_to_icon(&bytes, &x, &y)) {
    if (HCURSOR c = pf->cursor_from_image(bytes, x, y)) {
      *hx = x;
      *hy = y;
      return c;
    }
  }
  std::string direct = is_path ? n : std::string(SHIM_ResourceFolder()) + "/" + n;
  // Read afresh, because cursor_to_icon may already have rewritten the bytes.
  if (!read_file(direct, &bytes)) return nullptr;
  return pf->cursor_from_image(bytes, *hx, *hy);
}

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double seg_dist(double px, double py, double ax, double ay, double bx, double by) {
  double vx = bx - ax, vy = by - ay;
  // The squared length is the divisor, so the two ends must differ. Clamping t to 0..1 measures
  // from the nearer end when the point lies beyond the segment.
  double t = ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  double dx = px - (ax + t * vx), dy = py - (ay + t * vy);
  return std::sqrt(dx * dx + dy * dy);
}

struct Seg {
  double ax, ay, bx, by;
};

// A 16 x 16 pattern, one byte per pixel: high nibble grey, low nibble opacity;
// black strokes along the segments with a white rim.
std::vector<unsigned char> stroke_pattern(const std::vector<Seg>& segs, bool ring) {
  std::vector<unsigned char> p(256, 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Farther than any distance inside the pattern, so it only serves as a starting maximum.
      double d = 99;
      for (const Seg& s : segs) d = std::min(d, seg_dist(x + 0.5, y + 0.5, s.ax, s.ay, s.bx, s.by));
      // A circle of radius 5.5 around the centre (8, 8), measured from pixel centres.
      if (ring) d = std::min(d, std::fabs(std::hypot(x + 0.5 - 8, y + 0.5 - 8) - 5.5));
      p[y * 16 + x] = d <= 0.8 ? 0x0F : (d <= 1.8 ? 0xFF : 0x00);
    }
  return p;
}

std::vector<unsigned char> builtin_pattern(int id) {
  switch (id) {
    // Both diagonals share one drawing; load_cursor asks for the mirrored form for
    // SHIM_IDC_SIZENESW.
    case SHIM_IDC_SIZENWSE:
    case SHIM_IDC_SIZENESW:
      return stroke_pattern({{3, 3, 13, 13}, {3, 3, 3, 8}, {3, 3, 8, 3}, {13, 13, 13, 8}, {13, 13, 8, 13}}, false);
    case SHIM_IDC_SIZEALL:
      return stroke_pattern({{8, 2, 8, 14},
                             {2, 8, 14, 8},
                             {8, 2, 6, 4},
                             {8, 2, 10, 4},
                             {8, 14, 6, 12},
                             {8, 14, 10, 12},
                             {2, 8, 4, 6},
                             {2, 8, 4, 10},
                             {14, 8, 12, 6},
                             {14, 8, 12, 10}},
                            false);
    default:  // not allowed
      // The stroke's ends lie about 5.52 from the centre, so it just meets the ring.
      return stroke_pattern({{4.1, 4.1, 11.9, 11.9}}, true);
  }
}

HCURSOR make_cursor_from_data(const std::vector<unsigned char>& data, bool mirror) {
  std::uint32_t argb[256];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      unsigned char b = data[y * 16 + (mirror ? 15 - x : x)];
      // Times 17 spreads a nibble over a full byte: 0 stays 0 and 15 becomes 255.
      std::uint32_t g = (b >> 4) * 17u, a = (b & 15) * 17u;
      argb[y * 16 + x] = (a << 24) | (g << 16) | (g << 8) | g;
    }
  return ShimPlatform_Get()->cursor_from_pixels(argb, 16, 16, 8, 8);
}

}  // namespace

namespace {

HCURSOR load_cursor(int id) {
  ShimPlatform* pf = ShimPlatform_Get();
  switch (id) {
    case SHIM_IDC_ARROW:
    case SHIM_IDC_IBEAM:
    case SHIM_IDC_UPARROW:
    case SHIM_IDC_SIZEWE:
    case SHIM_IDC_SIZENS:
    case SHIM_IDC_HAND: return pf->cursor_for_shape(id);
    case SHIM_IDC_SIZENWSE:
    case SHIM_IDC_SIZENESW:
    case SHIM_IDC_SIZEALL:
    case SHIM_IDC_NO: {
      static HCURSOR made[4];
      static ShimPlatform* made_for = nullptr;
      // Drawn cursors belong to the platform object that made them, so another platform starts
      // with empty slots.
      if (made_for != pf) {
        std::memset(made, 0, sizeof made);
        made_for = pf;
      }
      int slot = id == SHIM_IDC_SIZENWSE ? 0 : id == SHIM_IDC_SIZENESW ? 1 : id == SHIM_IDC_SIZEALL ? 2 : 3;
      if (!made[slot]) made[slot] = make_cursor_from_data(builtin_pattern(id), id == SHIM_IDC_SIZENESW);
      return made[slot];
    }
    default: break;
  }
  // Reached only for ids the switch does not handle, so registering a built-in id has no effect.
  // The newest entry for an id decides, even if its file fails to load; a failed load is tried
  // again next time.
  for (CursorResource& r : s_cursor_resources) {
    if (r.id != id) continue;
    if (!r.loaded) {
      int hx = r.hot_x, hy = r.hot_y;
      r.loaded = image_from_cursor_string(r.file, &hx, &hy);
      r.hot_x = hx;
      r.hot_y = hy;
    }
    return r.loaded;
  }
  return nullptr;
}

}  // namespace

HCURSOR SHIM_LoadCursor(int id) { return remember(load_cursor(id)); }

void SHIM_Register_Cursor_Resource(int id, const char* file, int hot_x, int hot_y) {
  if (!file) return;
  s_cursor_resources.insert(s_cursor_resources.begin(), CursorResource{id, file, hot_x, hot_y, nullptr});
}

HCURSOR SHIM_LoadCursorFromFile(const char* path) {
  if (!path || !*path) return nullptr;
  int hx = 0, hy = 0;
  return remember(image_from_cursor_string(path, &hx, &hy));
}

void SHIM_SetCursor(HCURSOR cursor) {
  ShimPlatform* pf = ShimPlatform_Get();
  // An unknown pointer is treated like null: the arrow is shown and the last set cursor is
  // forgotten.
  if (cursor && s_cursors.count(cursor)) {
    pf->set_cursor(cursor);
    s_last_set = cursor;
  } else {
    pf->set_cursor(SHIM_LoadCursor(SHIM_IDC_ARROW));
    s_last_set = nullptr;
  }
}

HCURSOR SHIM_GetCursor() { return ShimPlatform_Get()->current_cursor(); }
HCURSOR SHIM_GetLastSetCursor() { return s_last_set; }

// Calls nest, and only the steps between 0 and -1 act. After two hides the count is -2; the first
// show gives -1 and changes nothing, the second gives 0 and shows the cursor.
int SHIM_ShowCursor(bool show) {
  ShimPlatform* pf = ShimPlatform_Get();
  if (show) {
    if (++s_visible_count == 0) {
      pf->show_cursor(true);
      s_relmode = false;
      pf->warp_pointer(s_rel_x, s_rel_y);
    }
  } else if (--s_visible_count == -1) {
    // The relative position starts from where the pointer is at the moment of hiding.
    pf->pointer(&s_rel_x, &s_rel_y);
    pf->show_cursor(false);
    s_relmode = true;
  }
  return s_visible_count;
}

bool SHIM_IsCursorVisible() { return s_visible_count >= 0; }

bool SHIM_SetCursorPos(int x, int y) {
  // The pointer itself stays where it is; the new position reaches it when the cursor is shown
  // again.
  if (s_relmode) {
    s_rel_x = x;
    s_rel_y = y;
    return true;
  }
  return ShimPlatform_Get()->warp_pointer(x, y);
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  double x, y;
  if (s_relmode) {
    x = s_rel_x, y = s_rel_y;
  } else {
    ShimPlatform_Get()->pointer(&x, &y);
  }
  // With y growing upward, floor and ceil pick the pixel's left and top edges: (10.4, 20.4) gives
  // (10, 21).
  pt->x = (LONG)std::floor(x);
  pt->y = (LONG)std::ceil(y);
  return TRUE;
}

bool ShimCursor_Relative() { return s_relmode; }

void ShimCursor_AddDelta(double dx, double dy) {
  if (!s_relmode) return;
  s_rel_x += dx;
  s_rel_y -= dy;  // screen coordinates grow upward
}

DWORD GetMessagePos() {
  POINT p{0, 0};
  GetCursorPos(&p);
  // The mask keeps a negative x out of the upper half: (-1, 2) gives 0x0002FFFF.
  return ((DWORD)p.y << 16) | ((DWORD)p.x & 0xFFFF);
}
