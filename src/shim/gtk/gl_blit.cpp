// The OpenGL path of StretchBlt: source pixels go straight to an OpenGL view's
// surface as a textured quad, with the view's context current for the call
// and what was current before made current again after it.
// The layer's own headers first: Xlib's macros (None...) would clash with its names.
#include "shim/gtk/gdi_internal.h"
#include "shim/platform.h"
#include "shim/window.h"

#include "shim/glx/glx_setup.h"

bool shimGLStretchBlt(HWND view, const std::uint32_t* first, int rowPixels, int x, int y, int sw, int sh) {
  if (!ShimWindow_IsLive(view) || !view->glctx) return false;
  GlxCurrent was = GlxCurrent::Now();
  ShimPlatform* pf = ShimPlatform_Get();
  if (!pf->gl_make_current(view)) return false;

  // Onto the view's own surface, with the fixed pipeline, leaving the state as it was.
  GLint fbo = 0, program = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &fbo);
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  if (fbo && GLEW_EXT_framebuffer_object) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  if (program) glUseProgram(0);
  glPushAttrib(GL_VIEWPORT_BIT | GL_ENABLE_BIT | GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT |
               GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);

  GLuint tex = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, tex);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, sw, sh, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, first);

  // OpenGL counts rows from the bottom of the view. Only the target rectangle
  // is cleared: what the view showed elsewhere stays.
  GLint vy = (GLint)(view->h + 0.5) - sh - y;
  glViewport(x, vy, sw, sh);
  glEnable(GL_SCISSOR_TEST);
  glScissor(x, vy, sw, sh);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColor4f(1, 1, 1, 1);
  glBegin(GL_QUADS);  // the image's first row at the top: upright
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glTexCoord2f((GLfloat)sw, 0);
  glVertex2f(1, 1);
  glTexCoord2f((GLfloat)sw, (GLfloat)sh);
  glVertex2f(1, -1);
  glTexCoord2f(0, (GLfloat)sh);
  glVertex2f(-1, -1);
  glEnd();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDeleteTextures(1, &tex);
  glPopClientAttrib();
  glPopAttrib();
  if (program) glUseProgram((GLuint)program);
  if (fbo && GLEW_EXT_framebuffer_object) glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (GLuint)fbo);
  glFlush();
  was.restore();
  return true;
}
