// The private OpenGL context window: it comes up usable, reports what the
// renderer needs, and goes away without leaving anything behind.
#include <gtest/gtest.h>
// After the test framework: Xlib defines a macro None.
#include <GL/glew.h>
#include <X11/Xlib.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graph/glcontext3.h"
#include "needs.h"

namespace {

int openFileCount() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) n++;
  closedir(d);
  return n;
}

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// Top-level windows on the display whose title starts with prefix, counted
// through a connection of our own. Other test programs share the display: a
// window of theirs that goes between the listing and the name query must not
// end this program with an X error.
int windowsNamed(const std::string& prefix) {
  int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(ignoreXError);
  Display* dpy = XOpenDisplay(nullptr);
  Window root, parent, *children = nullptr;
  unsigned int n = 0, count = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
  for (unsigned int i = 0; i < n; i++) {
    char* name = nullptr;
    if (XFetchName(dpy, children[i], &name) && name) {
      count += std::string(name).rfind(prefix, 0) == 0;
      XFree(name);
    }
  }
  if (children) XFree(children);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  XSetErrorHandler(previous);
  return (int)count;
}

class GLContext3Test : public ::testing::Test {
 protected:
  void SetUp() override { ZQ_NEEDS_DISPLAY(); }
};

TEST_F(GLContext3Test, ComesUpCurrentWithFramebufferObjectsAndFloatTextures) {
  GLContext3 ctx("zq-test", nullptr);
  ASSERT_TRUE(ctx.IsInitialized());
  ASSERT_TRUE(ctx.Enter());
  EXPECT_NE(glGetString(GL_VERSION), nullptr);
  EXPECT_NE(strstr((const char*)glGetString(GL_EXTENSIONS), "GL_EXT_framebuffer_object"), nullptr);
  EXPECT_TRUE(ctx.HasFloatTextures()) << ctx.MissingFloatTextures();
  GLint stencil = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  EXPECT_GE(stencil, 8);

  // The context draws: clear its (1 x 1) back buffer and read it.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[1], 255);
  ctx.Leave();
  EXPECT_TRUE(ctx.Enter());
}

TEST_F(GLContext3Test, GoesAwayWithoutLeaving) {
  const std::string name = "zq-leak-" + std::to_string(getpid());
  { GLContext3 warm(name.c_str(), nullptr); }  // the driver loads once
  int files = openFileCount();
  for (int i = 0; i < 5; i++) {
    GLContext3 ctx(name.c_str(), nullptr);
    ASSERT_TRUE(ctx.Enter());
    EXPECT_EQ(windowsNamed(name), 1);
  }
  EXPECT_EQ(glGetString(GL_VERSION), nullptr) << "a context is still current";
  EXPECT_EQ(openFileCount(), files);
  EXPECT_EQ(windowsNamed(name), 0);
}

// The driver reads its version and extension overrides once per process, so
// these run in a child process of their own.
class GLContext3OverrideTest : public GLContext3Test {
 protected:
  void SetUp() override {
    GLContext3Test::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

TEST_F(GLContext3OverrideTest, NamesMissingFloatTexturesOnAnOlderContext) {
  setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_texture_float -GL_ARB_texture_rg", 1);
  EXPECT_EXIT(
      {
        GLContext3 ctx("zq-test", nullptr);
        fprintf(stderr, "initialised %d: %s\n", ctx.IsInitialized(),
                ctx.HasFloatTextures() ? "float textures" : ctx.MissingFloatTextures());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "initialised 1: OpenGL 3.0, or the extensions GL_ARB_texture_float and GL_ARB_texture_rg, are missing");
  unsetenv("MESA_GL_VERSION_OVERRIDE");
  unsetenv("MESA_EXTENSION_OVERRIDE");
}

TEST_F(GLContext3OverrideTest, RefusesAContextWithoutOpenGL2) {
  setenv("MESA_GL_VERSION_OVERRIDE", "1.5", 1);
  EXPECT_EXIT(
      {
        GLContext3 ctx("zq-test", nullptr);
        ctx.Leave();  // does nothing without a context
        fprintf(stderr, "initialised %d entered %d\n", ctx.IsInitialized(), ctx.Enter());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "initialised 0 entered 0");
  unsetenv("MESA_GL_VERSION_OVERRIDE");
}

}  // namespace
