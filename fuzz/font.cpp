// Fonts against any bytes, through the vector layer: the bytes are added as a
// font and a text of many scripts is laid out, measured, broken into rows and
// drawn at several sizes, with blur, on a renderer that checks every texture
// update against the texture's size.
#include <cstdlib>
#include <cstring>
#include <map>

#include "harness.h"
#include "vecgfx/vx.h"

namespace {

// A renderer that draws nothing and checks what it is asked to do.
struct CheckingRenderer {
  std::map<int, std::pair<int, int>> textures;
  int next = 1;
};

int createTexture(void* u, int, int w, int h, int, const unsigned char*) {
  auto* r = static_cast<CheckingRenderer*>(u);
  if (w <= 0 || h <= 0) std::abort();
  r->textures[r->next] = {w, h};
  return r->next++;
}
int deleteTexture(void* u, int image) { return (int)static_cast<CheckingRenderer*>(u)->textures.erase(image); }
int updateTexture(void* u, int image, int x, int y, int w, int h, const unsigned char* data) {
  auto* r = static_cast<CheckingRenderer*>(u);
  auto t = r->textures.find(image);
  if (t == r->textures.end() || !data) std::abort();
  // The changed rectangle lies inside the texture.
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > t->second.first || y + h > t->second.second) std::abort();
  return 1;
}
int textureSize(void* u, int image, int* w, int* h) {
  auto* r = static_cast<CheckingRenderer*>(u);
  auto t = r->textures.find(image);
  if (t == r->textures.end()) return 0;
  *w = t->second.first;
  *h = t->second.second;
  return 1;
}
int create(void*) { return 1; }
void viewport(void*, int, int, float) {}
void nothing(void*) {}
void fill(void*, VXpaint*, VXcompositeOperationState, VXscissor*, float, const float*, const VXpath*, int, int) {}
void stroke(void*, VXpaint*, VXcompositeOperationState, VXscissor*, float, float, const VXpath*, int) {}
void triangles(void*, VXpaint*, VXcompositeOperationState, VXscissor*, const VXvertex* verts, int n) {
  for (int i = 0; i < n; ++i)
    if (!(verts[i].u >= 0.0f && verts[i].u <= 1.0f && verts[i].v >= 0.0f && verts[i].v <= 1.0f)) std::abort();
}

const char kText[] =
    "ABC abc 0123 Hz dB -120 \xC3\xA9\xC3\xBC\xC3\x9F \xCE\xA9\xCE\xBB \xD0\x96 \xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87 "
    "\xF0\x9F\x98\x80 \xEF\xBF\xBD\n second row";

// ---- A small TrueType font, built table by table -----------------------------------------

void be16(std::string* s, int v) {
  s->push_back((char)((v >> 8) & 0xFF));
  s->push_back((char)(v & 0xFF));
}
void be32(std::string* s, uint32_t v) {
  be16(s, (int)(v >> 16));
  be16(s, (int)(v & 0xFFFF));
}

struct FontFaults {
  bool invertedBox = false;       // glyph 1's header says xMin > xMax
  bool matchingPoints = false;    // the composite places its first part by matching points
  bool onlyCmapFormat2 = false;   // the only character map is a high-byte (format 2) one
  bool locaPastGlyf = false;      // the last glyph offset lies past the glyph table
  bool shortHmtx = false;         // fewer metrics than glyphs
  bool kernPairsPastEnd = false;  // the kern table claims more pairs than it holds
  bool contourPastGlyph = false;  // glyph 1's points run past its bytes
  bool selfComposite = false;     // the composite is made of itself
  bool cmap12 = false;            // a 32-bit character map (format 12) instead of format 4
};

std::string glyphSquare(const FontFaults& f) {
  std::string g;
  be16(&g, 1);
  if (f.invertedBox) {
    be16(&g, 500);
    be16(&g, 0);
    be16(&g, 0);
    be16(&g, 700);
  } else {
    be16(&g, 0);
    be16(&g, 0);
    be16(&g, 500);
    be16(&g, 700);
  }
  be16(&g, f.contourPastGlyph ? 40 : 3);       // last point of the contour
  be16(&g, 0);                                 // no instructions
  for (int i = 0; i < 4; ++i) g.push_back(1);  // on-curve, 16-bit x and y
  for (int dx : {0, 500, 0, -500}) be16(&g, dx);
  for (int dy : {0, 0, 700, 0}) be16(&g, dy);
  return g;
}

std::string glyphArch() {
  std::string g;
  be16(&g, 1);
  be16(&g, 0);
  be16(&g, 0);
  be16(&g, 500);
  be16(&g, 700);
  be16(&g, 2);
  be16(&g, 0);
  for (int flag : {1, 0, 1}) g.push_back((char)flag);
  for (int dx : {0, 250, 250}) be16(&g, dx);
  for (int dy : {0, 700, -700}) be16(&g, dy);
  return g;
}

std::string glyphComposite(const FontFaults& f) {
  std::string g;
  be16(&g, -1);
  be16(&g, 0);
  be16(&g, -10);
  be16(&g, 400);
  be16(&g, 400);
  // Glyph 1 at (100, 50), half size; more parts follow.
  be16(&g, (f.matchingPoints ? 0 : 2) | 1 | 8 | 32);
  be16(&g, 1);
  be16(&g, 100);
  be16(&g, 50);
  be16(&g, 0x2000);
  // Glyph 2 (or this glyph itself) at (10, -5), byte offsets.
  be16(&g, 2);
  be16(&g, f.selfComposite ? 3 : 2);
  g.push_back(10);
  g.push_back((char)-5);
  return g;
}

std::string cmapTable(const FontFaults& f) {
  std::string sub;
  if (f.onlyCmapFormat2) {
    be16(&sub, 2);
    be16(&sub, 6 + 512 + 8);
    be16(&sub, 0);
    for (int i = 0; i < 256; ++i) be16(&sub, 0);
    be16(&sub, 0x41);
    be16(&sub, 3);
    be16(&sub, 0);
    be16(&sub, 0);  // one sub-header
  } else if (f.cmap12) {
    be16(&sub, 12);
    be16(&sub, 0);
    be32(&sub, 16 + 24);
    be32(&sub, 0);
    be32(&sub, 2);
    be32(&sub, 0x41);
    be32(&sub, 0x43);
    be32(&sub, 1);
    be32(&sub, 0x1F600);
    be32(&sub, 0x1F600);
    be32(&sub, 3);
  } else {
    // Segments: A-C by delta, a-c through the glyph array, and the closing one.
    const int seg = 3;
    be16(&sub, 4);
    be16(&sub, 16 + 8 * seg + 6);
    be16(&sub, 0);
    be16(&sub, 2 * seg);
    be16(&sub, 4);
    be16(&sub, 1);
    be16(&sub, 2 * seg - 4);
    for (int end : {0x43, 0x63, 0xFFFF}) be16(&sub, end);
    be16(&sub, 0);
    for (int start : {0x41, 0x61, 0xFFFF}) be16(&sub, start);
    for (int delta : {1 - 0x41, 0, 1}) be16(&sub, delta);
    for (int range : {0, 4, 0}) be16(&sub, range);
    for (int glyph : {3, 2, 1}) be16(&sub, glyph);
  }
  std::string t;
  be16(&t, 0);
  be16(&t, 1);
  be16(&t, 3);
  be16(&t, f.cmap12 ? 10 : 1);
  be32(&t, 12);
  return t + sub;
}

std::string buildFont(const FontFaults& f) {
  const int numGlyphs = 4;
  std::string glyphs[numGlyphs] = {std::string(), glyphSquare(f), glyphArch(), glyphComposite(f)};
  std::string glyf, loca;
  for (int i = 0; i < numGlyphs; ++i) {
    be16(&loca, (int)glyf.size() / 2);
    glyf += glyphs[i];
    if (glyf.size() % 2) glyf.push_back(0);
  }
  be16(&loca, (int)glyf.size() / 2 + (f.locaPastGlyf ? 100 : 0));

  std::string head;
  be32(&head, 0x00010000);
  be32(&head, 0);
  be32(&head, 0);
  be32(&head, 0x5F0F3CF5);
  be16(&head, 0);
  be16(&head, 1000);
  head.append(16, '\0');
  be16(&head, 0);
  be16(&head, -10);
  be16(&head, 500);
  be16(&head, 700);
  be16(&head, 0);
  be16(&head, 8);
  be16(&head, 2);
  be16(&head, 0);  // 16-bit glyph offsets
  be16(&head, 0);

  std::string hhea;
  be32(&hhea, 0x00010000);
  be16(&hhea, 800);
  be16(&hhea, -200);
  be16(&hhea, 90);
  hhea.append(22, '\0');
  be16(&hhea, 0);
  be16(&hhea, f.shortHmtx ? 2 : numGlyphs);

  std::string hmtx;
  for (int i = 0; i < (f.shortHmtx ? 1 : numGlyphs); ++i) {
    be16(&hmtx, 600);
    be16(&hmtx, 0);
  }

  std::string maxp;
  be32(&maxp, 0x00005000);
  be16(&maxp, numGlyphs);

  std::string kern;
  be16(&kern, 0);
  be16(&kern, 1);
  be16(&kern, 0);
  be16(&kern, 14 + 6 * 2);
  be16(&kern, 1);
  be16(&kern, f.kernPairsPastEnd ? 400 : 2);
  be16(&kern, 12);
  be16(&kern, 1);
  be16(&kern, 0);
  be16(&kern, 1);
  be16(&kern, 2);
  be16(&kern, -50);
  be16(&kern, 2);
  be16(&kern, 3);
  be16(&kern, 20);

  struct Table {
    const char* tag;
    std::string bytes;
  } tables[] = {{"cmap", cmapTable(f)}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
                {"hmtx", hmtx},         {"kern", kern}, {"loca", loca}, {"maxp", maxp}};
  const int count = sizeof tables / sizeof tables[0];
  std::string font;
  be32(&font, 0x00010000);
  be16(&font, count);
  be16(&font, 128);
  be16(&font, 3);
  be16(&font, 0);
  uint32_t offset = 12 + 16 * count;
  std::string body;
  for (const Table& t : tables) {
    font.append(t.tag, 4);
    be32(&font, 0);
    be32(&font, offset + (uint32_t)body.size());
    be32(&font, (uint32_t)t.bytes.size());
    body += t.bytes;
    while (body.size() % 4) body.push_back(0);
  }
  return font + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  CheckingRenderer r;
  VXrendererOps ops = {};
  ops.userPtr = &r;
  ops.renderCreate = create;
  ops.renderCreateTexture = createTexture;
  ops.renderDeleteTexture = deleteTexture;
  ops.renderUpdateTexture = updateTexture;
  ops.renderGetTextureSize = textureSize;
  ops.renderViewport = viewport;
  ops.renderCancel = nothing;
  ops.renderFlush = nothing;
  ops.renderFill = fill;
  ops.renderStroke = stroke;
  ops.renderTriangles = triangles;
  ops.renderDelete = nothing;
  VXcontext* vx = vxCreateInternal(&ops);
  if (!vx) std::abort();
  // The context keeps the bytes (it is not asked to free them).
  std::string font((const char*)data, size);
  int id = vxCreateFontMem(vx, "fuzz", (unsigned char*)&font[0], (int)font.size(), 0);
  if (id >= 0) {
    vxBeginFrame(vx, 800, 600, 1.0f);
    vxFontFaceId(vx, id);
    const char* end = kText + sizeof kText - 1;
    for (float fontSize : {0.5f, 14.0f, 90.0f}) {
      vxFontSize(vx, fontSize);
      vxFontBlur(vx, fontSize == 14.0f ? 3.0f : 0.0f);
      vxTextAlign(vx, VX_ALIGN_CENTER | VX_ALIGN_MIDDLE);
      vxText(vx, 10, 20, kText, end);
      float bounds[4];
      vxTextBounds(vx, 10, 20, kText, end, bounds);
      vxTextBox(vx, 0, 0, 120, kText, end);
      VXglyphPosition positions[64];
      vxTextGlyphPositions(vx, 0, 0, kText, end, positions, 64);
      VXtextRow rows[8];
      vxTextBreakLines(vx, kText, end, 80, rows, 8);
      float asc, desc, lineh;
      vxTextMetrics(vx, &asc, &desc, &lineh);
    }
    vxEndFrame(vx);
  }
  vxDeleteInternal(vx);
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  FontFaults plain, wide;
  wide.cmap12 = true;
  return {{"small.ttf", buildFont(plain)}, {"small-cmap12.ttf", buildFont(wide)}};
}

std::vector<FuzzCase> FuzzRegressions() {
  std::vector<FuzzCase> cases;
  auto add = [&](const char* name, void (*set)(FontFaults*)) {
    FontFaults f;
    set(&f);
    cases.push_back({name, buildFont(f)});
  };
  add("inverted-glyph-box", [](FontFaults* f) { f->invertedBox = true; });
  add("composite-by-matching-points", [](FontFaults* f) { f->matchingPoints = true; });
  add("unsupported-cmap-format", [](FontFaults* f) { f->onlyCmapFormat2 = true; });
  add("loca-past-glyf", [](FontFaults* f) { f->locaPastGlyf = true; });
  add("hmtx-short", [](FontFaults* f) { f->shortHmtx = true; });
  add("kern-pairs-past-end", [](FontFaults* f) { f->kernPairsPastEnd = true; });
  add("contour-past-glyph", [](FontFaults* f) { f->contourPastGlyph = true; });
  add("composite-of-itself", [](FontFaults* f) { f->selfComposite = true; });
  return cases;
}
