/*
 * Draws circles, discs, arcs and rounded rectangles straight into the rows of a raster. The public
 * functions check their input, turn alpha into an integer weight and pass a clip box to
 * __DrawCircleClipped, which picks a combiner for the mode and runs the plain or antialiased
 * rasteriser built on it. Both rasterisers walk one eighth of the circle and mirror it about the
 * centre. An arc is the same circle seen through quarter-turn clip boxes, and a rounded rectangle
 * is four lines joined by four arcs. The masks for small outlines are the one thing kept between
 * calls.
 */
#include "pix/circles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "pix/combine.h"
#include "pix/lines.h"
#include "pix/rect.h"

using namespace pix_detail;

namespace {

// As floats these three are exact doublings of one another, so the quarter steps in PIX_Arc add up
// to a full turn without drift.
const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const float kHalfPi = 1.5707964f;

// Half-open box: right and bottom are the first column and row outside it.
struct ClipBox {
  int left, top, right, bottom;
};

// Midpoint and antialiased circle rasterisers, one instance per combiner. A
// span whose start lies past its end is empty.
template <class C>
struct _PIX_CircleDrawer {
  // Refers to the rows and the clip box without copying them, so it must not outlive the call that
  // built it. With clipped false the primitives below write without a bounds test, so the caller
  // must first have shown that the whole shape fits.
  struct Ctx {
    const Rows& r;
    const ClipBox& clip;
    int cr, cg, cb, ca;
    bool clipped;
  };

  static void DrawClippedPt(const Ctx& c, int x, int y, int w) {
    // Lets the antialiased walk pass fringe weights that came out as 0 without testing them
    // itself.
    if (w <= 0) return;
    if (c.clipped && (x < c.clip.left || x >= c.clip.right || y < c.clip.top || y >= c.clip.bottom)) return;
    C::doPix(c.r.at(x, y), c.cr, c.cg, c.cb, c.ca, w);
  }
  static void DrawClippedHorzLine(const Ctx& c, int y, int x1, int x2, int w) {
    if (c.clipped) {
      if (y < c.clip.top || y >= c.clip.bottom) return;
      x1 = std::max(x1, c.clip.left);
      // The span includes x2 while clip.right is exclusive, hence the - 1.
      x2 = std::min(x2, c.clip.right - 1);
    }
    // Catches spans that arrive empty as well as those clipped away, before an address is formed
    // from x1.
    if (x1 > x2) return;
    PIX_pixel* p = c.r.at(x1, y);
    for (int x = x1; x <= x2; ++x, ++p) C::doPix(p, c.cr, c.cg, c.cb, c.ca, w);
  }
  static void DrawClippedVertLine(const Ctx& c, int x, int y1, int y2, int w) {
    if (c.clipped) {
      if (x < c.clip.left || x >= c.clip.right) return;
      y1 = std::max(y1, c.clip.top);
      y2 = std::min(y2, c.clip.bottom - 1);
    }
    if (y1 > y2) return;
    PIX_pixel* p = c.r.at(x, y1);
    for (int y = y1; y <= y2; ++y, p += c.r.step) C::doPix(p, c.cr, c.cg, c.cb, c.ca, w);
  }

  // The centre cross of a disc of radius R.
  static void cross(const Ctx& c, int xc, int yc, int R, int w) {
    // The vertical arms stop one pixel short of yc because the horizontal line already covers the
    // centre, which must not be combined twice. With R = 0 both arms are empty and one pixel
    // remains.
    DrawClippedVertLine(c, xc, yc - R, yc - 1, w);
    DrawClippedVertLine(c, xc, yc + 1, yc + R, w);
    DrawClippedHorzLine(c, yc, xc - R, xc + R, w);
  }
  // The disc's spans for column offset x and reach y.
  static void spans(const Ctx& c, int xc, int yc, int x, int y, int w) {
    // The vertical runs take the pixels farther from the centre in y than in x, the horizontal
    // runs take the rest including the diagonal, so they do not overlap. With x = 1 and y = 3,
    // column xc - 1 gets rows yc - 3 to yc - 2, and row yc - 1 gets columns xc - 3 to xc - 1.
    DrawClippedVertLine(c, xc - x, yc - y, yc - x - 1, w);
    DrawClippedVertLine(c, xc - x, yc + x + 1, yc + y, w);
    DrawClippedVertLine(c, xc + x, yc - y, yc - x - 1, w);
    DrawClippedVertLine(c, xc + x, yc + x + 1, yc + y, w);
    DrawClippedHorzLine(c, yc - x, xc - y, xc - x, w);
    DrawClippedHorzLine(c, yc - x, xc + x, xc + y, w);
    DrawClippedHorzLine(c, yc + x, xc - y, xc - x, w);
    DrawClippedHorzLine(c, yc + x, xc + x, xc + y, w);
  }
  // The four points at distance R on the axes (one when R is 0).
  static void axisPoints(const Ctx& c, int xc, int yc, int R, int w) {
    DrawClippedPt(c, xc, yc - R, w);
    if (R == 0) return;
    DrawClippedPt(c, xc + R, yc, w);
    DrawClippedPt(c, xc, yc + R, w);
    DrawClippedPt(c, xc - R, yc, w);
  }

  static void DrawClippedCircle(const Ctx& c, float cx, float cy, float r, int aw, bool filled) {
    const int xc = (int)(cx + 0.5f), yc = (int)(cy + 0.5f), R = (int)(r + 0.5f);
    if (filled)
      cross(c, xc, yc, R, aw);
    else
      axisPoints(c, xc, yc, R, aw);
    // The sign of err tells whether the next column moves one row inwards. For R = 3, x = 1 keeps
    // y at 3 and raises err from -3 to 0; x = 2 then steps to yn = 2, which is the diagonal, and x
    // = 3 ends the loop.
    int y = R, err = -R, x = 1;
    while (y > x) {
      const int yn = err >= 0 ? y - 1 : y;
      if (filled) {
        spans(c, xc, yc, x, yn, aw);
      } else {
        DrawClippedPt(c, xc - x, yc - yn, aw);
        DrawClippedPt(c, xc - x, yc + yn, aw);
        DrawClippedPt(c, xc + x, yc - yn, aw);
        DrawClippedPt(c, xc + x, yc + yn, aw);
        // On the diagonal the mirrored points are the four just drawn; a second pass would apply a
        // translucent colour twice.
        if (x != yn) {
          DrawClippedPt(c, xc - yn, yc - x, aw);
          DrawClippedPt(c, xc - yn, yc + x, aw);
          DrawClippedPt(c, xc + yn, yc - x, aw);
          DrawClippedPt(c, xc + yn, yc + x, aw);
        }
      }
      err += err < 0 ? 2 * x + 1 : 2 * (x - y) + 1;
      y = yn;
      ++x;
    }
  }

  static void DrawClippedCircleAA(const Ctx& c, float cx, float cy, float r, int aw, bool filled) {
    const int xc = (int)(cx + 0.5f), yc = (int)(cy + 0.5f), R = (int)r;
    // The fraction of the radius becomes the weight of the pixel beyond each axis end. With r =
    // 4.25 and aw = 256, a0 is 64 at distance 5, and the outline point at distance 4 gets the
    // remaining 192.
    const int a0 = (int)((r - std::floor(r)) * aw);
    DrawClippedPt(c, xc, yc - R - 1, a0);
    DrawClippedPt(c, xc, yc + R + 1, a0);
    DrawClippedPt(c, xc - R - 1, yc, a0);
    DrawClippedPt(c, xc + R + 1, yc, a0);
    if (filled)
      cross(c, xc, yc, R, aw);
    else
      axisPoints(c, xc, yc, R, aw - a0);
    const double rr = (double)(r * r);
    for (int x = 1;; ++x) {
      const double q = rr - (double)x * x;
      // Keeps the square root real. A radius of 0.5 already ends here at x = 1, leaving the centre
      // and its four neighbours.
      if (q < 0) break;
      const double g = std::sqrt(q);
      const int K = (int)g, round = (int)(g + 0.5);
      // g shrinks as x grows, so this ends the loop once the walk has passed the diagonal; the
      // mirrored points supply the other half of each quadrant.
      if (round < x) break;
      // The exact edge g falls between rows K and K + 1, and its fraction splits the weight
      // between them. With r = 5, x = 2 and aw = 256, g is about 4.58, so row 5 gets 149 and row 4
      // gets 107 in an outline.
      const int a = (int)((g - std::floor(g)) * aw);
      // False once the column meets the diagonal. With r = 2.7 and x = 2, g is about 1.81 and K +
      // 1 equals x, so the fringe point and its mirror are the same pixel.
      const bool both = round != x;
      DrawClippedPt(c, xc - x, yc - K - 1, a);
      DrawClippedPt(c, xc - x, yc + K + 1, a);
      DrawClippedPt(c, xc + x, yc - K - 1, a);
      DrawClippedPt(c, xc + x, yc + K + 1, a);
      if (both) {
        DrawClippedPt(c, xc - K - 1, yc - x, a);
        DrawClippedPt(c, xc + K + 1, yc - x, a);
        DrawClippedPt(c, xc - K - 1, yc + x, a);
        DrawClippedPt(c, xc + K + 1, yc + x, a);
      }
      if (filled) {
        // Rows up to K take the full weight, and the fringe point at K + 1 carries the partial
        // edge. If K is x - 1, all the runs are empty.
        spans(c, xc, yc, x, K, aw);
      } else {
        DrawClippedPt(c, xc - K, yc - x, aw - a);
        DrawClippedPt(c, xc + K, yc - x, aw - a);
        DrawClippedPt(c, xc - x, yc + K, aw - a);
        DrawClippedPt(c, xc + x, yc + K, aw - a);
        if (both) {
          DrawClippedPt(c, xc - x, yc - K, aw - a);
          DrawClippedPt(c, xc + x, yc - K, aw - a);
          DrawClippedPt(c, xc - K, yc + x, aw - a);
          DrawClippedPt(c, xc + K, yc + x, aw - a);
        }
      }
    }
  }
};

// Turns the run-time mode into a compile-time combiner: the generic lambda is instantiated for the
// combiner type it is handed, so the pixel loops hold no mode test. The combiner is selected from
// the full weight aw, although the antialiased drawer then passes smaller weights for edge pixels.
void __DrawCircleClipped(const Rows& rows, float cx, float cy, float r, PIX_pixel colour, int aw, bool aa, bool filled,
                         int mode, const ClipBox& clip, bool clipped) {
  if (aw <= 0 || r < 0) return;
  auto draw = [&](auto k) {
    typedef _PIX_CircleDrawer<decltype(k)> D;
    typename D::Ctx c{rows, clip, PIX_GETR(colour), PIX_GETG(colour), PIX_GETB(colour), PIX_GETA(colour), clipped};
    if (aa)
      D::DrawClippedCircleAA(c, cx, cy, r, aw, filled);
    else
      D::DrawClippedCircle(c, cx, cy, r, aw, filled);
  };
  if (aa)
    withColorCombiner(mode, aw, draw);
  else
    withLineCombiner(mode, aw, draw);
}

// Centre and radius small enough for the integer arithmetic of the drawers.
bool sane(float cx, float cy, float r) { return std::fabs(cx) < 1e7f && std::fabs(cy) < 1e7f && r >= 0 && r < 1e7f; }

// Cheap rejection of shapes wholly off the raster. The slack of two pixels makes up for the
// truncated fractions and the antialiased fringe, so a shape that touches the border is not
// dropped. The casts need values that have passed sane().
bool visible(int width, int height, float cx, float cy, float r) {
  const int icx = (int)cx, icy = (int)cy, ir = (int)r;
  return !(icx + ir < -2 || icy + ir < -2 || icx - ir > width + 2 || icy - ir > height + 2);
}

// Whether the shape with a two-pixel margin lies inside, so that no pixel needs a bounds test.
bool needsClip(int width, int height, float cx, float cy, float r) {
  // With r = 5 and cx = 7 the left side just passes, since 7 - 5 - 2 is 0, and the right side
  // needs a width above 14.
  return !(cx - r - 2 >= 0 && cy - r - 2 >= 0 && width > cx + r + 2 && height > cy + r + 2);
}

// Returns a ready-made square mask for six small outline radii and sets side to its edge length.
// For other radii it returns null and leaves side untouched, and the caller falls back to the
// rasteriser.
const unsigned char* smallCircleMask(float r, bool aa, int& side) {
  static const char* const kPlain[6] = {
      "00ffff00ff0000ffff0000ff00ffff00",
      "0000ff000000ff00ff00ff000000ff00ff00ff000000ff0000",
      "0000ffff0000"
      "00ff0000ff00"
      "ff00000000ff"
      "ff00000000ff"
      "00ff0000ff00"
      "0000ffff0000",
      "0000ffffff0000"
      "00ff000000ff00"
      "ff0000000000ff"
      "ff0000000000ff"
      "ff0000000000ff"
      "00ff000000ff00"
      "0000ffffff0000",
      "0000ffffffff0000"
      "00ffff0000ffff00"
      "ffff00000000ffff"
      "ff000000000000ff"
      "ff000000000000ff"
      "ffff00000000ffff"
      "00ffff0000ffff00"
      "0000ffffffff0000",
      "0000ffffffffff0000"
      "00ffff000000ffff00"
      "ffff0000000000ffff"
      "ff00000000000000ff"
      "ff00000000000000ff"
      "ff00000000000000ff"
      "ffff0000000000ffff"
      "00ffff000000ffff00"
      "0000ffffffffff0000",
  };
  static const char* const kAA[6] = {
      "4fffff4fff0f0fffff0f0fff4fffff4f",
      "0fbfffbf0f"
      "bfd14fd1bf"
      "ff4f004fff"
      "bfd14fd1bf"
      "0fbfffbf0f",
      "0fbfffffbf0f"
      "bfd14f4fd1bf"
      "ff4f00004fff"
      "ff4f00004fff"
      "bfd14f4fd1bf"
      "0fbfffffbf0f",
      "008fffffff8f00"
      "8fff614061ff8f"
      "ff7000000070ff"
      "ff3000000030ff"
      "ff7000000070ff"
      "8fff614061ff8f"
      "008fffffff8f00",
      "004fdeffffde4f00"
      "4fffb04040b0ff4f"
      "deb000000000b0de"
      "ff400000000040ff"
      "ff400000000040ff"
      "deb000000000b0de"
      "4fffb04040b0ff4f"
      "004fdeffffde4f00",
      "001fb0ffffffb01f00"
      "1ff0d14f404fd1f01f"
      "b0d10f0000000fd1b0"
      "ff4f00000000004fff"
      "ff30000000000030ff"
      "ff4f00000000004fff"
      "b0d10f0000000fd1b0"
      "1ff0d14f404fd1f01f"
      "001fb0ffffffb01f00",
  };
  struct Masks {
    std::vector<unsigned char> m[2][6];
    Masks() {
      for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 6; ++i) {
          const char* s = a ? kAA[i] : kPlain[i];
          // Understands lower-case digits only; an upper-case letter in a table would give a wrong
          // value.
          auto hex = [](char ch) { return ch <= '9' ? ch - '0' : ch - 'a' + 10; };
          for (; s[0] && s[1]; s += 2) m[a][i].push_back((unsigned char)(hex(s[0]) * 16 + hex(s[1])));
        }
    }
  };
  // Decoded once, on the first call, and never changed afterwards, so the returned pointers stay
  // valid for later calls.
  static const Masks masks;
  // Halves are exact in a float, so the equality test below is reliable: 2.5 finds its mask, 2.4
  // does not. The order must match the tables.
  const float radii[6] = {1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f};
  for (int i = 0; i < 6; ++i)
    if (r == radii[i]) {
      // The side is 2r + 1, for instance 6 for radius 2.5, and the table must hold side * side
      // bytes.
      side = 4 + i;
      return masks.m[aa ? 1 : 0][i].data();
    }
  return nullptr;
}

// The parts of box that lie outside every rectangle of done.
std::vector<ClipBox> subtractBoxes(const ClipBox& box, const std::vector<ClipBox>& done) {
  // Starts with the whole box and cuts every finished box out of all remaining parts, so the
  // result stays free of overlaps. It may be empty.
  std::vector<ClipBox> parts{box};
  for (const ClipBox& d : done) {
    std::vector<ClipBox> next;
    for (const ClipBox& p : parts) {
      if (d.left >= p.right || d.right <= p.left || d.top >= p.bottom || d.bottom <= p.top) {
        next.push_back(p);
        continue;
      }
      // Up to four pieces surround the hole: full-width strips above and below, then left and
      // right pieces limited to the shared rows. Cutting {4, 4, 6, 6} from {0, 0, 10, 10} leaves
      // {0, 0, 10, 4}, {0, 6, 10, 10}, {0, 4, 4, 6} and {6, 4, 10, 6}.
      if (p.top < d.top) next.push_back({p.left, p.top, p.right, d.top});
      if (d.bottom < p.bottom) next.push_back({p.left, d.bottom, p.right, p.bottom});
      const int t = std::max(p.top, d.top), b = std::min(p.bottom, d.bottom);
      if (p.left < d.left) next.push_back({p.left, t, d.left, b});
      if (d.right < p.right) next.push_back({d.right, t, p.right, b});
    }
    parts.swap(next);
  }
  return parts;
}

}  // namespace

void PIX_Circle(PIX_IBitmap* dest, float cx, float cy, float r, PIX_pixel colour, float alpha, int mode, bool aa) {
  Rows rows;
  // The order matters: sane() also refuses NaN and must come before visible(), which converts the
  // floats to int.
  if (!dest || !rowsOf(dest, rows) || !sane(cx, cy, r) || !visible(rows.width, rows.height, cx, cy, r)) return;
  int side = 0;
  if (const unsigned char* mask = smallCircleMask(r, aa, side)) {
    // The mask is placed by its top left corner: radius 1.5 at cx = 10 starts at column 8 and
    // covers 8 to 11.
    PIX_DrawGlyph(dest, (int)(cx - r), (int)(cy - r), colour, mask, side, side, alpha, mode);
    return;
  }
  const ClipBox clip{0, 0, rows.width, rows.height};
  __DrawCircleClipped(rows, cx, cy, r, colour, weightOf(alpha), aa, false, mode, clip,
                      needsClip(rows.width, rows.height, cx, cy, r));
}

// Takes the same path as PIX_Circle but without the mask lookup, so small discs are rasterised
// too.
void PIX_FillCircle(PIX_IBitmap* dest, float cx, float cy, float r, PIX_pixel colour, float alpha, int mode, bool aa) {
  Rows rows;
  if (!dest || !rowsOf(dest, rows) || !sane(cx, cy, r) || !visible(rows.width, rows.height, cx, cy, r)) return;
  const ClipBox clip{0, 0, rows.width, rows.height};
  __DrawCircleClipped(rows, cx, cy, r, colour, weightOf(alpha), aa, true, mode, clip,
                      needsClip(rows.width, rows.height, cx, cy, r));
}

// Brings the angles into range, then walks clockwise from quarter to quarter, drawing the whole
// circle clipped to the part each piece occupies. Off-raster arcs need no early test, because
// their clip boxes come out empty.
void PIX_Arc(PIX_IBitmap* dest, float cx, float cy, float r, float minAngle, float maxAngle, PIX_pixel colour,
             float alpha, int mode, bool aa) {
  Rows rows;
  if (!dest || !rowsOf(dest, rows) || !sane(cx, cy, r)) return;
  // Refuses NaN and infinite angles, which fmod could not reduce.
  if (!(std::fabs(minAngle) < 1e7f && std::fabs(maxAngle) < 1e7f)) return;
  float start = std::min(minAngle, maxAngle), end = std::max(minAngle, maxAngle);
  if (end - start >= kTwoPi) {
    PIX_Circle(dest, cx, cy, r, colour, alpha, mode, aa);
    return;
  }
  // Both ends move by the same whole turns, so the span is kept: 6.0 to 7.0 becomes about -0.28 to
  // 0.72. Afterwards start lies above -kTwoPi and end below kTwoPi.
  if (end >= kTwoPi) {
    const float m = std::fmod(end, kTwoPi);
    start -= end - m;
    end = m;
  } else if (start <= -kTwoPi) {
    const float m = std::fmod(start, kTwoPi);
    end -= start - m;
    start = m;
  }
  const int aw = weightOf(alpha);
  if (aw <= 0) return;
  // The extra turn makes both angles positive, so fmod below rounds down to a quarter boundary.
  // Equal angles draw nothing.
  const double a = (double)start + (double)kTwoPi, b = (double)end + (double)kTwoPi;
  if (!(b > a)) return;
  const double quarter = (double)kHalfPi;
  // Start of the quarter that holds a. The first piece thus runs from a to the next boundary, and
  // later ones begin on boundaries. Within a quarter x and y each move in one direction, so the
  // two end points span the curve.
  double q = a - std::fmod(a, quarter);
  auto pointAt = [&](double t, int& x, int& y) {
    x = (int)(r * std::sin(t) + cx + 0.5);
    y = (int)(cy - r * std::cos(t) + 0.5);
  };
  int xa, ya;
  pointAt(a, xa, ya);
  // Each quarter-turn piece is the circle clipped to the box of its end
  // points; boxes already drawn are cut out so that no pixel is combined twice.
  std::vector<ClipBox> done;
  // A span under a full turn touches at most five quarters, so the loop leaves through the break.
  for (int piece = 0; piece < 8; ++piece) {
    const double n = std::min(b, q + quarter);
    int xn, yn;
    pointAt(n, xn, yn);
    const int mx = std::max(xa, xn), my = std::max(ya, yn);
    // One is added because the edges are exclusive, and one more admits the outer fringe unless
    // the box ends on the centre line, where the next quarter begins. With cx = cy = 10 and r = 5,
    // the quarter from 0 to kHalfPi gives {10, 5, 17, 11}.
    ClipBox box{std::max(0, std::min(xa, xn)), std::max(0, std::min(ya, yn)),
                std::min(rows.width, mx + 1 + ((float)mx != cx ? 1 : 0)),
                std::min(rows.height, my + 1 + ((float)my != cy ? 1 : 0))};
    for (const ClipBox& part : subtractBoxes(box, done))
      if (part.left < part.right && part.top < part.bottom)
        __DrawCircleClipped(rows, cx, cy, r, colour, aw, aa, false, mode, part, true);
    // Neighbouring pieces share an end point, so their boxes overlap there; recording the box
    // keeps the next piece off those pixels.
    done.push_back(box);
    xa = xn, ya = yn, q = n;
    if (n >= b) break;
  }
}

void PIX_RoundRect(PIX_IBitmap* dest, float x, float y, float w, float h, int cornerRadius, PIX_pixel colour,
                   float alpha, int mode, bool aa) {
  if (!(std::fabs(x) < 1e7f && std::fabs(y) < 1e7f && std::fabs(w) < 1e7f && std::fabs(h) < 1e7f)) return;
  if (cornerRadius > 0) {
    float cr = (float)cornerRadius;
    // Limits the corner to half of the shorter side and to whole pixels: w = 20, h = 9 and a
    // radius of 8 give 4. A negative size makes cr negative and ends in the plain rectangle below.
    cr = std::min(cr, w * 0.5f);
    cr = std::min(cr, h * 0.5f);
    cr = std::floor(cr);
    if (cr >= 2) {
      PIX_Line(dest, (int)(x + cr), (int)y, (int)(x + w - cr), (int)y, colour, alpha, mode, aa);
      PIX_Line(dest, (int)(x + cr - 1), (int)(y + h), (int)(x + w - cr), (int)(y + h), colour, alpha, mode, aa);
      PIX_Line(dest, (int)(x + w), (int)(y + cr), (int)(x + w), (int)(y + h - cr), colour, alpha, mode, aa);
      PIX_Line(dest, (int)x, (int)(y + cr - 1), (int)x, (int)(y + h - cr), colour, alpha, mode, aa);
      // Corners in the order upper left, upper right, lower right, lower left, each a quarter turn
      // about a centre set cr inwards from both sides.
      PIX_Arc(dest, x + cr, y + cr, cr, -kHalfPi, 0.0f, colour, alpha, mode, aa);
      PIX_Arc(dest, x + w - cr, y + cr, cr, 0.0f, kHalfPi, colour, alpha, mode, aa);
      PIX_Arc(dest, x + w - cr, y + h - cr, cr, kHalfPi, kPi, colour, alpha, mode, aa);
      PIX_Arc(dest, x + cr, y + h - cr, cr, kPi, 4.712389f, colour, alpha, mode, aa);
      return;
    }
  }
  PIX_DrawRect(dest, (int)x, (int)y, (int)w, (int)h, colour, alpha, mode);
}
