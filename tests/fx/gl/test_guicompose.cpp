// The GUI core's OpenGL composition, read back from a real (hidden) window's
// back buffer: the software picture as a textured quad, the dirty part only
// uploaded, the controls' own framebuffer bitmaps over their rectangles.
#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "fx/igraphics.h"
#include "fx/probe_control.h"
#include "fx/recording_graphics.h"
#include "needs.h"
#include "pix/gl/glbitmap.h"
#include "pix/rect.h"
#include "shim/glw.h"

namespace {

const int W = 64, H = 48;

class GuiCompose : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_NEEDS_DISPLAY();
    view_ = glwInit();
    glwInitWindowSize(view_, W, H);
    glwInitHidden(view_, true);
    ASSERT_EQ(glwCreateWindow(view_, "zq-gui-compose"), 0) << "no OpenGL context";
    gui_.reset(new RecordingGraphics(nullptr, W, H));
    gui_->PrepDraw();
  }
  void TearDown() override {
    if (!view_) return;
    gui_->ResetGL();
    gui_.reset();  // with the context still current
    glwDestroy(view_);
  }
  // One frame as the view runs it.
  void Frame() {
    IRECT r;
    gui_->IsDirty(&r);
    gui_->DrawFrame(&r);
    glFinish();
  }
  // A blue panel, a red box at (10, 10, 20, 20) (returned) and, at (40, 30,
  // 48, 38), a control with an OpenGL picture of its own: top three rows
  // yellow, the rest green.
  ProbeControl* AttachScene(PIX_GL_MemBitmap* picture) {
    gui_->AttachPanelBackground(&COLOR_BLUE);
    ProbeControl* box = new ProbeControl(nullptr, IRECT(10, 10, 20, 20));
    gui_->AttachControl(box);
    PIX_Clear(picture, 0xFF00FF00);
    PIX_FillRect(picture, 0, 0, 8, 3, 0xFFFFFF00, 1.0f, 0);
    ProbeControl* gl = new ProbeControl(nullptr, IRECT(40, 30, 48, 38));
    gl->mColor = COLOR_TRANSPARENT;
    gl->mGLBitmap = picture;
    gui_->AttachControl(gl);
    return box;
  }
  // The window's pixels of the GUI, row by row from the lower edge.
  std::vector<unsigned char> All() {
    std::vector<unsigned char> p(W * H * 4);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }
  // The window's pixel at GUI (x, y), as 0xRRGGBB; the GUI is h pixels high
  // and drawn from the window's lower edge.
  unsigned At(int x, int y, int h = H) {
    unsigned char p[4];
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glReadBuffer(GL_BACK);
    glReadPixels(x, h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  }

  GLWview* view_ = nullptr;
  std::unique_ptr<RecordingGraphics> gui_;
};

TEST_F(GuiCompose, OpenGL2WithFramebufferObjectsIsFound) { EXPECT_TRUE(IGraphics::CheckGLVersion()); }

TEST_F(GuiCompose, ThreePassFrameShowsSoftwareAndOpenGLPicturesInPlace) {
  PIX_GL_MemBitmap picture(8, 8);
  ProbeControl* box = AttachScene(&picture);

  Frame();  // first frame after the size is set: the whole picture is uploaded
  EXPECT_EQ(At(2, 2), 0x0000FFu);
  EXPECT_EQ(At(15, 15), 0xFF0000u);
  EXPECT_EQ(At(20, 15), 0x0000FFu) << "the right edge is outside the box";
  EXPECT_EQ(At(44, 30), 0xFFFF00u) << "the picture's first row on the rectangle's top";
  EXPECT_EQ(At(44, 36), 0x00FF00u);

  // Only the dirty box is painted and uploaded; the cached picture shows the rest.
  box->mColor = COLOR_WHITE;
  box->SetDirty(false);
  PIX_Clear(gui_->GetDrawBitmap(), 0xFF000000);  // not dirty: must not reach the screen
  Frame();
  EXPECT_EQ(At(15, 15), 0xFFFFFFu);
  EXPECT_EQ(At(2, 2), 0x0000FFu);
  EXPECT_EQ(At(44, 36), 0x00FF00u);
}

// A frame that redraws everything composes the new picture once; the window
// shows what the three passes show, and nothing of what was there before.
TEST_F(GuiCompose, AWholeFrameComposesOnceWithTheSamePixels) {
  PIX_GL_MemBitmap picture(8, 8);
  AttachScene(&picture);
  Frame();

  IRECT r;
  gui_->SetAllControlsDirty();
  gui_->IsDirty(&r);
  ASSERT_EQ(r, IRECT(0, 0, W, H));
  {
    BASE_MutexLock lock(gui_->GetMutex());
    gui_->DrawScreenGL(nullptr, false);
    gui_->DrawGL(nullptr, false);
    gui_->Draw(&r);
    glFinish();
  }
  std::vector<unsigned char> threePasses = All();

  gui_->SetAllControlsDirty();
  gui_->IsDirty(&r);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glClearColor(1, 0, 1, 1);  // nothing of this may show
  glClear(GL_COLOR_BUFFER_BIT);
  gui_->DrawFrame(&r);
  glFinish();
  EXPECT_TRUE(All() == threePasses);
  EXPECT_EQ(At(45, 35), 0x00FF00u) << "the control's OpenGL picture";
  EXPECT_EQ(At(45, 31), 0xFFFF00u);
  EXPECT_EQ(At(15, 15), 0xFF0000u);
  EXPECT_EQ(At(2, 2), 0x0000FFu);
}

TEST_F(GuiCompose, AfterAResizeTheCachedPassUploadsAndTheFramePassDraws) {
  gui_->AttachControl(new ProbeControl(nullptr, IRECT(0, 0, W, H)));
  Frame();
  gui_->Resize(W / 2, H / 2);
  PIX_Clear(gui_->GetDrawBitmap(), 0xFFFFFFFF);  // would show wherever the picture is drawn
  ProbeControl* box = new ProbeControl(nullptr, IRECT(4, 4, 12, 12));
  box->mColor = COLOR_GREEN;
  gui_->AttachControl(box);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  IRECT r;
  gui_->IsDirty(&r);
  EXPECT_EQ(r, IRECT(4, 4, 12, 12));
  gui_->DrawScreenGL(nullptr, false);
  glFinish();
  EXPECT_EQ(At(8, 8, H / 2), 0x000000u) << "the size changed: uploaded, not drawn";
  gui_->Draw(&r);
  glFinish();
  EXPECT_EQ(At(8, 8, H / 2), 0x00FF00u);
  EXPECT_EQ(At(2, 2, H / 2), 0x000000u) << "only the dirty part is drawn";
}

TEST_F(GuiCompose, UnknownQuadModeDrawsNothingAndKeepsTheMatrices) {
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  GLint projection = 0, modelview = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview);
  PIX_GL_MemBitmap picture(8, 8);
  PIX_Clear(&picture, 0xFFFFFFFF);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  IRECT r(0, 0, W, H);
  gui_->DrawTexturedQuad(picture.GetFBOTex(), &r, 2);
  IRECT corner(0, 0, 8, 8);
  gui_->DrawTexturedQuad(picture.GetFBOTex(), &corner, 1);
  GLint projection2 = 0, modelview2 = 0;
  glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projection2);
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelview2);
  EXPECT_EQ(projection2, projection);
  EXPECT_EQ(modelview2, modelview);
  glFinish();
  EXPECT_EQ(At(4, 4), 0xFFFFFFu) << "mode 1 draws";
  EXPECT_EQ(At(30, 30), 0x000000u) << "mode 2 drew nothing";
}

TEST(GuiGLVersion, UnreadableVersionsCountAsTooOld) {
  int major = -1, minor = -1;
  EXPECT_TRUE(IGraphics::ParseGLVersion("4.5 (Compatibility Profile) Mesa 22.3.6", &major, &minor));
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 5);
  for (const char* bad : {"", "OpenGL ES 3.2", "4", "4.", ".5", "x.y"})
    EXPECT_FALSE(IGraphics::ParseGLVersion(bad, &major, &minor)) << bad;
  EXPECT_FALSE(IGraphics::ParseGLVersion(nullptr, &major, &minor));
  const char* ext = "GL_ARB_foo GL_EXT_framebuffer_object_x GL_EXT_framebuffer_blit";
  EXPECT_FALSE(IGraphics::HasGLExtension(ext, "GL_EXT_framebuffer_object")) << "whole names only";
  EXPECT_TRUE(IGraphics::HasGLExtension("GL_A GL_EXT_framebuffer_object", "GL_EXT_framebuffer_object"));
  EXPECT_FALSE(IGraphics::HasGLExtension(nullptr, "GL_A"));
}

}  // namespace

// A partial frame composes only what changed: the dirty controls' part and
// the rectangles of controls whose OpenGL picture changed; the window keeps
// every other pixel as it was.
TEST_F(GuiCompose, APartialFrameComposesOnlyWhatChanged) {
  PIX_GL_MemBitmap picture(8, 8);
  ProbeControl* box = AttachScene(&picture);
  ProbeControl* gl = static_cast<ProbeControl*>(gui_->GetControl(2));
  Frame();
  auto partialFrame = [&] {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    glClearColor(1, 0, 1, 1);  // what was there before; kept outside the change
    glClear(GL_COLOR_BUFFER_BIT);
    IRECT r;
    gui_->IsDirty(&r);
    IRECT changed = gui_->DrawPartialFrame(&r);
    glFinish();
    return changed;
  };

  box->mColor = COLOR_WHITE;
  box->SetDirty(false);
  EXPECT_EQ(partialFrame(), IRECT(10, 10, 20, 20));
  EXPECT_EQ(At(15, 15), 0xFFFFFFu);
  EXPECT_EQ(At(2, 2), 0xFF00FFu);
  EXPECT_EQ(At(44, 36), 0xFF00FFu);

  gl->mGLChanged = true;
  EXPECT_EQ(partialFrame(), IRECT(40, 30, 48, 38));
  EXPECT_EQ(At(44, 36), 0x00FF00u);
  EXPECT_EQ(At(15, 15), 0xFF00FFu);
  EXPECT_EQ(At(2, 2), 0xFF00FFu);

  gl->mGLChanged = false;
  EXPECT_TRUE(partialFrame().Empty()) << "nothing changed";
  EXPECT_EQ(At(44, 36), 0xFF00FFu);
}
