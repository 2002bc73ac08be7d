/*
 * Callbacks that stand in for a drawing backend, so that a test can look at what the vector
 * context asked for. Recorder::create hands the context a table of these functions with the
 * recorder itself as user pointer, and each callback casts that pointer back to reach the shared
 * state. Draw callbacks append deep copies to the call list, texture callbacks keep an image map
 * by id, and the log holds callback names in order of arrival.
 */
#include <algorithm>
#include <cstring>

#include "vecgfx/recorder.h"

namespace {

Recorder* self(void* u) { return static_cast<Recorder*>(u); }

// The float flag wins over the type: an alpha texture with VX_IMAGE_FLOAT takes 4 bytes per pixel,
// without it 1.
int bytesPerPixel(int type, int flags) {
  if (flags & VX_IMAGE_FLOAT) return 4;
  return type == VX_TEX_ALPHA ? 1 : 4;
}

int renderCreate(void* u) {
  self(u)->log.push_back("create");
  return self(u)->failCreate ? 0 : 1;
}

int renderCreateTexture(void* u, int type, int w, int h, int flags, const unsigned char* data) {
  Recorder* r = self(u);
  r->log.push_back("createTexture");
  // The attempt is already logged, but no id is used up. 0 means failure here, which is why ids
  // start at 1.
  if (r->failTextures) return 0;
  RecordedImage img{type, w, h, flags, {}};
  size_t size = (size_t)w * h * bytesPerPixel(type, flags);
  // Without initial data the image starts as zero bytes, so later partial updates have a
  // full-sized buffer to write into.
  img.pixels.assign(size, 0);
  if (data != nullptr) std::memcpy(img.pixels.data(), data, size);
  int id = r->nextImage++;
  r->images[id] = img;
  return id;
}

int renderDeleteTexture(void* u, int image) {
  Recorder* r = self(u);
  r->log.push_back("deleteTexture");
  // An unknown or already deleted id is logged but does not reach deletedImages.
  if (r->images.erase(image) == 0) return 0;
  r->deletedImages.push_back(image);
  return 1;
}

int renderUpdateTexture(void* u, int image, int x, int y, int w, int h, const unsigned char* data) {
  Recorder* r = self(u);
  r->log.push_back("updateTexture");
  auto it = r->images.find(image);
  if (it == r->images.end()) return 0;
  RecordedImage& img = it->second;
  int bpp = bytesPerPixel(img.type, img.flags);
  // The data is laid out like the whole image, so source and target share one offset: with width
  // 8, x 2, y 1 and 1 byte per pixel, the row starts at byte 10 in both. The rectangle must lie
  // inside the image, as nothing clips it.
  for (int row = y; row < y + h; row++)
    std::memcpy(&img.pixels[((size_t)row * img.w + x) * bpp], &data[((size_t)row * img.w + x) * bpp], (size_t)w * bpp);
  img.updates++;
  return 1;
}

// A query leaves no log entry, and for an unknown id the outputs stay untouched.
int renderGetTextureSize(void* u, int image, int* w, int* h) {
  Recorder* r = self(u);
  auto it = r->images.find(image);
  if (it == r->images.end()) return 0;
  *w = it->second.w;
  *h = it->second.h;
  return 1;
}

void renderViewport(void* u, int width, int height, float ratio) {
  Recorder* r = self(u);
  r->log.push_back("viewport");
  r->viewport[0] = width;
  r->viewport[1] = height;
  r->viewportRatio = ratio;
}

void renderCancel(void* u) { self(u)->log.push_back("cancel"); }
void renderFlush(void* u) { self(u)->log.push_back("flush"); }

RecordedCall base(RecordedCall::Kind kind, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor) {
  RecordedCall c;
  c.kind = kind;
  c.paint = *paint;
  c.op = op;
  c.scissor = *scissor;
  return c;
}

// Vertices are copied out so that the record does not depend on the caller's buffers; a null fill
// or stroke gives an empty list.
std::vector<RecordedPath> copyPaths(const VXpath* paths, int npaths) {
  std::vector<RecordedPath> out;
  for (int i = 0; i < npaths; i++) {
    const VXpath& p = paths[i];
    RecordedPath rp{p.count, p.closed, p.winding, p.convex, p.nbevel, {}, {}};
    if (p.fill != nullptr) rp.fill.assign(p.fill, p.fill + p.nfill);
    if (p.stroke != nullptr) rp.stroke.assign(p.stroke, p.stroke + p.nstroke);
    out.push_back(rp);
  }
  return out;
}

void renderFill(void* u, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor, float fringe,
                const float* bounds, const VXpath* paths, int npaths, int colormap) {
  Recorder* r = self(u);
  r->log.push_back("fill");
  RecordedCall c = base(RecordedCall::Fill, paint, op, scissor);
  c.fringe = fringe;
  std::copy(bounds, bounds + 4, c.bounds);
  c.colormap = colormap;
  c.paths = copyPaths(paths, npaths);
  r->calls.push_back(c);
}

void renderStroke(void* u, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor, float fringe,
                  float strokeWidth, const VXpath* paths, int npaths) {
  Recorder* r = self(u);
  r->log.push_back("stroke");
  RecordedCall c = base(RecordedCall::Stroke, paint, op, scissor);
  c.fringe = fringe;
  c.strokeWidth = strokeWidth;
  c.paths = copyPaths(paths, npaths);
  r->calls.push_back(c);
}

void renderTriangles(void* u, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor, const VXvertex* verts,
                     int nverts) {
  Recorder* r = self(u);
  r->log.push_back("triangles");
  RecordedCall c = base(RecordedCall::Triangles, paint, op, scissor);
  c.verts.assign(verts, verts + nverts);
  r->calls.push_back(c);
}

// The recorder is only marked, not freed: it belongs to the test, which can still read it
// afterwards.
void renderDelete(void* u) {
  self(u)->log.push_back("delete");
  self(u)->deleted = true;
}

}  // namespace

// The context keeps calling back through this pointer, so the recorder must stay in place until
// the context is deleted.
VXcontext* Recorder::create(int edgeAntiAlias) {
  VXrendererOps ops;
  std::memset(&ops, 0, sizeof(ops));
  ops.userPtr = this;
  ops.edgeAntiAlias = edgeAntiAlias;
  ops.renderCreate = renderCreate;
  ops.renderCreateTexture = renderCreateTexture;
  ops.renderDeleteTexture = renderDeleteTexture;
  ops.renderUpdateTexture = renderUpdateTexture;
  ops.renderGetTextureSize = renderGetTextureSize;
  ops.renderViewport = renderViewport;
  ops.renderCancel = renderCancel;
  ops.renderFlush = renderFlush;
  ops.renderFill = renderFill;
  ops.renderStroke = renderStroke;
  ops.renderTriangles = renderTriangles;
  ops.renderDelete = renderDelete;
  return vxCreateInternal(&ops);
}

// The pointers lead into the call list, so further drawing or clearing can invalidate them.
std::vector<const RecordedCall*> Recorder::of(RecordedCall::Kind kind) const {
  std::vector<const RecordedCall*> out;
  for (const RecordedCall& c : calls)
    if (c.kind == kind) out.push_back(&c);
  return out;
}

int Recorder::count(const std::string& name) const { return (int)std::count(log.begin(), log.end(), name); }
