// Bounds-checked reading of the TrueType structures the glyph store hands to
// the rasteriser.
#include "vecgfx/ttcheck.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A window on the font's bytes; every read checks it and clears ok on a miss.
struct Bytes {
  const unsigned char* data;
  uint32_t size;
  bool ok;

  // Subtracting from size instead of adding off and n keeps the test free of 32-bit wraparound:
  // off = 0xFFFFFFFF with n = 2 fails instead of wrapping to 1.
  bool has(uint32_t off, uint32_t n) const { return off <= size && n <= size - off; }
  uint32_t u8(uint32_t off) {
    if (!has(off, 1)) return fail();
    return data[off];
  }
  uint32_t u16(uint32_t off) {
    if (!has(off, 2)) return fail();
    return (uint32_t)data[off] << 8 | data[off + 1];
  }
  int s16(uint32_t off) { return (int16_t)(uint16_t)u16(off); }
  uint32_t u32(uint32_t off) {
    if (!has(off, 4)) return fail();
    return (uint32_t)data[off] << 24 | (uint32_t)data[off + 1] << 16 | (uint32_t)data[off + 2] << 8 | data[off + 3];
  }
  // A missed read yields 0 and leaves ok false, so a caller can read several fields in a row and
  // test ok once before relying on them.
  uint32_t fail() {
    ok = false;
    return 0;
  }
};

// offset counts from the start of the file. The zero defaults stand for an absent table, which
// callers detect through their minimum-length tests.
struct Table {
  uint32_t offset = 0, length = 0;
};

// The first table of the directory with this tag; length 0 when absent. The
// directory itself and every entry have been checked to lie in the file.
Table findTable(Bytes& b, const char* tag) {
  Table t;
  uint32_t count = b.u16(4);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rec = 12 + 16 * i;
    if (b.has(rec, 4) && std::memcmp(b.data + rec, tag, 4) == 0) {
      t.offset = b.u32(rec + 8);
      t.length = b.u32(rec + 12);
      return t;
    }
  }
  return t;
}

// Must succeed before findTable results are used. Records are 16 bytes each after a 12-byte
// header, and count is at most 65535, so 16 * count cannot overflow.
bool directoryFits(Bytes& b) {
  if (b.size < 12) return false;
  uint32_t count = b.u16(4);
  if (!b.has(12, 16 * count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rec = 12 + 16 * i;
    if (!b.has(b.u32(rec + 8), b.u32(rec + 12))) return false;
  }
  return b.ok;
}

bool supportedCmapFormat(uint32_t format) {
  return format == 0 || format == 4 || format == 6 || format == 12 || format == 13;
}

// The character map the rasteriser would choose (a Unicode subtable, the last
// one listed), restricted to subtables of a format we can read in bounds.
bool findCharMap(Bytes& b, const Table& cmap, TTlayout* out) {
  // Besides covering the header, this keeps cmap.length - 2 below from wrapping when the table is
  // absent.
  if (cmap.length < 4) return false;
  uint32_t count = b.u16(cmap.offset + 2);
  if (4 + 8 * count > cmap.length) return false;
  bool found = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t rec = cmap.offset + 4 + 8 * i;
    uint32_t platform = b.u16(rec), encoding = b.u16(rec + 2);
    bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    uint32_t sub = b.u32(rec + 4);
    // The subtable must have room for its two-byte format field, which is read next.
    if (!unicode || sub > cmap.length - 2) continue;
    uint32_t format = b.u16(cmap.offset + sub);
    if (!supportedCmapFormat(format)) continue;
    out->cmap = cmap.offset + sub;
    // The length runs to the end of the cmap table, not to the subtable's own stated length. A
    // later match overwrites these three fields, so the last one listed wins.
    out->cmapLength = cmap.length - sub;
    out->cmapFormat = (int)format;
    found = true;
  }
  return found && b.ok;
}

// True when the first kern subtable is one the rasteriser uses (horizontal,
// format 0) and its pairs lie in the table.
bool kernUsable(Bytes& b, const Table& kern) {
  // 18 bytes are the 4-byte table header plus the 14 bytes before the first pair. Each pair takes
  // 6 more, so 10 pairs need 78.
  if (kern.length < 18) return false;
  if (b.u16(kern.offset + 2) < 1 || b.u16(kern.offset + 8) != 1) return false;
  uint32_t pairs = b.u16(kern.offset + 10);
  return b.ok && 18 + 6 * pairs <= kern.length;
}

// Offsets are relative to glyf. The short form stores half the offset, so a stored 300 means byte
// 600. Index numGlyphs is valid too, as it marks the end of the last glyph.
uint32_t locaEntry(Bytes& b, const TTlayout& tt, int glyph) {
  if (tt.locaLong) return b.u32(tt.loca + 4 * (uint32_t)glyph);
  return b.u16(tt.loca + 2 * (uint32_t)glyph) * 2;
}

// The first point sets all four edges, so the zero defaults never stretch the box towards the
// origin.
struct Box {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty = true;
  void add(float x, float y) {
    if (empty || x < x0) x0 = x;
    if (empty || y < y0) y0 = y;
    if (empty || x > x1) x1 = x;
    if (empty || y > y1) y1 = y;
    empty = false;
  }
};

// The depth limit stops composites that contain themselves. The visit limit bounds the total work,
// since nesting alone allows fan-out: three parts per level would give 3^8 = 6561 glyphs at the
// eighth.
const int kMaxNesting = 8;
const int kMaxGlyphVisits = 512;

struct GlyphWalk {
  Bytes b;
  const TTlayout& tt;
  int visits;
};

bool walkGlyph(GlyphWalk& w, int glyph, int depth, Box* box);

// A simple outline: contour ends, instructions, flags and coordinates must lie
// in [start, end), and an off-curve contour start needs a point after it.
bool walkSimple(GlyphWalk& w, uint32_t start, uint32_t end, int contours, Box* box) {
  // Offsets stay relative to the file, but the window closes at this glyph's end, so running into
  // the next glyph's bytes counts as a miss.
  Bytes g{w.b.data, end, true};
  uint32_t ends = start + 10;
  uint32_t ins = g.u16(ends + 2 * contours);
  uint32_t p = ends + 2 * contours + 2 + ins;
  // The last contour end is the index of the last point, hence the 1 added to get the point count.
  int n = 1 + (int)g.u16(ends + 2 * (contours - 1));
  if (!g.ok) return false;
  std::vector<unsigned char> flags((size_t)n);
  unsigned flag = 0, repeat = 0;
  for (int i = 0; i < n; ++i) {
    if (repeat == 0) {
      flag = g.u8(p++);
      // Bit 8 says that a repeat count follows: a count of 3 makes this flag cover four points in
      // all.
      if (flag & 8) repeat = g.u8(p++);
    } else {
      --repeat;
    }
    flags[i] = (unsigned char)flag;
  }
  std::vector<int16_t> xs((size_t)n), ys((size_t)n);
  int x = 0, y = 0;
  for (int i = 0; i < n; ++i) {
    // Bit 2 selects a one-byte distance whose sign is bit 16, so byte 5 moves +5 or -5. Without
    // bit 2, bit 16 means x is unchanged, and otherwise a signed 16-bit step follows.
    if (flags[i] & 2) {
      int dx = (int)g.u8(p++);
      x += (flags[i] & 16) ? dx : -dx;
    } else if (!(flags[i] & 16)) {
      x += g.s16(p);
      p += 2;
    }
    xs[i] = (int16_t)x;
  }
  // The y steps follow all the x steps and are coded the same way, with bits 4 and 32 in place of
  // 2 and 16.
  for (int i = 0; i < n; ++i) {
    if (flags[i] & 4) {
      int dy = (int)g.u8(p++);
      y += (flags[i] & 32) ? dy : -dy;
    } else if (!(flags[i] & 32)) {
      y += g.s16(p);
      p += 2;
    }
    ys[i] = (int16_t)y;
  }
  if (!g.ok) return false;
  // The contour starts exactly as the rasteriser meets them.
  int nextMove = 0, j = 0;
  // With contour ends 3 and 7, nextMove takes the values 0, 4 and 8. The last end gives n, which i
  // never reaches, so j cannot index past the contour ends.
  for (int i = 0; i < n; ++i) {
    box->add(xs[i], ys[i]);
    if (i != nextMove) continue;
    if (!(flags[i] & 1)) {
      if (i + 1 >= n) return false;
      if (flags[i + 1] & 1) {
        box->add(xs[i + 1], ys[i + 1]);
        ++i;
      }
    }
    nextMove = 1 + (int)g.u16(ends + 2 * j);
    ++j;
  }
  return g.ok;
}

// A composite: every part placed by an x/y offset, its transform keeping the
// part's points within 16 bits.
bool walkComposite(GlyphWalk& w, uint32_t start, uint32_t end, int depth, Box* box) {
  Bytes g{w.b.data, end, true};
  uint32_t p = start + 10;
  unsigned flags;
  // Bit 32 announces another part. Each pass consumes at least 6 bytes, so a list that never ends
  // runs out of the glyph's window and fails.
  do {
    flags = g.u16(p);
    uint32_t part = g.u16(p + 2);
    p += 4;
    if (!(flags & 2)) return false;  // placed by matching points: not supported
    float m[6] = {1, 0, 0, 1, 0, 0};
    if (flags & 1) {
      m[4] = (float)g.s16(p);
      m[5] = (float)g.s16(p + 2);
      p += 4;
    } else {
      m[4] = (float)(int8_t)g.u8(p);
      m[5] = (float)(int8_t)g.u8(p + 1);
      p += 2;
    }
    if (flags & 8) {
      // Scales are signed with 14 fraction bits: 16384 is 1.0 and 8192 is 0.5.
      m[0] = m[3] = g.s16(p) / 16384.0f;
      p += 2;
    } else if (flags & 64) {
      m[0] = g.s16(p) / 16384.0f;
      m[3] = g.s16(p + 2) / 16384.0f;
      p += 4;
    } else if (flags & 128) {
      for (int k = 0; k < 4; ++k) m[k] = g.s16(p + 2 * k) / 16384.0f;
      p += 8;
    }
    if (!g.ok) return false;
    Box partBox;
    if (!walkGlyph(w, (int)part, depth + 1, &partBox)) return false;
    // In a do loop, continue jumps to the condition, so the parts after an empty one are still
    // walked.
    if (partBox.empty) continue;
    // The lengths sx and sy multiply the whole sum, offset included: with scale 0.5, offset 10 and
    // px 100, tx is 0.5 * (50 + 10) = 30.
    float sx = std::sqrt(m[0] * m[0] + m[1] * m[1]);
    float sy = std::sqrt(m[2] * m[2] + m[3] * m[3]);
    const float cx[2] = {partBox.x0, partBox.x1}, cy[2] = {partBox.y0, partBox.y1};
    // The mapping is affine, so the part's points land within the hull of the four mapped corners,
    // and testing the corners covers them all.
    for (float px : cx) {
      for (float py : cy) {
        float tx = sx * (m[0] * px + m[2] * py + m[4]);
        float ty = sy * (m[1] * px + m[3] * py + m[5]);
        if (!(std::fabs(tx) <= 32767.0f && std::fabs(ty) <= 32767.0f)) return false;
        box->add(std::trunc(tx), std::trunc(ty));
      }
    }
  } while (flags & 32);
  return true;
}

// Recurses through walkComposite. True means the glyph can be drawn or draws nothing; box gathers
// its extent in the glyph's own units, for the enclosing composite to transform.
bool walkGlyph(GlyphWalk& w, int glyph, int depth, Box* box) {
  if (depth > kMaxNesting || ++w.visits > kMaxGlyphVisits) return false;
  if (glyph < 0 || glyph >= w.tt.numGlyphs) return true;  // the rasteriser draws nothing for it
  uint32_t g1 = locaEntry(w.b, w.tt, glyph), g2 = locaEntry(w.b, w.tt, glyph + 1);
  if (!w.b.ok || g2 < g1) return false;
  if (g1 == g2) return true;  // an empty glyph
  // A glyph that isn't empty begins with a 10-byte header: the contour count and four bounding
  // values.
  if (g2 - g1 < 10) return false;
  uint32_t start = w.tt.glyf + g1, end = w.tt.glyf + g2;
  int contours = (int16_t)(uint16_t)w.b.u16(start);
  if (contours > 0) return walkSimple(w, start, end, contours, box);
  if (contours < 0) return walkComposite(w, start, end, depth, box);
  return true;
}

}  // namespace

// Checks the font as a whole and fills the layout that ttGlyphIndex and ttCheckGlyph depend on.
// Outlines are not examined here but glyph by glyph in ttCheckGlyph. On failure *out is left
// untouched.
bool ttCheckFont(const unsigned char* data, int size, TTlayout* out) {
  if (data == nullptr || size <= 0) return false;
  Bytes b{data, (uint32_t)size, true};
  if (!directoryFits(b)) return false;
  Table head = findTable(b, "head"), hhea = findTable(b, "hhea"), maxp = findTable(b, "maxp");
  Table hmtx = findTable(b, "hmtx"), cmap = findTable(b, "cmap"), loca = findTable(b, "loca");
  Table glyf = findTable(b, "glyf"), kern = findTable(b, "kern");
  // These minimum lengths cover the fixed fields read below. Absent hmtx, loca or cmap tables have
  // length 0 and fail their own size tests further on.
  if (head.length < 54 || hhea.length < 36 || maxp.length < 6 || glyf.length == 0) return false;

  TTlayout tt;
  std::memset(&tt, 0, sizeof tt);
  tt.fileSize = (uint32_t)size;
  tt.glyf = glyf.offset;
  tt.glyfLength = glyf.length;
  tt.loca = loca.offset;
  uint32_t locaFormat = b.u16(head.offset + 50);
  if (locaFormat > 1) return false;
  tt.locaLong = (int)locaFormat;
  tt.numGlyphs = (int)b.u16(maxp.offset + 4);
  if (tt.numGlyphs == 0) return false;

  // Horizontal metrics of every glyph: the long entries, then bare side bearings.
  uint32_t longMetrics = b.u16(hhea.offset + 34);
  if (longMetrics == 0) return false;
  // With 100 glyphs and 40 long entries, hmtx needs 4 * 40 + 2 * 60 = 280 bytes. The comparison
  // avoids a wrapped difference when there are more long entries than glyphs.
  uint32_t shortMetrics = (uint32_t)tt.numGlyphs > longMetrics ? (uint32_t)tt.numGlyphs - longMetrics : 0;
  if (hmtx.length < 4 * longMetrics + 2 * shortMetrics) return false;

  // Every glyph's offsets within glyf.
  uint32_t entries = (uint32_t)tt.numGlyphs + 1;
  // The extra entry lets walkGlyph read glyph + 1 for the last glyph. Whether offsets ascend is
  // tested there, so one bad pair rejects that glyph and not the font.
  if (loca.length < entries * (tt.locaLong ? 4 : 2)) return false;
  for (uint32_t i = 0; i < entries; ++i)
    if (locaEntry(b, tt, (int)i) > glyf.length) return false;

  if (!findCharMap(b, cmap, &tt)) return false;
  // Kerning is optional: an absent or unsuitable table clears this flag without rejecting the
  // font.
  tt.kernUsable = kernUsable(b, kern);
  if (!b.ok) return false;
  *out = tt;
  return true;
}

// Returns 0, the missing glyph, for unmapped characters, failed reads and indices outside the
// font. The window starts at the subtable, so offsets here are relative to it; tt must come from
// ttCheckFont on the same data.
int ttGlyphIndex(const unsigned char* data, const TTlayout& tt, uint32_t cp) {
  Bytes b{data + tt.cmap, tt.cmapLength, true};
  uint32_t glyph = 0;
  switch (tt.cmapFormat) {
    case 0:
      if (cp < 256) glyph = b.u8(6 + cp);
      break;
    case 6: {
      uint32_t first = b.u16(6), count = b.u16(8);
      if (cp >= first && cp - first < count) glyph = b.u16(10 + 2 * (cp - first));
      break;
    }
    case 4: {
      if (cp > 0xFFFF) break;
      // The field holds twice the segment count, which is also the byte size of each of the four
      // parallel arrays: ends at 14, then after two bytes of padding starts, deltas and ranges.
      uint32_t segX2 = b.u16(6) & ~1u;
      uint32_t lo = 0, hi = segX2 / 2;  // the first segment whose end is >= cp
      while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (b.u16(14 + 2 * mid) < cp)
          lo = mid + 1;
        else
          hi = mid;
        if (!b.ok) return 0;
      }
      if (lo == segX2 / 2) break;
      uint32_t start = b.u16(16 + segX2 + 2 * lo);
      uint32_t delta = b.u16(16 + 2 * segX2 + 2 * lo);
      uint32_t rangeAt = 16 + 3 * segX2 + 2 * lo;
      uint32_t range = b.u16(rangeAt);
      if (cp < start) break;
      if (range == 0) {
        // The sum is taken modulo 65536, which lets delta act as negative: cp 65 with delta 65500
        // gives glyph 29.
        glyph = (cp + delta) & 0xFFFF;
      } else {
        // range is a byte distance from its own position: rangeAt 40, range 8 and the fourth
        // character of the segment read at 40 + 8 + 6 = 54. A stored 0 stays the missing glyph,
        // without delta.
        glyph = b.u16(rangeAt + range + 2 * (cp - start));
        if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
      }
      break;
    }
    case 12:
    case 13: {
      uint32_t lo = 0, hi = b.u32(12);
      while (lo < hi && b.ok) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t group = 16 + 12 * mid;
        // The group count comes unchecked from the font, so each probed group is tested before it
        // is read.
        if (!b.has(group, 12)) return 0;
        uint32_t first = b.u32(group), last = b.u32(group + 4);
        if (cp < first) {
          hi = mid;
        } else if (cp > last) {
          lo = mid + 1;
        } else {
          uint32_t base = b.u32(group + 8);
          // For a group 100 to 109 with base 7, cp 103 gives 10 in format 12, while format 13
          // gives 7 for the whole group.
          glyph = tt.cmapFormat == 12 ? base + (cp - first) : base;
          break;
        }
      }
      break;
    }
  }
  if (!b.ok || glyph >= (uint32_t)tt.numGlyphs) return 0;
  return (int)glyph;
}

// Call before handing the glyph to the rasteriser, with the layout ttCheckFont filled for the same
// bytes. Each call starts a fresh visit count; the outermost box is not used.
bool ttCheckGlyph(const unsigned char* data, const TTlayout& tt, int glyph) {
  GlyphWalk w{Bytes{data, tt.fileSize, true}, tt, 0};
  Box box;
  return walkGlyph(w, glyph, 0, &box);
}
