// Paths: commands recorded in the context's command buffer, flattened into
// polylines, given joins, and expanded into fills (fan + antialiasing fringe)
// and strokes (one strip per sub-path with joins and caps).
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vecgfx/vx_internal.h"

namespace {

const float kKappa90 = 0.5522848f;  // control-point distance of a quarter circle, in radii

// Zero counts as positive, so a rectangle of no width still gets a usable direction for its corner
// radii in vxRoundedRectVarying.
float signf(float a) { return a >= 0.0f ? 1.0f : -1.0f; }

// The sign is the reverse of the textbook cross product: (1,0) followed by (0,1) gives 0*0 - 1*1 =
// -1. calculateJoins takes a positive result as a left turn and vxArcTo picks its arc direction by
// it, so the operand order must stay as it is.
float cross(float dx0, float dy0, float dx1, float dy1) { return dx1 * dy0 - dx0 * dy1; }

// Returns the length from before the scaling, which flattenPaths keeps as the segment length. A
// vector of length 1e-6 or less is left as it was, which avoids dividing by nearly zero, so
// callers can't count on a unit vector for coincident points.
float normalize(float* x, float* y) {
  float d = std::sqrt((*x) * (*x) + (*y) * (*y));
  if (d > 1e-6f) {
    float id = 1.0f / d;
    *x *= id;
    *y *= id;
  }
  return d;
}

// Grows an array to hold `needed` items: capacity becomes needed plus half the
// old capacity. False (array untouched) when memory is short.
template <typename T>
bool growFor(T*& items, int& capacity, int needed) {
  if (needed <= capacity) return true;
  // Growing by half the old capacity keeps repeated single appends cheap: a full array of 16 asked
  // for 17 becomes 17 + 8 = 25.
  int grown = needed + capacity / 2;
  T* p = static_cast<T*>(std::realloc(items, sizeof(T) * grown));
  if (p == nullptr) return false;
  // The block may have moved, so a pointer into the array taken before the call must be fetched
  // again afterwards.
  items = p;
  capacity = grown;
  return true;
}

// Compares squared distances, which saves the root. The test is strict: with a tolerance of 0 even
// identical points count as different.
int ptEquals(float x1, float y1, float x2, float y2, float tol) {
  float dx = x2 - x1;
  float dy = y2 - y1;
  return dx * dx + dy * dy < tol * tol;
}

// Gives the squared distance from (x, y) to the segment p-q, so callers compare it with a squared
// tolerance. The projection t is clamped to 0..1, which makes a point beyond either end measure to
// that end.
float distPtSeg(float x, float y, float px, float py, float qx, float qy) {
  float pqx = qx - px;
  float pqy = qy - py;
  float dx = x - px;
  float dy = y - py;
  float d = pqx * pqx + pqy * pqy;
  float t = pqx * dx + pqy * dy;
  // When p and q coincide, d is 0 and t already is 0, so skipping the division leaves the distance
  // to p.
  if (d > 0) t /= d;
  t = clampf(t, 0.0f, 1.0f);
  dx = px + t * pqx - x;
  dy = py + t * pqy - y;
  return dx * dx + dy * dy;
}

// Appends whole commands to the buffer, their points transformed by the current
// state transform. A command whose coordinates are not finite is dropped: it
// would turn every vertex of its sub-path into NaN.
void appendCommands(VXcontext* ctx, float* vals, int nvals) {
  // The caller's array is transformed in place and then copied, so its contents are in device
  // space afterwards. Every early return comes before ncommands and the end point change, which
  // makes a call append all of its commands or none.
  VXdrawState* state = vxState(ctx);
  for (int i = 0; i < nvals; i++)
    if (!std::isfinite(vals[i])) return;

  // Room is made before the copy, but ncommands moves only at the end, so a command rejected later
  // leaves at most a larger capacity behind.
  if (!growFor(ctx->commands, ctx->ccommands, ctx->ncommands + nvals)) return;

  // The end point is the last point operand of the last command that has
  // one (a close or a winding leaves it), taken before the transform.
  float lastx = ctx->commandx, lasty = ctx->commandy;
  int i = 0;
  // Each command is one code followed by its operands: three floats for a move or line, seven for
  // a curve, one for a close, two for a winding. flattenPaths steps by the same sizes, so a new
  // command has to be added in both loops.
  while (i < nvals) {
    int cmd = (int)vals[i];
    switch (cmd) {
      case VX_MOVETO:
      case VX_LINETO:
        lastx = vals[i + 1];
        lasty = vals[i + 2];
        vxTransformPoint(&vals[i + 1], &vals[i + 2], state->xform, vals[i + 1], vals[i + 2]);
        i += 3;
        break;
      case VX_BEZIERTO:
        lastx = vals[i + 5];
        lasty = vals[i + 6];
        vxTransformPoint(&vals[i + 1], &vals[i + 2], state->xform, vals[i + 1], vals[i + 2]);
        vxTransformPoint(&vals[i + 3], &vals[i + 4], state->xform, vals[i + 3], vals[i + 4]);
        vxTransformPoint(&vals[i + 5], &vals[i + 6], state->xform, vals[i + 5], vals[i + 6]);
        i += 7;
        break;
      case VX_CLOSE: i++; break;
      case VX_WINDING: i += 2; break;
      default: i++;
    }
  }
  // A transform that overflows or is itself not finite drops the command too.
  for (int j = 0; j < nvals; j++)
    if (!std::isfinite(vals[j])) return;

  // The end point stays in the caller's coordinates, while the buffer holds transformed ones.
  // vxQuadTo and vxArcTo mix it with their own untransformed arguments, which only works in that
  // space.
  ctx->commandx = lastx;
  ctx->commandy = lasty;
  std::memcpy(&ctx->commands[ctx->ncommands], vals, nvals * sizeof(float));
  ctx->ncommands += nvals;
}

VXpath* lastPath(VXcontext* ctx) {
  if (ctx->cache->npaths > 0) return &ctx->cache->paths[ctx->cache->npaths - 1];
  return nullptr;
}

// Starts a sub-path at the current end of the point array. Its points are the contiguous run from
// first on, so points can only be added to the newest sub-path.
void addPath(VXcontext* ctx) {
  VXpathStore* c = ctx->cache;
  if (!growFor(c->paths, c->cpaths, c->npaths + 1)) return;
  VXpath* path = &c->paths[c->npaths];
  std::memset(path, 0, sizeof(*path));
  path->first = c->npoints;
  path->winding = VX_CCW;
  c->npaths++;
}

VXflatPoint* lastPoint(VXcontext* ctx) {
  if (ctx->cache->npoints > 0) return &ctx->cache->points[ctx->cache->npoints - 1];
  return nullptr;
}

// Adds a point to the newest sub-path, or does nothing when there is none; a line recorded before
// the first move therefore leaves no trace.
void addPoint(VXcontext* ctx, float x, float y, int flags) {
  VXpath* path = lastPath(ctx);
  if (path == nullptr) return;
  VXpathStore* c = ctx->cache;

  // The count check keeps the first point of a sub-path from merging into the last point of the
  // one before it, even when both lie at the same place.
  if (path->count > 0 && c->npoints > 0) {
    VXflatPoint* pt = lastPoint(ctx);
    if (ptEquals(pt->x, pt->y, x, y, ctx->distTol)) {
      // The merged point keeps the older position but gains the new flags, so a corner that lands
      // on a curve point is still treated as a corner.
      pt->flags |= flags;
      return;
    }
  }

  if (!growFor(c->points, c->cpoints, c->npoints + 1)) return;

  VXflatPoint* pt = &c->points[c->npoints];
  std::memset(pt, 0, sizeof(*pt));
  pt->x = x;
  pt->y = y;
  pt->flags = (unsigned char)flags;
  c->npoints++;
  path->count++;
}

// Only marks the sub-path; the closing segment comes from flattenPaths, which links the last point
// to the first. No new sub-path starts here, so a line after a close without a move still joins
// the old one.
void closePath(VXcontext* ctx) {
  VXpath* path = lastPath(ctx);
  if (path == nullptr) return;
  path->closed = 1;
}

// Just records the wanted direction. The points are turned round later in flattenPaths, once the
// sub-path is complete and its area is known.
void pathWinding(VXcontext* ctx, int winding) {
  VXpath* path = lastPath(ctx);
  if (path == nullptr) return;
  path->winding = winding;
}

// Signed area, summed over a fan of triangles from the first point. The corners (0,0), (0,1),
// (1,1), (1,0) give (1 + 1) * 0.5 = 1, the sign flattenPaths expects of VX_CCW; the opposite order
// gives -1.
float polyArea(const VXflatPoint* pts, int npts) {
  float area = 0;
  for (int i = 2; i < npts; i++) {
    const VXflatPoint* a = &pts[0];
    const VXflatPoint* b = &pts[i - 1];
    const VXflatPoint* c = &pts[i];
    area += (c->x - a->x) * (b->y - a->y) - (c->y - a->y) * (b->x - a->x);
  }
  return area * 0.5f;
}

// Swaps whole points, so corner flags travel with their positions. It has to run before the
// segment directions are computed, since those depend on the order of the points.
void polyReverse(VXflatPoint* pts, int npts) {
  int i = 0, j = npts - 1;
  while (i < j) {
    VXflatPoint tmp = pts[i];
    pts[i] = pts[j];
    pts[j] = tmp;
    i++;
    j--;
  }
}

// Splits the curve at its middle until each piece is flat enough, then adds the end of that piece.
// The start is not added: it must already be the last point in the store. Recursion ends at level
// 10, and a piece still not flat there contributes no further points.
void tesselateBezier(VXcontext* ctx, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                     int level, int type) {
  if (level > 10) return;

  float dx = x4 - x1;
  float dy = y4 - y1;
  // d2 and d3 are the distances of the two control points from the chord, multiplied by the
  // chord's length. Comparing the squared sum with tessTol times the squared length therefore
  // tests the distances themselves without a root or a division.
  float d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
  float d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
  if ((d2 + d3) * (d2 + d3) < ctx->tessTol * (dx * dx + dy * dy)) {
    addPoint(ctx, x4, y4, type);
    return;
  }

  float x12 = (x1 + x2) * 0.5f, y12 = (y1 + y2) * 0.5f;
  float x23 = (x2 + x3) * 0.5f, y23 = (y2 + y3) * 0.5f;
  float x34 = (x3 + x4) * 0.5f, y34 = (y3 + y4) * 0.5f;
  float x123 = (x12 + x23) * 0.5f, y123 = (y12 + y23) * 0.5f;
  float x234 = (x23 + x34) * 0.5f, y234 = (y23 + y34) * 0.5f;
  float x1234 = (x123 + x234) * 0.5f, y1234 = (y123 + y234) * 0.5f;

  // The first half goes first, so points are stored in curve order. Its end gets type 0 because it
  // lies inside the curve; only the final end point inherits the caller's flag, and so the inner
  // points never receive a bevel or round join from the line join setting.
  tesselateBezier(ctx, x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1, 0);
  tesselateBezier(ctx, x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1, type);
}

// Turns the command buffer into flattened sub-paths; done once per path.
void flattenPaths(VXcontext* ctx) {
  VXpathStore* c = ctx->cache;
  // A fill and a stroke of the same path share one flattening. Commands recorded after the first
  // of them are not picked up until vxBeginPath clears the store.
  if (c->npaths > 0) return;

  int i = 0;
  while (i < ctx->ncommands) {
    int cmd = (int)ctx->commands[i];
    switch (cmd) {
      case VX_MOVETO: {
        const float* p = &ctx->commands[i + 1];
        addPath(ctx);
        addPoint(ctx, p[0], p[1], VX_PT_CORNER);
        i += 3;
        break;
      }
      case VX_LINETO: {
        const float* p = &ctx->commands[i + 1];
        addPoint(ctx, p[0], p[1], VX_PT_CORNER);
        i += 3;
        break;
      }
      case VX_BEZIERTO: {
        // The curve's start is not in the command; it is the last flattened point. With no point
        // yet the curve is skipped, but its seven floats are still stepped over.
        const VXflatPoint* last = lastPoint(ctx);
        if (last != nullptr) {
          const float* cp1 = &ctx->commands[i + 1];
          const float* cp2 = &ctx->commands[i + 3];
          const float* p = &ctx->commands[i + 5];
          // The start coordinates are passed by value, which matters because adding points may
          // move the array that last points into.
          tesselateBezier(ctx, last->x, last->y, cp1[0], cp1[1], cp2[0], cp2[1], p[0], p[1], 0, VX_PT_CORNER);
        }
        i += 7;
        break;
      }
      case VX_CLOSE:
        closePath(ctx);
        i++;
        break;
      case VX_WINDING:
        pathWinding(ctx, (int)ctx->commands[i + 1]);
        i += 2;
        break;
      default: i++;
    }
  }

  // The box starts inside out so that the first point sets all four sides. Without any points it
  // stays inverted. It covers the flattened points only, not the stroke width or the fringe.
  c->bounds[0] = c->bounds[1] = 1e6f;
  c->bounds[2] = c->bounds[3] = -1e6f;

  for (int j = 0; j < c->npaths; j++) {
    VXpath* path = &c->paths[j];
    VXflatPoint* pts = &c->points[path->first];
    // An empty sub-path has to be skipped here, since the next step would read the point before
    // its first one.
    if (path->count == 0) continue;

    // A sub-path that ends on its start is closed.
    VXflatPoint* p0 = &pts[path->count - 1];
    VXflatPoint* p1 = &pts[0];
    if (ptEquals(p0->x, p0->y, p1->x, p1->y, ctx->distTol)) {
      path->count--;
      path->closed = 1;
    }
    // A sub-path of one point matches itself in the test above and drops to 0 points. A lone move
    // ends up here.
    if (path->count == 0) continue;

    // Fewer than three points enclose no area and have no direction to correct. Open sub-paths are
    // turned round as well, which also swaps which end their caps belong to.
    if (path->count > 2) {
      float area = polyArea(pts, path->count);
      if (path->winding == VX_CCW && area < 0.0f) polyReverse(pts, path->count);
      if (path->winding == VX_CW && area > 0.0f) polyReverse(pts, path->count);
    }

    // p0 trails p1 by one and starts on the last point, so four points are visited as 3-0, 0-1,
    // 1-2, 2-3. Direction and length are stored in the point where the segment begins, and the
    // closing segment is filled in for open sub-paths too.
    p0 = &pts[path->count - 1];
    p1 = &pts[0];
    for (int k = 0; k < path->count; k++) {
      p0->dx = p1->x - p0->x;
      p0->dy = p1->y - p0->y;
      p0->len = normalize(&p0->dx, &p0->dy);
      c->bounds[0] = std::fmin(c->bounds[0], p0->x);
      c->bounds[1] = std::fmin(c->bounds[1], p0->y);
      c->bounds[2] = std::fmax(c->bounds[2], p0->x);
      c->bounds[3] = std::fmax(c->bounds[3], p0->y);
      p0 = p1++;
    }
  }
}

// Number of steps for an arc of radius r that keeps its chords close to the curve. With r = 1, arc
// = pi and tol = 0.25: acos(1 / 1.25) is 0.6435, a step is 1.287, and pi / 1.287 = 2.44 rounds up
// to 3.
int curveDivs(float r, float arc, float tol) {
  float da = std::acos(r / (r + tol)) * 2.0f;
  float divs = std::ceil(arc / da);
  // A tolerance far below the width's precision would ask for endless divisions.
  if (!(divs < 1000.0f)) divs = 1000.0f;
  // At least 2 is promised because the round caps divide by the count minus one. The negated test
  // above also turns a NaN into 1000, so the conversion to int is in range.
  return divs > 2.0f ? (int)divs : 2;
}

// Picks the two side points for a corner at p1. With bevel set they are offset along the normals
// of the incoming and outgoing segments and differ; otherwise both are the single mitre point. A
// negative w gives the points on the other side.
void chooseBevel(int bevel, const VXflatPoint* p0, const VXflatPoint* p1, float w, float* x0, float* y0, float* x1,
                 float* y1) {
  if (bevel) {
    *x0 = p1->x + p0->dy * w;
    *y0 = p1->y - p0->dx * w;
    *x1 = p1->x + p1->dy * w;
    *y1 = p1->y - p1->dx * w;
  } else {
    *x0 = p1->x + p1->dmx * w;
    *y0 = p1->y + p1->dmy * w;
    *x1 = p1->x + p1->dmx * w;
    *y1 = p1->y + p1->dmy * w;
  }
}

// The points of a round join's arc of span radians (0 .. 2 pi), a half
// circle taking ncap: at least 2, at most ncap.
int arcPoints(float span, int ncap) {
  // With ncap 8 a quarter turn takes 0.5 * 8 = 4 points. A span of 0 still takes 2, which keeps
  // the n - 1 in roundJoin from being zero.
  int k = (int)std::ceil(span / VX_PI * ncap);
  return k > 1 ? (k < ncap ? k : ncap) : 2;
}

// Writes a join as pairs of left and right vertices for the strip and returns the next free
// position. The inner side of the turn comes from chooseBevel, the outer side is an arc fanned
// around the corner point. It writes at most (ncap + 2) * 2 vertices, the amount expandStroke
// reserves for each such corner.
VXvertex* roundJoin(VXvertex* dst, const VXflatPoint* p0, const VXflatPoint* p1, float lw, float rw, float lu, float ru,
                    int ncap) {
  float dlx0 = p0->dy, dly0 = -p0->dx;
  float dlx1 = p1->dy, dly1 = -p1->dx;

  // On a left turn the left side is the inside, so the arc lies on the right; the other branch
  // mirrors this.
  if (p1->flags & VX_PT_LEFT) {
    float lx0, ly0, lx1, ly1;
    chooseBevel(p1->flags & VX_PT_INNERBEVEL, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);
    float a0 = std::atan2(-dly0, -dlx0);
    float a1 = std::atan2(-dly1, -dlx1);
    // The arc must run with falling angles here. Taking off a full turn when a1 is larger keeps a0
    // - a1 between 0 and 2 pi, the range arcPoints needs.
    if (a1 > a0) a1 -= VX_PI * 2;

    vxSetVertex(dst++, lx0, ly0, lu, 1);
    vxSetVertex(dst++, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);

    int n = arcPoints(a0 - a1, ncap);
    for (int i = 0; i < n; i++) {
      float u = i / (float)(n - 1);
      float a = a0 + u * (a1 - a0);
      float rx = p1->x + std::cos(a) * rw;
      float ry = p1->y + std::sin(a) * rw;
      // Every other vertex is the corner point itself, with u halfway between the two edges, so
      // the strip fans out around it.
      vxSetVertex(dst++, p1->x, p1->y, 0.5f, 1);
      vxSetVertex(dst++, rx, ry, ru, 1);
    }

    vxSetVertex(dst++, lx1, ly1, lu, 1);
    vxSetVertex(dst++, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    chooseBevel(p1->flags & VX_PT_INNERBEVEL, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);
    float a0 = std::atan2(dly0, dlx0);
    float a1 = std::atan2(dly1, dlx1);
    // Mirror of the left turn: the angles must rise, so a full turn is added instead.
    if (a1 < a0) a1 += VX_PI * 2;

    vxSetVertex(dst++, p1->x + dlx0 * rw, p1->y + dly0 * rw, lu, 1);
    vxSetVertex(dst++, rx0, ry0, ru, 1);

    int n = arcPoints(a1 - a0, ncap);
    for (int i = 0; i < n; i++) {
      float u = i / (float)(n - 1);
      float a = a0 + u * (a1 - a0);
      float lx = p1->x + std::cos(a) * lw;
      float ly = p1->y + std::sin(a) * lw;
      vxSetVertex(dst++, lx, ly, lu, 1);
      vxSetVertex(dst++, p1->x, p1->y, 0.5f, 1);
    }

    vxSetVertex(dst++, p1->x + dlx1 * rw, p1->y + dly1 * rw, lu, 1);
    vxSetVertex(dst++, rx1, ry1, ru, 1);
  }
  return dst;
}

// Writes a flat or mitred corner as strip pairs and returns the next free position. The inner side
// may be split by chooseBevel whatever shape the outer side has. The flat form takes 8 vertices
// and the mitred one 10; expandStroke and expandFill size their buffers for the larger.
VXvertex* bevelJoin(VXvertex* dst, const VXflatPoint* p0, const VXflatPoint* p1, float lw, float rw, float lu,
                    float ru) {
  float dlx0 = p0->dy, dly0 = -p0->dx;
  float dlx1 = p1->dy, dly1 = -p1->dx;

  if (p1->flags & VX_PT_LEFT) {
    float lx0, ly0, lx1, ly1;
    chooseBevel(p1->flags & VX_PT_INNERBEVEL, p0, p1, lw, &lx0, &ly0, &lx1, &ly1);

    vxSetVertex(dst++, lx0, ly0, lu, 1);
    vxSetVertex(dst++, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);

    // The flat form cuts straight across the outside. Repeating the first pair adds only triangles
    // without area, which leave the picture unchanged.
    if (p1->flags & VX_PT_BEVEL) {
      vxSetVertex(dst++, lx0, ly0, lu, 1);
      vxSetVertex(dst++, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);
      vxSetVertex(dst++, lx1, ly1, lu, 1);
      vxSetVertex(dst++, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
    } else {
      // Reached when only the inner side needed a bevel: the outside keeps its pointed tip, found
      // by following the mitre vector away from the inside.
      float rx0 = p1->x - p1->dmx * rw;
      float ry0 = p1->y - p1->dmy * rw;
      vxSetVertex(dst++, p1->x, p1->y, 0.5f, 1);
      vxSetVertex(dst++, p1->x - dlx0 * rw, p1->y - dly0 * rw, ru, 1);
      vxSetVertex(dst++, rx0, ry0, ru, 1);
      vxSetVertex(dst++, rx0, ry0, ru, 1);
      vxSetVertex(dst++, p1->x, p1->y, 0.5f, 1);
      vxSetVertex(dst++, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
    }

    vxSetVertex(dst++, lx1, ly1, lu, 1);
    vxSetVertex(dst++, p1->x - dlx1 * rw, p1->y - dly1 * rw, ru, 1);
  } else {
    float rx0, ry0, rx1, ry1;
    chooseBevel(p1->flags & VX_PT_INNERBEVEL, p0, p1, -rw, &rx0, &ry0, &rx1, &ry1);

    vxSetVertex(dst++, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
    vxSetVertex(dst++, rx0, ry0, ru, 1);

    if (p1->flags & VX_PT_BEVEL) {
      vxSetVertex(dst++, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
      vxSetVertex(dst++, rx0, ry0, ru, 1);
      vxSetVertex(dst++, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
      vxSetVertex(dst++, rx1, ry1, ru, 1);
    } else {
      // Same as the left turn with the sides exchanged: the tip is now on the left, and the corner
      // point takes the right-hand place in the pairs.
      float lx0 = p1->x + p1->dmx * lw;
      float ly0 = p1->y + p1->dmy * lw;
      vxSetVertex(dst++, p1->x + dlx0 * lw, p1->y + dly0 * lw, lu, 1);
      vxSetVertex(dst++, p1->x, p1->y, 0.5f, 1);
      vxSetVertex(dst++, lx0, ly0, lu, 1);
      vxSetVertex(dst++, lx0, ly0, lu, 1);
      vxSetVertex(dst++, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
      vxSetVertex(dst++, p1->x, p1->y, 0.5f, 1);
    }

    vxSetVertex(dst++, p1->x + dlx1 * lw, p1->y + dly1 * lw, lu, 1);
    vxSetVertex(dst++, rx1, ry1, ru, 1);
  }
  return dst;
}

// Begins a strip with a flat end, moved d outwards from p; a negative d pulls it inwards. The
// first pair lies aa further out with v = 0, the second has v = 1, so v rises across the
// antialiased edge.
VXvertex* buttCapStart(VXvertex* dst, const VXflatPoint* p, float dx, float dy, float w, float d, float aa, float u0,
                       float u1) {
  float px = p->x - dx * d;
  float py = p->y - dy * d;
  float dlx = dy, dly = -dx;
  vxSetVertex(dst++, px + dlx * w - dx * aa, py + dly * w - dy * aa, u0, 0);
  vxSetVertex(dst++, px - dlx * w - dx * aa, py - dly * w - dy * aa, u1, 0);
  vxSetVertex(dst++, px + dlx * w, py + dly * w, u0, 1);
  vxSetVertex(dst++, px - dlx * w, py - dly * w, u1, 1);
  return dst;
}

// Mirror of buttCapStart: the pair with v = 1 must come first, because it continues the strip from
// the body, and the v = 0 pair ends it.
VXvertex* buttCapEnd(VXvertex* dst, const VXflatPoint* p, float dx, float dy, float w, float d, float aa, float u0,
                     float u1) {
  float px = p->x + dx * d;
  float py = p->y + dy * d;
  float dlx = dy, dly = -dx;
  vxSetVertex(dst++, px + dlx * w, py + dly * w, u0, 1);
  vxSetVertex(dst++, px - dlx * w, py - dly * w, u1, 1);
  vxSetVertex(dst++, px + dlx * w + dx * aa, py + dly * w + dy * aa, u0, 0);
  vxSetVertex(dst++, px - dlx * w + dx * aa, py - dly * w + dy * aa, u1, 0);
  return dst;
}

// Fans a half circle around p from the right side, behind the line, to the left side, then writes
// the pair from which the body continues. It takes ncap * 2 + 2 vertices and needs ncap of at
// least 2.
VXvertex* roundCapStart(VXvertex* dst, const VXflatPoint* p, float dx, float dy, float w, int ncap, float u0,
                        float u1) {
  float px = p->x, py = p->y;
  float dlx = dy, dly = -dx;
  for (int i = 0; i < ncap; i++) {
    float a = i / (float)(ncap - 1) * VX_PI;
    float ax = std::cos(a) * w, ay = std::sin(a) * w;
    vxSetVertex(dst++, px - dlx * ax - dx * ay, py - dly * ax - dy * ay, u0, 1);
    vxSetVertex(dst++, px, py, 0.5f, 1);
  }
  vxSetVertex(dst++, px + dlx * w, py + dly * w, u0, 1);
  vxSetVertex(dst++, px - dlx * w, py - dly * w, u1, 1);
  return dst;
}

// The body's last pair comes first here, then the half circle, which bulges forwards because the
// sine term is added rather than subtracted. The vertex count equals that of roundCapStart.
VXvertex* roundCapEnd(VXvertex* dst, const VXflatPoint* p, float dx, float dy, float w, int ncap, float u0, float u1) {
  float px = p->x, py = p->y;
  float dlx = dy, dly = -dx;
  vxSetVertex(dst++, px + dlx * w, py + dly * w, u0, 1);
  vxSetVertex(dst++, px - dlx * w, py - dly * w, u1, 1);
  for (int i = 0; i < ncap; i++) {
    float a = i / (float)(ncap - 1) * VX_PI;
    float ax = std::cos(a) * w, ay = std::sin(a) * w;
    vxSetVertex(dst++, px, py, 0.5f, 1);
    vxSetVertex(dst++, px - dlx * ax + dx * ay, py - dly * ax + dy * ay, u0, 1);
  }
  return dst;
}

// The cap of an open stroke's start (at p0) or end (at p1), its last
// segment running from p0 to p1; nothing for an unknown cap.
VXvertex* strokeCap(VXvertex* dst, const VXflatPoint* p0, const VXflatPoint* p1, bool start, int lineCap, float w,
                    float aa, int ncap, float u0, float u1) {
  float dx = p1->x - p0->x;
  float dy = p1->y - p0->y;
  normalize(&dx, &dy);
  const VXflatPoint* p = start ? p0 : p1;
  auto butt = start ? buttCapStart : buttCapEnd;
  // The antialiased edge straddles the end point: with aa = 1 the v = 1 pair sits 0.5 inside it
  // and the v = 0 pair 0.5 outside.
  if (lineCap == VX_BUTT) return butt(dst, p, dx, dy, w, -aa * 0.5f, aa, u0, u1);
  // A square cap reaches out by half the line width. For a width of 10 and a fringe of 1, vxStroke
  // passes w = 5.5, so the edge runs from 4.5 to 5.5 beyond the end point, centred on 5.
  if (lineCap == VX_SQUARE) return butt(dst, p, dx, dy, w, w - aa, aa, u0, u1);
  if (lineCap == VX_ROUND) return (start ? roundCapStart : roundCapEnd)(dst, p, dx, dy, w, ncap, u0, u1);
  return dst;
}

// Works out, for each point, the mitre vector, the turn direction and the kind of join, and counts
// the bevelled corners of each sub-path. It needs the directions from flattenPaths and has to run
// again for every width, since the inner bevel test depends on w.
void calculateJoins(VXcontext* ctx, float w, int lineJoin, float miterLimit) {
  VXpathStore* c = ctx->cache;
  // A width of 0, as in a fill without antialiasing, gives iw = 0, and the limit further down
  // falls back to its floor of 1.01.
  float iw = w > 0.0f ? 1.0f / w : 0.0f;

  for (int i = 0; i < c->npaths; i++) {
    VXpath* path = &c->paths[i];
    VXflatPoint* pts = &c->points[path->first];
    int nleft = 0;
    path->nbevel = 0;
    if (path->count == 0) {
      path->convex = 1;
      continue;
    }
    VXflatPoint* p0 = &pts[path->count - 1];
    VXflatPoint* p1 = &pts[0];

    for (int j = 0; j < path->count; j++) {
      float dlx0 = p0->dy, dly0 = -p0->dx;
      float dlx1 = p1->dy, dly1 = -p1->dx;
      // The extrusion vector of the corner, lengthened for sharp corners.
      p1->dmx = (dlx0 + dlx1) * 0.5f;
      p1->dmy = (dly0 + dly1) * 0.5f;
      // dmr2 is the squared length of the averaged normals, and dividing by it stretches the
      // average to the mitre tip. A right angle with normals (0,-1) and (1,0) averages to
      // (0.5,-0.5), dmr2 is 0.5, and the result (1,-1) reaches the corner of the offset lines.
      float dmr2 = p1->dmx * p1->dmx + p1->dmy * p1->dmy;
      if (dmr2 > 0.000001f) {
        float scale = 1.0f / dmr2;
        // Where the path nearly folds back on itself the normals cancel out and the tip would run
        // off towards infinity. The cap bounds it, and below the threshold above no scaling
        // happens at all.
        if (scale > 600.0f) scale = 600.0f;
        p1->dmx *= scale;
        p1->dmy *= scale;
      }

      // Only the corner mark survives from an earlier pass. A fill and a stroke use the same
      // points with different widths, so old turn and bevel flags must not leak from one into the
      // other.
      p1->flags = (p1->flags & VX_PT_CORNER) ? VX_PT_CORNER : 0;

      if (cross(p0->dx, p0->dy, p1->dx, p1->dy) > 0.0f) {
        nleft++;
        p1->flags |= VX_PT_LEFT;
      }

      // An inner mitre longer than the shorter neighbouring segment would poke out past it. For a
      // right angle (dmr2 0.5) with w = 5, a segment of 6 gives limit 1.2 and 0.5 * 1.44 = 0.72,
      // so it is bevelled; a segment of 10 gives 0.5 * 4 = 2 and it is not.
      float limit = std::fmax(1.01f, std::fmin(p0->len, p1->len) * iw);
      if (dmr2 * limit * limit < 1.0f) p1->flags |= VX_PT_INNERBEVEL;

      if (p1->flags & VX_PT_CORNER) {
        // The mitre is dropped once its tip exceeds miterLimit times w. With the 2.4 that vxFill
        // passes, a right angle gives 0.5 * 5.76 = 2.88 and stays pointed. Round joins set the
        // same flag, and expandStroke then chooses the shape.
        if (dmr2 * miterLimit * miterLimit < 1.0f || lineJoin == VX_BEVEL || lineJoin == VX_ROUND)
          p1->flags |= VX_PT_BEVEL;
      }

      // The buffer sizes rest on this count, so the test must match the one by which the expanders
      // choose between a join and a plain pair.
      if (p1->flags & (VX_PT_BEVEL | VX_PT_INNERBEVEL)) path->nbevel++;

      p0 = p1++;
    }

    // Convex here means a left turn at every point. A point in the middle of a straight edge has a
    // cross product of 0 and already makes the answer no.
    path->convex = (nleft == path->count) ? 1 : 0;
  }
}

// Builds one strip per sub-path, all packed one after another in the shared vertex buffer. w is
// half the stroke width, fringe included. Returns 0 with nothing built when the buffer can't be
// had.
int expandStroke(VXcontext* ctx, float w, int lineCap, int lineJoin, float miterLimit) {
  VXpathStore* c = ctx->cache;
  float aa = ctx->fringeWidth;
  float u0 = 0.0f, u1 = 1.0f;
  int ncap = curveDivs(w, VX_PI, ctx->tessTol);

  // Has to come before the count below, which depends on nbevel.
  calculateJoins(ctx, w, lineJoin, miterLimit);

  // Counted wide: a long path of round joins can need more than an int holds.
  int64_t cverts = 0;
  // An upper bound, since the writers below don't check for space. A closed path of 4 round
  // corners with ncap 8 reserves (4 + 4 * 10 + 1) * 2 = 90 vertices; the extra 1 stands for the
  // pair that closes the loop.
  for (int i = 0; i < c->npaths; i++) {
    const VXpath* path = &c->paths[i];
    if (lineJoin == VX_ROUND)
      cverts += (path->count + (int64_t)path->nbevel * (ncap + 2) + 1) * 2;
    else
      cverts += (path->count + (int64_t)path->nbevel * 5 + 1) * 2;
    if (!path->closed) cverts += lineCap == VX_ROUND ? (ncap * 2 + 2) * 2 : (3 + 3) * 2;
  }

  VXvertex* verts = vxAllocTempVerts(ctx, cverts);
  if (verts == nullptr) return 0;

  for (int i = 0; i < c->npaths; i++) {
    VXpath* path = &c->paths[i];
    VXflatPoint* pts = &c->points[path->first];
    // The fill results are cleared too, because their vertices lie in the buffer that is about to
    // be overwritten.
    path->fill = nullptr;
    path->nfill = 0;
    path->stroke = nullptr;
    path->nstroke = 0;
    // A sub-path reduced to a single point or none has nothing to stroke.
    if (path->count < 2) continue;

    int loop = path->closed;
    VXvertex* dst = verts;
    VXflatPoint *p0, *p1;
    int s, e;
    // A loop has a join at every point. An open line starts on its first segment and joins only at
    // inner points; with two points the join loop doesn't run and p0 and p1 already are the two
    // ends for the caps.
    if (loop) {
      p0 = &pts[path->count - 1];
      p1 = &pts[0];
      s = 0;
      e = path->count;
    } else {
      p0 = &pts[0];
      p1 = &pts[1];
      s = 1;
      e = path->count - 1;
    }

    if (!loop) dst = strokeCap(dst, p0, p1, true, lineCap, w, aa, ncap, u0, u1);

    for (int j = s; j < e; j++) {
      if (p1->flags & (VX_PT_BEVEL | VX_PT_INNERBEVEL)) {
        if (lineJoin == VX_ROUND)
          dst = roundJoin(dst, p0, p1, w, w, u0, u1, ncap);
        else
          dst = bevelJoin(dst, p0, p1, w, w, u0, u1);
      } else {
        vxSetVertex(dst++, p1->x + p1->dmx * w, p1->y + p1->dmy * w, u0, 1);
        vxSetVertex(dst++, p1->x - p1->dmx * w, p1->y - p1->dmy * w, u1, 1);
      }
      p0 = p1++;
    }

    // Repeating the first pair closes the ring without a gap.
    if (loop) {
      vxSetVertex(dst++, verts[0].x, verts[0].y, u0, 1);
      vxSetVertex(dst++, verts[1].x, verts[1].y, u1, 1);
    } else {
      // After the loop p0 and p1 are the last two points, which gives the end cap its direction.
      dst = strokeCap(dst, p0, p1, false, lineCap, w, aa, ncap, u0, u1);
    }

    // Each sub-path owns a slice of the shared buffer, and the next one starts where it ends. The
    // slices are valid until the next call of vxAllocTempVerts.
    path->stroke = verts;
    path->nstroke = (int)(dst - verts);
    verts = dst;
  }
  return 1;
}

// Builds a fan for the inside and, when w is above 0, a strip along the outline for the soft edge.
// w is the fringe width, not a line width. Returns 0 when the vertices can't be reserved.
int expandFill(VXcontext* ctx, float w, int lineJoin, float miterLimit) {
  VXpathStore* c = ctx->cache;
  float aa = w;
  float woff = 0.5f * aa;
  int fringe = w > 0.0f;

  calculateJoins(ctx, w, lineJoin, miterLimit);

  int64_t cverts = 0;
  for (int i = 0; i < c->npaths; i++) {
    const VXpath* path = &c->paths[i];
    // The fan needs one vertex per point and one more where a bevelled corner is split. The fringe
    // needs a pair per plain point, up to 10 vertices per bevelled corner and a closing pair,
    // which the second sum covers.
    cverts += path->count + (int64_t)path->nbevel + 1;
    if (fringe) cverts += 3 * (int64_t)path->count + 11 * (int64_t)path->nbevel + 3;
  }

  VXvertex* verts = vxAllocTempVerts(ctx, cverts);
  if (verts == nullptr) return 0;

  // Only a single sub-path qualifies: with several, one may cut a hole in another.
  int convex = c->npaths == 1 && c->paths[0].convex;

  for (int i = 0; i < c->npaths; i++) {
    VXpath* path = &c->paths[i];
    VXflatPoint* pts = &c->points[path->first];
    path->fill = nullptr;
    path->nfill = 0;
    path->stroke = nullptr;
    path->nstroke = 0;
    // A sub-path reduced to no points has no interior and no fringe to close.
    if (path->count == 0) continue;

    // Interior fan.
    VXvertex* dst = verts;
    if (fringe) {
      VXflatPoint* p0 = &pts[path->count - 1];
      VXflatPoint* p1 = &pts[0];
      // The fan is moved half a fringe to the left of the path, which is the inner side for a
      // VX_CCW outline, so that the soft edge ends up centred on the true outline.
      for (int j = 0; j < path->count; j++) {
        if (p1->flags & VX_PT_BEVEL) {
          float dlx0 = p0->dy, dly0 = -p0->dx;
          float dlx1 = p1->dy, dly1 = -p1->dx;
          // On a left turn the corner's inner side needs one point. On a right turn the moved side
          // is the outside of the corner, which the bevel cuts into two points.
          if (p1->flags & VX_PT_LEFT) {
            vxSetVertex(dst++, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
          } else {
            vxSetVertex(dst++, p1->x + dlx0 * woff, p1->y + dly0 * woff, 0.5f, 1);
            vxSetVertex(dst++, p1->x + dlx1 * woff, p1->y + dly1 * woff, 0.5f, 1);
          }
        } else {
          vxSetVertex(dst++, p1->x + p1->dmx * woff, p1->y + p1->dmy * woff, 0.5f, 1);
        }
        p0 = p1++;
      }
    } else {
      for (int j = 0; j < path->count; j++) vxSetVertex(dst++, pts[j].x, pts[j].y, 0.5f, 1);
    }
    path->fill = verts;
    path->nfill = (int)(dst - verts);
    verts = dst;

    // Antialiasing fringe.
    if (fringe) {
      // With w = 1 the strip runs from 1.5 inside the outline to 0.5 outside. For a lone convex
      // shape it starts at 0.5 inside, exactly on the edge of the fan, and u then begins at 0.5
      // instead of 0.
      float lw = w + woff;
      float rw = w - woff;
      float lu = 0.0f;
      float ru = 1.0f;
      dst = verts;
      // A lone convex shape needs only the outer half of the fringe.
      if (convex) {
        lw = woff;
        lu = 0.5f;
      }
      VXflatPoint* p0 = &pts[path->count - 1];
      VXflatPoint* p1 = &pts[0];
      for (int j = 0; j < path->count; j++) {
        if (p1->flags & (VX_PT_BEVEL | VX_PT_INNERBEVEL)) {
          dst = bevelJoin(dst, p0, p1, lw, rw, lu, ru);
        } else {
          vxSetVertex(dst++, p1->x + p1->dmx * lw, p1->y + p1->dmy * lw, lu, 1);
          vxSetVertex(dst++, p1->x - p1->dmx * rw, p1->y - p1->dmy * rw, ru, 1);
        }
        p0 = p1++;
      }
      // The strip ends on its own first pair, so the edge has no gap at the starting point.
      vxSetVertex(dst++, verts[0].x, verts[0].y, lu, 1);
      vxSetVertex(dst++, verts[1].x, verts[1].y, ru, 1);
      path->stroke = verts;
      path->nstroke = (int)(dst - verts);
      verts = dst;
    }
  }
  return 1;
}

}  // namespace

// Returns null when any allocation fails. The zeroed struct matters for that path:
// vxPathStoreDelete may then free buffers that were never obtained, since freeing null does
// nothing. The capacities are set only once all three exist. The result is released with
// vxPathStoreDelete.
VXpathStore* vxPathStoreCreate() {
  VXpathStore* c = static_cast<VXpathStore*>(std::calloc(1, sizeof(VXpathStore)));
  if (c == nullptr) return nullptr;
  c->points = static_cast<VXflatPoint*>(std::malloc(sizeof(VXflatPoint) * 128));
  c->paths = static_cast<VXpath*>(std::malloc(sizeof(VXpath) * 16));
  c->verts = static_cast<VXvertex*>(std::malloc(sizeof(VXvertex) * 256));
  if (c->points == nullptr || c->paths == nullptr || c->verts == nullptr) {
    vxPathStoreDelete(c);
    return nullptr;
  }
  c->cpoints = 128;
  c->cpaths = 16;
  c->cverts = 256;
  return c;
}

// Accepts null. The caller's pointer stays as it is and must not be used again.
void vxPathStoreDelete(VXpathStore* c) {
  if (c == nullptr) return;
  std::free(c->points);
  std::free(c->paths);
  std::free(c->verts);
  std::free(c);
}

// Each call hands out the buffer from its start, so it overwrites the vertices of the previous
// fill or stroke. On failure the old buffer stays in place and still belongs to the store.
VXvertex* vxAllocTempVerts(VXcontext* ctx, int64_t nverts) {
  VXpathStore* c = ctx->cache;
  // The renderer counts vertices in ints; the capacity is rounded up within them.
  if (nverts < 0 || nverts > INT_MAX - 0xff) return nullptr;
  if (nverts > c->cverts) {
    // Rounds up to a multiple of 256 to avoid frequent reallocations: 300 becomes 555 with the low
    // eight bits cleared, which is 512.
    int cverts = (int)((nverts + 0xff) & ~(int64_t)0xff);
    VXvertex* verts = static_cast<VXvertex*>(std::realloc(c->verts, sizeof(VXvertex) * (size_t)cverts));
    if (verts == nullptr) return nullptr;
    c->verts = verts;
    c->cverts = cverts;
  }
  c->nverts = (int)nverts;
  return c->verts;
}

// Only the counts go back to 0; the memory is kept for the next path. Clearing npaths is what lets
// flattenPaths run again.
void vxBeginPath(VXcontext* ctx) {
  ctx->ncommands = 0;
  ctx->cache->npoints = 0;
  ctx->cache->npaths = 0;
}

// Opens a new sub-path when flattened. The coordinates are transformed now, so a later change of
// the state's transform doesn't move points already recorded.
void vxMoveTo(VXcontext* ctx, float x, float y) {
  float vals[] = {VX_MOVETO, x, y};
  appendCommands(ctx, vals, 3);
}

void vxLineTo(VXcontext* ctx, float x, float y) {
  float vals[] = {VX_LINETO, x, y};
  appendCommands(ctx, vals, 3);
}

// Curves begin at the previous point, so a move has to come first for anything to be drawn.
void vxBezierTo(VXcontext* ctx, float c1x, float c1y, float c2x, float c2y, float x, float y) {
  float vals[] = {VX_BEZIERTO, c1x, c1y, c2x, c2y, x, y};
  appendCommands(ctx, vals, 7);
}

// Turns the quadratic curve into the equal cubic one, whose control points lie two thirds of the
// way from each end to the single one. From 0 over 3 to 6 they come out as 2 and 4.
void vxQuadTo(VXcontext* ctx, float cx, float cy, float x, float y) {
  float x0 = ctx->commandx;
  float y0 = ctx->commandy;
  const float twoThirds = 0.6666667f;
  float vals[] = {VX_BEZIERTO,
                  x0 + twoThirds * (cx - x0),
                  y0 + twoThirds * (cy - y0),
                  x + twoThirds * (cx - x),
                  y + twoThirds * (cy - y),
                  x,
                  y};
  appendCommands(ctx, vals, 7);
}

// Rounds the corner at (x1, y1) between the current end point and (x2, y2). Without any commands
// there is no end point to start from, so nothing is recorded.
void vxArcTo(VXcontext* ctx, float x1, float y1, float x2, float y2, float radius) {
  if (ctx->ncommands == 0) return;
  float x0 = ctx->commandx;
  float y0 = ctx->commandy;

  // Degenerate corners become a straight line to the corner point.
  if (ptEquals(x0, y0, x1, y1, ctx->distTol) || ptEquals(x1, y1, x2, y2, ctx->distTol) ||
      distPtSeg(x1, y1, x0, y0, x2, y2) < ctx->distTol * ctx->distTol || radius < ctx->distTol) {
    vxLineTo(ctx, x1, y1);
    return;
  }

  // Both vectors point away from the corner, so the angle between them is the corner's inner
  // angle.
  float dx0 = x0 - x1, dy0 = y0 - y1;
  float dx1 = x2 - x1, dy1 = y2 - y1;
  normalize(&dx0, &dy0);
  normalize(&dx1, &dy1);
  // Rounding can push the dot product of two unit vectors just past 1.
  float a = std::acos(clampf(dx0 * dx1 + dy0 * dy1, -1.0f, 1.0f));
  // Distance from the corner to where the circle touches each leg. A right angle with radius 10
  // gives 10 / tan(45 degrees) = 10.
  float d = radius / std::tan(a / 2.0f);

  // In a very narrow corner the touching points run far out along the legs, so a plain line to the
  // corner is used instead.
  if (d > 10000.0f) {
    vxLineTo(ctx, x1, y1);
    return;
  }

  float cx, cy, a0, a1;
  int dir;
  // The sign tells on which side the circle lies. For (0,0), (10,0), (10,10) and radius 5 the
  // cross product is 1 and the centre is (5,5); the arc then runs from (5,0) to (10,5).
  if (cross(dx0, dy0, dx1, dy1) > 0.0f) {
    cx = x1 + dx0 * d + dy0 * radius;
    cy = y1 + dy0 * d + -dx0 * radius;
    a0 = std::atan2(dx0, -dy0);
    a1 = std::atan2(-dx1, dy1);
    dir = VX_CW;
  } else {
    cx = x1 + dx0 * d + -dy0 * radius;
    cy = y1 + dy0 * d + dx0 * radius;
    a0 = std::atan2(-dx0, dy0);
    a1 = std::atan2(dx1, -dy1);
    dir = VX_CCW;
  }
  // The buffer isn't empty at this point, so vxArc itself first draws the line to the start of the
  // arc.
  vxArc(ctx, cx, cy, radius, a0, a1, dir);
}

void vxClosePath(VXcontext* ctx) {
  float vals[] = {VX_CLOSE};
  appendCommands(ctx, vals, 1);
}

// Applies to the sub-path begun last, so it must follow that sub-path's move. Without a call the
// direction is VX_CCW; a hole is made by asking for VX_CW.
void vxPathWinding(VXcontext* ctx, int dir) {
  float vals[] = {VX_WINDING, (float)dir};
  appendCommands(ctx, vals, 2);
}

// Approximates the arc by up to five cubic curves, appended in a single call. Angles are in
// radians and grow from the x axis towards the y axis.
void vxArc(VXcontext* ctx, float cx, float cy, float r, float a0, float a1, int dir) {
  // An arc continues an existing path with a line to its start; only in an empty buffer does it
  // begin a sub-path itself.
  int move = ctx->ncommands > 0 ? VX_LINETO : VX_MOVETO;

  float da = a1 - a0;
  // An angle that is not a number gives no arc (and no segment count).
  if (std::isnan(da)) return;
  // Brings the sweep to the sign of its direction: VX_CW is positive, VX_CCW negative, and one
  // full turn is the most. From 0 to -pi/2 with VX_CW becomes 3 pi/2, the long way round.
  if (dir == VX_CW) {
    if (std::fabs(da) >= VX_PI * 2) {
      da = VX_PI * 2;
    } else {
      while (da < 0.0f) da += VX_PI * 2;
    }
  } else {
    if (std::fabs(da) >= VX_PI * 2) {
      da = -VX_PI * 2;
    } else {
      while (da > 0.0f) da -= VX_PI * 2;
    }
  }

  // Roughly one curve per quarter turn: 3 pi/2 gives 3 and a full circle 4. The lower bound of 1
  // keeps the divisions below defined for very short arcs.
  int ndivs = (int)(std::fabs(da) / (VX_PI * 0.5f) + 0.5f);
  ndivs = ndivs < 1 ? 1 : (ndivs > 5 ? 5 : ndivs);
  float hda = (da / (float)ndivs) / 2.0f;
  // An arc of no sweep has no tangent length (and 0/0 is not a number).
  float sinh = std::sin(hda);
  // Length of the control arms in radii. For a quarter turn hda is pi/4 and the result is about
  // 0.5523, the same value as kKappa90.
  float kappa = sinh != 0.0f ? std::fabs(4.0f / 3.0f * (1.0f - std::cos(hda)) / sinh) : 0.0f;
  // Negative kappa turns the tangents round to match a sweep with falling angles.
  if (dir == VX_CCW) kappa = -kappa;

  float vals[3 + 5 * 7 + 100];
  int nvals = 0;
  float px = 0, py = 0, ptanx = 0, ptany = 0;
  for (int i = 0; i <= ndivs; i++) {
    float a = a0 + da * (i / (float)ndivs);
    float dx = std::cos(a);
    float dy = std::sin(a);
    float x = cx + dx * r;
    float y = cy + dy * r;
    float tanx = -dy * r * kappa;
    float tany = dx * r * kappa;

    // The start takes 3 floats and each curve 7, so five curves fill 38 and fit in vals.
    if (i == 0) {
      vals[nvals++] = (float)move;
      vals[nvals++] = x;
      vals[nvals++] = y;
    } else {
      vals[nvals++] = VX_BEZIERTO;
      vals[nvals++] = px + ptanx;
      vals[nvals++] = py + ptany;
      vals[nvals++] = x - tanx;
      vals[nvals++] = y - tany;
      vals[nvals++] = x;
      vals[nvals++] = y;
    }
    // The next curve leaves from this point along this tangent, which makes the joints between the
    // pieces smooth.
    px = x;
    py = y;
    ptanx = tanx;
    ptany = tany;
  }
  appendCommands(ctx, vals, nvals);
}

// Runs down the side at x first, which gives a positive area for positive sizes. All five commands
// go in one call, so a coordinate that isn't finite drops the whole rectangle rather than one
// side.
void vxRect(VXcontext* ctx, float x, float y, float w, float h) {
  float vals[] = {VX_MOVETO, x, y, VX_LINETO, x, y + h, VX_LINETO, x + w, y + h, VX_LINETO, x + w, y, VX_CLOSE};
  appendCommands(ctx, vals, 13);
}

void vxRoundedRect(VXcontext* ctx, float x, float y, float w, float h, float r) {
  vxRoundedRectVarying(ctx, x, y, w, h, r, r, r, r);
}

void vxRoundedRectVarying(VXcontext* ctx, float x, float y, float w, float h, float radTopLeft, float radTopRight,
                          float radBottomRight, float radBottomLeft) {
  // Corners this small are treated as square, and the curves are saved.
  if (radTopLeft < 0.1f && radTopRight < 0.1f && radBottomRight < 0.1f && radBottomLeft < 0.1f) {
    vxRect(ctx, x, y, w, h);
    return;
  }
  const float k = 0.44771522f;  // control points from the corner, in radii
  float halfw = std::fabs(w) * 0.5f;
  float halfh = std::fabs(h) * 0.5f;
  // Each radius is limited to half of each side separately, so a corner may become elliptical: 100
  // by 20 with radius 15 gives 15 across and 10 down. The sign follows the size, which keeps the
  // corners inside a rectangle with negative width or height.
  float rxBL = std::fmin(radBottomLeft, halfw) * signf(w), ryBL = std::fmin(radBottomLeft, halfh) * signf(h);
  float rxBR = std::fmin(radBottomRight, halfw) * signf(w), ryBR = std::fmin(radBottomRight, halfh) * signf(h);
  float rxTR = std::fmin(radTopRight, halfw) * signf(w), ryTR = std::fmin(radTopRight, halfh) * signf(h);
  float rxTL = std::fmin(radTopLeft, halfw) * signf(w), ryTL = std::fmin(radTopLeft, halfh) * signf(h);
  float vals[] = {VX_MOVETO,
                  x,
                  y + ryTL,
                  VX_LINETO,
                  x,
                  y + h - ryBL,
                  VX_BEZIERTO,
                  x,
                  y + h - ryBL * k,
                  x + rxBL * k,
                  y + h,
                  x + rxBL,
                  y + h,
                  VX_LINETO,
                  x + w - rxBR,
                  y + h,
                  VX_BEZIERTO,
                  x + w - rxBR * k,
                  y + h,
                  x + w,
                  y + h - ryBR * k,
                  x + w,
                  y + h - ryBR,
                  VX_LINETO,
                  x + w,
                  y + ryTR,
                  VX_BEZIERTO,
                  x + w,
                  y + ryTR * k,
                  x + w - rxTR * k,
                  y,
                  x + w - rxTR,
                  y,
                  VX_LINETO,
                  x + rxTL,
                  y,
                  VX_BEZIERTO,
                  x + rxTL * k,
                  y,
                  x,
                  y + ryTL * k,
                  x,
                  y + ryTL,
                  VX_CLOSE};
  appendCommands(ctx, vals, (int)(sizeof(vals) / sizeof(float)));
}

// Four quarter curves from the leftmost point, by way of cy + ry, cx + rx and cy - ry. Unlike
// vxArc it starts with its own move, so it is never connected to what was drawn before.
void vxEllipse(VXcontext* ctx, float cx, float cy, float rx, float ry) {
  const float k = kKappa90;
  float vals[] = {VX_MOVETO,   cx - rx,     cy,          VX_BEZIERTO, cx - rx,     cy + ry * k, cx - rx * k, cy + ry,
                  cx,          cy + ry,     VX_BEZIERTO, cx + rx * k, cy + ry,     cx + rx,     cy + ry * k, cx + rx,
                  cy,          VX_BEZIERTO, cx + rx,     cy - ry * k, cx + rx * k, cy - ry,     cx,          cy - ry,
                  VX_BEZIERTO, cx - rx * k, cy - ry,     cx - rx,     cy - ry * k, cx - rx,     cy,          VX_CLOSE};
  appendCommands(ctx, vals, (int)(sizeof(vals) / sizeof(float)));
}

void vxCircle(VXcontext* ctx, float cx, float cy, float r) { vxEllipse(ctx, cx, cy, r, r); }

// Prints what the last fill or stroke left in the store; after vxStroke the fill counts are 0. The
// vertices are read from the shared buffer.
void vxDebugDumpPathCache(VXcontext* ctx) {
  const VXpathStore* c = ctx->cache;
  std::printf("Dumping %d cached paths\n", c->npaths);
  for (int i = 0; i < c->npaths; i++) {
    const VXpath* path = &c->paths[i];
    std::printf(" - Path %d\n", i);
    if (path->nfill) {
      std::printf("   - fill: %d\n", path->nfill);
      for (int j = 0; j < path->nfill; j++) std::printf("%f\t%f\n", path->fill[j].x, path->fill[j].y);
    }
    if (path->nstroke) {
      std::printf("   - stroke: %d\n", path->nstroke);
      for (int j = 0; j < path->nstroke; j++) std::printf("%f\t%f\n", path->stroke[j].x, path->stroke[j].y);
    }
  }
}

void vxFill(VXcontext* ctx) {
  VXdrawState* state = vxState(ctx);
  // Works on a copy, so the state's alpha multiplied in below doesn't build up over repeated
  // fills.
  VXpaint fillPaint = state->fill;

  flattenPaths(ctx);
  // A width of 0 turns off the fringe in expandFill, and the fan then uses the plain points.
  float w = (ctx->params.edgeAntiAlias && state->shapeAntiAlias) ? ctx->fringeWidth : 0.0f;
  if (!expandFill(ctx, w, VX_MITER, 2.4f)) return;

  vxMultiplyAlphaPaint(&fillPaint, state->alpha);
  VXpathStore* c = ctx->cache;
  ctx->params.renderFill(ctx->params.userPtr, &fillPaint, state->compositeOperation, &state->scissor, ctx->fringeWidth,
                         c->bounds, c->paths, c->npaths, state->colormap);

  for (int i = 0; i < c->npaths; i++) {
    const VXpath* path = &c->paths[i];
    ctx->fillTriCount += path->nfill - 2;
    ctx->fillTriCount += path->nstroke - 2;
    ctx->drawCallCount += 2;
  }
}

void vxStroke(VXcontext* ctx) {
  VXdrawState* state = vxState(ctx);
  float scale = vxAverageScale(state->xform);
  // Points are already transformed when recorded, but the width isn't, so it is scaled here by the
  // transform in force at the time of the stroke. The result stops at 200.
  float strokeWidth = clampf(state->strokeWidth * scale, 0.0f, 200.0f);
  VXpaint strokePaint = state->stroke;

  if (strokeWidth < ctx->fringeWidth) {
    // A hairline fades instead of thinning.
    float alpha = clampf(strokeWidth / ctx->fringeWidth, 0.0f, 1.0f);
    // The square makes thin lines fade faster: half a fringe wide gives 0.5 * 0.5 = 0.25 of the
    // paint's alpha, drawn at one full fringe width.
    vxMultiplyAlphaPaint(&strokePaint, alpha * alpha);
    strokeWidth = ctx->fringeWidth;
  }
  vxMultiplyAlphaPaint(&strokePaint, state->alpha);

  flattenPaths(ctx);
  int ok;
  // With antialiasing the half width grows by half a fringe, so that the soft edge is centred on
  // the true border: width 4 and fringe 1 give 2.5. The renderer still receives the width without
  // this addition.
  if (ctx->params.edgeAntiAlias && state->shapeAntiAlias)
    ok = expandStroke(ctx, strokeWidth * 0.5f + ctx->fringeWidth * 0.5f, state->lineCap, state->lineJoin,
                      state->miterLimit);
  else
    ok = expandStroke(ctx, strokeWidth * 0.5f, state->lineCap, state->lineJoin, state->miterLimit);
  if (!ok) return;

  VXpathStore* c = ctx->cache;
  ctx->params.renderStroke(ctx->params.userPtr, &strokePaint, state->compositeOperation, &state->scissor,
                           ctx->fringeWidth, strokeWidth, c->paths, c->npaths);

  for (int i = 0; i < c->npaths; i++) {
    ctx->strokeTriCount += c->paths[i].nstroke - 2;
    ctx->drawCallCount++;
  }
}
