// Inside the vector context: the state stack, the command buffer and the path
// store shared by the context, path and text sources of this folder. Not for
// callers outside src/vecgfx/.
#pragma once

#include <cstdint>

#include "vecgfx/fnt.h"
#include "vecgfx/vx.h"

// Pi in single precision, for angles.
constexpr float VX_PI = 3.1415927f;

// a limited to lo..hi; NaN gives lo.
inline float clampf(float a, float lo, float hi) {
  if (!(a >= lo)) return lo;
  return a > hi ? hi : a;
}

enum { VX_MAX_STATES = 32, VX_MAX_FONTIMAGES = 4, VX_INIT_FONTIMAGE_SIZE = 512, VX_MAX_FONTIMAGE_SIZE = 2048 };

enum VXcommand { VX_MOVETO = 0, VX_LINETO = 1, VX_BEZIERTO = 2, VX_CLOSE = 3, VX_WINDING = 4 };

enum VXpointFlags { VX_PT_CORNER = 1, VX_PT_LEFT = 2, VX_PT_BEVEL = 4, VX_PT_INNERBEVEL = 8 };

struct VXdrawState {
  VXcompositeOperationState compositeOperation;
  int shapeAntiAlias;
  VXpaint fill;
  VXpaint stroke;
  float strokeWidth;
  float miterLimit;
  int lineJoin;
  int lineCap;
  float alpha;
  float xform[6];
  VXscissor scissor;
  float fontSize;
  float letterSpacing;
  float lineHeight;
  float fontBlur;
  int textAlign;
  int fontId;
  int colormap;
};

struct VXflatPoint {
  float x, y;
  float dx, dy;
  float len;
  float dmx, dmy;
  unsigned char flags;
};

struct VXpathStore {
  VXflatPoint* points;
  int npoints;
  int cpoints;
  VXpath* paths;
  int npaths;
  int cpaths;
  VXvertex* verts;
  int nverts;
  int cverts;
  float bounds[4];
};

struct VXcontext {
  VXrendererOps params;
  float* commands;
  int ccommands;
  int ncommands;
  float commandx, commandy;
  VXdrawState states[VX_MAX_STATES];
  int nstates;
  VXpathStore* cache;
  float tessTol;
  float distTol;
  float fringeWidth;
  float devicePxRatio;
  FNTstash* fs;
  int fontImages[VX_MAX_FONTIMAGES];
  int fontImageIdx;
  int drawCallCount;
  int fillTriCount;
  int strokeTriCount;
  int textTriCount;
};

// Shared helpers of the context, path and text sources.
VXdrawState* vxState(VXcontext* ctx);
float vxAverageScale(const float* t);
// Reserves nverts vertices at the start of the path store's vertex buffer;
// null when the buffer cannot grow or the count is negative or beyond an int.
VXvertex* vxAllocTempVerts(VXcontext* ctx, int64_t nverts);
VXpathStore* vxPathStoreCreate();
void vxPathStoreDelete(VXpathStore* c);
// Multiplies both colour alphas of a paint.
void vxMultiplyAlphaPaint(VXpaint* p, float factor);
inline void vxSetVertex(VXvertex* v, float x, float y, float u, float w) {
  v->x = x;
  v->y = y;
  v->u = u;
  v->v = w;
}
