// Fonts through fontconfig and FreeType (cairo-ft), text measured and drawn
// with cairo. Measuring and drawing use the same scaled font, so they agree.
#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "shim/gtk/gdi_internal.h"
#include "shim/sysutil.h"
#include "shim/text.h"

struct ShimFont {
  cairo_font_face_t* face;
  double size;  // pixels
  std::string family;
  std::string name;                // the face's display name: family and style ("DejaVu Sans Bold")
  cairo_scaled_font_t* scaled[2];  // greyscale and monochrome antialiasing, made on first use
};

namespace {

// A face found for a requested name.
struct Resolved {
  cairo_font_face_t* face;  // one reference, the holder's
  std::string family, name;
  unsigned fonts;  // the font registrations it saw (s_fontsAdded)
};

// Requested name (family plus " Bold"/" Italic") to the resolved face. An
// entry made before the latest registration of a font file is resolved again
// when next asked for, so a font added later is found by its name.
BASE_Mutex s_fontNameCacheMutex;
std::map<std::string, Resolved> s_fontNameCache;
std::atomic<unsigned> s_fontsAdded{0};

// The face that stands in when none is selected or a face cannot be loaded.
const char kLabelFace[] = "Lucida Grande";

ShimFont* s_defaultFont = nullptr;

// The design's face names and the installed families that stand in for them.
// Tahoma, the skin's face, is a narrow sans: its condensed stand-in keeps the
// captions inside the widths the window layout gives them (fontconfig falls
// back to the plain sans where the condensed family is not installed).
}  // namespace

const char* shimgtk::generic_family(const std::string& face) {
  static const char* const mono[] = {"Monaco", "Courier", "Courier New", "Menlo"};
  static const char* const sans[] = {"Arial", "Helvetica", "Lucida Grande", "Geneva", "Verdana"};
  for (const char* m : mono)
    if (strcasecmp(face.c_str(), m) == 0) return "monospace";
  if (strcasecmp(face.c_str(), "Tahoma") == 0) return "DejaVu Sans Condensed";
  for (const char* s : sans)
    if (strcasecmp(face.c_str(), s) == 0) return "sans-serif";
  return nullptr;
}

namespace {

// The display name of a matched face: its full name, else its family and
// style ("Regular" and "Book" are left out).
std::string displayName(FcPattern* match, const std::string& family) {
  FcChar8* full = nullptr;
  if (FcPatternGetString(match, FC_FULLNAME, 0, &full) == FcResultMatch && full[0]) return (const char*)full;
  FcChar8* style = nullptr;
  if (FcPatternGetString(match, FC_STYLE, 0, &style) != FcResultMatch ||
      strcasecmp((const char*)style, "Regular") == 0 || strcasecmp((const char*)style, "Book") == 0)
    return family;
  return family + " " + (const char*)style;
}

// A face for the family and style (the caller releases it); the face holds
// only the file and index, so that rendering options come from the scaled
// font alone.
Resolved resolveFace(const std::string& family, bool bold, bool italic) {
  std::string key = family + (bold ? " Bold" : "") + (italic ? " Italic" : "");
  unsigned fonts = s_fontsAdded.load();
  {
    BASE_MutexLock lock(&s_fontNameCacheMutex);
    auto it = s_fontNameCache.find(key);
    if (it != s_fontNameCache.end() && it->second.fonts == fonts) {
      Resolved r = it->second;
      cairo_font_face_reference(r.face);
      return r;
    }
  }
  const char* generic = shimgtk::generic_family(family);
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY,
                     (const FcChar8*)(generic          ? generic
                                      : family.empty() ? "sans-serif"
                                                       : family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  FcPattern* minimal = FcPatternCreate();
  Resolved r{nullptr, family, key, fonts};
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FcPatternAddString(minimal, FC_FILE, file);
    FcPatternAddInteger(minimal, FC_INDEX, index);
    FcChar8* fam = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch) r.family = (const char*)fam;
    r.name = displayName(match, r.family);
  } else {
    FcPatternAddString(minimal, FC_FAMILY, (const FcChar8*)"sans-serif");
  }
  if (match) FcPatternDestroy(match);
  r.face = cairo_ft_font_face_create_for_pattern(minimal);
  FcPatternDestroy(minimal);
  BASE_MutexLock lock(&s_fontNameCacheMutex);
  auto it = s_fontNameCache.find(key);
  if (it == s_fontNameCache.end()) {
    it = s_fontNameCache.emplace(key, r).first;
  } else if (it->second.fonts != r.fonts) {
    cairo_font_face_destroy(it->second.face);
    it->second = r;
  } else {
    cairo_font_face_destroy(r.face);  // another thread resolved it meanwhile
  }
  r = it->second;
  cairo_font_face_reference(r.face);
  return r;
}

ShimFont* makeFont(const std::string& face, double size, bool bold, bool italic) {
  Resolved r = resolveFace(face, bold, italic);
  ShimFont* f = new ShimFont;
  f->face = r.face;
  f->size = size;
  f->family = r.family;
  f->name = r.name;
  f->scaled[0] = f->scaled[1] = nullptr;
  return f;
}

ShimFont* defaultFont() {
  if (!s_defaultFont) s_defaultFont = makeFont(kLabelFace, 10, false, false);
  return s_defaultFont;
}

cairo_scaled_font_t* makeScaledFont(cairo_font_face_t* face, double size, bool mono) {
  cairo_matrix_t fm, ctm;
  cairo_matrix_init_scale(&fm, size, size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opt = cairo_font_options_create();
  cairo_font_options_set_antialias(opt, mono ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_hint_style(opt, CAIRO_HINT_STYLE_SLIGHT);
  cairo_scaled_font_t* sf = cairo_scaled_font_create(face, &fm, &ctm, opt);
  cairo_font_options_destroy(opt);
  return sf;
}

bool usable(cairo_scaled_font_t* sf) { return cairo_scaled_font_status(sf) == CAIRO_STATUS_SUCCESS; }

// The font's scaled font, or null when none can be loaded. A face whose file
// cannot be loaded (a font removed while the program runs) gives way to the
// label font of the same size for good; a failed scaled font is never handed
// to a context, whose drawing it would stop.
cairo_scaled_font_t* scaledFont(ShimFont* f, bool mono) {
  cairo_scaled_font_t*& sf = f->scaled[mono ? 1 : 0];
  if (!sf) sf = makeScaledFont(f->face, f->size, mono);
  if (usable(sf)) return sf;
  Resolved label = resolveFace(kLabelFace, false, false);
  if (label.face == f->face) {
    cairo_font_face_destroy(label.face);
    return nullptr;
  }
  for (cairo_scaled_font_t*& old : f->scaled) {
    if (old) cairo_scaled_font_destroy(old);
    old = nullptr;
  }
  cairo_font_face_destroy(f->face);
  f->face = label.face;
  f->family = label.family;
  f->name = label.name;
  sf = makeScaledFont(f->face, f->size, mono);
  return usable(sf) ? sf : nullptr;
}

// The scaled font a context draws with: its quality, or for quality 0 the
// context's own antialiasing.
cairo_scaled_font_t* contextFont(HDC dc, ShimFont** fontOut) {
  HGDIOBJ sel = shimIsObject(dc->font) && dc->font->kind == SHIM_GDI_FONT ? dc->font : nullptr;
  ShimFont* f = sel ? sel->font : defaultFont();
  bool mono = false;
  if (sel && sel->quality == SHIM_QUALITY_NONANTIALIASED)
    mono = true;
  else if ((!sel || sel->quality == SHIM_QUALITY_DEFAULT) && dc->cr)
    mono = cairo_get_antialias(dc->cr) == CAIRO_ANTIALIAS_NONE;
  if (fontOut) *fontOut = f;
  return scaledFont(f, mono);
}

// Drops a trailing byte sequence that a cut left incomplete.
void trimCutCharacter(std::string& s) {
  size_t i = s.size(), k = 0;
  while (i > 0 && k < 3 && ((unsigned char)s[i - 1] & 0xC0) == 0x80) --i, ++k;
  if (i == 0) return;
  unsigned char lead = (unsigned char)s[i - 1];
  size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (need > k) s.resize(i - 1);
}

struct Line {
  std::vector<cairo_glyph_t> glyphs;
  double advance;
};

Line layoutLine(cairo_scaled_font_t* sf, const std::string& text) {
  Line line;
  line.advance = 0;
  cairo_glyph_t* glyphs = nullptr;
  int n = 0;
  if (!text.empty() && cairo_scaled_font_text_to_glyphs(sf, 0, 0, text.data(), (int)text.size(), &glyphs, &n, nullptr,
                                                        nullptr, nullptr) == CAIRO_STATUS_SUCCESS) {
    line.glyphs.assign(glyphs, glyphs + n);
    cairo_text_extents_t ext;
    cairo_scaled_font_glyph_extents(sf, glyphs, n, &ext);
    line.advance = ext.x_advance;
  }
  cairo_glyph_free(glyphs);
  return line;
}

}  // namespace

bool shimFontFamilySize(HGDIOBJ font, std::string* family, double* px) {
  if (!shimIsObject(font) || font->kind != SHIM_GDI_FONT || !font->font) return false;
  *family = font->font->family;
  *px = font->font->size;
  return true;
}

void shimReleaseFont(ShimFont* f) {
  if (!f || f == s_defaultFont) return;
  for (cairo_scaled_font_t* sf : f->scaled)
    if (sf) cairo_scaled_font_destroy(sf);
  cairo_font_face_destroy(f->face);
  delete f;
}

HGDIOBJ CreateFont(int height, int width, int, int, int weight, char italic, char, char, char, char, char, char quality,
                   char, const char* face) {
  HGDIOBJ o = shimNewObject(SHIM_GDI_FONT);
  if (!o) return nullptr;
  int size = height != 0 ? height : width;
  double px = std::abs((double)size);
  if (px < 2 || px > 8192) px = 10;
  std::string name = face ? std::string(face, strnlen(face, 899)) : std::string();
  o->font = makeFont(name, px, weight >= 700, italic != 0);
  o->quality = quality == SHIM_QUALITY_NONANTIALIASED || quality == SHIM_QUALITY_ANTIALIASED ? quality : 0;
  return o;
}

HGDIOBJ CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  char face[sizeof lf->lfFaceName + 1];
  memcpy(face, lf->lfFaceName, sizeof lf->lfFaceName);
  face[sizeof lf->lfFaceName] = 0;
  return CreateFont(lf->lfHeight, lf->lfWidth, 0, lf->lfOrientation, lf->lfWeight, (char)lf->lfItalic, 0, 0, 0, 0, 0,
                    (char)lf->lfQuality, 0, face);
}

int GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (!tm) return 0;
  *tm = TEXTMETRIC{16, 12, 4, 3, 10};
  if (!shimIsContext(dc)) return 0;
  cairo_scaled_font_t* sf = contextFont(dc, nullptr);
  if (!sf) return 1;
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf, &fe);
  double leading = fe.height - fe.ascent - fe.descent;
  if (leading < 0) leading = 0;
  tm->tmInternalLeading = (LONG)leading;
  tm->tmAscent = (LONG)fe.ascent;
  tm->tmDescent = (LONG)fe.descent;
  tm->tmHeight = tm->tmAscent + tm->tmDescent + tm->tmInternalLeading;
  tm->tmAveCharWidth = tm->tmHeight * 2 / 3;
  if (tm->tmHeight) tm->tmHeight += 1;
  return 1;
}

int GetTextFace(HDC dc, int size, char* buffer) {
  if (!buffer || size <= 0 || !shimIsContext(dc)) return 0;
  ShimFont* f = nullptr;
  contextFont(dc, &f);
  lstrcpyn(buffer, f->name.c_str(), size);
  return (int)strlen(buffer);
}

int SHIM_DrawText(HDC dc, const char* text, int len, RECT* rect, int flags) {
  if (!shimIsContext(dc) || !text || !rect) return 0;
  // The working text: prefixes resolved, carriage returns dropped.
  size_t n = len < 0 ? strlen(text) : strnlen(text, (size_t)len);
  std::string work;
  size_t i = 0;
  for (; i < n && work.size() < 4095; ++i) {
    char c = text[i];
    if (c == '&' && !(flags & SHIM_DT_NOPREFIX)) {
      if (++i >= n) break;
      c = text[i];
    }
    if (c == '\r') continue;
    if (c == '\n' && (flags & SHIM_DT_SINGLELINE)) c = ' ';
    work += c;
  }
  if (i < n) trimCutCharacter(work);
  work = SHIM_CStringToCFString(work.c_str());
  if (work.empty()) return 0;

  cairo_scaled_font_t* sf = contextFont(dc, nullptr);
  if (!sf) return 0;
  cairo_font_extents_t fe;
  cairo_scaled_font_extents(sf, &fe);
  double leading = fe.height - fe.ascent - fe.descent;
  if (leading < 0) leading = 0;
  int lineHeight = (int)std::floor(fe.ascent + fe.descent + leading + 1.5);

  // One line per line feed, as a laid-out paragraph has: a line feed at the
  // very end ends the last line and starts none.
  std::vector<Line> lines;
  size_t start = 0;
  do {
    size_t nl = work.find('\n', start);
    size_t end = nl == std::string::npos ? work.size() : nl;
    lines.push_back(layoutLine(sf, work.substr(start, end - start)));
    start = end + 1;
  } while (start < work.size());
  int width = 0, height = 0;
  for (const Line& l : lines) {
    int w = (int)std::floor(l.advance + 0.5);
    if (w > width) width = w;
    height += lineHeight;
  }
  if (height) height += 1;

  if (flags & SHIM_DT_CALCRECT) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  if (!dc->cr) return height;
  int x = rect->left;
  if (flags & SHIM_DT_RIGHT)
    x = rect->right - width;
  else if (flags & SHIM_DT_CENTER)
    x = rect->left + (rect->right - rect->left) / 2 - width / 2;
  int y = rect->top;
  if (flags & SHIM_DT_BOTTOM)
    y = rect->bottom - height;
  else if (flags & SHIM_DT_VCENTER)
    y = rect->top + (rect->bottom - rect->top) / 2 - height / 2;

  cairo_t* cr = dc->cr;
  cairo_save(cr);
  cairo_new_path(cr);
  if (!(flags & SHIM_DT_NOCLIP)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  cairo_set_scaled_font(cr, sf);
  double step = std::floor(fe.ascent + fe.descent + leading + 0.5);
  double lineY = y;
  for (Line& l : lines) {
    if (dc->bkMode == OPAQUE) {
      shimSetColour(cr, dc->bkColour, 1.0);
      if (lines.size() == 1)
        cairo_rectangle(cr, x, y, width, height);
      else
        cairo_rectangle(cr, x, lineY, l.advance, fe.ascent + fe.descent + leading);
      cairo_fill(cr);
    }
    if (dc->hasTextColour)
      shimSetColour(cr, dc->textColour, 1.0);
    else
      cairo_set_source_rgb(cr, 0, 0, 0);
    for (cairo_glyph_t& g : l.glyphs) {
      g.x += x;
      g.y += lineY + fe.ascent;
    }
    cairo_show_glyphs(cr, l.glyphs.data(), (int)l.glyphs.size());
    lineY += step;
  }
  cairo_restore(cr);
  return height;
}

namespace {

// The user's font folder: $XDG_DATA_HOME/fonts, else ~/.local/share/fonts;
// empty when neither variable names a folder.
std::string userFontFolder() {
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return std::string(data) + "/fonts";
  const char* home = getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.local/share/fonts";
  return std::string();
}

// Makes the folder and those above it that are missing.
bool makeFolders(const std::string& dir) {
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readAll(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Copies the font file into the user's font folder, through a hidden
// temporary file moved into place; a file of the same name that holds other
// bytes is kept and the copy takes a numbered name. The copy's path, or empty.
std::string installForUser(const char* path) {
  std::string dir = userFontFolder(), bytes;
  if (dir.empty() || !makeFolders(dir) || !readAll(path, &bytes)) return std::string();
  std::string name = path;
  name = name.substr(name.rfind('/') + 1);
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = stem.size() == name.size() ? std::string() : name.substr(stem.size());
  for (int n = 1; n < 1000; ++n) {
    std::string dest = dir + "/" + (n == 1 ? name : stem + "-" + std::to_string(n) + ext), there;
    if (readAll(dest, &there) && there == bytes) return dest;  // already installed
    // Anything else there (also what cannot be read, a link leading nowhere) is the user's.
    struct stat st;
    if (lstat(dest.c_str(), &st) == 0) continue;
    std::string tmp = dir + "/." + name + ".new";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), (std::streamsize)bytes.size());
      if (!out.flush()) {
        unlink(tmp.c_str());
        return std::string();
      }
    }
    if (rename(tmp.c_str(), dest.c_str()) == 0) return dest;
    unlink(tmp.c_str());
    return std::string();
  }
  return std::string();
}

}  // namespace

int AddFontResourceEx(const char* path, unsigned flags, void*) {
  struct stat st;
  if (!path || !path[0] || stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  int faces = 0;
  FcPattern* face = FcFreeTypeQuery((const FcChar8*)path, 0, nullptr, &faces);
  if (!face) return 0;  // not a font: nothing is copied
  FcPatternDestroy(face);
  std::string file = path;
  if (!(flags & 1)) file = installForUser(path);  // for the user: into the user's font folder
  // The running process sees the font at once; other programs find it in the
  // user's folder when fontconfig next looks there.
  if (file.empty() || !FcConfigAppFontAddFile(FcConfigGetCurrent(), (const FcChar8*)file.c_str())) return 0;
  ++s_fontsAdded;  // names resolved before look again
  return 1;
}
