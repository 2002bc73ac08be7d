// The vector context: creation, frames, the state stack, transforms, colours,
// paints, images, scissor, composite operations and the textured quad.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "vecgfx/vx_internal.h"

namespace {

// Fills the whole paint, so nothing of an earlier gradient or image survives. A plain colour is a
// gradient whose inner and outer colours are equal, with image 0 and an identity transform; unlike
// the paints set by vxFillPaint, it takes nothing from the state's transform.
void setPaintColor(VXpaint* p, VXrgba color) {
  std::memset(p, 0, sizeof(*p));
  vxTransformIdentity(p->xform);
  p->radius = 0.0f;
  p->feather = 1.0f;
  p->innerColor = color;
  p->outerColor = color;
}

// Maps an operation to its source and destination factors. An unknown value falls to the default
// branch and behaves like VX_COPY: the source replaces the destination.
VXcompositeOperationState compositeOperationState(int op) {
  int sfactor, dfactor;
  switch (op) {
    case VX_SOURCE_OVER:
      sfactor = VX_ONE;
      dfactor = VX_ONE_MINUS_SRC_ALPHA;
      break;
    case VX_SOURCE_IN:
      sfactor = VX_DST_ALPHA;
      dfactor = VX_ZERO;
      break;
    case VX_SOURCE_OUT:
      sfactor = VX_ONE_MINUS_DST_ALPHA;
      dfactor = VX_ZERO;
      break;
    case VX_ATOP:
      sfactor = VX_DST_ALPHA;
      dfactor = VX_ONE_MINUS_SRC_ALPHA;
      break;
    case VX_DESTINATION_OVER:
      sfactor = VX_ONE_MINUS_DST_ALPHA;
      dfactor = VX_ONE;
      break;
    case VX_DESTINATION_IN:
      sfactor = VX_ZERO;
      dfactor = VX_SRC_ALPHA;
      break;
    case VX_DESTINATION_OUT:
      sfactor = VX_ZERO;
      dfactor = VX_ONE_MINUS_SRC_ALPHA;
      break;
    case VX_DESTINATION_ATOP:
      sfactor = VX_ONE_MINUS_DST_ALPHA;
      dfactor = VX_SRC_ALPHA;
      break;
    case VX_LIGHTER:
      sfactor = VX_ONE;
      dfactor = VX_ONE;
      break;
    case VX_COPY:
      sfactor = VX_ONE;
      dfactor = VX_ZERO;
      break;
    case VX_XOR:
      sfactor = VX_ONE_MINUS_DST_ALPHA;
      dfactor = VX_ONE_MINUS_SRC_ALPHA;
      break;
    default:
      sfactor = VX_ONE;
      dfactor = VX_ZERO;
      break;
  }
  // One pair serves both colour and alpha; separate pairs can be set only through
  // vxGlobalCompositeBlendFuncSeparate.
  return VXcompositeOperationState{sfactor, dfactor, sfactor, dfactor};
}

// Keeps the tolerances constant in device pixels although they are stored in the caller's units.
// At a ratio of 2, tessTol is 0.125, distTol 0.005 and the fringe 0.5 units, which is one device
// pixel. The ratio must be positive and finite: vxBeginFrame replaces any other value, and
// vxCreateInternal passes 1.
void setDevicePixelRatio(VXcontext* ctx, float ratio) {
  ctx->tessTol = 0.25f / ratio;
  ctx->distTol = 0.01f / ratio;
  ctx->fringeWidth = 1.0f / ratio;
  ctx->devicePxRatio = ratio;
}

// One colour channel as a function of hue: it climbs from m1 to m2 over the first sixth of the
// circle, stays at m2 up to one half, falls back by two thirds and rests at m1. The wrap is
// applied once, which is enough because vxHSLA passes a hue in 0..1 shifted by at most a third.
float hue(float h, float m1, float m2) {
  if (h < 0) h += 1;
  if (h > 1) h -= 1;
  if (h < 1.0f / 6.0f) return m1 + (m2 - m1) * h * 6.0f;
  if (h < 3.0f / 6.0f) return m2;
  if (h < 2.0f / 3.0f) return m1 + (m2 - m1) * (2.0f / 3.0f - h) * 6.0f;
  return m1;
}

// After text filled the atlas during a frame, keep only the largest font image
// and move it to slot 0.
void compactFontImages(VXcontext* ctx) {
  // Index 0 means that the first image sufficed, so there is nothing to merge.
  if (ctx->fontImageIdx == 0) return;
  int fontImage = ctx->fontImages[ctx->fontImageIdx];
  if (fontImage == 0) return;
  // vxImageSize reports no failure, so the sizes start at 0 to be defined whatever the renderer
  // does.
  int iw = 0, ih = 0;
  vxImageSize(ctx, fontImage, &iw, &ih);
  int j = 0;
  for (int i = 0; i < ctx->fontImageIdx; i++) {
    if (ctx->fontImages[i] == 0) continue;
    int nw = 0, nh = 0;
    vxImageSize(ctx, ctx->fontImages[i], &nw, &nh);
    // An image smaller than the current one in either direction is deleted; the others are packed
    // towards the front. With 512x512, 1024x512 and a current 1024x1024, the first two go and j
    // stays 0.
    if (nw < iw || nh < ih)
      vxDeleteImage(ctx, ctx->fontImages[i]);
    else
      ctx->fontImages[j++] = ctx->fontImages[i];
  }
  // Slot 0 is about to receive the current image, so its occupant moves to the end of the kept
  // ones. When none was kept, j is 0 and this writes slot 0 onto itself; the next line then
  // replaces that deleted id.
  ctx->fontImages[j++] = ctx->fontImages[0];
  ctx->fontImages[0] = fontImage;
  ctx->fontImageIdx = 0;
  // Clears the slots past the kept images, so that vxDeleteInternal does not delete an id twice.
  for (int i = j; i < VX_MAX_FONTIMAGES; i++) ctx->fontImages[i] = 0;
}

}  // namespace

// The top of the stack, which must hold at least one level: vxCreateInternal and vxBeginFrame call
// vxSave before anything reads it. The pointer addresses a fixed slot, so after a later vxSave it
// refers to the saved level and not to the current one.
VXdrawState* vxState(VXcontext* ctx) { return &ctx->states[ctx->nstates - 1]; }

// Averages the lengths of the (a, c) and (b, d) pairs, giving one factor for sizes that have no
// direction. A rotation gives 1, and a scale of 2 by 4 gives 3. The translation plays no part.
float vxAverageScale(const float* t) {
  float sx = std::sqrt(t[0] * t[0] + t[2] * t[2]);
  float sy = std::sqrt(t[1] * t[1] + t[3] * t[3]);
  return (sx + sy) * 0.5f;
}

// Changes the paint in place, so callers should hand in a copy, as vxQuad does; on the state's own
// paint the factor would build up with every draw.
void vxMultiplyAlphaPaint(VXpaint* p, float factor) {
  p->innerColor.a *= factor;
  p->outerColor.a *= factor;
}

// Builds the context in steps, any of which may fail. From this call on the back end behind
// userPtr belongs to the context: it is released through renderDelete on failure as well as on
// normal deletion, so the caller must not free it after a null return.
VXcontext* vxCreateInternal(const VXrendererOps* ops) {
  // Zeroed memory matters for the error path: vxDeleteInternal reads the path store, the font
  // store and the image ids, which stay null or 0 until their step is reached.
  VXcontext* ctx = static_cast<VXcontext*>(std::calloc(1, sizeof(VXcontext)));
  if (ctx == nullptr) {
    // The back end is ours to free on every failure, as vxDeleteInternal does.
    if (ops->renderDelete) ops->renderDelete(ops->userPtr);
    return nullptr;
  }
  ctx->params = *ops;
  for (int i = 0; i < VX_MAX_FONTIMAGES; i++) ctx->fontImages[i] = 0;

  ctx->commands = static_cast<float*>(std::malloc(sizeof(float) * 256));
  if (ctx->commands == nullptr) goto error;
  ctx->ncommands = 0;
  ctx->ccommands = 256;

  ctx->cache = vxPathStoreCreate();
  if (ctx->cache == nullptr) goto error;

  // vxReset writes the top state, so vxSave must create that level first.
  vxSave(ctx);
  vxReset(ctx);
  setDevicePixelRatio(ctx, 1.0f);

  if (ctx->params.renderCreate(ctx->params.userPtr) == 0) goto error;

  {
    FNTsetup setup;
    std::memset(&setup, 0, sizeof(setup));
    // The glyph store starts with the same size as the texture created below, so that positions in
    // one are positions in the other.
    setup.width = VX_INIT_FONTIMAGE_SIZE;
    setup.height = VX_INIT_FONTIMAGE_SIZE;
    setup.flags = FNT_ZERO_BOTTOMLEFT;
    ctx->fs = fntCreateInternal(&setup);
    if (ctx->fs == nullptr) goto error;
  }

  // The atlas texture has one byte per pixel and starts without data. Image id 0 means that the
  // renderer could not create it.
  ctx->fontImages[0] = ctx->params.renderCreateTexture(ctx->params.userPtr, VX_TEX_ALPHA, VX_INIT_FONTIMAGE_SIZE,
                                                       VX_INIT_FONTIMAGE_SIZE, 0, nullptr);
  if (ctx->fontImages[0] == 0) goto error;
  ctx->fontImageIdx = 0;
  return ctx;

error:
  vxDeleteInternal(ctx);
  return nullptr;
}

// Also serves as the clean-up of a half-built context from vxCreateInternal. Only the font images
// are deleted one by one; images made through vxCreateImageRGBA are not recorded in the context.
void vxDeleteInternal(VXcontext* ctx) {
  if (ctx == nullptr) return;
  std::free(ctx->commands);
  vxPathStoreDelete(ctx->cache);
  fntDeleteInternal(ctx->fs);
  for (int i = 0; i < VX_MAX_FONTIMAGES; i++) {
    if (ctx->fontImages[i] != 0) {
      vxDeleteImage(ctx, ctx->fontImages[i]);
      ctx->fontImages[i] = 0;
    }
  }
  // Comes after the images, whose deletion still calls into the renderer, and before the context
  // that holds the callback table is freed.
  if (ctx->params.renderDelete != nullptr) ctx->params.renderDelete(ctx->params.userPtr);
  std::free(ctx);
}

// Points at the context's own copy of the table, so changes through it affect later calls, and it
// is valid only as long as the context.
VXrendererOps* vxInternalParams(VXcontext* ctx) { return &ctx->params; }

void vxBeginFrame(VXcontext* ctx, int width, int height, float devicePixelRatio) {
  // A ratio that is not a positive number would make every tolerance infinite.
  if (!(devicePixelRatio > 0.0f) || !std::isfinite(devicePixelRatio)) devicePixelRatio = 1.0f;
  // Drops whatever levels the last frame left behind, so unbalanced saves do not carry over. With
  // the count at 0, vxSave copies nothing and vxReset fills the single level with defaults;
  // settings must therefore be made again in each frame.
  ctx->nstates = 0;
  vxSave(ctx);
  vxReset(ctx);
  setDevicePixelRatio(ctx, devicePixelRatio);
  ctx->params.renderViewport(ctx->params.userPtr, width, height, devicePixelRatio);
  ctx->drawCallCount = 0;
  ctx->fillTriCount = 0;
  ctx->strokeTriCount = 0;
  ctx->textTriCount = 0;
}

// Leaves the font images as they are; they are merged at the next vxEndFrame.
void vxCancelFrame(VXcontext* ctx) { ctx->params.renderCancel(ctx->params.userPtr); }

void vxEndFrame(VXcontext* ctx) {
  // The flush must come first: queued text still refers to the smaller font images that
  // compactFontImages may delete.
  ctx->params.renderFlush(ctx->params.userPtr);
  compactFontImages(ctx);
}

// State stack.

void vxSave(VXcontext* ctx) {
  // On a full stack the save is ignored without notice, so saves and restores pair up only within
  // VX_MAX_STATES levels.
  if (ctx->nstates >= VX_MAX_STATES) return;
  // The new level starts as a copy of the one below; the first level has none below and is left
  // for vxReset to fill.
  if (ctx->nstates > 0) std::memcpy(&ctx->states[ctx->nstates], &ctx->states[ctx->nstates - 1], sizeof(VXdrawState));
  ctx->nstates++;
}

void vxRestore(VXcontext* ctx) {
  // The bottom level is not popped, which keeps vxState valid after surplus restores.
  if (ctx->nstates <= 1) return;
  ctx->nstates--;
}

// Resets the top level only; saved levels below keep their values.
void vxReset(VXcontext* ctx) {
  VXdrawState* state = vxState(ctx);
  std::memset(state, 0, sizeof(*state));
  state->compositeOperation = compositeOperationState(VX_SOURCE_OVER);
  state->shapeAntiAlias = 1;
  setPaintColor(&state->fill, vxRGBAf(1, 1, 1, 1));
  setPaintColor(&state->stroke, vxRGBAf(0, 0, 0, 1));
  state->strokeWidth = 1.0f;
  state->miterLimit = 10.0f;
  state->lineJoin = VX_MITER;
  state->lineCap = VX_BUTT;
  state->alpha = 1.0f;
  vxTransformIdentity(state->xform);
  // A negative extent marks the absence of a scissor. The zeros left by memset would instead mean
  // an empty one.
  state->scissor.extent[0] = -1.0f;
  state->scissor.extent[1] = -1.0f;
  state->fontSize = 16.0f;
  state->letterSpacing = 0.0f;
  state->lineHeight = 1.0f;
  state->fontBlur = 0.0f;
  state->textAlign = VX_ALIGN_LEFT | VX_ALIGN_BASELINE;
  state->fontId = 0;
  state->colormap = 0;
}

// This setter and those below store the value as given, without a range check, in the top level,
// so vxRestore brings back the earlier one.
void vxShapeAntiAlias(VXcontext* ctx, int enabled) { vxState(ctx)->shapeAntiAlias = enabled; }
void vxStrokeWidth(VXcontext* ctx, float width) { vxState(ctx)->strokeWidth = width; }
void vxMiterLimit(VXcontext* ctx, float limit) { vxState(ctx)->miterLimit = limit; }
void vxLineCap(VXcontext* ctx, int cap) { vxState(ctx)->lineCap = cap; }
void vxLineJoin(VXcontext* ctx, int join) { vxState(ctx)->lineJoin = join; }
void vxGlobalAlpha(VXcontext* ctx, float alpha) { vxState(ctx)->alpha = alpha; }
void vxSetColormap(VXcontext* ctx, int image) { vxState(ctx)->colormap = image; }

// Transforms of the current state.

void vxTransform(VXcontext* ctx, float a, float b, float c, float d, float e, float f) {
  const float t[6] = {a, b, c, d, e, f};
  // Premultiplying makes the newest transform act on points first. After vxTranslate(10, 0) and
  // vxScale(2, 2), the point (1, 1) is first scaled to (2, 2) and then moved to (12, 2).
  vxTransformPremultiply(vxState(ctx)->xform, t);
}

void vxResetTransform(VXcontext* ctx) { vxTransformIdentity(vxState(ctx)->xform); }

void vxTranslate(VXcontext* ctx, float x, float y) {
  float t[6];
  vxTransformTranslate(t, x, y);
  vxTransformPremultiply(vxState(ctx)->xform, t);
}

void vxRotate(VXcontext* ctx, float angle) {
  float t[6];
  vxTransformRotate(t, angle);
  vxTransformPremultiply(vxState(ctx)->xform, t);
}

void vxSkewX(VXcontext* ctx, float angle) {
  float t[6];
  vxTransformSkewX(t, angle);
  vxTransformPremultiply(vxState(ctx)->xform, t);
}

void vxSkewY(VXcontext* ctx, float angle) {
  float t[6];
  vxTransformSkewY(t, angle);
  vxTransformPremultiply(vxState(ctx)->xform, t);
}

void vxScale(VXcontext* ctx, float x, float y) {
  float t[6];
  vxTransformScale(t, x, y);
  vxTransformPremultiply(vxState(ctx)->xform, t);
}

void vxCurrentTransform(VXcontext* ctx, float* xform) {
  if (xform == nullptr) return;
  std::memcpy(xform, vxState(ctx)->xform, sizeof(float) * 6);
}

// Six-float transforms.

void vxTransformIdentity(float* t) {
  t[0] = 1.0f;
  t[1] = 0.0f;
  t[2] = 0.0f;
  t[3] = 1.0f;
  t[4] = 0.0f;
  t[5] = 0.0f;
}

void vxTransformTranslate(float* t, float tx, float ty) {
  vxTransformIdentity(t);
  t[4] = tx;
  t[5] = ty;
}

void vxTransformScale(float* t, float sx, float sy) {
  vxTransformIdentity(t);
  t[0] = sx;
  t[3] = sy;
}

// The angle is in radians; a positive one turns the x axis towards the y axis, which looks
// clockwise where y points down. All six entries are written, so t may start uninitialised.
void vxTransformRotate(float* t, float a) {
  float cs = std::cos(a), sn = std::sin(a);
  t[0] = cs;
  t[1] = sn;
  t[2] = -sn;
  t[3] = cs;
  t[4] = 0.0f;
  t[5] = 0.0f;
}

// Adds y * tan(a) to x; vxTransformSkewY does the same with the axes exchanged.
void vxTransformSkewX(float* t, float a) {
  vxTransformIdentity(t);
  t[2] = std::tan(a);
}

void vxTransformSkewY(float* t, float a) {
  vxTransformIdentity(t);
  t[1] = std::tan(a);
}

// Leaves in t the transform that applies the old t first and then s. The two must be different
// arrays, because s is still read after parts of t have been written.
void vxTransformMultiply(float* t, const float* s) {
  // The new t[0], t[2] and t[4] wait in locals because the three lines after them still need the
  // old values.
  float t0 = t[0] * s[0] + t[1] * s[2];
  float t2 = t[2] * s[0] + t[3] * s[2];
  float t4 = t[4] * s[0] + t[5] * s[2] + s[4];
  t[1] = t[0] * s[1] + t[1] * s[3];
  t[3] = t[2] * s[1] + t[3] * s[3];
  t[5] = t[4] * s[1] + t[5] * s[3] + s[5];
  t[0] = t0;
  t[2] = t2;
  t[4] = t4;
}

// The opposite order to vxTransformMultiply: s acts first, then the old t. The product is built in
// a local copy, so s stays unchanged.
void vxTransformPremultiply(float* t, const float* s) {
  float s2[6];
  std::memcpy(s2, s, sizeof(float) * 6);
  vxTransformMultiply(s2, t);
  std::memcpy(t, s2, sizeof(float) * 6);
}

// Returns 1 on success. A determinant within 1e-6 of zero counts as not invertible and yields the
// identity and 0; that includes very small scales, such as 0.0005 on both axes with a determinant
// of 2.5e-7. inv and t must not be the same array, as entries of t are read after inv is partly
// written.
int vxTransformInverse(float* inv, const float* t) {
  // Computed in double, since the difference of two nearly equal products would lose most of its
  // digits in float.
  double det = (double)t[0] * t[3] - (double)t[2] * t[1];
  if (det > -1e-6 && det < 1e-6) {
    vxTransformIdentity(inv);
    return 0;
  }
  inv[0] = (float)(t[3] / det);
  inv[2] = (float)(-t[2] / det);
  inv[4] = (float)(((double)t[2] * t[5] - (double)t[3] * t[4]) / det);
  inv[1] = (float)(-t[1] / det);
  inv[3] = (float)(t[0] / det);
  inv[5] = (float)(((double)t[1] * t[4] - (double)t[0] * t[5]) / det);
  return 1;
}

void vxTransformPoint(float* dx, float* dy, const float* t, float sx, float sy) {
  *dx = sx * t[0] + sy * t[2] + t[4];
  *dy = sx * t[1] + sy * t[3] + t[5];
}

float vxDegToRad(float deg) { return deg / 180.0f * VX_PI; }
float vxRadToDeg(float rad) { return rad / VX_PI * 180.0f; }

// Colours.

VXrgba vxRGB(unsigned char r, unsigned char g, unsigned char b) { return vxRGBA(r, g, b, 255); }
VXrgba vxRGBf(float r, float g, float b) { return vxRGBAf(r, g, b, 1.0f); }

VXrgba vxRGBA(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  return VXrgba{r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

VXrgba vxRGBAf(float r, float g, float b, float a) { return VXrgba{r, g, b, a}; }

VXrgba vxTransRGBA(VXrgba c, unsigned char a) {
  c.a = a / 255.0f;
  return c;
}

VXrgba vxTransRGBAf(VXrgba c, float a) {
  c.a = a;
  return c;
}

VXrgba vxLerpRGBA(VXrgba c0, VXrgba c1, float u) {
  // Outside 0..1 the result stays at the nearer end colour instead of extrapolating.
  u = clampf(u, 0.0f, 1.0f);
  float oneminu = 1.0f - u;
  return VXrgba{c0.r * oneminu + c1.r * u, c0.g * oneminu + c1.g * u, c0.b * oneminu + c1.b * u,
                c0.a * oneminu + c1.a * u};
}

VXrgba vxHSL(float h, float s, float l) { return vxHSLA(h, s, l, 255); }

// Hue is a fraction of a full turn, not degrees. m2 is the largest channel and m1 the smallest,
// and each channel reads the same curve a third of a turn apart. For h = 0, s = 1, l = 0.5, m2 is
// 1 and m1 is 0, which gives red.
VXrgba vxHSLA(float h, float s, float l, unsigned char a) {
  h = std::fmod(h, 1.0f);
  // fmod keeps the sign of its argument, so -0.25 stays negative and is turned into 0.75 here.
  if (h < 0.0f) h += 1.0f;
  s = clampf(s, 0.0f, 1.0f);
  l = clampf(l, 0.0f, 1.0f);
  float m2 = l <= 0.5f ? (l * (1 + s)) : (l + s - l * s);
  float m1 = 2 * l - m2;
  VXrgba col;
  col.r = clampf(hue(h + 1.0f / 3.0f, m1, m2), 0.0f, 1.0f);
  col.g = clampf(hue(h, m1, m2), 0.0f, 1.0f);
  col.b = clampf(hue(h - 1.0f / 3.0f, m1, m2), 0.0f, 1.0f);
  col.a = a / 255.0f;
  return col;
}

// Paints.

void vxStrokeColor(VXcontext* ctx, VXrgba color) { setPaintColor(&vxState(ctx)->stroke, color); }

void vxStrokePaint(VXcontext* ctx, VXpaint paint) {
  VXdrawState* state = vxState(ctx);
  state->stroke = paint;
  // Fixes the paint in device space with the transform of this moment; later transform calls move
  // new shapes but not this paint.
  vxTransformMultiply(state->stroke.xform, state->xform);
}

void vxFillColor(VXcontext* ctx, VXrgba color) { setPaintColor(&vxState(ctx)->fill, color); }

void vxFillPaint(VXcontext* ctx, VXpaint paint) {
  VXdrawState* state = vxState(ctx);
  state->fill = paint;
  // As for strokes, the current transform is built in now, so set the transform before the paint.
  vxTransformMultiply(state->fill.xform, state->xform);
}

// Expresses the gradient as the edge of a huge box whose local y axis runs from start to end. From
// (0, 0) to (0, 100) the centre is (0, -100000) and the half height 100050, so the edge lies at y
// = 50, midway; a feather of 100 centred there spans exactly 0 to 100.
VXpaint vxLinearGradient(VXcontext*, float sx, float sy, float ex, float ey, VXrgba icol, VXrgba ocol) {
  const float large = 1e5;
  VXpaint p;
  std::memset(&p, 0, sizeof(p));
  float dx = ex - sx, dy = ey - sy;
  float d = std::sqrt(dx * dx + dy * dy);
  if (d > 0.0001f) {
    dx /= d;
    dy /= d;
  } else {
    // Start and end coincide, so there is no direction to normalise; straight along y is used
    // instead of dividing by almost zero.
    dx = 0;
    dy = 1;
  }
  p.xform[0] = dy;
  p.xform[1] = -dx;
  p.xform[2] = dx;
  p.xform[3] = dy;
  p.xform[4] = sx - dx * large;
  p.xform[5] = sy - dy * large;
  p.extent[0] = large;
  p.extent[1] = large + d * 0.5f;
  p.radius = 0.0f;
  // The blend is at least one unit wide, so the feather cannot be zero.
  p.feather = d > 1.0f ? d : 1.0f;
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

// A box whose half sizes equal its corner radius is a circle. With radii 20 and 40 the circle has
// radius 30 and the feather is 20, so the blend runs from 20 to 40. Equal or swapped radii give a
// feather of 1.
VXpaint vxRadialGradient(VXcontext*, float cx, float cy, float inr, float outr, VXrgba icol, VXrgba ocol) {
  float r = (inr + outr) * 0.5f;
  float f = outr - inr;
  VXpaint p;
  std::memset(&p, 0, sizeof(p));
  vxTransformTranslate(p.xform, cx, cy);
  p.extent[0] = r;
  p.extent[1] = r;
  p.radius = r;
  p.feather = f > 1.0f ? f : 1.0f;
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

VXpaint vxBoxGradient(VXcontext*, float x, float y, float w, float h, float r, float f, VXrgba icol, VXrgba ocol) {
  VXpaint p;
  std::memset(&p, 0, sizeof(p));
  // The paint's origin is the centre of the box, so the extents are half sizes.
  vxTransformTranslate(p.xform, x + w * 0.5f, y + h * 0.5f);
  p.extent[0] = w * 0.5f;
  p.extent[1] = h * 0.5f;
  p.radius = r;
  p.feather = f > 1.0f ? f : 1.0f;
  p.innerColor = icol;
  p.outerColor = ocol;
  return p;
}

// The origin (cx, cy) is where the image's local (0, 0) lands and the point it turns about, not
// its centre. The extent holds the full width and height here, unlike the half sizes of the
// gradients.
VXpaint vxImagePattern(VXcontext*, float cx, float cy, float w, float h, float angle, int image, float alpha) {
  VXpaint p;
  std::memset(&p, 0, sizeof(p));
  vxTransformRotate(p.xform, angle);
  p.xform[4] = cx;
  p.xform[5] = cy;
  p.extent[0] = w;
  p.extent[1] = h;
  p.image = image;
  p.innerColor = p.outerColor = vxRGBAf(1, 1, 1, alpha);
  return p;
}

// Images.

int vxCreateImageRGBA(VXcontext* ctx, int w, int h, int imageFlags, const unsigned char* data) {
  return ctx->params.renderCreateTexture(ctx->params.userPtr, VX_TEX_RGBA, w, h, imageFlags, data);
}

void vxUpdateImage(VXcontext* ctx, int image, const unsigned char* data) {
  int w = 0, h = 0;
  // An id whose size the renderer cannot tell is ignored. Otherwise the whole image is replaced,
  // so data must cover all w by h pixels in the image's own format.
  if (ctx->params.renderGetTextureSize(ctx->params.userPtr, image, &w, &h) == 0) return;
  ctx->params.renderUpdateTexture(ctx->params.userPtr, image, 0, 0, w, h, data);
}

// Drops the renderer's result; preset w and h to recognise a failure.
void vxImageSize(VXcontext* ctx, int image, int* w, int* h) {
  ctx->params.renderGetTextureSize(ctx->params.userPtr, image, w, h);
}

void vxDeleteImage(VXcontext* ctx, int image) { ctx->params.renderDeleteTexture(ctx->params.userPtr, image); }

// Scissor.

void vxScissor(VXcontext* ctx, float x, float y, float w, float h) {
  VXdrawState* state = vxState(ctx);
  // A negative or NaN size becomes 0: an empty scissor, since a negative extent would switch
  // clipping off.
  w = w > 0.0f ? w : 0.0f;
  h = h > 0.0f ? h : 0.0f;
  vxTransformTranslate(state->scissor.xform, x + w * 0.5f, y + h * 0.5f);
  vxTransformMultiply(state->scissor.xform, state->xform);
  state->scissor.extent[0] = w * 0.5f;
  state->scissor.extent[1] = h * 0.5f;
}

void vxIntersectScissor(VXcontext* ctx, float x, float y, float w, float h) {
  VXdrawState* state = vxState(ctx);
  // Without a scissor there is nothing to intersect with, so the new rectangle is taken whole.
  if (state->scissor.extent[0] < 0) {
    vxScissor(ctx, x, y, w, h);
    return;
  }
  // Bring the current scissor into the current local space; a rotated one
  // becomes its bounding box there.
  float pxform[6], invxform[6];
  std::memcpy(pxform, state->scissor.xform, sizeof(float) * 6);
  float ex = state->scissor.extent[0];
  float ey = state->scissor.extent[1];
  vxTransformInverse(invxform, state->xform);
  vxTransformMultiply(pxform, invxform);
  // Half sizes of the upright box around the transformed rectangle: each is the sum of what both
  // half axes reach in that direction. Turned by 90 degrees, half sizes of 50 and 20 become 20 and
  // 50.
  float tex = ex * std::fabs(pxform[0]) + ey * std::fabs(pxform[2]);
  float tey = ex * std::fabs(pxform[1]) + ey * std::fabs(pxform[3]);
  float ax = pxform[4] - tex, ay = pxform[5] - tey;
  float minx = ax > x ? ax : x;
  float miny = ay > y ? ay : y;
  float maxx = std::fmin(ax + tex * 2, x + w);
  float maxy = std::fmin(ay + tey * 2, y + h);
  // Rectangles that do not overlap give a size of 0, not a negative one. With a current x range of
  // 0 to 100 and a new one of 150 to 200, maxx - minx is -50 and the width becomes 0, so
  // everything stays clipped. vxScissor applies the transform again, which is why the values had
  // to be local.
  vxScissor(ctx, minx, miny, std::fmax(0.0f, maxx - minx), std::fmax(0.0f, maxy - miny));
}

void vxResetScissor(VXcontext* ctx) {
  VXdrawState* state = vxState(ctx);
  std::memset(state->scissor.xform, 0, sizeof(state->scissor.xform));
  // The negative extent is what turns clipping off; the zeroed transform alone would not.
  state->scissor.extent[0] = -1.0f;
  state->scissor.extent[1] = -1.0f;
}

// Composite operation.

void vxGlobalCompositeOperation(VXcontext* ctx, int op) {
  vxState(ctx)->compositeOperation = compositeOperationState(op);
}

void vxGlobalCompositeBlendFunc(VXcontext* ctx, int sfactor, int dfactor) {
  vxGlobalCompositeBlendFuncSeparate(ctx, sfactor, dfactor, sfactor, dfactor);
}

// Takes VXblendFactor bits and stores them unchecked.
void vxGlobalCompositeBlendFuncSeparate(VXcontext* ctx, int srcRGB, int dstRGB, int srcAlpha, int dstAlpha) {
  vxState(ctx)->compositeOperation = VXcompositeOperationState{srcRGB, dstRGB, srcAlpha, dstAlpha};
}

// Textured quad.

void vxQuad(VXcontext* ctx, const double* corners, int image) {
  VXdrawState* state = vxState(ctx);
  float p[8];
  // All four corners are transformed and checked before anything is allocated or counted, so a
  // rejected quad leaves no trace.
  for (int i = 0; i < 4; i++) {
    vxTransformPoint(&p[2 * i], &p[2 * i + 1], state->xform, (float)corners[2 * i], (float)corners[2 * i + 1]);
    // A corner that is not a number would reach the renderer as such.
    if (!std::isfinite(p[2 * i]) || !std::isfinite(p[2 * i + 1])) return;
  }
  // These vertices live in the context's shared buffer and are valid only until the next drawing
  // call.
  VXvertex* verts = vxAllocTempVerts(ctx, 6);
  if (verts == nullptr) return;
  // Two triangles, corners 0, 2, 1 and 0, 3, 2, share the diagonal from 0 to 2 and run in the same
  // direction.
  vxSetVertex(&verts[0], p[0], p[1], 0, 0);
  vxSetVertex(&verts[1], p[4], p[5], 1, 1);
  vxSetVertex(&verts[2], p[2], p[3], 1, 0);
  vxSetVertex(&verts[3], p[0], p[1], 0, 0);
  vxSetVertex(&verts[4], p[6], p[7], 0, 1);
  vxSetVertex(&verts[5], p[4], p[5], 1, 1);

  // Works on a copy, so neither the image nor the global alpha changes the fill paint of the
  // state.
  VXpaint paint = state->fill;
  // A negative id keeps the fill paint's own image, while 0 removes it and leaves the paint's
  // colours.
  if (image >= 0) paint.image = image;
  vxMultiplyAlphaPaint(&paint, state->alpha);
  ctx->params.renderTriangles(ctx->params.userPtr, &paint, state->compositeOperation, &state->scissor, verts, 6);
  ctx->drawCallCount++;
  // Quads go through renderTriangles as text does, and so count among the text triangles.
  ctx->textTriCount += 2;
}
