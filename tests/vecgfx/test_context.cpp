// The drawing context: creation, frames, the state stack, transforms, paints,
// scissor, composite operations, colour maps and quads, seen by a recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "vecgfx/recorder.h"

namespace {

// Drives the drawing context through its calls and checks what reaches the renderer. A Recorder
// plays that renderer: it creates the context and keeps the finished draws in rec.calls, where
// tests read paint, scissor, blend factors and vertices. The fixture opens a 200 by 100 frame at
// pixel ratio 1 before each of its tests; the others build their own recorder. The recorder has to
// outlive its context, which holds its address as userPtr and calls it even while being deleted.
class Context : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = rec.create();
    ASSERT_NE(ctx, nullptr);
    vxBeginFrame(ctx, 200, 100, 1.0f);
  }
  void TearDown() override { vxDeleteInternal(ctx); }

  // Fills a unit rectangle and returns the recorded call.
  const RecordedCall& fillRect(float x = 0, float y = 0) {
    vxBeginPath(ctx);
    vxRect(ctx, x, y, 1, 1);
    vxFill(ctx);
    // Refers into rec.calls, so callers read it before they draw again. The rectangle stays the
    // current path, so a bare vxStroke afterwards strokes the same shape.
    return rec.calls.back();
  }

  Recorder rec;
  VXcontext* ctx = nullptr;
};

TEST(ContextLife, CreatesRendererAndFirstFontImageAndFreesEverything) {
  Recorder rec;
  VXcontext* ctx = rec.create();
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(rec.images.size(), 1u);
  const RecordedImage& atlas = rec.images.begin()->second;
  EXPECT_EQ(atlas.type, VX_TEX_ALPHA);
  EXPECT_EQ(atlas.w, 512);
  EXPECT_EQ(atlas.h, 512);
  EXPECT_EQ(vxInternalParams(ctx)->userPtr, &rec);
  vxDeleteInternal(ctx);
  EXPECT_TRUE(rec.images.empty());
  EXPECT_TRUE(rec.deleted);
  EXPECT_EQ(rec.log.back(), "delete");
  vxDeleteInternal(nullptr);
}

TEST(ContextLife, FailingRendererOrFontImageFailsCreationAndFreesWhatWasMade) {
  Recorder noRenderer;
  noRenderer.failCreate = true;
  EXPECT_EQ(noRenderer.create(), nullptr);
  // The renderer's delete callback runs even after its create callback failed, so it must cope
  // with a renderer that was never fully set up.
  EXPECT_TRUE(noRenderer.deleted);

  Recorder noImages;
  noImages.failTextures = true;
  EXPECT_EQ(noImages.create(), nullptr);
  EXPECT_TRUE(noImages.deleted);
}

TEST_F(Context, BeginFrameStartsFromTheResetStateWhateverTheLastFrameLeft) {
  EXPECT_EQ(rec.viewport[0], 200);
  EXPECT_EQ(rec.viewport[1], 100);
  EXPECT_FLOAT_EQ(rec.viewportRatio, 1.0f);
  // The two saves are left without a restore, and the values set after them differ from the
  // defaults, so a leak into the next frame shows: the alpha would be 128/255 x 0.5, about 0.25,
  // and the left bound 50.
  vxSave(ctx);
  vxSave(ctx);
  vxSetColormap(ctx, 7);
  vxFillColor(ctx, vxRGBA(255, 0, 0, 128));
  vxTranslate(ctx, 50, 50);
  vxGlobalAlpha(ctx, 0.5f);
  vxGlobalCompositeOperation(ctx, VX_LIGHTER);
  vxEndFrame(ctx);

  vxBeginFrame(ctx, 200, 100, 1.0f);
  const RecordedCall& fill = fillRect();
  EXPECT_EQ(fill.colormap, 0);
  EXPECT_FLOAT_EQ(fill.paint.innerColor.r, 1.0f);
  EXPECT_FLOAT_EQ(fill.paint.innerColor.g, 1.0f);
  EXPECT_FLOAT_EQ(fill.paint.innerColor.a, 1.0f);
  EXPECT_FLOAT_EQ(fill.paint.feather, 1.0f);
  EXPECT_EQ(fill.op.srcRGB, VX_ONE);
  EXPECT_EQ(fill.op.dstRGB, VX_ONE_MINUS_SRC_ALPHA);
  EXPECT_FLOAT_EQ(fill.bounds[0], 0.0f);
  // A negative extent means that no scissor is set.
  EXPECT_LT(fill.scissor.extent[0], 0.0f);
  // One state only: a restore cannot pop it.
  vxRestore(ctx);
  vxStrokeWidth(ctx, 3);
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 10, 0);
  vxStroke(ctx);
  EXPECT_FLOAT_EQ(rec.calls.back().strokeWidth, 3.0f);
}

TEST_F(Context, FrameWithoutAPositivePixelRatioUsesRatioOne) {
  vxBeginFrame(ctx, 200, 100, 0.0f);
  EXPECT_FLOAT_EQ(rec.viewportRatio, 1.0f);
  vxBeginPath(ctx);
  vxMoveTo(ctx, 0, 0);
  vxLineTo(ctx, 10, 0);
  vxStroke(ctx);
  EXPECT_FLOAT_EQ(rec.calls.back().fringe, 1.0f);
  EXPECT_EQ(rec.calls.back().paths[0].stroke.size(), 8u);
}

TEST_F(Context, ColormapIsSavedRestoredAndHandedWithFillsOnly) {
  vxSetColormap(ctx, 5);
  vxSave(ctx);
  vxSetColormap(ctx, 9);
  EXPECT_EQ(fillRect().colormap, 9);
  vxRestore(ctx);
  EXPECT_EQ(fillRect().colormap, 5);
  // Strokes the rectangle that fillRect left as the path. Colormap 5 is still in force here, yet a
  // stroke is recorded with 0.
  vxStroke(ctx);
  EXPECT_EQ(rec.calls.back().kind, RecordedCall::Stroke);
  EXPECT_EQ(rec.calls.back().colormap, 0);
}

TEST_F(Context, SaveBeyondThirtyTwoLevelsIsIgnored) {
  // Level n carries stroke width n; the first state is level 1.
  vxStrokeWidth(ctx, 1);
  // The saves for levels 2 to 32 succeed and make 32 states with the first one. The save for level
  // 33 does nothing, so no state holds width 32 any longer and one restore leads from 33 to 31.
  for (int level = 2; level <= 33; level++) {
    vxSave(ctx);
    vxStrokeWidth(ctx, (float)level);
  }
  // The 33rd save was ignored: its width overwrote level 32.
  auto width = [&]() {
    vxBeginPath(ctx);
    vxMoveTo(ctx, 0, 0);
    vxLineTo(ctx, 10, 0);
    vxStroke(ctx);
    return rec.calls.back().strokeWidth;
  };
  EXPECT_FLOAT_EQ(width(), 33.0f);
  vxRestore(ctx);
  EXPECT_FLOAT_EQ(width(), 31.0f);
}

TEST_F(Context, TransformsNestAndApplyBeforeTheExistingOne) {
  float t[6];
  vxTranslate(ctx, 10, 0);
  vxScale(ctx, 2, 1);
  vxCurrentTransform(ctx, t);
  float x, y;
  // The scale, added last, works first: (1, 0) becomes (2, 0) and then moves to (12, 0). The other
  // order would give 22.
  vxTransformPoint(&x, &y, t, 1, 0);
  EXPECT_FLOAT_EQ(x, 12.0f);
  EXPECT_FLOAT_EQ(y, 0.0f);

  vxSave(ctx);
  vxRotate(ctx, vxDegToRad(90));
  vxCurrentTransform(ctx, t);
  // Rotated first, (1, 0) becomes (0, 1); the scale leaves that as it is and the move gives (10,
  // 1).
  vxTransformPoint(&x, &y, t, 1, 0);
  EXPECT_NEAR(x, 10.0f, 1e-5);
  EXPECT_NEAR(y, 1.0f, 1e-5);
  // A path takes the transform in force when its commands are added.
  const RecordedCall& rotated = fillRect(0, 0);
  // The far corner (1, 1) turns to (-1, 1), is scaled to (-2, 1) and moved to (8, 1), so the box
  // runs from 8 to 10 in x.
  EXPECT_NEAR(rotated.bounds[0], 8.0f, 1e-4);
  EXPECT_NEAR(rotated.bounds[2], 10.0f, 1e-4);
  EXPECT_NEAR(rotated.bounds[3], 1.0f, 1e-4);
  vxRestore(ctx);

  vxCurrentTransform(ctx, t);
  vxTransformPoint(&x, &y, t, 1, 0);
  EXPECT_FLOAT_EQ(x, 12.0f);
  vxResetTransform(ctx);
  vxCurrentTransform(ctx, t);
  EXPECT_FLOAT_EQ(t[0], 1.0f);
  EXPECT_FLOAT_EQ(t[4], 0.0f);
  vxCurrentTransform(ctx, nullptr);
}

TEST(Transforms, InverseOfANearlySingularMatrixIsIdentityAndFails) {
  float t[6] = {1e-4f, 0, 0, 1e-3f, 5, 6};  // determinant 1e-7
  // Filled with 9 so that an element the failing call leaves unwritten cannot pass for identity.
  float inv[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(vxTransformInverse(inv, t), 0);
  EXPECT_FLOAT_EQ(inv[0], 1.0f);
  EXPECT_FLOAT_EQ(inv[1], 0.0f);
  EXPECT_FLOAT_EQ(inv[4], 0.0f);

  float s[6];
  vxTransformRotate(s, 0.5f);
  s[4] = 3;
  s[5] = -2;
  ASSERT_EQ(vxTransformInverse(inv, s), 1);
  // Writes the product into s. A matrix times its inverse is identity in either order, so the
  // check does not depend on which factor is applied first.
  vxTransformMultiply(s, inv);
  const float identity[6] = {1, 0, 0, 1, 0, 0};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(s[i], identity[i], 1e-6) << i;
}

TEST(Transforms, CompositeOperationsMapToTheirBlendFactors) {
  // Expected source and destination factors for an operation code. The last two codes, 11 and -1,
  // lie outside the named operations and give ONE and ZERO, so the source replaces the
  // destination.
  struct Case {
    int op, src, dst;
  } cases[] = {
      {VX_SOURCE_OVER, VX_ONE, VX_ONE_MINUS_SRC_ALPHA},
      {VX_SOURCE_IN, VX_DST_ALPHA, VX_ZERO},
      {VX_DESTINATION_OUT, VX_ZERO, VX_ONE_MINUS_SRC_ALPHA},
      {VX_LIGHTER, VX_ONE, VX_ONE},
      {VX_XOR, VX_ONE_MINUS_DST_ALPHA, VX_ONE_MINUS_SRC_ALPHA},
      {11, VX_ONE, VX_ZERO},
      {-1, VX_ONE, VX_ZERO},
  };
  Recorder rec;
  VXcontext* ctx = rec.create();
  ASSERT_NE(ctx, nullptr);
  vxBeginFrame(ctx, 10, 10, 1);
  for (const Case& c : cases) {
    vxGlobalCompositeOperation(ctx, c.op);
    vxBeginPath(ctx);
    vxRect(ctx, 0, 0, 1, 1);
    vxFill(ctx);
    const VXcompositeOperationState& s = rec.calls.back().op;
    EXPECT_EQ(s.srcRGB, c.src) << c.op;
    EXPECT_EQ(s.dstRGB, c.dst) << c.op;
    EXPECT_EQ(s.srcAlpha, c.src) << c.op;
    EXPECT_EQ(s.dstAlpha, c.dst) << c.op;
  }
  vxDeleteInternal(ctx);
}

TEST_F(Context, ScissorAndGlobalAlphaReachTheRenderersPaint) {
  vxTranslate(ctx, 100, 0);
  vxScissor(ctx, 10, 20, 30, 40);
  vxGlobalAlpha(ctx, 0.5f);
  vxFillColor(ctx, vxRGBAf(0.2f, 0.4f, 0.6f, 0.8f));
  const RecordedCall& fill = fillRect();
  // The scissor is kept as centre and half size: 100 + 10 + 30 / 2 = 125 across, 20 + 40 / 2 = 40
  // down, with extents 15 and 20.
  EXPECT_FLOAT_EQ(fill.scissor.xform[4], 125.0f);
  EXPECT_FLOAT_EQ(fill.scissor.xform[5], 40.0f);
  EXPECT_FLOAT_EQ(fill.scissor.extent[0], 15.0f);
  EXPECT_FLOAT_EQ(fill.scissor.extent[1], 20.0f);
  // Global alpha scales alpha alone, 0.8 x 0.5 = 0.4; green stays 0.4, so the colour reaches the
  // renderer without being multiplied by alpha.
  EXPECT_FLOAT_EQ(fill.paint.innerColor.a, 0.4f);
  EXPECT_FLOAT_EQ(fill.paint.outerColor.a, 0.4f);
  EXPECT_FLOAT_EQ(fill.paint.innerColor.g, 0.4f);

  // Intersecting keeps the overlap, in the current space.
  vxIntersectScissor(ctx, 30, 0, 100, 30);
  const RecordedCall& clipped = fillRect();
  // In x, 10 to 40 meets 30 to 130; in y, 20 to 60 meets 0 to 30. That leaves 30 to 40 by 20 to
  // 30, whose centre (35, 25) moves to (135, 25), with half size 5 each way.
  EXPECT_FLOAT_EQ(clipped.scissor.xform[4], 135.0f);
  EXPECT_FLOAT_EQ(clipped.scissor.xform[5], 25.0f);
  EXPECT_FLOAT_EQ(clipped.scissor.extent[0], 5.0f);
  EXPECT_FLOAT_EQ(clipped.scissor.extent[1], 5.0f);

  vxStroke(ctx);
  EXPECT_FLOAT_EQ(rec.calls.back().paint.innerColor.a, 0.5f);  // black stroke at full alpha, halved
  EXPECT_FLOAT_EQ(rec.calls.back().scissor.extent[0], 5.0f);

  vxResetScissor(ctx);
  EXPECT_LT(fillRect().scissor.extent[0], 0.0f);
}

TEST_F(Context, PaintKeepsTheTransformInForceWhenItWasSet) {
  int image = vxCreateImageRGBA(ctx, 4, 4, VX_IMAGE_NEAREST_FILTER, nullptr);
  ASSERT_GT(image, 0);
  vxTranslate(ctx, 5, 7);
  vxFillPaint(ctx, vxImagePattern(ctx, 1, 2, 4, 4, 0, image, 0.5f));
  vxTranslate(ctx, 100, 100);
  const RecordedCall& fill = fillRect();
  EXPECT_EQ(fill.paint.image, image);
  // The pattern's origin (1, 2) was moved by (5, 7) when the paint was set. The later move by 100
  // shifts the rectangle alone.
  EXPECT_FLOAT_EQ(fill.paint.xform[4], 6.0f);
  EXPECT_FLOAT_EQ(fill.paint.xform[5], 9.0f);
  EXPECT_FLOAT_EQ(fill.paint.extent[0], 4.0f);
  EXPECT_FLOAT_EQ(fill.paint.feather, 0.0f);
  EXPECT_FLOAT_EQ(fill.paint.innerColor.a, 0.5f);
}

TEST_F(Context, ImagesGoThroughTheRenderer) {
  // One float for each of the 3 x 2 pixels. The image calls take bytes, hence the casts.
  const float magnitudes[6] = {0, 0.25f, 0.5f, 0.75f, 1, 0.5f};
  int image = vxCreateImageRGBA(ctx, 3, 2, VX_IMAGE_FLOAT, reinterpret_cast<const unsigned char*>(magnitudes));
  ASSERT_GT(image, 0);
  EXPECT_EQ(rec.images[image].flags, VX_IMAGE_FLOAT);
  const float update[6] = {1, 1, 1, 1, 1, 1};
  vxUpdateImage(ctx, image, reinterpret_cast<const unsigned char*>(update));
  EXPECT_EQ(rec.images[image].updates, 1);
  float first;
  std::memcpy(&first, rec.images[image].pixels.data(), sizeof(float));
  EXPECT_FLOAT_EQ(first, 1.0f);
  int w = 0, h = 0;
  vxImageSize(ctx, image, &w, &h);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  vxDeleteImage(ctx, image);
  EXPECT_EQ(rec.images.count(image), 0u);
  vxUpdateImage(ctx, image, reinterpret_cast<const unsigned char*>(update));  // unknown id: nothing happens
  rec.failTextures = true;
  EXPECT_EQ(vxCreateImageRGBA(ctx, 3, 2, 0, nullptr), 0);
  EXPECT_EQ(vxCreateImage(ctx, "/nonexistent/picture.png", 0), 0);
}

TEST_F(Context, QuadMapsCornersToImageCornersWithTheFillPaint) {
  vxTranslate(ctx, 10, 0);
  vxFillColor(ctx, vxRGBA(255, 255, 255, 255));
  vxGlobalAlpha(ctx, 0.25f);
  // Four x, y pairs in order around the quad. They become two triangles, corners 0, 2, 1 and 0, 3,
  // 2, moved by the transform in force; corner 0 takes image corner (0, 0) and corner 2 takes (1,
  // 1).
  const double corners[8] = {0, 0, 4, 0, 4, 2, 0, 2};
  vxQuad(ctx, corners, 3);
  const RecordedCall& quad = rec.calls.back();
  ASSERT_EQ(quad.kind, RecordedCall::Triangles);
  ASSERT_EQ(quad.verts.size(), 6u);
  EXPECT_EQ(quad.paint.image, 3);
  EXPECT_FLOAT_EQ(quad.paint.innerColor.a, 0.25f);
  const float expected[6][4] = {{10, 0, 0, 0}, {14, 2, 1, 1}, {14, 0, 1, 0},
                                {10, 0, 0, 0}, {10, 2, 0, 1}, {14, 2, 1, 1}};
  for (int i = 0; i < 6; i++) {
    EXPECT_FLOAT_EQ(quad.verts[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(quad.verts[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(quad.verts[i].u, expected[i][2]) << i;
    EXPECT_FLOAT_EQ(quad.verts[i].v, expected[i][3]) << i;
  }

  vxQuad(ctx, corners, -1);
  EXPECT_EQ(rec.calls.back().paint.image, 0);  // the fill paint's own: a solid fill

  size_t before = rec.calls.size();
  // Only corner 1 is not a number, and the second triangle does not use it, yet the quad is
  // dropped whole.
  const double broken[8] = {0, 0, NAN, 0, 4, 2, 0, 2};
  vxQuad(ctx, broken, 3);
  EXPECT_EQ(rec.calls.size(), before);
}

TEST(Colours, ConversionsAndInterpolation) {
  VXrgba c = vxRGBA(255, 0, 51, 255);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.b, 0.2f);
  VXrgba red = vxHSL(0, 1, 0.5f);
  EXPECT_NEAR(red.r, 1.0f, 1e-6);
  EXPECT_NEAR(red.g, 0.0f, 1e-6);
  // Hue counts in turns: 1/3 - 1 = -2/3 comes back to 1/3, which is green.
  VXrgba green = vxHSLA(1.0f / 3.0f - 1.0f, 1, 0.5f, 51);  // hue wraps
  EXPECT_NEAR(green.g, 1.0f, 1e-5);
  EXPECT_NEAR(green.r, 0.0f, 1e-5);
  EXPECT_FLOAT_EQ(green.a, 0.2f);
  VXrgba mid = vxLerpRGBA(vxRGBf(0, 0, 0), vxRGBf(1, 1, 1), 2.0f);  // clamped to 1
  EXPECT_FLOAT_EQ(mid.r, 1.0f);
  EXPECT_FLOAT_EQ(vxTransRGBA(c, 0).a, 0.0f);
}

}  // namespace
