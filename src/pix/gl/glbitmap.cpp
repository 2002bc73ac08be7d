// OpenGL framebuffer bitmaps (see glbitmap.h).
#include "pix/gl/glbitmap.h"

#include <GL/glew.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "pix/blit.h"
#include "pix/combine.h"
#include "pix/rect.h"
#include "shim/glcontext.h"

bool PIX_GLBitmap::mVexelOptimGL = false;

namespace {

void colorOf(PIX_pixel c, GLubyte& r, GLubyte& g, GLubyte& b) {
  r = (GLubyte)PIX_GETR(c);
  g = (GLubyte)PIX_GETG(c);
  b = (GLubyte)PIX_GETB(c);
}

// The integer weight 0..256 of a combine: the weight, scaled by the colour's
// alpha with the source-alpha bit, as the software combiners take it.
int copyWeight(PIX_pixel colour, float alpha, int mode) {
  float w = pix_detail::clampAlpha(alpha);
  if (mode & PIX_COMBINE_SRCALPHA) w = w * (float)PIX_GETA(colour) / 255.0f;
  return (int)(w * 256.0f);
}

// Blending that mixes source and destination by a constant weight on all four
// channels, like the software copy combiner; full weight replaces.
void setCopyBlend(int ia) {
  if (ia >= 256) {
    glDisable(GL_BLEND);
    return;
  }
  glEnable(GL_BLEND);
  glBlendColor(0.0f, 0.0f, 0.0f, (float)ia / 256.0f);
  glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
}

// The colour and blending of a drawing operation. The copy mode replaces or
// mixes exactly as in memory; every other mode blends source over destination.
void setDrawColor(PIX_pixel colour, float alpha, int mode) {
  if ((mode & PIX_COMBINE_MASK) != PIX_COMBINE_COPY) {
    SetGLColor(colour, alpha, mode);
    return;
  }
  GLubyte r, g, b;
  colorOf(colour, r, g, b);
  glColor4ub(r, g, b, (GLubyte)PIX_GETA(colour));
  setCopyBlend(copyWeight(colour, alpha, mode));
}

// Blending of a blit, as the software combiners do it: copy without source
// alpha mixes by the weight (full weight replaces); with source alpha the
// colour goes over by the source's alpha times the weight and the alpha adds
// up; other modes blend source over destination. Returns the weight the
// source's alpha is to be scaled by.
float setBlitBlend(float alpha, int mode) {
  float w = pix_detail::clampAlpha(alpha);
  if ((mode & 0x100FF) == PIX_COMBINE_COPY) {
    setCopyBlend((int)(w * 256.0f));
    return 1.0f;
  }
  glEnable(GL_BLEND);
  if ((mode & 0x100FF) == PIX_COMBINE_SRCALPHA) {
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
    return w;
  }
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  return 1.0f;
}

void texturedQuad(float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1, float alpha = 1.0f) {
  glColor4f(1.0f, 1.0f, 1.0f, alpha);
  glBegin(GL_POLYGON);
  glTexCoord2f(s0, t0);
  glVertex2f(x0, y0);
  glTexCoord2f(s1, t0);
  glVertex2f(x1, y0);
  glTexCoord2f(s1, t1);
  glVertex2f(x1, y1);
  glTexCoord2f(s0, t1);
  glVertex2f(x0, y1);
  glEnd();
}

// Corners and ends farther from the bitmap than this lose the card's
// precision (and beyond about 1e9 pixels nothing is drawn): shapes reaching
// that far are cut to the bitmap and a pixel's margin around it first, which
// covers the same pixels.
const double kFarReach = 65536.0;

bool isFar(double x, double y) { return std::fabs(x) > kFarReach || std::fabs(y) > kFarReach; }

// One axis of a scaled blit: the destination from d0 to d1 shows the source
// from s0 to s1 (either way round: a mirrored blit runs backwards), and the
// whole source pixels first .. end - 1 are read.
struct BlitAxis {
  float d0, d1, s0, s1;
  int first, end;
};

// Maps the source span from s over the signed width sw (negative: mirrored,
// read from s back towards s + sw) onto the destination from d over dw, cut
// to the source's limit pixels as the memory blit reads them. A zero width
// stretches the one source pixel the memory blit reads there (none at a
// whole position) over the destination. A destination reaching far out is
// cut to the bitmap's dlimit pixels and a pixel's margin (worked out in
// double, its source positions moved in step). False when no source pixel
// is read or nothing is left to draw.
bool MapBlitAxis(float s, float sw, int d, int dw, int limit, int dlimit, BlitAxis* a) {
  if (!std::isfinite(s) || !std::isfinite(sw)) return false;
  double d0, d1;  // the destination ends
  if (sw == 0.0f) {
    // In double, as the memory blit computes it: in float, s + 0.999999
    // rounds up to s + 1 from s = 32 on and would read the column at s.
    int c = (int)std::floor(s), end = (int)std::min<double>(limit, (double)s + 0.999999);
    if (c < 0 || c >= end) return false;
    *a = {(float)d, (float)d + (float)dw, c + 0.5f, c + 0.5f, c, c + 1};
    d0 = d, d1 = (double)d + dw;
  } else {
    float lo = std::fmax(std::fmin(s, s + sw), 0.0f), hi = std::fmin(std::fmax(s, s + sw), (float)limit);
    if (!(hi > lo)) return false;
    float k = (float)dw / sw;
    // Mirrored, the source's high end lands at the destination's start.
    float s0 = sw > 0.0f ? lo : hi, s1 = sw > 0.0f ? hi : lo;
    *a = {d + (s0 - s) * k, d + (s1 - s) * k, s0, s1, (int)std::floor(lo), (int)std::ceil(hi)};
    const double kd = (double)dw / sw;
    d0 = d + (s0 - (double)s) * kd, d1 = d + (s1 - (double)s) * kd;
  }
  if (!isFar(d0, d1)) return true;
  const double lo = std::max(std::min(d0, d1), -1.0), hi = std::min(std::max(d0, d1), dlimit + 1.0);
  if (!(hi > lo)) return false;
  const double s0 = a->s0, s1 = a->s1;
  auto source = [&](double at) { return s0 + (at - d0) / (d1 - d0) * (s1 - s0); };
  const double n0 = d0 < d1 ? lo : hi, n1 = d0 < d1 ? hi : lo;
  a->d0 = (float)n0, a->d1 = (float)n1, a->s0 = (float)source(n0), a->s1 = (float)source(n1);
  return true;
}

// A convex polygon of up to 7 corners: a triangle cut by up to four lines.
struct Corners {
  double x[8], y[8];
  int n = 0;
};

// The part of a convex polygon where a·x + b·y + c >= 0.
Corners cutPolygon(const Corners& in, double a, double b, double c) {
  Corners out;
  for (int i = 0; i < in.n; i++) {
    int j = (i + 1) % in.n;
    double si = a * in.x[i] + b * in.y[i] + c, sj = a * in.x[j] + b * in.y[j] + c;
    if (si >= 0) out.x[out.n] = in.x[i], out.y[out.n++] = in.y[i];
    if ((si >= 0) != (sj >= 0)) {
      double t = si / (si - sj);
      out.x[out.n] = in.x[i] + t * (in.x[j] - in.x[i]);
      out.y[out.n++] = in.y[i] + t * (in.y[j] - in.y[i]);
    }
  }
  return out;
}

// Cuts the segment to the w x h bitmap plus a pixel's margin; false when
// nothing of it is left. The start moves back towards its old place by whole
// multiples of `period` pixels along the major axis (0: not at all), so that a
// stipple pattern keeps its phase.
bool cutSegment(double& x1, double& y1, double& x2, double& y2, double w, double h, double period) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x1 + 1, w + 1 - x1, y1 + 1, h + 1 - y1};
  double t0 = 0.0, t1 = 1.0;
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0.0) {
      if (q[i] < 0.0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0.0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  const double major = std::max(std::fabs(dx), std::fabs(dy));
  if (period > 0.0 && major > 0.0) t0 = std::floor(t0 * major / period) * period / major;
  const double sx = x1, sy = y1;
  x1 = sx + t0 * dx, y1 = sy + t0 * dy;
  x2 = sx + t1 * dx, y2 = sy + t1 * dy;
  return true;
}

bool finiteEnds(float x1, float y1, float x2, float y2) {
  return std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
}

// One segment between pixel centres, cut first when an end lies far out;
// false when nothing of it is left.
bool segmentVertices(float fx1, float fy1, float fx2, float fy2, double w, double h, double period, double v[4]) {
  double x1 = fx1 + 0.5, y1 = fy1 + 0.5, x2 = fx2 + 0.5, y2 = fy2 + 0.5;
  if ((isFar(x1, y1) || isFar(x2, y2)) && !cutSegment(x1, y1, x2, y2, w, h, period)) return false;
  v[0] = x1, v[1] = y1, v[2] = x2, v[3] = y2;
  return true;
}

void setRectFilter(GLuint tex, GLint filter) {
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, tex);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, filter);
}

}  // namespace

void SetGLColor(PIX_pixel colour, float alpha, int mode) {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_BLEND);
  float a = ((mode & PIX_COMBINE_SRCALPHA) ? (float)PIX_GETA(colour) : 255.0f) * alpha;
  int ia = a >= 255.0f ? 255 : a > 0.0f ? (int)a : 0;
  GLubyte r, g, b;
  colorOf(colour, r, g, b);
  glColor4ub(r, g, b, (GLubyte)ia);
}

void SetGLAliasing(bool antialias) {
  if (antialias)
    glEnable(GL_LINE_SMOOTH);
  else
    glDisable(GL_LINE_SMOOTH);
}

PIX_GLBitmap::~PIX_GLBitmap() { ReleaseFBO(); }

void PIX_GLBitmap::Init(PIX_IBitmap* cpu, int w, int h) {
  m_cpu = cpu;
  if (w > 0 && h > 0) CreateFBO(w, h);
}

void PIX_GLBitmap::DefineStorage(int w, int h) {
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, m_tex);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_RECTANGLE_ARB, m_tex, 0);
  if (m_depthStencil) {
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, m_depthStencil);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, w, h);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_depthStencil);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, m_depthStencil);
  }
}

void PIX_GLBitmap::CreateFBO(int w, int h) {
  if (m_fbo) ReleaseFBO();
  m_context = SHIM_CurrentGLContext();
  glGenFramebuffersEXT(1, &m_fbo);
  if (m_fbo) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_fbo);
    glGenTextures(1, &m_tex);
    glGenRenderbuffersEXT(1, &m_depthStencil);
    if (m_tex) DefineStorage(w, h);
  }
  // The stencil starts at zero, as vector fills expect it.
  if (BindFBO()) glClear(GL_STENCIL_BUFFER_BIT);
}

void PIX_GLBitmap::ReleaseFBO() {
  if (m_fbo || m_tex || m_depthStencil) {
    SHIM_GLContextScope own(m_context);
    if (own.Current()) {
      if (m_fbo) glDeleteFramebuffersEXT(1, &m_fbo);
      if (m_tex) glDeleteTextures(1, &m_tex);
      if (m_depthStencil) glDeleteRenderbuffersEXT(1, &m_depthStencil);
    }
  }
  m_fbo = m_tex = m_depthStencil = 0;
}

bool PIX_GLBitmap::BindFBO() {
  if (!m_fbo) return false;
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_fbo);
  GLenum status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT && m_depthStencil) {
    // A driver that refuses the depth-stencil buffer still gets colour.
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, 0);
    glDeleteRenderbuffersEXT(1, &m_depthStencil);
    m_depthStencil = 0;
    status = glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
  }
  if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
    ReleaseFBO();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return false;
  }
  int w = getWidth(), h = getHeight();
  glViewport(0, 0, w, h);
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, (double)w, 0.0, (double)h, -1.0, 1.0);
  glMatrixMode((GLenum)mode);
  return true;
}

bool PIX_GLBitmap::UnBindFBO() {
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT;
}

// Draws w x h pixels of a CPU raster from (sx, sy) at (dx, dy) of the bound
// framebuffer in one call, whatever the raster's row span.
void PIX_GLBitmap::UploadRows(PIX_IBitmap* src, int dx, int dy, int sx, int sy, int w, int h) {
  PIX_pixel* bits = src->getBits();
  if (!bits || w <= 0 || h <= 0) return;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, src->getRowSpan());
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, sx);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, sy);
  glWindowPos2i(dx, dy);
  glDrawPixels(w, h, GL_BGRA, GL_UNSIGNED_BYTE, bits);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

bool PIX_GLBitmap::FramebufferToGPU() {
  if (!BindFBO()) {
    // The card's copy is gone; the mirror is all there is.
    if (m_sync == SYNC_GPU) m_sync = SYNC_CPU;
    return false;
  }
  if (m_sync == SYNC_CPU) {
    glDisable(GL_BLEND);
    UploadRows(m_cpu, 0, 0, 0, 0, getWidth(), getHeight());
  }
  m_sync = SYNC_GPU;
  return true;
}

void PIX_GLBitmap::FramebufferFromGPU() {
  if (m_sync == SYNC_GPU && BindFBO()) {
    PIX_pixel* bits = m_cpu->getBits();
    if (bits) {
      glPixelStorei(GL_PACK_ALIGNMENT, 4);
      glPixelStorei(GL_PACK_ROW_LENGTH, m_cpu->getRowSpan());
      glReadPixels(0, 0, getWidth(), getHeight(), GL_BGRA, GL_UNSIGNED_BYTE, bits);
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
  }
  m_sync = SYNC_CPU;
}

PIX_pixel* PIX_GLBitmap::getBits() {
  FramebufferFromGPU();
  return m_cpu->getBits();
}

bool PIX_GLBitmap::resize(int w, int h) {
  int cw = getWidth(), ch = getHeight();
  if (cw == w && ch == h) return false;
  bool positive = w >= 1 && h >= 1;
  if (cw == 0 && ch == 0 && positive) {
    // A mirror that cannot be had leaves the bitmap empty, as it was.
    m_cpu->resize(w, h);
    if (getWidth() != w || getHeight() != h) return false;
    CreateFBO(w, h);
    return true;
  }
  bool keepOnCard = m_fbo && m_tex && positive;
  int state = m_sync;
  if (keepOnCard) FramebufferFromGPU();
  if (!ResizeMirror(w, h)) return false;
  if (keepOnCard) {
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_fbo);
    DefineStorage(w, h);
    // Bound with the mirror's new size: the viewport and projection follow it.
    if (BindFBO()) {
      glClear(GL_STENCIL_BUFFER_BIT);
      // The next GPU operation uploads the kept image (state 2), unless
      // neither copy was known to be newer.
      if (state == SYNC_UNKNOWN) m_sync = SYNC_UNKNOWN;
      return true;
    }
  }
  ReleaseFBO();
  return true;
}

bool PIX_GLBitmap::ResizeMirror(int w, int h) {
  if (w < 1 || h < 1) {
    m_cpu->resize(w, h);
    return true;
  }
  int cw = getWidth(), ch = getHeight();
  PIX_MemBitmap kept(cw, ch, 4);
  if (kept.getWidth() != cw || kept.getHeight() != ch) return false;
  PIX_Blit(&kept, m_cpu, 0, 0, nullptr, 1.0f, PIX_COMBINE_COPY);
  m_cpu->resize(w, h);
  bool resized = getWidth() == w && getHeight() == h;
  if (!resized)
    m_cpu->resize(cw, ch);
  else
    PIX_Clear(m_cpu, 0);
  PIX_Blit(m_cpu, &kept, 0, 0, nullptr, 1.0f, PIX_COMBINE_COPY);
  return resized;
}

INT_PTR PIX_GLBitmap::Clear(const PIX_pixel* colour) {
  if (!colour || !FramebufferToGPU()) return 0;
  PIX_pixel c = *colour;
  glClearColor(PIX_GETR(c) / 255.0f, PIX_GETG(c) / 255.0f, PIX_GETB(c) / 255.0f, PIX_GETA(c) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return 1;
}

// Vertices sit on pixel centres, so that lines and points light the pixels
// the software rasteriser lights.
INT_PTR PIX_GLBitmap::Line(const PIX_Ext_Line_acceldata* r) {
  // Ends that are not numbers give no line: refused.
  if (!r || !finiteEnds(r->x1, r->y1, r->x2, r->y2) || !FramebufferToGPU()) return 0;
  double v[4];
  if (!segmentVertices(r->x1, r->y1, r->x2, r->y2, getWidth(), getHeight(), 0.0, v)) return 1;
  // Drawn towards the larger coordinate of its major axis: the card then
  // leaves out the last pixel, whichever way the caller gave the line.
  const bool xMajor = std::fabs(v[2] - v[0]) >= std::fabs(v[3] - v[1]);
  if (xMajor ? v[2] < v[0] : v[3] < v[1]) std::swap(v[0], v[2]), std::swap(v[1], v[3]);
  setDrawColor(r->color, r->alpha, r->mode);
  SetGLAliasing(r->aa);
  glBegin(GL_LINES);
  glVertex2d(v[0], v[1]);
  glVertex2d(v[2], v[3]);
  glEnd();
  if (!r->aa) {
    // OpenGL leaves a line's last pixel out; the software line draws it.
    glBegin(GL_POINTS);
    glVertex2d(v[2], v[3]);
    glEnd();
  }
  return 1;
}

INT_PTR PIX_GLBitmap::DashedLine(const PIX_Ext_DashedLine_acceldata* r) {
  if (!r || !finiteEnds(r->x1, r->y1, r->x2, r->y2) || !FramebufferToGPU()) return 0;
  // The card repeats the 16 bits of the pattern, each `factor` pixels long.
  const int factor = std::clamp(((long long)r->pxon + r->pxoff) / 2, 1LL, 256LL);
  double v[4];
  if (!segmentVertices(r->x1, r->y1, r->x2, r->y2, getWidth(), getHeight(), 16.0 * factor, v)) return 1;
  setDrawColor(r->color, r->alpha, r->mode);
  SetGLAliasing(r->aa);
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(factor, 0xAAAA);
  glBegin(GL_LINES);
  glVertex2d(v[0], v[1]);
  glVertex2d(v[2], v[3]);
  glEnd();
  glLineStipple(1, 0xFFFF);
  glDisable(GL_LINE_STIPPLE);
  return 1;
}

INT_PTR PIX_GLBitmap::FillRect(const PIX_Ext_FillRect_acceldata* r) {
  if (!r || !FramebufferToGPU()) return 0;
  // As in memory: a rectangle of no or negative size fills nothing, and one
  // reaching far outside is cut at the bitmap's edges (no corner overflows).
  long long x0 = std::max(r->x, 0), y0 = std::max(r->y, 0);
  long long x1 = std::min((long long)r->x + r->w, (long long)getWidth());
  long long y1 = std::min((long long)r->y + r->h, (long long)getHeight());
  if (r->w <= 0 || r->h <= 0 || x1 <= x0 || y1 <= y0) return 1;
  setDrawColor(r->color, r->alpha, r->mode);
  glBegin(GL_POLYGON);
  glVertex2i((GLint)x0, (GLint)y0);
  glVertex2i((GLint)x1, (GLint)y0);
  glVertex2i((GLint)x1, (GLint)y1);
  glVertex2i((GLint)x0, (GLint)y1);
  glEnd();
  return 1;
}

INT_PTR PIX_GLBitmap::Blit(const PIX_Ext_Blit_acceldata* r) {
  // A blit within one bitmap would read the texture it draws into.
  if (!r || !r->src || r->src == this || r->src->isFlipped()) return 0;
  // A GL source (or a view onto one) makes its copy current and answers its
  // texture (binding its own framebuffer); any other source is drawn from its
  // pixels.
  int ox, oy;
  GLuint srcTex = SourceTexture(r->src, &ox, &oy);
  // A view onto this bitmap answers our own texture, which the card cannot
  // read while drawing into it: memory does the copy.
  if (srcTex && srcTex == m_tex) return 0;
  if (!FramebufferToGPU()) return 0;
  float alphaScale = setBlitBlend(r->alpha, r->mode);
  if (srcTex) {
    const float sx = (float)r->srcx + (float)ox, sy = (float)r->srcy + (float)oy;
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    setRectFilter(srcTex, GL_NEAREST);
    texturedQuad((float)r->dstx, (float)r->dsty, (float)(r->dstx + r->w), (float)(r->dsty + r->h), sx, sy,
                 sx + (float)r->w, sy + (float)r->h, alphaScale);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    glDisable(GL_TEXTURE_RECTANGLE_ARB);
  } else {
    glPixelTransferf(GL_ALPHA_SCALE, alphaScale);
    UploadRows(r->src, r->dstx, r->dsty, r->srcx, r->srcy, r->w, r->h);
    glPixelTransferf(GL_ALPHA_SCALE, 1.0f);
  }
  return 1;
}

INT_PTR PIX_GLBitmap::ScaledBlit(const PIX_Ext_ScaledBlit_acceldata* r) {
  if (!r || !r->src || r->src == this || r->src->isFlipped()) return 0;
  if (r->dstw == 0 || r->dsth == 0) return 1;
  BlitAxis ax, ay;
  if (!MapBlitAxis(r->srcx, r->srcw, r->dstx, r->dstw, r->src->getWidth(), getWidth(), &ax) ||
      !MapBlitAxis(r->srcy, r->srch, r->dsty, r->dsth, r->src->getHeight(), getHeight(), &ay))
    return 1;

  int vx, vy;
  GLuint srcTex = SourceTexture(r->src, &vx, &vy);
  if (srcTex && srcTex == m_tex) return 0;  // a view onto this bitmap, as in Blit
  PIX_pixel* bits = srcTex ? nullptr : r->src->getBits();
  if (!srcTex && !bits) return 1;
  const int ix0 = ax.first, iy0 = ay.first, ix1 = ax.end, iy1 = ay.end;
  GLuint temp = 0;
  // A view onto a framebuffer bitmap: its rectangle is copied out of the
  // parent's framebuffer (bound by the texture query), so that filtering
  // stops at the view's edges as it does in memory.
  if (srcTex && dynamic_cast<PIX_GL_SubBitmap*>(r->src)) {
    glGenTextures(1, &temp);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, temp);
    glCopyTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, vx + ix0, vy + iy0, ix1 - ix0, iy1 - iy0, 0);
  }
  if (!FramebufferToGPU()) {
    if (temp) glDeleteTextures(1, &temp);
    return 0;
  }
  float alphaScale = setBlitBlend(r->alpha, r->mode);
  GLint filter = (r->mode & PIX_FILTER_MASK) ? GL_LINEAR : GL_NEAREST;
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  float ox = 0.0f, oy = 0.0f;  // source position of the texture's origin
  if (temp) {
    ox = (float)ix0;
    oy = (float)iy0;
    setRectFilter(temp, filter);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else if (srcTex) {
    setRectFilter(srcTex, filter);
  } else {
    // Upload just the clipped source rectangle.
    ox = (float)ix0;
    oy = (float)iy0;
    glGenTextures(1, &temp);
    setRectFilter(temp, filter);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, r->src->getRowSpan());
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, ix0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, iy0);
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, ix1 - ix0, iy1 - iy0, 0, GL_BGRA, GL_UNSIGNED_BYTE, bits);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  texturedQuad(ax.d0, ay.d0, ax.d1, ay.d1, ax.s0 - ox, ay.s0 - oy, ax.s1 - ox, ay.s1 - oy, alphaScale);
  if (temp) {
    glDeleteTextures(1, &temp);
  } else if (filter != GL_NEAREST) {
    setRectFilter(srcTex, GL_NEAREST);  // the source keeps its own filtering
  }
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  return 1;
}

// The texture that holds a source's pixels (0 for a raster in memory) and where
// the source's (0, 0) lies in it: a view (of a view...) onto a framebuffer
// bitmap answers that bitmap's texture, shifted by the view's place.
unsigned int PIX_GLBitmap::SourceTexture(PIX_IBitmap* src, int* ox, int* oy) {
  *ox = *oy = 0;
  while (PIX_GL_SubBitmap* view = dynamic_cast<PIX_GL_SubBitmap*>(src)) {
    if (!view->m_parent) return 0;
    *ox += view->m_x;
    *oy += view->m_y;
    src = view->m_parent;
  }
  return (unsigned int)src->Extended(PIX_EXT_GETTEXTURE, nullptr);
}

INT_PTR PIX_GLBitmap::DrawTriangle(const PIX_Ext_DrawTriangle_acceldata* r) {
  if (!r) return 0;
  Corners tri;
  tri.n = 3;
  for (int i = 0; i < 3; i++) {
    // A corner that is not a number has no triangle to draw.
    if (!std::isfinite(r->x[i]) || !std::isfinite(r->y[i])) return 0;
    tri.x[i] = std::trunc((double)r->x[i]);
    tri.y[i] = std::trunc((double)r->y[i]);
  }
  if (!FramebufferToGPU()) return 0;
  // Corners near the bitmap go to the card as they are.
  const double w = getWidth(), h = getHeight();
  Corners poly = tri;
  for (int i = 0; i < 3; i++) {
    if (isFar(tri.x[i], tri.y[i])) {
      poly = cutPolygon(poly, 1, 0, 1);       // x >= -1
      poly = cutPolygon(poly, -1, 0, w + 1);  // x <= w + 1
      poly = cutPolygon(poly, 0, 1, 1);       // y >= -1
      poly = cutPolygon(poly, 0, -1, h + 1);  // y <= h + 1
      break;
    }
  }
  if (poly.n < 3) return 1;  // wholly outside: nothing to draw
  const float alpha = r->params ? pix_detail::clampAlpha(r->params->alpha) : 1.0f;
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  glColor4f((float)r->r, (float)r->g, (float)r->b, alpha);
  glBegin(GL_TRIANGLE_FAN);
  for (int i = 0; i < poly.n; i++) glVertex2d(poly.x[i], poly.y[i]);
  glEnd();
  return 1;
}

INT_PTR PIX_GLBitmap::GetPixel(PIX_Ext_GetPixel_acceldata* r) {
  // Only worth it while the card's copy is the newer one; otherwise the
  // software path reads the mirror.
  if (!r || m_sync != SYNC_GPU || !FramebufferToGPU()) return 0;
  r->px = 0;
  if (r->x < 0 || r->y < 0 || r->x >= getWidth() || r->y >= getHeight()) return 1;
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(r->x, r->y, 1, 1, GL_BGRA, GL_UNSIGNED_BYTE, &r->px);
  return 1;
}

INT_PTR PIX_GLBitmap::PutPixel(const PIX_Ext_PutPixel_acceldata* r) {
  if (!r || !FramebufferToGPU()) return 0;
  setDrawColor(r->color, r->alpha, r->mode);
  glBegin(GL_POINTS);
  glVertex2f(r->x + 0.5f, r->y + 0.5f);
  glEnd();
  return 1;
}

INT_PTR PIX_GLBitmap::SetClip(const PIX_Ext_SetClip_data* r) {
  if (!FramebufferToGPU()) return 0;
  m_clipped = r != nullptr;
  if (!r) {
    for (int i = 0; i < 4; i++) glDisable(GL_CLIP_PLANE0 + i);
    return 1;
  }
  m_clip = *r;
  const GLdouble planes[4][4] = {{1, 0, 0, -(double)r->x},
                                 {-1, 0, 0, (double)r->x + r->w},
                                 {0, 1, 0, -(double)r->y},
                                 {0, -1, 0, (double)r->y + r->h}};
  // Planes are taken through the model-view matrix: give them in pixels.
  GLint mode = GL_MODELVIEW;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int i = 0; i < 4; i++) {
    glClipPlane(GL_CLIP_PLANE0 + i, planes[i]);
    glEnable(GL_CLIP_PLANE0 + i);
  }
  glPopMatrix();
  glMatrixMode((GLenum)mode);
  return 1;
}

INT_PTR PIX_GLBitmap::WindowBlit(const PIX_Ext_WindowBlit_data* r) {
  if (!r || !FramebufferToGPU()) return 0;
  glFinish();
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  setRectFilter(m_tex, GL_NEAREST);
  float w = (float)r->w, h = (float)r->h;
  texturedQuad(0.0f, 0.0f, w, h, 0.0f, h, w, 0.0f);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  return 1;
}

INT_PTR PIX_GLBitmap::Extended(int id, void* data) {
  switch (id) {
    case PIX_EXT_SUPPORTS: {
      INT_PTR op = (INT_PTR)data;
      return op >= PIX_EXT_CLEAR && op <= PIX_EXT_DRAWTRIANGLE;
    }
    case PIX_EXT_CLEAR: return Clear((const PIX_pixel*)data);
    case PIX_EXT_LINE: return Line((const PIX_Ext_Line_acceldata*)data);
    case PIX_EXT_FILLRECT: return FillRect((const PIX_Ext_FillRect_acceldata*)data);
    case PIX_EXT_DRAWCBEZIER:
    case PIX_EXT_DRAWGLYPH:
      // Drawn in memory by the caller, on the mirror that the card's copy is
      // read back into. A mirror that is already current is not sent up only
      // to be read back for every glyph of a text.
      if (m_sync != SYNC_CPU) FramebufferToGPU();
      return 0;
    case PIX_EXT_BLIT: return Blit((const PIX_Ext_Blit_acceldata*)data);
    case PIX_EXT_SCALEDBLIT: return ScaledBlit((const PIX_Ext_ScaledBlit_acceldata*)data);
    case PIX_EXT_GETTEXTURE: return FramebufferToGPU() ? (INT_PTR)m_tex : 0;
    case PIX_EXT_DASHEDLINE: return DashedLine((const PIX_Ext_DashedLine_acceldata*)data);
    case PIX_EXT_GETPIXEL: return GetPixel((PIX_Ext_GetPixel_acceldata*)data);
    case PIX_EXT_PUTPIXEL: return PutPixel((const PIX_Ext_PutPixel_acceldata*)data);
    case PIX_EXT_SETCLIP: return SetClip((const PIX_Ext_SetClip_data*)data);
    case PIX_EXT_WINDOWBLIT: return WindowBlit((const PIX_Ext_WindowBlit_data*)data);
    case PIX_EXT_FORGETSTATE: m_sync = SYNC_UNKNOWN; return 1;
    case PIX_EXT_DRAWTRIANGLE: return DrawTriangle((const PIX_Ext_DrawTriangle_acceldata*)data);
    default: return 0;
  }
}

PIX_GL_MemBitmap::PIX_GL_MemBitmap(int w, int h) : m_mem(w, h, 4) { Init(&m_mem, w, h); }

namespace {
// The length of [origin, origin + size) inside [0, limit); 0 when origin is
// outside it.
int InsideLength(int origin, int size, int limit) {
  if (origin < 0 || origin >= limit || size <= 0) return 0;
  return std::min(size, limit - origin);
}
}  // namespace

int PIX_GL_SubBitmap::VisibleWidth() {
  if (!m_parent || InsideLength(m_y, m_h, m_parent->getHeight()) == 0) return 0;
  return InsideLength(m_x, m_w, m_parent->getWidth());
}

int PIX_GL_SubBitmap::VisibleHeight() {
  if (!m_parent || InsideLength(m_x, m_w, m_parent->getWidth()) == 0) return 0;
  return InsideLength(m_y, m_h, m_parent->getHeight());
}

// The memory form covers only the parent's pixels: a view reaching past
// the parent is cut at its edges, one whose corner lies outside has none.
PIX_pixel* PIX_GL_SubBitmap::getBits() {
  if (VisibleWidth() == 0) return nullptr;
  PIX_pixel* bits = m_parent->getBits();
  return bits ? bits + m_x + (std::ptrdiff_t)m_y * m_parent->getRowSpan() : nullptr;
}

bool PIX_GL_SubBitmap::resize(int w, int h) {
  if (w == m_w && h == m_h) return false;
  m_w = w;
  m_h = h;
  return true;
}

PIX_IBitmap* PIX_GL_SubBitmap::Base(int* ox, int* oy, PIX_Ext_SetClip_data* area) {
  // Each level's rectangle cuts the area, which then moves into its parent.
  long long x0 = 0, y0 = 0, x1 = m_w, y1 = m_h, dx = 0, dy = 0;
  PIX_IBitmap* base = this;
  while (PIX_GL_SubBitmap* view = dynamic_cast<PIX_GL_SubBitmap*>(base)) {
    if (!view->m_parent) return nullptr;
    x0 = std::max(x0, 0LL), y0 = std::max(y0, 0LL);
    x1 = std::min(x1, (long long)view->m_w), y1 = std::min(y1, (long long)view->m_h);
    x0 += view->m_x, x1 += view->m_x, dx += view->m_x;
    y0 += view->m_y, y1 += view->m_y, dy += view->m_y;
    base = view->m_parent;
  }
  auto toInt = [](long long v) { return (int)std::clamp<long long>(v, INT_MIN, INT_MAX); };
  *ox = toInt(dx), *oy = toInt(dy);
  *area = {toInt(x0), toInt(y0), toInt(std::max(x1 - x0, 0LL)), toInt(std::max(y1 - y0, 0LL))};
  return base;
}

namespace {
// The part two clip rectangles share (empty when none).
PIX_Ext_SetClip_data Intersect(const PIX_Ext_SetClip_data& a, const PIX_Ext_SetClip_data& b) {
  long long x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  long long x1 = std::min((long long)a.x + a.w, (long long)b.x + b.w);
  long long y1 = std::min((long long)a.y + a.h, (long long)b.y + b.h);
  return {(int)x0, (int)y0, (int)std::max(x1 - x0, 0LL), (int)std::max(y1 - y0, 0LL)};
}
}  // namespace

// Accelerated operations take the view's coordinates into the base raster's
// and run there clipped to the view (and its enclosing views).
INT_PTR PIX_GL_SubBitmap::Extended(int id, void* data) {
  if (!m_parent) return 0;
  if (id == PIX_EXT_SUPPORTS) return m_parent->Extended(id, data);
  if (!data && id != PIX_EXT_GETTEXTURE && id != PIX_EXT_FORGETSTATE && id != PIX_EXT_SETCLIP) return 0;
  switch (id) {
    case PIX_EXT_CLEAR: {
      // A clear of the view fills its rectangle only.
      PIX_Ext_FillRect_acceldata fill{0, 0, m_w, m_h, *(const PIX_pixel*)data, 1.0f, PIX_COMBINE_COPY};
      return Extended(PIX_EXT_FILLRECT, &fill);
    }
    case PIX_EXT_GETPIXEL: {
      PIX_Ext_GetPixel_acceldata* g = (PIX_Ext_GetPixel_acceldata*)data;
      if (g->x < 0 || g->y < 0 || g->x >= m_w || g->y >= m_h) {
        g->px = 0;
        return 1;
      }
      PIX_Ext_GetPixel_acceldata moved{g->x + m_x, g->y + m_y, 0};
      INT_PTR done = m_parent->Extended(id, &moved);
      g->px = moved.px;
      return done;
    }
    case PIX_EXT_GETTEXTURE:
    case PIX_EXT_WINDOWBLIT:
    case PIX_EXT_FORGETSTATE: return m_parent->Extended(id, data);
    default: break;
  }
  int ox, oy;
  PIX_Ext_SetClip_data area;
  PIX_IBitmap* base = Base(&ox, &oy, &area);
  if (!base) return 0;
  if (id == PIX_EXT_SETCLIP) {
    if (data) {
      const PIX_Ext_SetClip_data* c = (const PIX_Ext_SetClip_data*)data;
      area = Intersect(area, {c->x + ox, c->y + oy, c->w, c->h});
    }
    return base->Extended(id, &area);
  }
  union {
    PIX_Ext_Line_acceldata line;
    PIX_Ext_DashedLine_acceldata dashed;
    PIX_Ext_FillRect_acceldata fill;
    PIX_Ext_Blit_acceldata blit;
    PIX_Ext_ScaledBlit_acceldata scaled;
    PIX_Ext_PutPixel_acceldata put;
    PIX_Ext_DrawTriangle_acceldata triangle;
  } moved;
  switch (id) {
    case PIX_EXT_LINE:
      moved.line = *(const PIX_Ext_Line_acceldata*)data;
      moved.line.x1 += ox, moved.line.x2 += ox, moved.line.y1 += oy, moved.line.y2 += oy;
      break;
    case PIX_EXT_DASHEDLINE:
      moved.dashed = *(const PIX_Ext_DashedLine_acceldata*)data;
      moved.dashed.x1 += ox, moved.dashed.x2 += ox, moved.dashed.y1 += oy, moved.dashed.y2 += oy;
      break;
    case PIX_EXT_FILLRECT:
      moved.fill = *(const PIX_Ext_FillRect_acceldata*)data;
      moved.fill.x += ox, moved.fill.y += oy;
      break;
    case PIX_EXT_BLIT:
      moved.blit = *(const PIX_Ext_Blit_acceldata*)data;
      moved.blit.dstx += ox, moved.blit.dsty += oy;
      break;
    case PIX_EXT_SCALEDBLIT:
      moved.scaled = *(const PIX_Ext_ScaledBlit_acceldata*)data;
      moved.scaled.dstx += ox, moved.scaled.dsty += oy;
      break;
    case PIX_EXT_PUTPIXEL:
      moved.put = *(const PIX_Ext_PutPixel_acceldata*)data;
      moved.put.x += ox, moved.put.y += oy;
      break;
    case PIX_EXT_DRAWTRIANGLE:
      moved.triangle = *(const PIX_Ext_DrawTriangle_acceldata*)data;
      for (int i = 0; i < 3; i++) moved.triangle.x[i] += (float)ox, moved.triangle.y[i] += (float)oy;
      break;
    default: return 0;
  }
  // A clip already set on the base raster cuts the view's too, and is set
  // back afterwards.
  PIX_GLBitmap* gl = dynamic_cast<PIX_GLBitmap*>(base);
  const PIX_Ext_SetClip_data* set = gl ? gl->GetClip() : nullptr;
  PIX_Ext_SetClip_data before = set ? *set : PIX_Ext_SetClip_data{0, 0, 0, 0};
  PIX_Ext_SetClip_data clip = set ? Intersect(area, before) : area;
  if (!base->Extended(PIX_EXT_SETCLIP, &clip)) return 0;
  INT_PTR done = base->Extended(id, &moved);
  base->Extended(PIX_EXT_SETCLIP, set ? &before : nullptr);
  return done;
}
