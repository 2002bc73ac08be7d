#include "pix/gl/glcontextgone.h"

namespace {

int gGoneDepth = 0;  // open scopes made with gone set

}  // namespace

PIX_GL_ContextGoneScope::PIX_GL_ContextGoneScope(bool gone) : mGone(gone) {
  if (mGone) gGoneDepth++;
}

PIX_GL_ContextGoneScope::~PIX_GL_ContextGoneScope() {
  if (mGone) gGoneDepth--;
}

bool PIX_GL_HasCurrentContext() { return gGoneDepth == 0; }
