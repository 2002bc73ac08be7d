/*
 * Opens a hidden window with its own OpenGL context and tests what that context offers. The view
 * is stored in mView only once it has passed, so after a failure mView stays null. Enter then
 * answers false and Leave does nothing.
 */
#include "graph/glcontext3.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "shim/glw.h"
#include "vecgfx/gl/vx_gl2.h"

static void ignoreEvent(GLWview*, const GLWevent*) {}

GLContext3::GLContext3(const char* name, IGraphics*) {
  std::minstd_rand random((unsigned)clock() + 1u);
  char className[256], title[256];
  snprintf(className, sizeof className, "%s-c-%ld", name, (long)random());
  snprintf(title, sizeof title, "%s-%ld", name, (long)random());

  GLWview* view = glwInit();
  glwInitWindowClass(view, className);
  glwInitWindowSize(view, 1, 1);
  glwInitWindowMinSize(view, 1, 1);
  glwInitContextType(view, 1);
  glwSetEventFunc(view, ignoreEvent);
  glwInitHidden(view, true);
  if (glwCreateWindow(view, title) != 0) {
    glwDestroy(view);
    return;
  }

  // Clears an error flag left by the setup, which DebugPrintGLError would otherwise report later.
  glGetError();
  int major = 0, minor = 0;
  const char* version = (const char*)glGetString(GL_VERSION);
  // A version string starting with "2.1" gives major 2 and minor 1; a null string ends the test
  // before sscanf could read it.
  bool usable = version && sscanf(version, "%d.%d", &major, &minor) == 2 && major >= 2 &&
                gluCheckExtension((const GLubyte*)"GL_EXT_framebuffer_object", glGetString(GL_EXTENSIONS));
  if (!usable) {
    glwDestroy(view);
    return;
  }
  mView = view;
  mFloatMissing = vxGL2MissingFloatTextures();
}

GLContext3::~GLContext3() { glwDestroy(mView); }

bool GLContext3::Enter() { return mView && glwEnterContext(mView); }

void GLContext3::Leave() {
  if (mView) glwLeaveContext(mView, true);
}

void GLContext3::DebugPrintGLError() {
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) fprintf(stderr, "GLError: %s\n", (const char*)gluErrorString(err));
}
