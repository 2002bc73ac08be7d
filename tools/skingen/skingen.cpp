// skingen: draws the editor window's skin, every PNG the layout loads, into
// <resources>/img/ and links each one at the top of <resources> as well (the
// GUI looks skin files up by their last path component).
//
//   skingen RESOURCE_DIR
//
// One dark look: charcoal plates lit from the top left, a blue accent for
// values and pressed states, green for the running transport. Multi-frame
// bitmaps stack their frames vertically, frame 1 on top, all of one height.
// The sizes fit the 820 x 570 layout: the graph takes the left part of the
// window, the controls stand in the right-hand column from x = 530 on.
#include <cairo.h>
#include <pango/pangocairo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// ---- Sizes (pixels) -------------------------------------------------------------

const int kGraphW = 488, kGraphH = 528;  // graph.png: the graph's rectangle at (0, 0)
// Added on both sides, so graph-shadows.png is 488 + 2 * 16 = 520 wide and 528 + 2 * 16 = 560
// high.
const int kGraphShadowMargin = 16;       // graph-shadows.png: the graph plus this all round
const int kKnob = 40;                    // blue-knob-small.png: 180 square frames
const int kKnobFrames = 180;
const int kKnobShadow = 48;                // knob-shadow-small.png
const int kFieldW = 72, kFieldH = 16;      // textfield.png, behind a knob's value
const int kButtonW = 100, kButtonH = 20;   // rollover-button.png: 3 frames
const int kPlayW = 96, kPlayH = 28;        // play-button.png: 3 frames
const int kRadio = 16;                     // radiobutton.png: 2 square frames
const int kRadioDiffuse = 28;              // radiobutton-diffuse.png: 2 square frames
const int kSizeW = 24, kSizeH = 20;        // the four window-size buttons: 3 frames
const int kWindowW = 820, kWindowH = 570;  // shadows.png
const int kLogo = 40, kLogoFrames = 31;    // logo-anim.png
const int kNameW = 210, kNameH = 24;       // plugname.png
const int kHelp = 22;                      // help-button.png

// ---- Palette --------------------------------------------------------------------

struct Rgb {
  // Channels as fractions from 0 to 1, the range cairo takes.
  double r, g, b;
};

// Splits 0xRRGGBB into fractions: 0x3d9bff gives 61/255, 155/255 and 255/255, about 0.24, 0.61 and
// 1.
Rgb hex(unsigned v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

const Rgb kPlateTop = hex(0x282b31), kPlateBottom = hex(0x191b1f), kPlateEdge = hex(0x0b0c0f);
const Rgb kHoverTop = hex(0x343940), kHoverBottom = hex(0x23262c);
const Rgb kAccent = hex(0x3d9bff), kAccentLight = hex(0x7cc8ff), kAccentDeep = hex(0x1c5fb5);
const Rgb kGo = hex(0x38c46a), kGoDeep = hex(0x1d7a42);
const Rgb kWell = hex(0x0c0e11);
const Rgb kIcon = hex(0x808791), kIconHover = hex(0xc9d0d9), kInk = hex(0xf2f6fa);

// The source stays set on the context until replaced, so several fills, strokes or texts can
// follow one call.
void setRgb(cairo_t* cr, Rgb c, double a = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

void addStop(cairo_pattern_t* p, double at, Rgb c, double a = 1.0) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, a);
}

// ---- Shapes ---------------------------------------------------------------------

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
  // A new sub-path keeps cairo from joining the first arc to the current point by a line, and lets
  // several rectangles collect in one path, as logoFrame does with its bars. cairo_arc itself adds
  // the straight edges between the corners.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// Fills the current path and keeps it, so the caller can stroke the same outline next; a caller
// that doesn't must clear the path itself. y0 and y1 place the gradient, not the shape.
void fillVertical(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom, double alpha = 1.0) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
  addStop(p, 0, top, alpha);
  addStop(p, 1, bottom, alpha);
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  // Drops this function's reference; the context holds its own for as long as the pattern is its
  // source.
  cairo_pattern_destroy(p);
}

// A raised plate: gradient body, dark outline, a light line along the top edge.
void plate(cairo_t* cr, double w, double h, double r, Rgb top, Rgb bottom, Rgb edge, double highlight) {
  // Half-pixel coordinates centre a 1-pixel stroke on a pixel row: the line at 0.5 covers 0 to 1
  // exactly instead of smearing over two rows.
  roundedRect(cr, 0.5, 0.5, w - 1, h - 1, r);
  fillVertical(cr, 0, h, top, bottom);
  setRgb(cr, edge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // One pixel further in than the outline, with the radius reduced to match; the clamp keeps a
  // plate with r below 1 from getting a negative radius.
  roundedRect(cr, 1.5, 1.5, w - 3, h - 3, std::max(0.0, r - 1));
  // The light line goes all the way round, but its gradient reaches zero alpha at 60% of the
  // height: on a 20-pixel button it is gone below y = 12, so the bottom edge stays dark.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, 1, 0, h * 0.6);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, highlight);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0);
  cairo_set_source(cr, p);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);
}

// The three looks of a push button: released, under the pointer, pressed.
enum class Look { Off, Hover, On };

// onTop and onBottom colour the pressed look alone; released and hovered buttons share the same
// greys whatever the caller passes.
void buttonPlate(cairo_t* cr, double w, double h, double r, Look look, Rgb onTop = kAccent,
                 Rgb onBottom = kAccentDeep) {
  if (look == Look::Off) {
    plate(cr, w, h, r, kPlateTop, kPlateBottom, kPlateEdge, 0.10);
  } else if (look == Look::Hover) {
    plate(cr, w, h, r, kHoverTop, kHoverBottom, kPlateEdge, 0.14);
    // Whole coordinates on purpose of effect: the 1-pixel stroke straddles the two outermost pixel
    // rows at half strength each, a softer ring than the crisp outline beneath it.
    roundedRect(cr, 1, 1, w - 2, h - 2, r - 0.5);
    setRgb(cr, kAccent, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  } else {
    plate(cr, w, h, r, onTop, onBottom, kPlateEdge, 0.30);
  }
}

// A recessed well: dark fill, shade along the top, light along the bottom.
void well(cairo_t* cr, double x, double y, double w, double h, double r) {
  roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
  setRgb(cr, kWell);
  cairo_fill_preserve(cr);
  // Used for the stroke, not the fill: the rim runs from dark at the top to faint white at the
  // bottom, the reverse of a raised plate's light.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + h);
  cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.9);
  cairo_pattern_add_color_stop_rgba(p, 0.5, 0, 0, 0, 0.4);
  cairo_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 0.12);
  cairo_set_source(cr, p);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  cairo_pattern_destroy(p);
}

// Text centred on (cx, cy) in the given face ("DejaVu Sans Bold 14px" style).
void centredText(cairo_t* cr, const char* text, const char* font, double cx, double cy) {
  // Draws in the context's current source, so the caller sets the colour first. The text is taken
  // literally, not as markup.
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, desc);
  pango_layout_set_text(layout, text, -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  // Centres the visible ink rather than the line box. With ink.x = 1, ink.width = 8 and cx = 11
  // the layout starts at 11 - 1 - 4 = 6, and its ink spans 7 to 15.
  cairo_move_to(cr, cx - ink.x - ink.width / 2.0, cy - ink.y - ink.height / 2.0);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(desc);
  g_object_unref(layout);
}

// ---- Blur (soft shadows) --------------------------------------------------------

// Three box passes along each axis approximate a Gaussian of about the radius.
void blur(cairo_surface_t* s, int radius) {
  // Pending drawing must reach the pixels before they are read directly; the mark_dirty at the end
  // tells cairo that they changed behind its back. The surface must be an ARGB32 image, since a
  // pixel is handled as one 32-bit word.
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  // Stride in pixels instead of bytes, the step from one row to the next in the uint32_t array.
  const int stride = cairo_image_surface_get_stride(s) / 4;
  uint32_t* px = (uint32_t*)cairo_image_surface_get_data(s);
  // Scratch shared by the row and column passes, hence as long as the larger side.
  std::vector<uint32_t> line(std::max(w, h));
  // Blurs n pixels lying step apart from base on. They are copied to line first, because the
  // sliding sum still needs the old values of pixels already overwritten in base.
  auto pass = [&](int n, int step, uint32_t* base) {
    for (int i = 0; i < n; ++i) line[i] = base[i * step];
    // The four bytes are averaged separately. ARGB32 colours are premultiplied by alpha, so plain
    // averages mix them correctly, and the byte order doesn't matter.
    for (int ch = 0; ch < 32; ch += 8) {
      int sum = 0;
      // Sum of the window around pixel 0. Indices outside the line read its end pixel, so with
      // radius 3 pixel 0 counts four times and the divisor stays 7 everywhere.
      for (int i = -radius; i <= radius; ++i) sum += (line[std::clamp(i, 0, n - 1)] >> ch) & 255;
      for (int i = 0; i < n; ++i) {
        const uint32_t v = (uint32_t)(sum / (2 * radius + 1));
        base[i * step] = (base[i * step] & ~(255u << ch)) | (v << ch);
        // Slides the window one pixel on: the entering pixel is added, the leaving one dropped, so
        // the cost doesn't grow with the radius. Both indices are clamped like those of the first
        // sum; otherwise the sum would drift near the ends.
        sum += (line[std::min(i + radius + 1, n - 1)] >> ch) & 255;
        sum -= (line[std::max(i - radius, 0)] >> ch) & 255;
      }
    }
  };
  // Three boxes of width 2r + 1 have a combined variance of r(r + 1): radius 6 gives a deviation
  // of about 6.5 pixels, and the blur reaches 3 * 6 = 18 pixels.
  for (int k = 0; k < 3; ++k) {
    for (int y = 0; y < h; ++y) pass(w, 1, px + y * stride);
    for (int x = 0; x < w; ++x) pass(h, stride, px + x);
  }
  cairo_surface_mark_dirty(s);
}

// ---- Output ---------------------------------------------------------------------

std::string g_dir;  // the resource folder

// Reports its own failure on stderr, so the callers just pass the false on. g_dir and its img
// folder must exist by now.
bool writePng(cairo_surface_t* s, const std::string& name) {
  const std::string rel = "img/" + name;
  // Also overwrites the PNG of an earlier run.
  if (cairo_surface_write_to_png(s, (g_dir + "/" + rel).c_str()) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "skingen: cannot write %s/%s\n", g_dir.c_str(), rel.c_str());
    return false;
  }
  const std::string link = g_dir + "/" + name;
  // symlink fails if the name exists, so a link from an earlier run has to go first. The result is
  // ignored because on a first run there is nothing to remove.
  unlink(link.c_str());
  // The target is relative, "img/" plus the name, and resolves from the link's own folder, so the
  // resource folder can be moved as a whole.
  if (symlink(rel.c_str(), link.c_str()) != 0) {
    std::fprintf(stderr, "skingen: cannot link %s\n", link.c_str());
    return false;
  }
  return true;
}

// Draws frames 0..n-1 of w x h, stacked top to bottom, and writes them.
bool strip(const std::string& name, int w, int h, int n, const std::function<void(cairo_t*, int)>& frame) {
  // A new ARGB32 surface starts fully transparent, so whatever a frame leaves undrawn stays
  // see-through.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h * n);
  cairo_t* cr = cairo_create(s);
  for (int k = 0; k < n; ++k) {
    // Restoring after the frame undoes its clip, offset, line width and caps, so a frame can't
    // affect the next through them. The path is not part of the saved state: a frame function must
    // leave it empty, or the remains join the next frame's clip rectangle.
    cairo_save(cr);
    cairo_rectangle(cr, 0, k * h, w, h);
    cairo_clip(cr);
    // Lets every frame draw as if it were alone at (0, 0); frame k = 2 of the 28-pixel play button
    // lands at y = 56.
    cairo_translate(cr, 0, k * h);
    frame(cr, k);
    cairo_restore(cr);
  }
  cairo_destroy(cr);
  const bool ok = writePng(s, name);
  cairo_surface_destroy(s);
  return ok;
}

// A strip of one frame, so single pictures get the same clipping, writing and linking.
bool image(const std::string& name, int w, int h, const std::function<void(cairo_t*)>& draw) {
  return strip(name, w, h, 1, [&](cairo_t* cr, int) { draw(cr); });
}

// A shadow image: the shape drawn black at the given opacity, then softened.
bool shadow(const std::string& name, int w, int h, int radius, double alpha,
            const std::function<void(cairo_t*)>& shape) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  // Set before shape runs, because shape merely builds the path and may choose the fill rule; the
  // fill happens here.
  cairo_set_source_rgba(cr, 0, 0, 0, alpha);
  shape(cr);
  cairo_fill(cr);
  cairo_destroy(cr);
  blur(s, radius);
  const bool ok = writePng(s, name);
  cairo_surface_destroy(s);
  return ok;
}

// ---- The graph ------------------------------------------------------------------

void drawGraph(cairo_t* cr) {
  cairo_rectangle(cr, 0, 0, kGraphW, kGraphH);
  fillVertical(cr, 0, kGraphH, hex(0x0b0e13), hex(0x040507));
  // fillVertical kept the rectangle in the path; without this the ruler stroke below would outline
  // it as well.
  cairo_new_path(cr);
  // Faint rulers: octaves across a log-frequency height, tenths across the time.
  cairo_set_line_width(cr, 1);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.045);
  for (int i = 1; i < 10; ++i) {
    // Rounded down to a pixel and moved to its centre for a crisp line: for i = 1, 528 * 0.925 /
    // 10 = 48.84 becomes 48.5.
    const double y = std::floor(kGraphH * 0.925 * i / 10.0) + 0.5;
    cairo_move_to(cr, 0, y);
    cairo_line_to(cr, kGraphW, y);
  }
  for (int i = 1; i < 10; ++i) {
    const double x = std::floor(kGraphW * i / 10.0) + 0.5;
    cairo_move_to(cr, x, 0);
    cairo_line_to(cr, x, kGraphH * 0.925);
  }
  // Both sets of rulers go into a single stroke, so the translucent white doesn't add up where
  // they cross.
  cairo_stroke(cr);
  // The overview strip along the bottom.
  const double top = std::floor(kGraphH * 0.93);
  // Starts at floor(528 * 0.93) = 491, leaving a small gap under the vertical rulers, which end at
  // 488.4.
  cairo_rectangle(cr, 0, top, kGraphW, kGraphH - top);
  setRgb(cr, hex(0x12161c));
  cairo_fill(cr);
  // The border comes last so that it lies over both the gradient and the strip.
  cairo_rectangle(cr, 0.5, 0.5, kGraphW - 1, kGraphH - 1);
  setRgb(cr, hex(0x1d222a));
  cairo_stroke(cr);
}

bool graphShadows() {
  const int m = kGraphShadowMargin;
  return shadow("graph-shadows.png", kGraphW + 2 * m, kGraphH + 2 * m, 6, 0.85, [&](cairo_t* cr) {
    // With the even-odd rule the area covered by both rectangles stays empty, so the graph itself
    // isn't darkened and a thin band around it remains.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Uneven on purpose of light: the band is 2 pixels wide at the left, 3 at the right and 5
    // below. At the top this rectangle begins one pixel inside the graph, so there the filled row
    // is the graph's own first one.
    cairo_rectangle(cr, m - 2, m + 1, kGraphW + 5, kGraphH + 4);
    cairo_rectangle(cr, m, m, kGraphW, kGraphH);
  });
}

bool windowShadows() {
  return shadow("shadows.png", kWindowW, kWindowH, 6, 0.8, [](cairo_t* cr) {
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    // Less the graph's rectangle, this leaves an L of 4 pixels along the graph's right and bottom
    // edges. The image covers the whole window, so its coordinates are those of the window.
    cairo_rectangle(cr, 0, 0, kGraphW + 4, kGraphH + 4);
    cairo_rectangle(cr, 0, 0, kGraphW, kGraphH);
  });
}

// ---- Knob -----------------------------------------------------------------------

const double kArcStart = 0.75 * M_PI, kArcSweep = 1.5 * M_PI;  // 7:30 round to 4:30

void knobBody(cairo_t* cr, double c, double r) {
  cairo_arc(cr, c, c, r, 0, 2 * M_PI);
  // The gradient runs diagonally across the knob, bright at the top left to agree with the light
  // on the plates.
  cairo_pattern_t* p = cairo_pattern_create_linear(c - r, c - r, c + r, c + r);
  addStop(p, 0, hex(0x545b66));
  addStop(p, 0.55, hex(0x2a2e35));
  addStop(p, 1, hex(0x17191d));
  cairo_set_source(cr, p);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(p);
  setRgb(cr, kPlateEdge);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // The cap: a slightly sunken face with a light rim at the top left.
  cairo_arc(cr, c, c, r - 3, 0, 2 * M_PI);
  p = cairo_pattern_create_linear(c, c - r, c, c + r);
  addStop(p, 0, hex(0x2f333a));
  addStop(p, 1, hex(0x22252a));
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  // Angles grow clockwise here because y points down: pi is left and 1.5 pi is up, so the rim goes
  // from just above the left side over the top to the upper right.
  cairo_arc(cr, c, c, r - 0.8, 1.05 * M_PI, 1.7 * M_PI);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
  cairo_stroke(cr);
}

// value runs from 0 to 1. The ring's radius of 17.5 plus half the 5-pixel glow gives 20, exactly
// half the frame, so the glow just fits.
void knobFrame(cairo_t* cr, double value) {
  const double c = kKnob / 2.0, ring = c - 2.5;
  // value 0.5 gives 0.75 pi + 0.75 pi = 1.5 pi, straight up.
  const double angle = kArcStart + kArcSweep * value;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_width(cr, 3);
  cairo_arc(cr, c, c, ring, kArcStart, kArcStart + kArcSweep);
  setRgb(cr, hex(0x262a31));
  cairo_stroke(cr);
  // At zero there is nothing to light; the round caps would otherwise leave a dot at the arc's
  // start.
  if (value > 0) {
    // A wide, faint stroke first as the glow, then the narrow bright one on top of it.
    cairo_set_line_width(cr, 5);
    cairo_arc(cr, c, c, ring, kArcStart, angle);
    setRgb(cr, kAccent, 0.25);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.4);
    cairo_arc(cr, c, c, ring, kArcStart, angle);
    setRgb(cr, kAccentLight);
    cairo_stroke(cr);
  }
  // The body's radius of 13 keeps it clear of the ring, whose glow begins at 15. The pointer is
  // drawn afterwards so that it lies on top. knobDiffuse repeats this 13 and must change with it.
  knobBody(cr, c, 13);
  const double dx = std::cos(angle), dy = std::sin(angle);
  cairo_set_line_width(cr, 2.2);
  cairo_move_to(cr, c + 4 * dx, c + 4 * dy);
  cairo_line_to(cr, c + 10.5 * dx, c + 10.5 * dy);
  setRgb(cr, kInk);
  cairo_stroke(cr);
}

bool knob() {
  // Dividing by 179 rather than 180 makes the last frame reach exactly 1. The 270 degrees are thus
  // cut into steps of about 1.5, in a strip 40 x 7200 pixels large.
  return strip("blue-knob-small.png", kKnob, kKnob, kKnobFrames,
               [](cairo_t* cr, int k) { knobFrame(cr, k / double(kKnobFrames - 1)); });
}

bool knobShadow() {
  // The circle is one pixel larger than the knob's body and shifted 1 right and 2 down, away from
  // the light.
  const double c = kKnobShadow / 2.0;
  return shadow("knob-shadow-small.png", kKnobShadow, kKnobShadow, 3, 0.9,
                [c](cairo_t* cr) { cairo_arc(cr, c + 1, c + 2, 14, 0, 2 * M_PI); });
}

// For multiply blending: white leaves the knob alone, grey shades it.
void knobDiffuse(cairo_t* cr) {
  const double c = kKnob / 2.0;
  cairo_arc(cr, c, c, 13, 0, 2 * M_PI);
  // The inner circle sits up and to the left of the centre, so the shade is clear there and
  // thickens towards the lower right rim.
  cairo_pattern_t* p = cairo_pattern_create_radial(c - 5, c - 6, 2, c, c, 14);
  cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.0);
  cairo_pattern_add_color_stop_rgba(p, 0.6, 0.85, 0.85, 0.88, 0.35);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.55, 0.55, 0.6, 0.7);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

// ---- Buttons --------------------------------------------------------------------

const Look kLooks[3] = {Look::Off, Look::Hover, Look::On};

bool rolloverButton() {
  // Frame order comes from kLooks: released, hovered, pressed.
  return strip("rollover-button.png", kButtonW, kButtonH, 3,
               [](cairo_t* cr, int k) { buttonPlate(cr, kButtonW, kButtonH, 4, kLooks[k]); });
}

void playIcon(cairo_t* cr, Look look) {
  // The triangle reaches 5.6 left and 7 right of cx, which puts its centre of mass 1.4 left of it;
  // the extra pixel brings that back close to the plate's middle.
  const double cx = kPlayW / 2.0 + 1, cy = kPlayH / 2.0, s = 7;
  cairo_move_to(cr, cx - s * 0.8, cy - s);
  cairo_line_to(cr, cx + s, cy);
  cairo_line_to(cr, cx - s * 0.8, cy + s);
  cairo_close_path(cr);
  setRgb(cr, look == Look::Off ? kIcon : look == Look::Hover ? kIconHover : kInk);
  cairo_fill(cr);
}

bool playButton() {
  return strip("play-button.png", kPlayW, kPlayH, 3, [](cairo_t* cr, int k) {
    // Green replaces the blue accent in the pressed frame; the hover ring stays blue.
    buttonPlate(cr, kPlayW, kPlayH, 4, kLooks[k], kGo, kGoDeep);
    playIcon(cr, kLooks[k]);
  });
}

// A window-size button: a screen whose picture grows with the size it selects.
bool sizeButton(const std::string& name, double iconW, double iconH) {
  return strip(name, kSizeW, kSizeH, 3, [=](cairo_t* cr, int k) {
    buttonPlate(cr, kSizeW, kSizeH, 3, kLooks[k]);
    // Rounded so that icons of odd width still start on a whole pixel: 11 in 24 gives 6.5, which
    // becomes 7.
    const double x = std::round((kSizeW - iconW) / 2), y = std::round((kSizeH - iconH) / 2);
    cairo_rectangle(cr, x + 0.5, y + 0.5, iconW - 1, iconH - 1);
    const Rgb ink = kLooks[k] == Look::Off ? kIcon : kLooks[k] == Look::Hover ? kIconHover : kInk;
    setRgb(cr, ink, 0.3);
    cairo_fill_preserve(cr);
    setRgb(cr, ink);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // A solid bar two pixels high across the screen's top edge, on whole coordinates so that it
    // fills its rows completely.
    cairo_rectangle(cr, x, y, iconW, 2);
    cairo_fill(cr);
  });
}

bool helpButton() {
  return image("help-button.png", kHelp, kHelp, [](cairo_t* cr) {
    const double c = kHelp / 2.0;
    cairo_arc(cr, c, c, c - 0.5, 0, 2 * M_PI);
    fillVertical(cr, 0, kHelp, kPlateTop, kPlateBottom);
    setRgb(cr, kPlateEdge);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_arc(cr, c, c, c - 1.8, 1.1 * M_PI, 1.9 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.15);
    cairo_stroke(cr);
    // centredText draws in the current source, so the ink must be chosen here, after the rim's
    // faint white.
    setRgb(cr, kIconHover);
    centredText(cr, "?", "DejaVu Sans Bold 13px", c, c);
  });
}

// ---- Radio buttons --------------------------------------------------------------

void radioFrame(cairo_t* cr, bool on) {
  const double c = kRadio / 2.0;
  cairo_arc(cr, c, c, 6.5, 0, 2 * M_PI);
  // Dark at the top and lighter below, so the ring reads as a hollow.
  fillVertical(cr, 0, kRadio, hex(0x07080a), hex(0x1a1d22));
  setRgb(cr, hex(0x30353d));
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  // Both frames share the empty ring; the selected one adds the lamp.
  if (!on) return;
  cairo_arc(cr, c, c, 4.6, 0, 2 * M_PI);
  cairo_pattern_t* p = cairo_pattern_create_radial(c - 1.5, c - 1.5, 0.5, c, c, 4.6);
  addStop(p, 0, hex(0xe6f6ff));
  addStop(p, 0.45, kAccentLight);
  addStop(p, 1, kAccent);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

bool radioButton() {
  return strip("radiobutton.png", kRadio, kRadio, 2, [](cairo_t* cr, int k) { radioFrame(cr, k == 1); });
}

// For multiply blending over a button: frame 1 dims an unselected button,
// frame 2 leaves the selected one at full light.
bool radioDiffuse() {
  return strip("radiobutton-diffuse.png", kRadioDiffuse, kRadioDiffuse, 2, [](cairo_t* cr, int k) {
    // Frame 2 stays fully transparent, which leaves the button beneath unchanged.
    if (k == 1) return;
    const double c = kRadioDiffuse / 2.0;
    cairo_arc(cr, c, c, c, 0, 2 * M_PI);
    // Alpha falls to zero exactly at the circle's edge, so the dimming shows no outline.
    cairo_pattern_t* p = cairo_pattern_create_radial(c, c, 2, c, c, c);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.6, 0.6, 0.65, 0.5);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.6, 0.6, 0.65, 0);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  });
}

// ---- Text field, logo, name -----------------------------------------------------

bool textField() {
  return image("textfield.png", kFieldW, kFieldH, [](cairo_t* cr) { well(cr, 0, 0, kFieldW, kFieldH, 3); });
}

// The logo: a small spectrum whose bars ripple; the animation runs the frames
// forth and back, so frame 1 and frame 31 are its two extremes.
void logoFrame(cairo_t* cr, int k) {
  // From 0 in the first frame to 1 in the last: k / 30.
  const double t = k / double(kLogoFrames - 1);
  roundedRect(cr, 0.5, 0.5, kLogo - 1, kLogo - 1, 8);
  fillVertical(cr, 0, kLogo, hex(0x1f232a), hex(0x0e1013));
  cairo_set_source_rgba(cr, kAccent.r, kAccent.g, kAccent.b, 0.35 + 0.3 * t);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  const int bars = 7;
  // Seven bars and six gaps of 1.5 fill the 26 pixels between the side margins, so a bar is 17 /
  // 7, about 2.4 pixels wide; all stand on y = 32.
  const double gap = 1.5, left = 7, width = (kLogo - 2 * left - (bars - 1) * gap) / bars, floor_ = kLogo - 8;
  // One gradient for all bars, fixed to the picture, so colour depends on height and the tallest
  // bars reach the palest blue.
  cairo_pattern_t* p = cairo_pattern_create_linear(0, floor_, 0, 8);
  addStop(p, 0, kAccentDeep);
  addStop(p, 0.6, kAccent);
  addStop(p, 1, hex(0xc8ecff));
  for (int i = 0; i < bars; ++i) {
    // A bar goes through three quarters of a sine period over the strip, and each is 0.9 radians
    // ahead of its left neighbour, which makes the ripple.
    const double phase = 1.5 * M_PI * t + i * 0.9;
    // Between 5 and 23 pixels for the middle bar; the outer ones lose 18% of the swing and peak at
    // about 19.8. Bar 0 in frame 1 has sin 0, hence 5 + 18 * 0.5 * 0.82 = 12.4.
    const double h = 5 + 18 * (0.5 + 0.5 * std::sin(phase)) * (1 - 0.06 * std::abs(i - 3));
    roundedRect(cr, left + i * (width + gap), floor_ - h, width, h, 1);
  }
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

bool logo() { return strip("logo-anim.png", kLogo, kLogo, kLogoFrames, logoFrame); }

bool plugName() {
  return image("plugname.png", kNameW, kNameH, [](cairo_t* cr) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* desc = pango_font_description_from_string("DejaVu Sans Bold 19px");
    pango_layout_set_font_description(layout, desc);
    // The colours come from the markup's spans, so no source is set before drawing.
    pango_layout_set_markup(layout,
                            "<span foreground='#dfe4ea'>Zq-</span><span foreground='#4aa6ff'>Vexel</span>"
                            "<span foreground='#6c737d' font_weight='normal' size='6.5pt' letter_spacing='1200'>"
                            "  SPECTRAL EDITOR</span>",
                            -1);
    PangoRectangle logical;
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    // Centred by the line's logical height, which includes ascent and descent, not by the ink as
    // in centredText.
    cairo_move_to(cr, 1, (kNameH - logical.height) / 2.0);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(desc);
    g_object_unref(layout);
  });
}

// An existing folder counts as success, so the tool can run again on the same place. mkdir creates
// one level, so the parent must already exist.
bool makeDir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skingen RESOURCE_DIR\n");
    return 2;
  }
  // Must be set before the first picture, since writePng builds its paths from it.
  g_dir = argv[1];
  // The outer folder first, as img is made inside it.
  if (!makeDir(g_dir) || !makeDir(g_dir + "/img")) {
    std::fprintf(stderr, "skingen: cannot create %s/img\n", g_dir.c_str());
    return 1;
  }
  // The chain stops at the first failure, whose message writePng has already printed; pictures
  // written before it remain.
  const bool ok = image("graph.png", kGraphW, kGraphH, drawGraph) && graphShadows() && windowShadows() && knob() &&
                  knobShadow() && image("blue-knob-diffuse-small.png", kKnob, kKnob, knobDiffuse) && textField() &&
                  rolloverButton() && playButton() && radioButton() && radioDiffuse() &&
                  sizeButton("small-gui-button.png", 8, 6) && sizeButton("med-gui-button.png", 11, 8) &&
                  sizeButton("big-gui-button.png", 14, 10) && sizeButton("huge-gui-button.png", 18, 12) &&
                  helpButton() && logo() && plugName();
  return ok ? 0 : 1;
}
