// Vector graphics: one opaque drawing context (VXcontext) with a state stack,
// paths, paints, images, text and textured quads. Every fill, stroke, text and
// quad is turned into vertex lists at once and handed to a renderer through the
// table of callbacks VXrendererOps; the renderer queues them and draws them all
// when the frame ends.
//
// Coordinates are floats in the caller's units, mapped to device pixels by the
// current transform [a, b, c, d, e, f]: (x, y) -> (a x + c y + e, b x + d y + f).
// Colours are straight (not premultiplied) RGBA in 0..1. Image ids belong to the
// renderer; 0 is never a valid image.
//
// Threads: a context has no locks; create it, draw with it and delete it on one
// thread (the main thread, with the renderer's graphics context current).
// Failures are reported by return values only; nothing prints or throws.
#pragma once

#include <cstddef>

struct VXcontext;

struct VXrgba {
  float r, g, b, a;
};

struct VXpaint {
  float xform[6];
  float extent[2];
  float radius;
  float feather;
  VXrgba innerColor;
  VXrgba outerColor;
  int image;
};

// Scissor rectangle: xform places its centre in device space, extent holds the
// half width and half height; an extent below 0 means no scissor.
struct VXscissor {
  float xform[6];
  float extent[2];
};

// Blend factors (VXblendFactor bits) for colour and alpha.
struct VXcompositeOperationState {
  int srcRGB;
  int dstRGB;
  int srcAlpha;
  int dstAlpha;
};

struct VXvertex {
  float x, y, u, v;
};

// One flattened sub-path as handed to the renderer. The vertex arrays point into
// the context's vertex buffer and stay valid only until the next fill, stroke,
// text or quad: a renderer that queues must copy them.
struct VXpath {
  int first;  // index of the first flattened point
  int count;  // number of flattened points
  unsigned char closed;
  int nbevel;      // corners that need extra vertices
  VXvertex* fill;  // interior fan, or null
  int nfill;
  VXvertex* stroke;  // stroke strip, or the antialiasing fringe of a fill; or null
  int nstroke;
  int winding;  // VX_CCW (solid) or VX_CW (hole)
  int convex;   // 1 when every corner turns left
};

// The renderer interface. Every callback gets userPtr first. Paints are copies
// owned by the core for the duration of the call.
struct VXrendererOps {
  void* userPtr;
  int edgeAntiAlias;  // 1 if shapes get an antialiasing fringe
  int (*renderCreate)(void* uptr);
  int (*renderCreateTexture)(void* uptr, int type, int w, int h, int imageFlags, const unsigned char* data);
  int (*renderDeleteTexture)(void* uptr, int image);
  // data is the whole image's pixel block; the rectangle names the part that changed.
  int (*renderUpdateTexture)(void* uptr, int image, int x, int y, int w, int h, const unsigned char* data);
  int (*renderGetTextureSize)(void* uptr, int image, int* w, int* h);
  void (*renderViewport)(void* uptr, int width, int height, float devicePixelRatio);
  void (*renderCancel)(void* uptr);
  void (*renderFlush)(void* uptr);
  // bounds: min x, min y, max x, max y of all paths. colormapImage: 0 = none.
  void (*renderFill)(void* uptr, VXpaint* paint, VXcompositeOperationState compositeOperation, VXscissor* scissor,
                     float fringe, const float* bounds, const VXpath* paths, int npaths, int colormapImage);
  void (*renderStroke)(void* uptr, VXpaint* paint, VXcompositeOperationState compositeOperation, VXscissor* scissor,
                       float fringe, float strokeWidth, const VXpath* paths, int npaths);
  // A plain triangle list, 3 vertices per triangle (text and quads).
  void (*renderTriangles)(void* uptr, VXpaint* paint, VXcompositeOperationState compositeOperation, VXscissor* scissor,
                          const VXvertex* verts, int nverts);
  void (*renderDelete)(void* uptr);
};

// Creation flags of a renderer back end; the core sees only the first one,
// through VXrendererOps::edgeAntiAlias.
enum VXcreateFlags {
  VX_CREATE_ANTIALIAS = 1,
  VX_CREATE_STENCIL_STROKES = 2,
  VX_CREATE_DEBUG = 4,
  VX_CREATE_NO_CONVEX_FRINGE = 8,
};

enum VXtexture {
  VX_TEX_ALPHA = 1,  // one byte per pixel
  VX_TEX_RGBA = 2,   // four bytes per pixel, red first
};

enum VXimageFlags {
  VX_IMAGE_MIPMAPS = 1,
  VX_IMAGE_REPEAT_X = 2,
  VX_IMAGE_REPEAT_Y = 4,
  VX_IMAGE_FLIP_Y = 8,
  VX_IMAGE_PREMULTIPLIED_ALPHA = 16,
  VX_IMAGE_NEAREST_FILTER = 32,
  VX_IMAGE_FLOAT = 64,  // one 32-bit float channel per pixel; pixel data points at floats
  VX_IMAGE_KEEP_HANDLE = 65536,
};

// Line caps and joins share one numbering.
enum VXlineCap {
  VX_BUTT = 0,
  VX_ROUND = 1,
  VX_SQUARE = 2,
  VX_BEVEL = 3,
  VX_MITER = 4,
};

enum VXwinding {
  VX_CCW = 1,  // solid
  VX_CW = 2,   // hole
};

enum VXsolidity {
  VX_SOLID = 1,
  VX_HOLE = 2,
};

enum VXblendFactor {
  VX_ZERO = 1 << 0,
  VX_ONE = 1 << 1,
  VX_SRC_COLOR = 1 << 2,
  VX_ONE_MINUS_SRC_COLOR = 1 << 3,
  VX_DST_COLOR = 1 << 4,
  VX_ONE_MINUS_DST_COLOR = 1 << 5,
  VX_SRC_ALPHA = 1 << 6,
  VX_ONE_MINUS_SRC_ALPHA = 1 << 7,
  VX_DST_ALPHA = 1 << 8,
  VX_ONE_MINUS_DST_ALPHA = 1 << 9,
  VX_SRC_ALPHA_SATURATE = 1 << 10,
};

enum VXcompositeOperation {
  VX_SOURCE_OVER = 0,
  VX_SOURCE_IN = 1,
  VX_SOURCE_OUT = 2,
  VX_ATOP = 3,
  VX_DESTINATION_OVER = 4,
  VX_DESTINATION_IN = 5,
  VX_DESTINATION_OUT = 6,
  VX_DESTINATION_ATOP = 7,
  VX_LIGHTER = 8,
  VX_COPY = 9,
  VX_XOR = 10,
};

// Text alignment bits: one horizontal and one vertical choice.
enum VXalign {
  VX_ALIGN_LEFT = 1,
  VX_ALIGN_CENTER = 2,
  VX_ALIGN_RIGHT = 4,
  VX_ALIGN_TOP = 8,
  VX_ALIGN_MIDDLE = 16,
  VX_ALIGN_BOTTOM = 32,
  VX_ALIGN_BASELINE = 64,
};

// One glyph of vxTextGlyphPositions, in the caller's units.
struct VXglyphPosition {
  const char* str;  // where the glyph's bytes start
  float x;          // pen position
  float minx, maxx;
};

// One row of vxTextBreakLines.
struct VXtextRow {
  const char* start;  // first byte of the row
  const char* end;    // one past its last byte
  const char* next;   // where the next row starts
  float width;
  float minx, maxx;
};

// Context and frame. vxCreateInternal is called by a back end's constructor.
VXcontext* vxCreateInternal(const VXrendererOps* ops);
void vxDeleteInternal(VXcontext* ctx);
VXrendererOps* vxInternalParams(VXcontext* ctx);
void vxBeginFrame(VXcontext* ctx, int width, int height, float devicePixelRatio);
void vxCancelFrame(VXcontext* ctx);
void vxEndFrame(VXcontext* ctx);

// State stack (32 levels; the setters write the top level).
void vxSave(VXcontext* ctx);
void vxRestore(VXcontext* ctx);
void vxReset(VXcontext* ctx);
void vxShapeAntiAlias(VXcontext* ctx, int enabled);
void vxStrokeWidth(VXcontext* ctx, float width);
void vxMiterLimit(VXcontext* ctx, float limit);
void vxLineCap(VXcontext* ctx, int cap);
void vxLineJoin(VXcontext* ctx, int join);
void vxGlobalAlpha(VXcontext* ctx, float alpha);
void vxSetColormap(VXcontext* ctx, int image);

// Transforms of the current state: each new one applies before the existing one.
void vxResetTransform(VXcontext* ctx);
void vxTransform(VXcontext* ctx, float a, float b, float c, float d, float e, float f);
void vxTranslate(VXcontext* ctx, float x, float y);
void vxRotate(VXcontext* ctx, float angle);
void vxSkewX(VXcontext* ctx, float angle);
void vxSkewY(VXcontext* ctx, float angle);
void vxScale(VXcontext* ctx, float x, float y);
void vxCurrentTransform(VXcontext* ctx, float* xform);

// Operations on six-float transforms.
void vxTransformIdentity(float* dst);
void vxTransformTranslate(float* dst, float tx, float ty);
void vxTransformScale(float* dst, float sx, float sy);
void vxTransformRotate(float* dst, float a);
void vxTransformSkewX(float* dst, float a);
void vxTransformSkewY(float* dst, float a);
void vxTransformMultiply(float* dst, const float* src);
void vxTransformPremultiply(float* dst, const float* src);
int vxTransformInverse(float* dst, const float* src);
void vxTransformPoint(float* dstx, float* dsty, const float* xform, float srcx, float srcy);
float vxDegToRad(float deg);
float vxRadToDeg(float rad);

// Colours.
VXrgba vxRGB(unsigned char r, unsigned char g, unsigned char b);
VXrgba vxRGBf(float r, float g, float b);
VXrgba vxRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
VXrgba vxRGBAf(float r, float g, float b, float a);
VXrgba vxLerpRGBA(VXrgba c0, VXrgba c1, float u);
VXrgba vxTransRGBA(VXrgba c, unsigned char a);
VXrgba vxTransRGBAf(VXrgba c, float a);
VXrgba vxHSL(float h, float s, float l);
VXrgba vxHSLA(float h, float s, float l, unsigned char a);

// Paints.
void vxStrokeColor(VXcontext* ctx, VXrgba color);
void vxStrokePaint(VXcontext* ctx, VXpaint paint);
void vxFillColor(VXcontext* ctx, VXrgba color);
void vxFillPaint(VXcontext* ctx, VXpaint paint);
VXpaint vxLinearGradient(VXcontext* ctx, float sx, float sy, float ex, float ey, VXrgba icol, VXrgba ocol);
VXpaint vxBoxGradient(VXcontext* ctx, float x, float y, float w, float h, float r, float f, VXrgba icol, VXrgba ocol);
VXpaint vxRadialGradient(VXcontext* ctx, float cx, float cy, float inr, float outr, VXrgba icol, VXrgba ocol);
VXpaint vxImagePattern(VXcontext* ctx, float ox, float oy, float ex, float ey, float angle, int image, float alpha);

// Images. With VX_IMAGE_FLOAT, data points at w*h floats.
int vxCreateImage(VXcontext* ctx, const char* filename, int imageFlags);
int vxCreateImageMem(VXcontext* ctx, int imageFlags, unsigned char* data, int ndata);
int vxCreateImageRGBA(VXcontext* ctx, int w, int h, int imageFlags, const unsigned char* data);
void vxUpdateImage(VXcontext* ctx, int image, const unsigned char* data);
void vxImageSize(VXcontext* ctx, int image, int* w, int* h);
void vxDeleteImage(VXcontext* ctx, int image);

// Scissor.
void vxScissor(VXcontext* ctx, float x, float y, float w, float h);
void vxIntersectScissor(VXcontext* ctx, float x, float y, float w, float h);
void vxResetScissor(VXcontext* ctx);

// Composite operation.
void vxGlobalCompositeOperation(VXcontext* ctx, int op);
void vxGlobalCompositeBlendFunc(VXcontext* ctx, int sfactor, int dfactor);
void vxGlobalCompositeBlendFuncSeparate(VXcontext* ctx, int srcRGB, int dstRGB, int srcAlpha, int dstAlpha);

// A quadrilateral (x0, y0 .. x3, y3) filled with the fill paint, its image
// replaced by `image` when that is 0 or more; corners map to the image's
// (0, 0), (1, 0), (1, 1), (0, 1).
void vxQuad(VXcontext* ctx, const double* corners, int image);

// Paths.
void vxBeginPath(VXcontext* ctx);
void vxMoveTo(VXcontext* ctx, float x, float y);
void vxLineTo(VXcontext* ctx, float x, float y);
void vxBezierTo(VXcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y);
void vxQuadTo(VXcontext* ctx, float cx, float cy, float x, float y);
void vxArcTo(VXcontext* ctx, float x1, float y1, float x2, float y2, float radius);
void vxClosePath(VXcontext* ctx);
void vxPathWinding(VXcontext* ctx, int dir);
void vxArc(VXcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir);
void vxRect(VXcontext* ctx, float x, float y, float w, float h);
void vxRoundedRect(VXcontext* ctx, float x, float y, float w, float h, float r);
void vxRoundedRectVarying(VXcontext* ctx, float x, float y, float w, float h, float radTopLeft, float radTopRight,
                          float radBottomRight, float radBottomLeft);
void vxEllipse(VXcontext* ctx, float cx, float cy, float rx, float ry);
void vxCircle(VXcontext* ctx, float cx, float cy, float r);
void vxFill(VXcontext* ctx);
void vxStroke(VXcontext* ctx);
void vxDebugDumpPathCache(VXcontext* ctx);

// Fonts and text. Font ids are -1 on failure.
int vxCreateFont(VXcontext* ctx, const char* name, const char* filename);
int vxCreateFontMem(VXcontext* ctx, const char* name, unsigned char* data, int ndata, int freeData);
int vxFindFont(VXcontext* ctx, const char* name);
int vxAddFallbackFontId(VXcontext* ctx, int baseFont, int fallbackFont);
int vxAddFallbackFont(VXcontext* ctx, const char* baseFont, const char* fallbackFont);
void vxFontSize(VXcontext* ctx, float size);
void vxFontBlur(VXcontext* ctx, float blur);
void vxTextLetterSpacing(VXcontext* ctx, float spacing);
void vxTextLineHeight(VXcontext* ctx, float lineHeight);
void vxTextAlign(VXcontext* ctx, int align);
void vxFontFaceId(VXcontext* ctx, int font);
void vxFontFace(VXcontext* ctx, const char* font);
// Draws the UTF-8 bytes string..end (end null: up to the NUL); returns the pen
// position after the text.
float vxText(VXcontext* ctx, float x, float y, const char* string, const char* end);
void vxTextBox(VXcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end);
// bounds (optional): min x, min y, max x, max y. Returns the advance.
float vxTextBounds(VXcontext* ctx, float x, float y, const char* string, const char* end, float* bounds);
void vxTextBoxBounds(VXcontext* ctx, float x, float y, float breakRowWidth, const char* string, const char* end,
                     float* bounds);
int vxTextGlyphPositions(VXcontext* ctx, float x, float y, const char* string, const char* end,
                         VXglyphPosition* positions, int maxPositions);
void vxTextMetrics(VXcontext* ctx, float* ascender, float* descender, float* lineh);
int vxTextBreakLines(VXcontext* ctx, const char* string, const char* end, float breakRowWidth, VXtextRow* rows,
                     int maxRows);
