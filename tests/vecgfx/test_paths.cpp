// Paths: flattening, winding, convexity, fills with their fringe, strokes with
// joins and caps, arcs, and degenerate input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vecgfx/recorder.h"

namespace {

const float kPi = 3.14159265f;

class Paths : public ::testing::Test {
 protected:
  void SetUp() override { start(1); }
  void TearDown() override { vxDeleteInternal(ctx); }

  void start(int antialias) {
    vxDeleteInternal(ctx);
    rec = Recorder();
    ctx = rec.create(antialias);
    ASSERT_NE(ctx, nullptr);
    vxBeginFrame(ctx, 400, 400, 1.0f);
  }

  const RecordedCall& last() { return rec.calls.back(); }

  Recorder rec;
  VXcontext* ctx = nullptr;
};

void expectVertex(const VXvertex& v, float x, float y, float u, float w, int i) {
  EXPECT_FLOAT_EQ(v.x, x) << "vertex " << i;
  EXPECT_FLOAT_EQ(v.y, y) << "vertex " << i;
  EXPECT_FLOAT_EQ(v.u, u) << "vertex " << i;
  EXPECT_FLOAT_EQ(v.v, w) << "vertex " << i;
}

bool allFinite(const std::vector<VXvertex>& verts) {
  for (const VXvertex& v : verts)
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) return false;
  return true;
}

float distance(const VXvertex& v, float x, float y) { return std::hypot(v.x - x, v.y - y); }

TEST_F(Paths, RectangleFillIsOneConvexPathWithInsetFanAndOuterHalfFringe) {
  vxBeginPath(ctx);
  vxRect(ctx, 10, 20, 30, 40);
  vxFill(ctx);
  const RecordedCall& fill = last();
  ASSERT_EQ(fill.kind, RecordedCall::Fill);
  ASSERT_EQ(fill.paths.size(), 1u);
  const RecordedPath& p = fill.paths[0];
  EXPECT_EQ(p.count, 4);
  EXPECT_TRUE(p.closed);
  EXPECT_TRUE(p.convex);
  EXPECT_EQ(p.winding, VX_CCW);
  EXPECT_FLOAT_EQ(fill.fringe, 1.0f);
  EXPECT_FLOAT_EQ(fill.bounds[0], 10.0f);
  EXPECT_FLOAT_EQ(fill.bounds[1], 20.0f);
  EXPECT_FLOAT_EQ(fill.bounds[2], 40.0f);
  EXPECT_FLOAT_EQ(fill.bounds[3], 60.0f);

  // The fan lies half a fringe inside the corners, in the order they were given.
  const float fan[4][2] = {{10.5f, 20.5f}, {10.5f, 59.5f}, {39.5f, 59.5f}, {39.5f, 20.5f}};
  ASSERT_EQ(p.fill.size(), 4u);
  for (int i = 0; i < 4; i++) expectVertex(p.fill[i], fan[i][0], fan[i][1], 0.5f, 1, i);

  // The fringe pairs the fan's corner (u 0.5) with one half a fringe outside (u 1)
  // and closes the loop.
  const float outer[4][2] = {{9.5f, 19.5f}, {9.5f, 60.5f}, {40.5f, 60.5f}, {40.5f, 19.5f}};
  ASSERT_EQ(p.stroke.size(), 10u);
  for (int i = 0; i < 4; i++) {
    expectVertex(p.stroke[2 * i], fan[i][0], fan[i][1], 0.5f, 1, 2 * i);
    expectVertex(p.stroke[2 * i + 1], outer[i][0], outer[i][1], 1, 1, 2 * i + 1);
  }
  expectVertex(p.stroke[8], fan[0][0], fan[0][1], 0.5f, 1, 8);
  expectVertex(p.stroke[9], outer[0][0], outer[0][1], 1, 1, 9);
}

TEST_F(Paths, WithoutAntialiasingTheFanIsThePointsAndThereIsNoFringe) {
  start(0);
  vxBeginPath(ctx);
  vxRect(ctx, 10, 20, -30, 40);  // negative width: reversed to the default winding
  vxFill(ctx);
  const RecordedPath& p = last().paths[0];
  ASSERT_EQ(p.fill.size(), 4u);
  EXPECT_TRUE(p.stroke.empty());
  const float pts[4][2] = {{-20, 20}, {-20, 60}, {10, 60}, {10, 20}};
  for (int i = 0; i < 4; i++) expectVertex(p.fill[i], pts[i][0], pts[i][1], 0.5f, 1, i);
  EXPECT_FLOAT_EQ(last().fringe, 1.0f);  // handed even when the expansion used none
}

TEST_F(Paths, ConcavePolygonAndTwoConvexSubPathsAreNotConvex) {
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 0, 100);
  vxLineTo(ctx, 50, 50);  // the notch
  vxLineTo(ctx, 100, 100);
  vxLineTo(ctx, 100, 0);
  vxClosePath(ctx);
  vxFill(ctx);
  EXPECT_FALSE(last().paths[0].convex);

  vxBeginPath(ctx);
  vxRect(ctx, 0, 0, 10, 10);
  vxRect(ctx, 20, 0, 10, 10);
  vxFill(ctx);
  ASSERT_EQ(last().paths.size(), 2u);
  EXPECT_TRUE(last().paths[0].convex);
  EXPECT_TRUE(last().paths[1].convex);
  // Not a lone convex shape: the full fringe, starting outside the fan (u 0).
  EXPECT_FLOAT_EQ(last().paths[0].stroke[0].u, 0.0f);
}

TEST_F(Paths, PathEndingOnItsStartLosesTheDuplicateAndIsClosed) {
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 0, 10);
  vxLineTo(ctx, 10, 10);
  vxLineTo(ctx, 0.005f, 0.005f);
  vxStroke(ctx);
  const RecordedPath& p = last().paths[0];
  EXPECT_EQ(p.count, 3);
  EXPECT_TRUE(p.closed);
  EXPECT_EQ(p.stroke.size(), 3u * 2 + 2);  // three mitred corners and the closing pair
}

// A right-angled corner at (100, 0), stroked 20 wide: half width 10.5 with the fringe.
struct JoinCase {
  int join;
  size_t vertices;
  float farthest;  // from the corner
  bool arcInside;  // has vertices strictly between the two bevel ends
};

class Joins : public Paths, public ::testing::WithParamInterface<JoinCase> {};

TEST_P(Joins, CornerOfAPolylineGetsItsJoin) {
  const JoinCase& c = GetParam();
  vxLineJoin(ctx, c.join);
  vxStrokeWidth(ctx, 20);
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 100, 0);
  vxLineTo(ctx, 100, 100);
  vxStroke(ctx);
  const RecordedCall& stroke = last();
  ASSERT_EQ(stroke.kind, RecordedCall::Stroke);
  EXPECT_FLOAT_EQ(stroke.strokeWidth, 20.0f);
  const std::vector<VXvertex>& v = stroke.paths[0].stroke;
  EXPECT_EQ(v.size(), c.vertices);
  ASSERT_TRUE(allFinite(v));

  // Three points are reversed to the default winding, so the stroke starts at
  // (100, 100). Butt caps: four vertices at each end, centred on the end points.
  expectVertex(v[0], 89.5f, 100.5f, 0, 0, 0);
  expectVertex(v[1], 110.5f, 100.5f, 1, 0, 1);
  expectVertex(v[2], 89.5f, 99.5f, 0, 1, 2);
  expectVertex(v[3], 110.5f, 99.5f, 1, 1, 3);
  expectVertex(v[v.size() - 2], -0.5f, 10.5f, 0, 0, (int)v.size() - 2);
  expectVertex(v[v.size() - 1], -0.5f, -10.5f, 1, 0, (int)v.size() - 1);

  float farthest = 0;
  bool arcInside = false;
  for (size_t i = 4; i + 4 < v.size(); i++) {
    if (v[i].x < 100 || v[i].y > 0) continue;  // only the outer side of the corner
    farthest = std::max(farthest, distance(v[i], 100, 0));
    // Beyond the bevel, away from both straight edges.
    if (v[i].x > 100.5f && v[i].y < -0.5f) arcInside = true;
  }
  EXPECT_NEAR(farthest, c.farthest, 1e-3);
  EXPECT_EQ(arcInside, c.arcInside);
}

INSTANTIATE_TEST_SUITE_P(EachJoin, Joins,
                         ::testing::Values(JoinCase{VX_MITER, 10, 10.5f * std::sqrt(2.0f), true},
                                           JoinCase{VX_BEVEL, 16, 10.5f, false}, JoinCase{VX_ROUND, 20, 10.5f, true}));

TEST_F(Paths, CapsOfAnOpenPath) {
  struct Case {
    int cap;
    float minx, tolerance;
    int vertices;  // -1: not checked
  } cases[] = {{VX_BUTT, -0.5f, 1e-4f, 8},
               {VX_SQUARE, -10.5f, 1e-4f, 8},
               {VX_ROUND, -10.5f, 0.3f, -1},
               {VX_BEVEL, 0.0f, 0.0f, 0},
               {VX_MITER, 0.0f, 0.0f, 0}};
  vxStrokeWidth(ctx, 20);
  for (const Case& c : cases) {
    vxLineCap(ctx, c.cap);
    vxBeginPath(ctx);
    vxMoveTo(ctx, 0, 0);
    vxLineTo(ctx, 100, 0);
    vxStroke(ctx);
    const std::vector<VXvertex>& v = last().paths[0].stroke;
    if (c.vertices >= 0) {
      EXPECT_EQ(v.size(), (size_t)c.vertices) << "cap " << c.cap;
    }
    if (v.empty()) continue;
    float minx = 1e9f;
    for (const VXvertex& p : v) minx = std::min(minx, p.x);
    EXPECT_NEAR(minx, c.minx, c.tolerance) << "cap " << c.cap;
    if (c.cap != VX_ROUND) continue;
    for (const VXvertex& p : v) {
      if (p.u == 0.0f && p.x < 0) {
        EXPECT_NEAR(distance(p, 0, 0), 10.5f, 1e-4);
      }
    }
  }
}

TEST_F(Paths, HairlinesFadeAndWideStrokesAreLimited) {
  vxStrokeColor(ctx, vxRGBAf(1, 1, 1, 1));
  vxStrokeWidth(ctx, 0.5f);
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 100, 0);
  vxStroke(ctx);
  EXPECT_FLOAT_EQ(last().strokeWidth, 1.0f);
  EXPECT_FLOAT_EQ(last().paint.innerColor.a, 0.25f);

  vxScale(ctx, 100, 100);
  vxStrokeWidth(ctx, 3);
  vxStroke(ctx);
  EXPECT_FLOAT_EQ(last().strokeWidth, 200.0f);
}

TEST_F(Paths, ArcCircleIsFlattenedWithinTheTolerance) {
  start(0);
  const float cx = 200, cy = 200, r = 150;
  vxBeginPath(ctx);
  vxArc(ctx, cx, cy, r, 0, 2 * kPi, VX_CW);
  vxClosePath(ctx);
  vxFill(ctx);
  const RecordedPath& p = last().paths[0];
  ASSERT_GT(p.fill.size(), 16u);
  EXPECT_TRUE(p.convex);
  for (size_t i = 0; i < p.fill.size(); i++) {
    const VXvertex& a = p.fill[i];
    const VXvertex& b = p.fill[(i + 1) % p.fill.size()];
    EXPECT_NEAR(distance(a, cx, cy), r, 0.05f) << i;
    // The chord strays from the circle by no more than the flattening allows.
    VXvertex mid{(a.x + b.x) / 2, (a.y + b.y) / 2, 0, 0};
    EXPECT_LT(r - distance(mid, cx, cy), 0.3f) << i;
    EXPECT_GT(distance(a, b.x, b.y), 0.01f) << i;
  }
}

TEST_F(Paths, BezierOnItsChordAddsOnlyItsEndPoint) {
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxBezierTo(ctx, 10, 0, 20, 0, 30, 0);
  vxStroke(ctx);
  EXPECT_EQ(last().paths[0].count, 2);
}

TEST_F(Paths, ArcToWithCollinearPointsIsALineToTheMiddlePoint) {
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxArcTo(ctx, 50, 0, 100, 0, 10);
  vxStroke(ctx);
  EXPECT_EQ(last().paths[0].count, 2);
  EXPECT_FLOAT_EQ(last().bounds[2], 0.0f);  // strokes carry no bounds
  vxFill(ctx);
  EXPECT_FLOAT_EQ(last().bounds[2], 50.0f);
}

TEST_F(Paths, DegenerateInputProducesNoInvalidVertices) {
  // Zero-length segments and coincident points.
  vxBeginPath(ctx);
  vxMoveTo(ctx, 10, 10);
  vxLineTo(ctx, 10, 10);
  vxLineTo(ctx, 10.001f, 10);
  vxLineTo(ctx, 20, 10);
  vxLineTo(ctx, 20, 10);
  vxLineTo(ctx, 20, 20);
  vxStroke(ctx);
  EXPECT_EQ(last().paths[0].count, 3);
  EXPECT_TRUE(allFinite(last().paths[0].stroke));

  // A sub-path whose points all collapse into one has nothing to fill or stroke.
  for (int antialias = 0; antialias <= 1; antialias++) {
    start(antialias);
    vxLineCap(ctx, VX_ROUND);
    vxBeginPath(ctx);
    vxRect(ctx, 0, 0, 10, 10);
    vxMoveTo(ctx, 50, 50);
    vxLineTo(ctx, 50.001f, 50);
    vxLineTo(ctx, 50, 50.001f);
    vxClosePath(ctx);
    vxMoveTo(ctx, 70, 70);  // a lone point, left open
    vxFill(ctx);
    ASSERT_EQ(last().paths.size(), 3u);
    EXPECT_EQ(last().paths[1].count, 0);
    EXPECT_TRUE(last().paths[1].closed);
    EXPECT_TRUE(last().paths[1].fill.empty());
    EXPECT_TRUE(last().paths[1].stroke.empty());
    vxStroke(ctx);
    EXPECT_TRUE(last().paths[1].stroke.empty());
    EXPECT_TRUE(last().paths[2].stroke.empty());
    EXPECT_EQ(last().paths[0].stroke.size(), 10u);
  }

  // Coordinates that are not numbers never reach a vertex.
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, NAN, 5);
  vxLineTo(ctx, 5, INFINITY);
  vxLineTo(ctx, 10, 0);
  vxBezierTo(ctx, NAN, 0, 0, 0, 20, 20);
  vxLineTo(ctx, 10, 10);
  vxArc(ctx, 30, 30, 5, 1.0f, 1.0f, VX_CCW);  // no sweep at all
  vxArc(ctx, NAN, 30, 5, 0, 1, VX_CW);
  vxArc(ctx, 30, 30, 5, NAN, 1, VX_CW);  // no sweep to divide into segments
  vxArcTo(ctx, 40, 40, NAN, 0, 3);
  vxFill(ctx);
  ASSERT_EQ(last().paths.size(), 1u);
  EXPECT_EQ(last().paths[0].count, 4);  // (0,0) (10,0) (10,10) and the point of the arc without sweep
  EXPECT_TRUE(allFinite(last().paths[0].fill));
  EXPECT_TRUE(allFinite(last().paths[0].stroke));
  vxStroke(ctx);
  EXPECT_TRUE(allFinite(last().paths[0].stroke));

  // A transform that is not a number drops what it would transform.
  vxSave(ctx);
  vxScale(ctx, NAN, 1);
  vxBeginPath(ctx);
  vxRect(ctx, 0, 0, 10, 10);
  vxFill(ctx);
  EXPECT_TRUE(last().paths.empty());
  vxRestore(ctx);
}

TEST_F(Paths, StrokeNeedingMoreVerticesThanACountHoldsDrawsNothing) {
  // A fine device pixel ratio gives a wide round join its most segments, so
  // each corner of this zigzag needs about a thousand vertices: more than
  // four billion in all, which no vertex count holds.
  vxBeginFrame(ctx, 400, 400, 1e4f);
  vxStrokeWidth(ctx, 200);
  vxLineJoin(ctx, VX_ROUND);
  const int corners = 2141061;
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  for (int i = 1; i < corners; i++) vxLineTo(ctx, (float)(i % 1000), (float)(i / 1000 * 2 + i % 2));
  size_t before = rec.calls.size();
  vxStroke(ctx);
  EXPECT_EQ(rec.calls.size(), before);

  // The context draws on as before.
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 100, 0);
  vxLineTo(ctx, 100, 100);
  vxStroke(ctx);
  ASSERT_EQ(rec.calls.size(), before + 1);
  EXPECT_TRUE(allFinite(last().paths[0].stroke));
}

TEST_F(Paths, ArcToCornersThatFoldBackStayFinite) {
  // The corner turns back onto the way it came; for some of these the cosine
  // of its angle rounds to just above 1.
  for (int i = 3; i < 100; i++) {
    float x = (float)i, y = (float)(i - 2);
    vxBeginPath(ctx);
    vxMoveTo(ctx, 0, 0);
    vxArcTo(ctx, x, y, x / 2, y / 2, 5);
    vxStroke(ctx);
    ASSERT_EQ(last().paths.size(), 1u) << i;
    EXPECT_EQ(last().paths[0].count, 2) << i;
    ASSERT_TRUE(allFinite(last().paths[0].stroke)) << i;
  }
}

TEST_F(Paths, RoundedRectsAndEllipsesAreClosedConvexShapes) {
  vxBeginPath(ctx);
  vxRoundedRect(ctx, 10, 10, 100, 50, 8);
  vxFill(ctx);
  EXPECT_TRUE(last().paths[0].convex);
  EXPECT_TRUE(last().paths[0].closed);
  EXPECT_FLOAT_EQ(last().bounds[0], 10.0f);
  EXPECT_FLOAT_EQ(last().bounds[3], 60.0f);

  vxBeginPath(ctx);
  vxEllipse(ctx, 100, 100, 40, 20);
  vxPathWinding(ctx, VX_HOLE);
  vxFill(ctx);
  EXPECT_EQ(last().paths[0].winding, VX_CW);
  EXPECT_FALSE(last().paths[0].convex);  // reversed into a hole, every corner turns right
  EXPECT_NEAR(last().bounds[2], 140.0f, 1e-3);
  EXPECT_NEAR(last().bounds[1], 80.0f, 1e-3);
}

// After a shape the pen is where its last point command ended (the close
// leaves it there): a quadratic from there whose control lies on the way to
// its end is a straight line and adds one point to the shape's own (and keeps
// the end point of a shape that returns to its start, which alone it drops).
TEST_F(Paths, CurvesAfterAShapeStartFromItsLastPoint) {
  const struct {
    const char* name;
    void (*shape)(VXcontext*);
    float x, y;  // the last point of the shape
    int added;   // points the straight line adds
  } cases[] = {
      {"rect", [](VXcontext* c) { vxRect(c, 10, 20, 30, 40); }, 40, 20, 1},
      {"rounded rect", [](VXcontext* c) { vxRoundedRect(c, 10, 20, 30, 40, 5); }, 10, 25, 2},
      {"rounded rect varying", [](VXcontext* c) { vxRoundedRectVarying(c, 10, 20, 30, 40, 6, 1, 2, 3); }, 10, 26, 2},
      {"rounded rect without radii", [](VXcontext* c) { vxRoundedRectVarying(c, 10, 20, 30, 40, 0, 0, 0, 0); }, 40, 20,
       1},
      {"ellipse", [](VXcontext* c) { vxEllipse(c, 50, 60, 20, 10); }, 30, 60, 2},
      {"circle", [](VXcontext* c) { vxCircle(c, 50, 60, 20); }, 30, 60, 2},
  };
  const float ex = 300, ey = 250;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vxBeginPath(ctx);
    c.shape(ctx);
    vxStroke(ctx);
    const int alone = last().paths[0].count;
    vxBeginPath(ctx);
    c.shape(ctx);
    vxQuadTo(ctx, (c.x + ex) / 2, (c.y + ey) / 2, ex, ey);
    vxStroke(ctx);
    ASSERT_EQ(last().paths.size(), 1u);
    EXPECT_EQ(last().paths[0].count, alone + c.added);

    // An arc to a corner straight ahead of the pen is a line to the corner.
    vxBeginPath(ctx);
    c.shape(ctx);
    vxArcTo(ctx, ex, ey, 2 * ex - c.x, 2 * ey - c.y, 10);
    vxStroke(ctx);
    EXPECT_EQ(last().paths[0].count, alone + c.added);
  }
}

}  // namespace
