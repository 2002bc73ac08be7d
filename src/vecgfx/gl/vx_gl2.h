// The OpenGL 2 renderer of the vector layer: it queues the fills, strokes and
// triangle lists of a frame and draws them with GLSL shaders when the frame
// ends, into whatever framebuffer and viewport are current then. Beyond plain
// vector drawing it draws single-channel 32-bit float images (VX_IMAGE_FLOAT)
// and colours convex fills through a one-row RGBA colour-map image
// (vxSetColormap); VX_CREATE_NO_CONVEX_FRINGE drops the antialiasing fringe of
// convex fills.
//
// Create and use a context on the main thread with the OpenGL context current
// that it was created in, after GLEW has been initialised there. Image ids and
// the OpenGL objects behind them belong to the vector context; deleting images
// and the context needs no context current, as their objects are deleted in
// the one they were made in (shim/glcontext.h), or only forgotten once that
// went with them.
#pragma once

#include "vecgfx/vx.h"

// A vector context drawing with OpenGL 2 (flags: VX_CREATE_*); null when the
// shaders cannot be built or memory runs out (nothing is left behind).
VXcontext* vxCreateGL2(int flags);
void vxDeleteGL2(VXcontext* ctx);

// Null when the current OpenGL context can make single-channel 32-bit float
// textures; otherwise a sentence naming what it lacks. Float images cannot be
// created in such a context (vxCreateImageRGBA answers 0).
const char* vxGL2MissingFloatTextures();

// An RGBA image over an existing texture object (0 when no slot can be had),
// and the texture object of an image (0 for an unknown id).
int vxlCreateImageFromHandleGL2(VXcontext* ctx, unsigned int textureId, int w, int h, int imageFlags);
unsigned int vxlImageHandleGL2(VXcontext* ctx, int image);

// An off-screen target: a framebuffer object with an RGBA image as its colour
// buffer and a packed depth-stencil buffer, so concave fills and stencil
// strokes work in it.
struct VXLUframebuffer {
  VXcontext* ctx;
  unsigned int fbo;
  unsigned int rbo;  // depth-stencil renderbuffer
  unsigned int texture;
  int image;
};
VXLUframebuffer* vxluCreateFramebuffer(VXcontext* ctx, int w, int h, int imageFlags);
// Binds fb's framebuffer, or, for null, the framebuffer bound at the first call.
void vxluBindFramebuffer(VXLUframebuffer* fb);
void vxluDeleteFramebuffer(VXLUframebuffer* fb);
