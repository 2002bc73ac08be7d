// OpenGL 2 renderer of the vector layer (see vx_gl2.h).
#include "vecgfx/gl/vx_gl2.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shim/glcontext.h"

namespace {

// The array size has to agree with the 11 written into kShaderHeader and with the size of
// GLVXfragUniforms: 11 vectors of 4 floats of 4 bytes make the 176 bytes asserted below.
enum { UNIFORMARRAY_SIZE = 11 };

enum CallType { CALL_NONE = 0, CALL_FILL = 1, CALL_CONVEXFILL = 2, CALL_STROKE = 3, CALL_TRIANGLES = 4 };

// The values go into the shader source as SHADER_TYPE and choose the branch compiled into a
// program. They also form the index into GLVXcontext::programs, so a fifth kind would need a wider
// mask than the & 3 in programFor and a larger PROGRAM_COUNT.
enum ShaderType { SHADER_FILLGRAD = 0, SHADER_FILLIMG = 1, SHADER_SIMPLE = 2, SHADER_IMG = 3 };

struct GLVXshader {
  GLuint prog, frag, vert;
};

// One program per kind of paint, with and without a colour map: the software
// rasteriser runs every branch of a shader for every pixel, so each program
// holds only its own path.
enum { PROGRAM_COUNT = 8 };

// A zeroed entry means "not built yet", because programFor tests shader.prog against 0. Uniform
// values belong to a GL program and not to the context, so useProgram has to give the view size to
// every program it switches to, and flush records when that was last done.
struct GLVXprogram {
  GLVXshader shader;
  GLint locViewSize, locTex, locFrag, locColormapTex;
  bool failed;  // did not compile; its draws are left out
  int flush;    // the flush whose view size it holds
};

// An entry of the image table. id 0 marks a free slot that allocImage may hand out again, while
// tex is the GL name, which can be 0 even in a used slot.
struct GLVXimageSlot {
  int id;
  GLuint tex;
  int width, height;
  int type;
  int flags;
};

struct GLVXblendFactors {
  GLenum srcRGB, dstRGB, srcAlpha, dstAlpha;
};

// One queued draw, recorded by renderFill, renderStroke or renderTriangles and replayed in order
// by renderFlush. It refers to paths, vertices and uniforms by offset, because those arrays may
// move when they grow. uniformOffset counts bytes, the other offsets count entries. Images are
// kept as ids and looked up at the flush, so an image deleted in between is simply not found.
struct GLVXdrawCall {
  int type;
  int image;
  int pathOffset, pathCount;
  int triangleOffset, triangleCount;
  int uniformOffset;
  GLVXblendFactors blend;
  int colormap;
};

// Where one path's vertices lie in the frame's vertex array: the fill part is drawn as a triangle
// fan, the stroke part (an outline or an antialiasing fringe) as a triangle strip. A count of 0
// means that the path has no such part.
struct GLVXpathSpan {
  int fillOffset, fillCount;
  int strokeOffset, strokeCount;
};

// One shader pass: 11 vectors of four floats, uploaded as the array "frag".
struct GLVXfragUniforms {
  // The member order is the interface to the shader, which reads the record by position:
  // scissorMat is frag[0] to frag[2], paintMat frag[3] to frag[5], the colours frag[6] and
  // frag[7], and the last four floats share frag[10]. Moving a member means changing the defines
  // in kFragShader too.
  float scissorMat[12];
  float paintMat[12];
  VXrgba innerCol;
  VXrgba outerCol;
  float scissorExt[2];
  float scissorScale[2];
  float extent[2];
  float radius;
  float feather;
  float strokeMult;
  // Pixels whose stroke coverage is below this are discarded. -1 discards nothing, since the
  // coverage is not negative for texture coordinates from 0 to 1.
  float strokeThr;
  // How texel() treats a sample: 0 takes it as it is (premultiplied), 1 multiplies colour by alpha
  // first, 2 spreads the single channel over all four.
  float texType;
  // A ShaderType stored as a float so that the record stays a plain float array. The shader has no
  // accessor for it; setUniforms reads it on this side to pick the program.
  float type;
};
static_assert(sizeof(GLVXfragUniforms) == 176, "the uniform record is 11 vectors");

// The whole state of the renderer. It is allocated with calloc and released with free, so its
// members must be plain data for which all bits zero is a valid start. The arrays calls, paths,
// verts and uniforms are filled during a frame; renderCancel sets their counts back to 0 but keeps
// their memory for the next one.
struct GLVXcontext {
  GLVXprogram programs[PROGRAM_COUNT];
  int program;  // the index of the program in use, -1 for none
  int flush;    // counts the flushes
  GLVXimageSlot* images;
  float view[2];
  // Ids come from lastImageId, which only counts up. A slot may be reused but its old id is not,
  // so a stale id finds nothing instead of somebody else's image.
  int nimages, cimages, lastImageId;
  GLuint vertBuf;
  GLsizeiptr vertBufBytes;  // the storage the buffer has on the card
  // The distance in bytes from one uniform record to the next, set in renderCreate.
  int fragSize;
  int flags;
  GLVXdrawCall* calls;
  int ccalls, ncalls;
  GLVXpathSpan* paths;
  int cpaths, npaths;
  VXvertex* verts;
  int cverts, nverts;
  unsigned char* uniforms;
  // Both count records and not bytes; multiply by fragSize to get a position in uniforms.
  int cuniforms, nuniforms;
  // State cache.
  GLuint boundTexture;
  // The cached stencil values mirror what was last sent to GL, so that unchanged state costs no
  // call. They are valid within a flush, because renderFlush sets GL and the cache together at its
  // start. A direct glStencilMask or glStencilFunc elsewhere would make them lie.
  GLuint stencilMask;
  GLenum stencilFunc;
  GLint stencilFuncRef;
  GLuint stencilFuncMask;
  // Strokes mark their pixels with their own stencil value (1..255) instead
  // of clearing behind them; the stencil is cleared once these run out, before
  // a fill (which counts from 0) and at the end of the frame.
  GLint strokeRef;
  GLVXblendFactors blend;
  bool floatTextures;  // single-channel float textures can be made
  // The OpenGL context current at creation, which holds every object of
  // the renderer (shim/glcontext.h).
  std::uint64_t glContext;
};

const char* kShaderHeader = "#define VECGFX_GL2 1\n#define UNIFORMARRAY_SIZE 11\n\n";

// Turns view coordinates with y pointing down into clip space. In an 800 x 600 view the vertex
// (400, 0) becomes (0, 1), the middle of the top edge. fpos keeps the untransformed position, from
// which the fragment shader works out paint and scissor.
const char* kVertShader =
    "uniform vec2 viewSize;\n"
    "attribute vec2 vertex;\n"
    "attribute vec2 tcoord;\n"
    "varying vec2 ftcoord;\n"
    "varying vec2 fpos;\n"
    "void main(void) {\n"
    "  ftcoord = tcoord;\n"
    "  fpos = vertex;\n"
    "  gl_Position = vec4(2.0*vertex.x/viewSize.x - 1.0, 1.0 - 2.0*vertex.y/viewSize.y, 0, 1);\n"
    "}\n";

// sdroundrect gives the signed distance to a rounded rectangle, negative inside. With ext (50, 20)
// and rad 5, the point (60, 0) gives d = (15, -15), so 15 - 5 = 10 units outside. The gradient
// turns this distance into a mix of the two colours over the width of feather. strokeMask fades
// across the strip in ftcoord.x and towards its ends in ftcoord.y. With a colour map, the red
// value of the result becomes the coordinate looked up in the map.
const char* kFragShader =
    "uniform vec4 frag[UNIFORMARRAY_SIZE];\n"
    "uniform sampler2D tex;\n"
    "uniform sampler2D colormapTex;\n"
    "varying vec2 ftcoord;\n"
    "varying vec2 fpos;\n"
    "#define scissorMat mat3(frag[0].xyz, frag[1].xyz, frag[2].xyz)\n"
    "#define paintMat mat3(frag[3].xyz, frag[4].xyz, frag[5].xyz)\n"
    "#define innerCol frag[6]\n"
    "#define outerCol frag[7]\n"
    "#define scissorExt frag[8].xy\n"
    "#define scissorScale frag[8].zw\n"
    "#define extent frag[9].xy\n"
    "#define radius frag[9].z\n"
    "#define feather frag[9].w\n"
    "#define strokeMult frag[10].x\n"
    "#define strokeThr frag[10].y\n"
    "#define texType int(frag[10].z)\n"

    "float sdroundrect(vec2 pt, vec2 ext, float rad) {\n"
    "  vec2 ext2 = ext - vec2(rad, rad);\n"
    "  vec2 d = abs(pt) - ext2;\n"
    "  return min(max(d.x, d.y), 0.0) + length(max(d, 0.0)) - rad;\n"
    "}\n"
    "float scissorMask(vec2 p) {\n"
    "  vec2 sc = (abs((scissorMat * vec3(p, 1.0)).xy) - scissorExt);\n"
    "  sc = vec2(0.5, 0.5) - sc * scissorScale;\n"
    "  return clamp(sc.x, 0.0, 1.0) * clamp(sc.y, 0.0, 1.0);\n"
    "}\n"
    "#ifdef EDGE_AA\n"
    "float strokeMask() {\n"
    "  return min(1.0, (1.0 - abs(ftcoord.x*2.0 - 1.0))*strokeMult) * min(1.0, ftcoord.y);\n"
    "}\n"
    "#endif\n"
    "vec4 texel(vec2 pt) {\n"
    "  vec4 c = texture2D(tex, pt);\n"
    "  if (texType == 1) c = vec4(c.xyz*c.w, c.w);\n"
    "  if (texType == 2) c = vec4(c.x);\n"
    "  return c;\n"
    "}\n"
    "void main(void) {\n"
    "  vec4 result;\n"
    "  float scissor = scissorMask(fpos);\n"
    "#ifdef EDGE_AA\n"
    "  float strokeAlpha = strokeMask();\n"
    "  if (strokeAlpha < strokeThr) discard;\n"
    "#else\n"
    "  float strokeAlpha = 1.0;\n"
    "#endif\n"
    "#if SHADER_TYPE == 0\n"
    "  vec2 pt = (paintMat * vec3(fpos, 1.0)).xy;\n"
    "  float d = clamp((sdroundrect(pt, extent, radius) + feather*0.5) / feather, 0.0, 1.0);\n"
    "  result = mix(innerCol, outerCol, d) * strokeAlpha * scissor;\n"
    "#elif SHADER_TYPE == 1\n"
    "  vec2 pt = (paintMat * vec3(fpos, 1.0)).xy / extent;\n"
    "  result = texel(pt) * innerCol * strokeAlpha * scissor;\n"
    "#elif SHADER_TYPE == 2\n"
    "  result = vec4(1, 1, 1, 1);\n"
    "#else\n"
    "  result = texel(ftcoord) * scissor * innerCol;\n"
    "#endif\n"
    "#if USE_COLORMAP\n"
    "  vec2 ct = vec2(result.x, 0.0);\n"
    "  result = texture2D(colormapTex, ct);\n"
    "#endif\n"
    "  gl_FragColor = result;\n"
    "}\n";

int maxi(int a, int b) { return a > b ? a : b; }

void checkError(GLVXcontext* gl, const char* where) {
  // Without the debug flag the error state of GL is left untouched. With it, one pending error is
  // taken and printed at a time.
  if (!(gl->flags & VX_CREATE_DEBUG)) return;
  GLenum err = glGetError();
  if (err != GL_NO_ERROR) printf("Error %08x after %s\n", err, where);
}

// Grows an array so that it holds `need` more entries than `count`.
template <typename T>
bool reserve(T*& array, int& capacity, int count, int need, int minimum) {
  if (count + need <= capacity) return true;
  // Half of the old capacity is added on top of the need, so that many small additions cause few
  // reallocations. With a minimum of 128, the first entry gives a capacity of 128, and the 129th
  // gives 129 + 64 = 193.
  int c = maxi(count + need, minimum) + capacity / 2;
  // The result goes into a separate pointer first: when realloc fails the old block is still valid
  // and still owned by the array, so the caller loses nothing. After success, pointers into the
  // old array must not be used.
  T* p = (T*)realloc(array, sizeof(T) * (size_t)c);
  if (!p) return false;
  array = p;
  capacity = c;
  return true;
}

// Adds n entries to a growing array; the index of the first, -1 when memory
// runs out.
template <typename T>
int append(T*& array, int& capacity, int& count, int n, int minimum) {
  if (!reserve(array, capacity, count, n, minimum)) return -1;
  int first = count;
  count += n;
  return first;
}

GLVXimageSlot* findImage(GLVXcontext* gl, int id) {
  // Free slots carry id 0, so without this test a lookup of "no image" would return one of them.
  // The pointer returned below holds until allocImage grows the table.
  if (id <= 0) return nullptr;
  for (int i = 0; i < gl->nimages; i++)
    if (gl->images[i].id == id) return &gl->images[i];
  return nullptr;
}

// The cache stands for texture unit 0. Whoever binds on another unit has to go round this
// function, as drawConvexFill does for the colour map.
void bindTexture(GLVXcontext* gl, GLuint tex) {
  if (gl->boundTexture != tex) {
    gl->boundTexture = tex;
    glBindTexture(GL_TEXTURE_2D, tex);
  }
}

void setStencilMask(GLVXcontext* gl, GLuint mask) {
  if (gl->stencilMask != mask) {
    gl->stencilMask = mask;
    glStencilMask(mask);
  }
}

void setStencilFunc(GLVXcontext* gl, GLenum func, GLint ref = 0) {
  // The compare mask is 0xff for every caller, but it is still part of the test: renderFlush
  // starts the cache with 0xffffffff, which forces the first call of a flush through to GL.
  if (gl->stencilFunc != func || gl->stencilFuncRef != ref || gl->stencilFuncMask != 0xff) {
    gl->stencilFunc = func;
    gl->stencilFuncRef = ref;
    gl->stencilFuncMask = 0xff;
    glStencilFunc(func, ref, 0xff);
  }
}

// Zeroes the stencil where strokes left their marks.
void clearStrokeMarks(GLVXcontext* gl) {
  if (gl->strokeRef == 0) return;
  // glClear respects the stencil write mask, so the mask must let all eight bits through before
  // the clear, or marks would survive.
  setStencilMask(gl, 0xff);
  glClearStencil(0);
  glClear(GL_STENCIL_BUFFER_BIT);
  gl->strokeRef = 0;
}

void setBlend(GLVXcontext* gl, const GLVXblendFactors& b) {
  if (gl->blend.srcRGB != b.srcRGB || gl->blend.dstRGB != b.dstRGB || gl->blend.srcAlpha != b.srcAlpha ||
      gl->blend.dstAlpha != b.dstAlpha) {
    gl->blend = b;
    glBlendFuncSeparate(b.srcRGB, b.dstRGB, b.srcAlpha, b.dstAlpha);
  }
}

// The GL's log of a shader or program (up to 512 bytes) through getLog.
std::string infoLog(GLuint id, void (*getLog)(GLuint, GLsizei, GLsizei*, GLchar*)) {
  GLchar log[512 + 1];
  GLsizei length = 0;
  // The buffer has one byte more than the 512 offered to GL. The length is clamped to 0..512
  // before it is used as an index, so that the terminator lands inside the buffer whatever length
  // comes back.
  getLog(id, 512, &length, log);
  log[length < 0 ? 0 : length > 512 ? 512 : length] = 0;
  return log;
}

bool checkShader(GLuint shader, const char* name, const char* type) {
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return true;
  printf("Shader %s/%s error:\n%s\n", name, type, infoLog(shader, glGetShaderInfoLog).c_str());
  return false;
}

bool checkProgram(GLuint prog, const char* name) {
  GLint status = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &status);
  if (status == GL_TRUE) return true;
  printf("Program %s error:\n%s\n", name, infoLog(prog, glGetProgramInfoLog).c_str());
  return false;
}

// The releases below delete in the context the renderer's objects were made
// in (glContext, shim/glcontext.h), whichever is current; when it went, the
// objects went with it and only their names are forgotten.
void deleteShader(GLVXshader* s, bool inContext) {
  if (inContext) {
    if (s->prog) glDeleteProgram(s->prog);
    if (s->vert) glDeleteShader(s->vert);
    if (s->frag) glDeleteShader(s->frag);
  }
  *s = GLVXshader{};
}

// Compiles both stages from the header, the option defines and the shared source, in that order,
// since the source tests the defines. On failure the names made so far stay in *shader, and the
// caller releases them with deleteShader.
bool createShader(GLVXshader* shader, const char* name, const char* options) {
  const char* vsrc[3] = {kShaderHeader, options, kVertShader};
  const char* fsrc[3] = {kShaderHeader, options, kFragShader};
  *shader = GLVXshader{};
  shader->prog = glCreateProgram();
  shader->vert = glCreateShader(GL_VERTEX_SHADER);
  shader->frag = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(shader->vert, 3, vsrc, nullptr);
  glShaderSource(shader->frag, 3, fsrc, nullptr);
  glCompileShader(shader->vert);
  if (!checkShader(shader->vert, name, "vert")) return false;
  glCompileShader(shader->frag);
  if (!checkShader(shader->frag, name, "frag")) return false;
  glAttachShader(shader->prog, shader->vert);
  glAttachShader(shader->prog, shader->frag);
  // Attribute locations take effect at link time, so they must be bound before glLinkProgram. 0
  // and 1 are the indices that renderFlush enables and points into the vertex buffer.
  glBindAttribLocation(shader->prog, 0, "vertex");
  glBindAttribLocation(shader->prog, 1, "tcoord");
  glLinkProgram(shader->prog);
  return checkProgram(shader->prog, name);
}

// The program of a paint kind (SHADER_*), compiled when the context is made;
// null when it does not build.
GLVXprogram* programFor(GLVXcontext* gl, int type, bool colormap) {
  // Two neighbouring entries per kind, the second with a colour map: SHADER_FILLIMG (1) with a map
  // gives 1 * 2 + 1 = 3, and SHADER_IMG (3) with a map gives 7, the last index.
  int index = (type & 3) * 2 + (colormap ? 1 : 0);
  GLVXprogram* p = &gl->programs[index];
  if (p->failed) return nullptr;
  if (p->shader.prog == 0) {
    char options[96];
    // The longest text is 18 + 22 + 23 = 63 characters, which fits the 96 bytes. New options have
    // to keep within that, since snprintf would cut the text off in the middle of a define.
    snprintf(options, sizeof options, "%s#define SHADER_TYPE %d\n#define USE_COLORMAP %d\n",
             (gl->flags & VX_CREATE_ANTIALIAS) ? "#define EDGE_AA 1\n" : "", type & 3, colormap ? 1 : 0);
    if (!createShader(&p->shader, "shader", options)) {
      deleteShader(&p->shader, true);  // in the context that builds it
      p->failed = true;
      return nullptr;
    }
    p->locViewSize = glGetUniformLocation(p->shader.prog, "viewSize");
    p->locTex = glGetUniformLocation(p->shader.prog, "tex");
    p->locFrag = glGetUniformLocation(p->shader.prog, "frag");
    p->locColormapTex = glGetUniformLocation(p->shader.prog, "colormapTex");
    // No flush has this number, so the first useProgram will send the view size and the texture
    // units.
    p->flush = -1;
    checkError(gl, "uniform locations");
  }
  return p;
}

// Switches to the program of a paint kind, giving it this flush's view.
GLVXprogram* useProgram(GLVXcontext* gl, int type, bool colormap) {
  GLVXprogram* p = programFor(gl, type, colormap);
  if (!p) return nullptr;
  int index = int(p - gl->programs);
  if (gl->program != index) {
    glUseProgram(p->shader.prog);
    gl->program = index;
  }
  // Runs after glUseProgram, because glUniform calls act on the program in use. The view may
  // change between flushes but not within one, so once per program and flush is enough. Unit 0
  // holds the paint's image, unit 1 the colour map.
  if (p->flush != gl->flush) {
    glUniform1i(p->locTex, 0);
    glUniform1i(p->locColormapTex, 1);
    glUniform2fv(p->locViewSize, 1, gl->view);
    p->flush = gl->flush;
  }
  return p;
}

int renderCreate(void* uptr) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  checkError(gl, "init");
  if (!GLEW_VERSION_2_0) {
    fprintf(stderr, "vecgfx: the OpenGL context is older than 2.0 (no shaders)\n");
    return 0;
  }
  // 0 would be a valid index, and calloc left it at that; -1 makes the first useProgram really
  // switch.
  gl->program = -1;
  // Every paint kind's program now, with and without a colour map: a program
  // that does not build refuses the context here (its log printed), rather
  // than leaving the draws of its kind out later.
  for (int type = SHADER_FILLGRAD; type <= SHADER_IMG; type++)
    for (bool colormap : {false, true})
      if (!programFor(gl, type, colormap)) return 0;
  const char* missing = vxGL2MissingFloatTextures();
  gl->floatTextures = missing == nullptr;
  if (missing) fprintf(stderr, "vecgfx: float images cannot be drawn: %s\n", missing);
  glGenBuffers(1, &gl->vertBuf);
  // The stride is 176 + 4 = 180 bytes, so records start at 0, 180, 360 and so on. It has to stay a
  // multiple of 4, because fragAt reads the bytes there as floats.
  gl->fragSize = sizeof(GLVXfragUniforms) + 4;
  checkError(gl, "create done");
  glFinish();
  return 1;
}

// A free slot, or a new one at the end; null when the array cannot grow.
// A free slot of the image table, given a new id and texture tex (w x h, of
// type, with flags); null when the table cannot grow.
GLVXimageSlot* allocImage(GLVXcontext* gl, GLuint tex, int w, int h, int type, int flags) {
  GLVXimageSlot* slot = nullptr;
  for (int i = 0; i < gl->nimages && !slot; i++)
    if (gl->images[i].id == 0) slot = &gl->images[i];
  if (!slot) {
    int at = append(gl->images, gl->cimages, gl->nimages, 1, 4);
    if (at < 0) return nullptr;
    slot = &gl->images[at];
  }
  *slot = GLVXimageSlot{++gl->lastImageId, tex, w, h, type, flags};
  return slot;
}

void restoreUnpack() {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

// Makes a texture and returns its image id, or 0 when float textures are unavailable, the size is
// out of range or the table cannot grow. data may be null, which reserves storage without defining
// the pixels; vxluCreateFramebuffer passes null for its image.
int renderCreateTexture(void* uptr, int type, int w, int h, int imageFlags, const unsigned char* data) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  bool isFloat = (imageFlags & VX_IMAGE_FLOAT) != 0;
  if (isFloat && !gl->floatTextures) return 0;
  // A size the card cannot hold would give an id for a texture that is not
  // there (drawn black); say so instead.
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  if (w < 0 || h < 0 || w > maxSize || h > maxSize) return 0;
  // The slot is taken before the texture is generated, so a failure here leaves no GL object
  // behind. Nothing below adds images, so the pointer stays valid to the end.
  GLVXimageSlot* slot = allocImage(gl, 0, w, h, type, imageFlags);
  if (!slot) return 0;
  glGenTextures(1, &slot->tex);
  bindTexture(gl, slot->tex);

  // Rows of one-byte or tightly packed pixels need not end on a multiple of 4: a single-channel
  // row 5 pixels wide takes 5 bytes, where GL's default alignment would step 8 and shear the
  // image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, isFloat ? 4 : 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  bool mipmaps = (imageFlags & VX_IMAGE_MIPMAPS) != 0;
  // Must come before glTexImage2D, since GL builds the smaller levels when the base level is
  // uploaded with this parameter set.
  if (mipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  if (isFloat)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, w, h, 0, GL_RED, GL_FLOAT, data);
  else if (type == VX_TEX_RGBA)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RED, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, data);

  bool nearest = (imageFlags & VX_IMAGE_NEAREST_FILTER) != 0;
  GLint minFilter =
      nearest ? (mipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST) : (mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (imageFlags & VX_IMAGE_REPEAT_X) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (imageFlags & VX_IMAGE_REPEAT_Y) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  restoreUnpack();
  checkError(gl, "create tex");
  bindTexture(gl, 0);
  return slot->id;
}

int renderDeleteTexture(void* uptr, int image) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  GLVXimageSlot* slot = findImage(gl, image);
  if (!slot) return 0;
  // With VX_IMAGE_KEEP_HANDLE the texture belongs to whoever supplied it, so only the slot is
  // given up.
  if (slot->tex != 0 && !(slot->flags & VX_IMAGE_KEEP_HANDLE)) {
    // GL may give a deleted name to the next texture. If the cache still held it, bindTexture
    // would take the new texture for already bound and skip the call.
    if (gl->boundTexture == slot->tex) gl->boundTexture = 0;
    SHIM_GLContextScope own(gl->glContext);
    if (own.Current()) glDeleteTextures(1, &slot->tex);
  }
  *slot = GLVXimageSlot{};
  return 1;
}

// data points at the whole image, not at the changed rectangle; row length and skips pick the
// rectangle out of it. In an image 512 wide, x = 10 and y = 4 start the read at pixel 4 * 512 + 10
// = 2058. Returns 0 for an unknown id.
int renderUpdateTexture(void* uptr, int image, int x, int y, int w, int h, const unsigned char* data) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  GLVXimageSlot* slot = findImage(gl, image);
  if (!slot) return 0;
  bindTexture(gl, slot->tex);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, slot->width);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, x);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, y);
  if (slot->flags & VX_IMAGE_FLOAT)
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RED, GL_FLOAT, data);
  else if (slot->type == VX_TEX_RGBA)
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, data);
  else
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_RED, GL_UNSIGNED_BYTE, data);
  restoreUnpack();
  bindTexture(gl, 0);
  return 1;
}

int renderGetTextureSize(void* uptr, int image, int* w, int* h) {
  GLVXimageSlot* slot = findImage((GLVXcontext*)uptr, image);
  if (!slot) return 0;
  *w = slot->width;
  *h = slot->height;
  return 1;
}

// Just remembers the size. useProgram hands it to the programs at the next flush, so it must be
// set before renderFlush; the GL viewport itself is not touched here.
void renderViewport(void* uptr, int width, int height, float) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  gl->view[0] = (float)width;
  gl->view[1] = (float)height;
}

// Drops what the frame has recorded without drawing it. renderFlush ends with it too, and so
// starts the next frame with empty arrays.
void renderCancel(void* uptr) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  gl->nverts = gl->npaths = gl->ncalls = gl->nuniforms = 0;
}

GLenum convertBlendFactor(int factor) {
  switch (factor) {
    case VX_ZERO: return GL_ZERO;
    case VX_ONE: return GL_ONE;
    case VX_SRC_COLOR: return GL_SRC_COLOR;
    case VX_ONE_MINUS_SRC_COLOR: return GL_ONE_MINUS_SRC_COLOR;
    case VX_DST_COLOR: return GL_DST_COLOR;
    case VX_ONE_MINUS_DST_COLOR: return GL_ONE_MINUS_DST_COLOR;
    case VX_SRC_ALPHA: return GL_SRC_ALPHA;
    case VX_ONE_MINUS_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case VX_DST_ALPHA: return GL_DST_ALPHA;
    case VX_ONE_MINUS_DST_ALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case VX_SRC_ALPHA_SATURATE: return GL_SRC_ALPHA_SATURATE;
    // Serves as a mark for an unknown factor, which blendCompositeOperation looks for; it is not
    // meant to reach glBlendFuncSeparate.
    default: return GL_INVALID_ENUM;
  }
}

GLVXblendFactors blendCompositeOperation(VXcompositeOperationState op) {
  GLVXblendFactors b{convertBlendFactor(op.srcRGB), convertBlendFactor(op.dstRGB), convertBlendFactor(op.srcAlpha),
                     convertBlendFactor(op.dstAlpha)};
  // One unknown factor replaces all four, as a mixture of requested and default factors would be
  // no sensible operation. The fallback is source-over for premultiplied colours, matching what
  // convertPaint and the shader produce.
  if (b.srcRGB == GL_INVALID_ENUM || b.dstRGB == GL_INVALID_ENUM || b.srcAlpha == GL_INVALID_ENUM ||
      b.dstAlpha == GL_INVALID_ENUM)
    b = GLVXblendFactors{GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA};
  return b;
}

VXrgba premulColor(VXrgba c) { return VXrgba{c.r * c.a, c.g * c.a, c.b * c.a, c.a}; }

// A 2x3 transform as three columns of a 3x3 matrix, each padded to four floats.
void xformToMat3x4(float* m, const float* t) {
  // The shader multiplies this by (x, y, 1). The translation t = {1, 0, 0, 1, 10, 20} gives the
  // columns (1, 0, 0), (0, 1, 0) and (10, 20, 1), which move a point by (10, 20). The fourth float
  // of each column is padding, because the uniforms are vectors of four.
  const float cols[12] = {t[0], t[1], 0, 0, t[2], t[3], 0, 0, t[4], t[5], 1, 0};
  memcpy(m, cols, sizeof cols);
}

// Fills one uniform record from paint and scissor. Both matrices are inverses, because the shader
// goes from a position in the view back into the paint's or the scissor's own space. width and
// fringe set the antialiasing ramp, strokeThr the discard threshold.
void convertPaint(GLVXcontext* gl, GLVXfragUniforms* frag, const VXpaint* paint, const VXscissor* scissor, float width,
                  float fringe, float strokeThr) {
  float invxform[6];
  *frag = GLVXfragUniforms{};
  frag->innerCol = premulColor(paint->innerColor);
  frag->outerCol = premulColor(paint->outerColor);
  // A negative extent means no scissor. The matrix stays zero, so each pixel maps to (0, 0): 0 - 1
  // = -1 in the shader, then 0.5 + 1 = 1.5, clamped to 1, which leaves everything visible.
  if (scissor->extent[0] < -0.5f || scissor->extent[1] < -0.5f) {
    frag->scissorExt[0] = frag->scissorExt[1] = 1.0f;
    frag->scissorScale[0] = frag->scissorScale[1] = 1.0f;
  } else {
    const float* x = scissor->xform;
    vxTransformInverse(invxform, x);
    xformToMat3x4(frag->scissorMat, invxform);
    frag->scissorExt[0] = scissor->extent[0];
    frag->scissorExt[1] = scissor->extent[1];
    // The scale turns distances in scissor space back into view units, measured in fringes, so the
    // edge fades over one fringe however the scissor is scaled. Exactly on the edge the shader
    // gets 0.5.
    frag->scissorScale[0] = sqrtf(x[0] * x[0] + x[2] * x[2]) / fringe;
    frag->scissorScale[1] = sqrtf(x[1] * x[1] + x[3] * x[3]) / fringe;
  }
  frag->extent[0] = paint->extent[0];
  frag->extent[1] = paint->extent[1];
  // The steepness of the coverage ramp across a stroke. Width 3 and fringe 1 give (1.5 + 0.5) / 1
  // = 2, so full coverage is reached a quarter of the way across. Fills pass the fringe as their
  // width and get 1.
  frag->strokeMult = (width * 0.5f + fringe * 0.5f) / fringe;
  frag->strokeThr = strokeThr;

  if (paint->image != 0) {
    GLVXimageSlot* slot = findImage(gl, paint->image);
    if (!slot) return;
    // Mirrors the image about the middle of its height: it is moved by half the height, scaled by
    // -1 in y and moved back, all before the paint's own transform. With a height of 100, row 30
    // changes places with row 70.
    if (slot->flags & VX_IMAGE_FLIP_Y) {
      float m1[6], m2[6];
      vxTransformTranslate(m1, 0.0f, frag->extent[1] * 0.5f);
      vxTransformMultiply(m1, paint->xform);
      vxTransformScale(m2, 1.0f, -1.0f);
      vxTransformMultiply(m2, m1);
      vxTransformTranslate(m1, 0.0f, -frag->extent[1] * 0.5f);
      vxTransformMultiply(m1, m2);
      vxTransformInverse(invxform, m1);
    } else {
      vxTransformInverse(invxform, paint->xform);
    }
    frag->type = SHADER_FILLIMG;
    if (slot->type == VX_TEX_RGBA)
      frag->texType = (slot->flags & VX_IMAGE_PREMULTIPLIED_ALPHA) ? 0.0f : 1.0f;
    else
      frag->texType = 2.0f;
  } else {
    frag->type = SHADER_FILLGRAD;
    frag->radius = paint->radius;
    frag->feather = paint->feather;
    vxTransformInverse(invxform, paint->xform);
  }
  xformToMat3x4(frag->paintMat, invxform);
}

// The pointer holds until allocFragUniforms next grows the store, so fetch it after the last
// allocation.
GLVXfragUniforms* fragAt(GLVXcontext* gl, int offset) { return (GLVXfragUniforms*)&gl->uniforms[offset]; }

// The program of the record's paint, then the record and the image.
void setUniforms(GLVXcontext* gl, int uniformOffset, int image, bool colormap = false) {
  const GLVXfragUniforms* frag = fragAt(gl, uniformOffset);
  // The program has to be in use before glUniform4fv, which writes to the current one. The pointer
  // is not tested here: renderFlush has already asked haveProgramsFor about the same record and
  // colour-map choice, and the two must keep agreeing.
  GLVXprogram* p = useProgram(gl, int(frag->type), colormap);
  // Reads 11 vectors starting at the first member, that is, the whole record as one array. This is
  // why the struct may hold nothing but floats without gaps.
  glUniform4fv(p->locFrag, UNIFORMARRAY_SIZE, &frag->scissorMat[0]);
  if (image != 0) {
    GLVXimageSlot* slot = findImage(gl, image);
    bindTexture(gl, slot ? slot->tex : 0);
    checkError(gl, "tex paint tex");
  } else {
    bindTexture(gl, 0);
  }
}

// Whether the programs of the call's records compile (the first, and the
// second where the call has two).
bool haveProgramsFor(GLVXcontext* gl, const GLVXdrawCall* call) {
  bool two = call->type == CALL_FILL || (call->type == CALL_STROKE && (gl->flags & VX_CREATE_STENCIL_STROKES));
  bool colormap = call->type == CALL_CONVEXFILL && findImage(gl, call->colormap) != nullptr;
  for (int i = 0; i < (two ? 2 : 1); i++)
    if (!programFor(gl, int(fragAt(gl, call->uniformOffset + i * gl->fragSize)->type), colormap)) return false;
  return true;
}

// Fills shapes that may be concave, have holes or cross themselves, in three passes: count
// windings in the stencil with colour writes off, draw the antialiased fringe outside the shape,
// then cover the bounds where the count is not zero. The call's first uniform record serves the
// counting, the second the paint.
void drawFill(GLVXcontext* gl, const GLVXdrawCall* call) {
  const GLVXpathSpan* paths = &gl->paths[call->pathOffset];
  // Counting starts from 0, so marks left by earlier strokes would be taken for windings.
  clearStrokeMarks(gl);
  glEnable(GL_STENCIL_TEST);
  setStencilMask(gl, 0xff);
  setStencilFunc(gl, GL_ALWAYS);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  // Winding count in the stencil: front faces add, back faces subtract.
  setUniforms(gl, call->uniformOffset, 0);
  checkError(gl, "fill simple");
  // The wrapping operations let the count pass below zero and come back: a back face and then a
  // front face go 0, 255, 0. Saturating ones would stop at 0 and end at 1.
  glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
  glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
  // Back faces must be drawn to be subtracted, so culling is off for this pass alone.
  glDisable(GL_CULL_FACE);
  for (int i = 0; i < call->pathCount; i++) glDrawArrays(GL_TRIANGLE_FAN, paths[i].fillOffset, paths[i].fillCount);
  glEnable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  setUniforms(gl, call->uniformOffset + gl->fragSize, call->image);
  checkError(gl, "fill fill");
  if (gl->flags & VX_CREATE_ANTIALIAS) {
    // The fringe is drawn where the count is 0, that is, outside the shape, so it does not blend a
    // second time over pixels that the cover pass paints. The stencil is kept for that pass.
    setStencilFunc(gl, GL_EQUAL);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    for (int i = 0; i < call->pathCount; i++)
      glDrawArrays(GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
  }
  // Cover the bounds where the count is non-zero, clearing it as it goes.
  setStencilFunc(gl, GL_NOTEQUAL);
  // All three outcomes write 0, so the bounds are left clean for the next fill without a glClear.
  // This relies on the quad covering everything the fans touched.
  glStencilOp(GL_ZERO, GL_ZERO, GL_ZERO);
  glDrawArrays(GL_TRIANGLE_STRIP, call->triangleOffset, call->triangleCount);
  glDisable(GL_STENCIL_TEST);
}

// A single convex path covers no pixel twice, so its fan is drawn straight to the colour buffer
// without the stencil. This is also the one call type that applies a colour map.
void drawConvexFill(GLVXcontext* gl, const GLVXdrawCall* call) {
  const GLVXpathSpan* paths = &gl->paths[call->pathOffset];
  // An unknown or deleted colour-map id means no colour map.
  GLVXimageSlot* colormap = findImage(gl, call->colormap);
  if (colormap) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, colormap->tex);
    // Back to unit 0 before setUniforms, as bindTexture assumes that this unit is active.
    glActiveTexture(GL_TEXTURE0);
  }
  setUniforms(gl, call->uniformOffset, call->image, colormap != nullptr);
  checkError(gl, "convex fill");
  for (int i = 0; i < call->pathCount; i++) glDrawArrays(GL_TRIANGLE_FAN, paths[i].fillOffset, paths[i].fillCount);
  if ((gl->flags & (VX_CREATE_ANTIALIAS | VX_CREATE_NO_CONVEX_FRINGE)) == VX_CREATE_ANTIALIAS)
    for (int i = 0; i < call->pathCount; i++)
      if (paths[i].strokeCount > 0) glDrawArrays(GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
}

void drawStrokeStrips(const GLVXpathSpan* paths, int n) {
  for (int i = 0; i < n; i++) glDrawArrays(GL_TRIANGLE_STRIP, paths[i].strokeOffset, paths[i].strokeCount);
}

void drawStroke(GLVXcontext* gl, const GLVXdrawCall* call) {
  const GLVXpathSpan* paths = &gl->paths[call->pathOffset];
  if (!(gl->flags & VX_CREATE_STENCIL_STROKES)) {
    setUniforms(gl, call->uniformOffset, call->image);
    checkError(gl, "stroke fill");
    drawStrokeStrips(paths, call->pathCount);
    return;
  }
  // The stencil has eight bits, so 255 is the last value to give out. After the clear strokeRef is
  // 0 and this stroke gets 1.
  if (gl->strokeRef == 255) clearStrokeMarks(gl);
  // A new value for each stroke: stroke 2 still draws over pixels marked 1 by its predecessor, so
  // different strokes blend with each other, while a stroke that crosses itself does not.
  GLint ref = ++gl->strokeRef;
  glEnable(GL_STENCIL_TEST);
  setStencilMask(gl, 0xff);
  // The opaque middle of the stroke, marking what it covers with this
  // stroke's value, so that no pixel of it blends twice.
  setStencilFunc(gl, GL_NOTEQUAL, ref);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  // The second record has the threshold 1 - 0.5 / 255, about 0.998, so the shader discards all but
  // the fully covered pixels. Discarded ones do not reach the stencil and stay open for the edge
  // pass.
  setUniforms(gl, call->uniformOffset + gl->fragSize, call->image);
  checkError(gl, "stroke fill 0");
  drawStrokeStrips(paths, call->pathCount);
  // The antialiased edges where the middle did not draw.
  setUniforms(gl, call->uniformOffset, call->image);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  checkError(gl, "stroke fill 1");
  drawStrokeStrips(paths, call->pathCount);
  glDisable(GL_STENCIL_TEST);
}

void drawTriangles(GLVXcontext* gl, const GLVXdrawCall* call) {
  setUniforms(gl, call->uniformOffset, call->image);
  checkError(gl, "triangles fill");
  glDrawArrays(GL_TRIANGLES, call->triangleOffset, call->triangleCount);
}

// The frame's vertices into the buffer bound to GL_ARRAY_BUFFER, into the
// storage it already has when that is large enough (new storage each frame
// costs the driver fresh memory every time).
void uploadVerts(GLVXcontext* gl) {
  GLsizeiptr bytes = gl->nverts * (GLsizeiptr)sizeof(VXvertex);
  if (bytes > gl->vertBufBytes) {
    // Half as much again is reserved: 6000 bytes make a buffer of 9000, and a following frame of
    // 8000 bytes fits without new storage.
    gl->vertBufBytes = bytes + bytes / 2;
    glBufferData(GL_ARRAY_BUFFER, gl->vertBufBytes, nullptr, GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, gl->verts);
}

// Draws the recorded calls in order and empties the frame. Other code may have used the GL context
// since the last flush, so the state needed here is set outright and the cache is set to match,
// instead of trusting old values. With nothing recorded, GL is not touched.
void renderFlush(void* uptr) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  if (gl->ncalls > 0) {
    gl->flush++;
    gl->program = -1;
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xffffffff);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glStencilFunc(GL_ALWAYS, 0, 0xffffffff);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl->boundTexture = 0;
    gl->stencilMask = 0xffffffff;
    gl->stencilFunc = GL_ALWAYS;
    gl->stencilFuncRef = 0;
    gl->stencilFuncMask = 0xffffffff;
    gl->strokeRef = 0;
    // No real factor equals this, so the first setBlend of the flush is certain to reach GL.
    gl->blend = GLVXblendFactors{GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM, GL_INVALID_ENUM};

    glBindBuffer(GL_ARRAY_BUFFER, gl->vertBuf);
    uploadVerts(gl);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // The position is the first two floats of a vertex and the texture coordinate the next two, so
    // VXvertex must keep that layout. With a buffer bound, the last argument is a byte offset into
    // it and not an address.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(VXvertex), (const GLvoid*)(size_t)0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(VXvertex), (const GLvoid*)(0 + 2 * sizeof(float)));

    for (int i = 0; i < gl->ncalls; i++) {
      const GLVXdrawCall* call = &gl->calls[i];
      if (!haveProgramsFor(gl, call)) continue;
      setBlend(gl, call->blend);
      switch (call->type) {
        case CALL_FILL: drawFill(gl, call); break;
        case CALL_CONVEXFILL: drawConvexFill(gl, call); break;
        case CALL_STROKE: drawStroke(gl, call); break;
        case CALL_TRIANGLES: drawTriangles(gl, call); break;
        default: break;
      }
    }

    // The stencil is left as it was found: zero.
    clearStrokeMarks(gl);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glDisable(GL_CULL_FACE);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    gl->program = -1;
    bindTexture(gl, 0);
  }
  renderCancel(gl);
}

// An upper bound: for strokes the fill vertices are counted although copyPathVerts leaves them
// out, so some reserved vertices may stay unused.
int maxVertCount(const VXpath* paths, int npaths) {
  int count = 0;
  for (int i = 0; i < npaths; i++) count += paths[i].nfill + paths[i].nstroke;
  return count;
}

// The pointer returned is valid until the next allocCall. Growing paths, vertices or uniforms does
// not move it, which lets the render functions fill it in while they allocate.
GLVXdrawCall* allocCall(GLVXcontext* gl) {
  if (!reserve(gl->calls, gl->ccalls, gl->ncalls, 1, 128)) return nullptr;
  GLVXdrawCall* call = &gl->calls[gl->ncalls++];
  *call = GLVXdrawCall{};
  return call;
}

int allocPaths(GLVXcontext* gl, int n) { return append(gl->paths, gl->cpaths, gl->npaths, n, 128); }

int allocVerts(GLVXcontext* gl, int n) { return append(gl->verts, gl->cverts, gl->nverts, n, 4096); }

// Returns the byte offset of n new uniform records.
int allocFragUniforms(GLVXcontext* gl, int n) {
  if (gl->nuniforms + n > gl->cuniforms) {
    int c = maxi(gl->nuniforms + n, 128) + gl->cuniforms / 2;
    unsigned char* p = (unsigned char*)realloc(gl->uniforms, (size_t)gl->fragSize * (size_t)c);
    if (!p) return -1;
    gl->uniforms = p;
    gl->cuniforms = c;
  }
  // Reservations are contiguous: if two records are in use, two more start at byte 360 and the
  // second of them at 540.
  int offset = gl->nuniforms * gl->fragSize;
  gl->nuniforms += n;
  return offset;
}

// Copies the paths' vertices (fill and/or stroke) into the frame's arrays.
void copyPathVerts(GLVXcontext* gl, GLVXpathSpan* span, const VXpath* path, int& offset, bool fill) {
  *span = GLVXpathSpan{};
  if (fill && path->nfill > 0) {
    span->fillOffset = offset;
    span->fillCount = path->nfill;
    memcpy(&gl->verts[offset], path->fill, sizeof(VXvertex) * (size_t)path->nfill);
    offset += path->nfill;
  }
  if (path->nstroke > 0) {
    span->strokeOffset = offset;
    span->strokeCount = path->nstroke;
    memcpy(&gl->verts[offset], path->stroke, sizeof(VXvertex) * (size_t)path->nstroke);
    offset += path->nstroke;
  }
}

// Gives call one fragment uniform record converted from paint; false when
// the store cannot grow.
bool paintUniform(GLVXcontext* gl, GLVXdrawCall* call, const VXpaint* paint, const VXscissor* scissor, float width,
                  float fringe) {
  call->uniformOffset = allocFragUniforms(gl, 1);
  if (call->uniformOffset == -1) return false;
  convertPaint(gl, fragAt(gl, call->uniformOffset), paint, scissor, width, fringe, -1.0f);
  return true;
}

// Records a fill and draws nothing yet. The vertices of all paths come first in the array,
// followed, for a shape that is not a single convex path, by a quad over bounds. Without memory
// the call is dropped and the frame goes on.
void renderFill(void* uptr, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor, float fringe,
                const float* bounds, const VXpath* paths, int npaths, int colormap) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  GLVXdrawCall* call = allocCall(gl);
  if (!call) return;
  call->type = CALL_FILL;
  call->triangleCount = 4;
  call->pathOffset = allocPaths(gl, npaths);
  if (call->pathOffset == -1) goto error;
  call->pathCount = npaths;
  call->image = paint->image;
  call->blend = blendCompositeOperation(op);
  call->colormap = colormap;
  if (npaths == 1 && paths[0].convex) {
    call->type = CALL_CONVEXFILL;
    call->triangleCount = 0;
  }
  {
    // Reserved in one go, so the array cannot move while it is being filled. The 4 vertices of the
    // quad are included; for a convex fill triangleCount is already 0.
    int offset = allocVerts(gl, maxVertCount(paths, npaths) + call->triangleCount);
    if (offset == -1) goto error;
    for (int i = 0; i < npaths; i++) copyPathVerts(gl, &gl->paths[call->pathOffset + i], &paths[i], offset, true);
    if (call->type == CALL_FILL) {
      call->triangleOffset = offset;
      VXvertex* quad = &gl->verts[offset];
      // Corners in strip order. The texture coordinate (0.5, 1) is the centre of a stroke, where
      // strokeMask gives 1, so the quad is painted at full strength.
      quad[0] = VXvertex{bounds[2], bounds[3], 0.5f, 1.0f};
      quad[1] = VXvertex{bounds[2], bounds[1], 0.5f, 1.0f};
      quad[2] = VXvertex{bounds[0], bounds[3], 0.5f, 1.0f};
      quad[3] = VXvertex{bounds[0], bounds[1], 0.5f, 1.0f};
      call->uniformOffset = allocFragUniforms(gl, 2);
      if (call->uniformOffset == -1) goto error;
      GLVXfragUniforms* simple = fragAt(gl, call->uniformOffset);
      *simple = GLVXfragUniforms{};
      // The counting pass must reach the stencil for every pixel, so nothing may be discarded.
      simple->strokeThr = -1.0f;
      simple->type = SHADER_SIMPLE;
      convertPaint(gl, fragAt(gl, call->uniformOffset + gl->fragSize), paint, scissor, fringe, fringe, -1.0f);
    } else {
      if (!paintUniform(gl, call, paint, scissor, fringe, fringe)) goto error;
    }
  }
  return;
error:
  // The failing call is the last one, so lowering the count removes it. Paths and vertices already
  // reserved for it stay unused until renderCancel.
  if (gl->ncalls > 0) gl->ncalls--;
}

// Records a stroke. With VX_CREATE_STENCIL_STROKES it needs two uniform records, the first for the
// soft edges and the second for the opaque middle; drawStroke uses them in the opposite order.
void renderStroke(void* uptr, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor, float fringe,
                  float strokeWidth, const VXpath* paths, int npaths) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  GLVXdrawCall* call = allocCall(gl);
  if (!call) return;
  call->type = CALL_STROKE;
  call->pathOffset = allocPaths(gl, npaths);
  if (call->pathOffset == -1) goto error;
  call->pathCount = npaths;
  call->image = paint->image;
  call->blend = blendCompositeOperation(op);
  {
    int offset = allocVerts(gl, maxVertCount(paths, npaths));
    if (offset == -1) goto error;
    for (int i = 0; i < npaths; i++) copyPathVerts(gl, &gl->paths[call->pathOffset + i], &paths[i], offset, false);
    if (gl->flags & VX_CREATE_STENCIL_STROKES) {
      call->uniformOffset = allocFragUniforms(gl, 2);
      if (call->uniformOffset == -1) goto error;
      convertPaint(gl, fragAt(gl, call->uniformOffset), paint, scissor, strokeWidth, fringe, -1.0f);
      convertPaint(gl, fragAt(gl, call->uniformOffset + gl->fragSize), paint, scissor, strokeWidth, fringe,
                   1.0f - 0.5f / 255.0f);
    } else {
      if (!paintUniform(gl, call, paint, scissor, strokeWidth, fringe)) goto error;
    }
  }
  return;
error:
  if (gl->ncalls > 0) gl->ncalls--;
}

void renderTriangles(void* uptr, VXpaint* paint, VXcompositeOperationState op, VXscissor* scissor,
                     const VXvertex* verts, int nverts) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  GLVXdrawCall* call = allocCall(gl);
  if (!call) return;
  call->type = CALL_TRIANGLES;
  call->image = paint->image;
  call->blend = blendCompositeOperation(op);
  call->triangleOffset = allocVerts(gl, nverts);
  if (call->triangleOffset == -1) goto error;
  call->triangleCount = nverts;
  memcpy(&gl->verts[call->triangleOffset], verts, sizeof(VXvertex) * (size_t)nverts);
  if (!paintUniform(gl, call, paint, scissor, 1.0f, 1.0f)) goto error;
  // Set after paintUniform, because convertPaint writes its own type there. This one samples the
  // image at the vertices' texture coordinates; texType from convertPaint still applies.
  fragAt(gl, call->uniformOffset)->type = SHADER_IMG;
  return;
error:
  if (gl->ncalls > 0) gl->ncalls--;
}

// Also runs on a context whose creation failed halfway, so each name is tested before it is
// deleted. Textures marked VX_IMAGE_KEEP_HANDLE are left to their owner. The memory on this side
// is freed even when the GL context is gone.
void renderDelete(void* uptr) {
  GLVXcontext* gl = (GLVXcontext*)uptr;
  if (!gl) return;
  SHIM_GLContextScope own(gl->glContext);
  for (GLVXprogram& p : gl->programs) deleteShader(&p.shader, own.Current());
  if (own.Current()) {
    if (gl->vertBuf) glDeleteBuffers(1, &gl->vertBuf);
    for (int i = 0; i < gl->nimages; i++)
      if (gl->images[i].tex != 0 && !(gl->images[i].flags & VX_IMAGE_KEEP_HANDLE))
        glDeleteTextures(1, &gl->images[i].tex);
  }
  free(gl->images);
  free(gl->paths);
  free(gl->verts);
  free(gl->uniforms);
  free(gl->calls);
  free(gl);
}

GLVXcontext* backend(VXcontext* ctx) { return (GLVXcontext*)vxInternalParams(ctx)->userPtr; }

}  // namespace

// Null when float images can be made, otherwise a text saying what is lacking. OpenGL 3.0 contains
// both features; before it, one extension brings the float storage and the other the
// single-channel formats, so both are needed. GLEW must have been initialised.
const char* vxGL2MissingFloatTextures() {
  if (GLEW_VERSION_3_0) return nullptr;
  if (!GLEW_ARB_texture_float && !GLEW_ARB_texture_rg)
    return "OpenGL 3.0, or the extensions GL_ARB_texture_float and GL_ARB_texture_rg, are missing";
  if (!GLEW_ARB_texture_float) return "OpenGL 3.0, or the extension GL_ARB_texture_float, is missing";
  if (!GLEW_ARB_texture_rg) return "OpenGL 3.0, or the extension GL_ARB_texture_rg, is missing";
  return nullptr;
}

// The OpenGL context that is to hold the renderer must be current here, since it is recorded for
// later releases and the programs are built at once. Returns null on failure.
VXcontext* vxCreateGL2(int flags) {
  GLVXcontext* gl = (GLVXcontext*)calloc(1, sizeof(GLVXcontext));
  if (!gl) return nullptr;
  VXrendererOps ops{};
  ops.userPtr = gl;
  ops.edgeAntiAlias = flags & VX_CREATE_ANTIALIAS ? 1 : 0;
  ops.renderCreate = renderCreate;
  ops.renderCreateTexture = renderCreateTexture;
  ops.renderDeleteTexture = renderDeleteTexture;
  ops.renderUpdateTexture = renderUpdateTexture;
  ops.renderGetTextureSize = renderGetTextureSize;
  ops.renderViewport = renderViewport;
  ops.renderCancel = renderCancel;
  ops.renderFlush = renderFlush;
  ops.renderFill = renderFill;
  ops.renderStroke = renderStroke;
  ops.renderTriangles = renderTriangles;
  ops.renderDelete = renderDelete;
  gl->flags = flags;
  gl->glContext = SHIM_CurrentGLContext();
  // On failure vxCreateInternal frees the back end through renderDelete.
  return vxCreateInternal(&ops);
}

void vxDeleteGL2(VXcontext* ctx) { vxDeleteInternal(ctx); }

// Wraps an existing texture in an image id, or returns 0 when the table cannot grow. Without
// VX_IMAGE_KEEP_HANDLE in imageFlags the renderer takes the texture over and deletes it together
// with the image.
int vxlCreateImageFromHandleGL2(VXcontext* ctx, unsigned int textureId, int w, int h, int imageFlags) {
  GLVXcontext* gl = backend(ctx);
  GLVXimageSlot* slot = allocImage(gl, textureId, w, h, VX_TEX_RGBA, imageFlags);
  return slot ? slot->id : 0;
}

unsigned int vxlImageHandleGL2(VXcontext* ctx, int image) {
  GLVXimageSlot* slot = findImage(backend(ctx), image);
  return slot ? slot->tex : 0;
}

// Makes an image that can be drawn into, with a depth and stencil buffer, since fills need the
// stencil. The caller's framebuffer and renderbuffer bindings are put back before returning. The
// result is null on failure and is released with vxluDeleteFramebuffer.
VXLUframebuffer* vxluCreateFramebuffer(VXcontext* ctx, int w, int h, int imageFlags) {
  GLint defaultFBO = 0, defaultRBO = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &defaultFBO);
  glGetIntegerv(GL_RENDERBUFFER_BINDING_EXT, &defaultRBO);
  VXLUframebuffer* fb = (VXLUframebuffer*)calloc(1, sizeof(VXLUframebuffer));
  if (!fb) return nullptr;
  fb->ctx = ctx;
  // GL stores a rendered picture with its bottom row first, hence the flip when it is used as a
  // paint, and blending leaves its colours premultiplied.
  fb->image = vxCreateImageRGBA(ctx, w, h, imageFlags | VX_IMAGE_FLIP_Y | VX_IMAGE_PREMULTIPLIED_ALPHA, nullptr);
  fb->texture = vxlImageHandleGL2(ctx, fb->image);
  glGenFramebuffersEXT(1, &fb->fbo);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb->fbo);
  glGenRenderbuffersEXT(1, &fb->rbo);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, fb->rbo);
  glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, w, h);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, fb->texture, 0);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, fb->rbo);
  glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, fb->rbo);
  bool complete = fb->image != 0 && glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, (GLuint)defaultFBO);
  glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, (GLuint)defaultRBO);
  if (!complete) {
    // Handles a half-made object too: members that were not created are 0 and are skipped.
    vxluDeleteFramebuffer(fb);
    return nullptr;
  }
  return fb;
}

void vxluBindFramebuffer(VXLUframebuffer* fb) {
  static GLint defaultFBO = -1;
  // What is bound at the very first call is remembered for the rest of the program and is what a
  // null fb returns to. That first call must therefore come while the default framebuffer is
  // bound.
  if (defaultFBO == -1) glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &defaultFBO);
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fb ? fb->fbo : (GLuint)defaultFBO);
}

void vxluDeleteFramebuffer(VXLUframebuffer* fb) {
  if (!fb) return;
  // Reads the back end through fb->ctx, so framebuffers have to be deleted before their vector
  // context.
  SHIM_GLContextScope own(backend(fb->ctx)->glContext);
  if (own.Current()) {
    if (fb->fbo) glDeleteFramebuffersEXT(1, &fb->fbo);
    if (fb->rbo) glDeleteRenderbuffersEXT(1, &fb->rbo);
  }
  if (fb->image > 0) vxDeleteImage(fb->ctx, fb->image);
  free(fb);
}
