#include "fx/igraphics.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "fx/ifxbase.h"
#include "pix/blit.h"
#include "pix/gl/glsysbitmap.h"
#include "pix/rect.h"

namespace {

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Whether the part of inner that lies inside the w x h GUI is within outer.
bool Covers(const IRECT& outer, const IRECT& inner, int w, int h) {
  int l = std::max(inner.L, 0), t = std::max(inner.T, 0);
  int r = std::min(inner.R, w), b = std::min(inner.B, h);
  if (l >= r || t >= b) return true;
  return outer.L <= l && outer.T <= t && outer.R >= r && outer.B >= b;
}

}  // namespace

// ---- construction and the control list

IGraphics::IGraphics(IFxBase* plug, int width, int height, int fps)
    : mPlug(plug), mWidth(width), mHeight(height), mFPS(fps > 0 ? fps : 25) {
  mGLBitmap = new PIX_GL_SysBitmap(0, 0);
}

IGraphics::~IGraphics() {
  // Catchers in the list die with it; the others are deleted here.
  IControl* key = mKeyCatcher;
  IControl* drop = mFileDropCatcher;
  mKeyCatcher = mFileDropCatcher = nullptr;
  if (key && mControls.Find(key) < 0 && mDropped.Find(key) < 0) delete key;
  if (drop && drop != key && mControls.Find(drop) < 0 && mDropped.Find(drop) < 0) delete drop;
  mControls.Empty(true);
  mDropped.Empty(true);
  delete mDrawBitmap;
  delete mTmpBitmap;
  delete mGLBitmap;
}

void IGraphics::PrepDraw() {
  delete mDrawBitmap;
  delete mTmpBitmap;
  mDrawBitmap = new PIX_MemBitmap(mWidth, mHeight, 4);
  mTmpBitmap = new PIX_MemBitmap(0, 0, 4);
}

int IGraphics::AttachControl(IControl* control) {
  if (!mControls.Add(control)) return -1;
  mDropped.Delete(mDropped.Find(control));
  return mControls.GetSize() - 1;
}

bool IGraphics::DetachControl(IControl* control) {
  if (mControls.Find(control) < 0) return false;
  // The dropped list holds it until it is deleted: without room there it
  // stays attached, or nothing would own it. It joins the list only once it
  // has left: an entry it had open ends then, and the end of that event
  // deletes what the list holds.
  if (!mDropped.Reserve(mDropped.GetSize() + 1)) return false;
  ControlLeaving(control);
  int idx = mControls.Find(control);
  if (idx < 0 || !mDropped.Add(control)) return false;
  Uncover(*control->GetRECT());
  mControls.Delete(idx);
  if (mMouseCapture == idx)
    ReleaseMouseCapture();
  else if (mMouseCapture > idx)
    mMouseCapture--;
  if (mMouseOver == idx)
    mMouseOver = -1;
  else if (mMouseOver > idx)
    mMouseOver--;
  return true;
}

bool IGraphics::AttachPanelBackground(IControl* control) {
  if (!mControls.Insert(0, control)) return false;
  mDropped.Delete(mDropped.Find(control));
  if (mMouseCapture >= 0) mMouseCapture++;
  if (mMouseOver >= 0) mMouseOver++;
  return true;
}

void IGraphics::AttachPanelBackground(const IColor* color) {
  IControl* panel = new IPanelControl(mPlug, IRECT(0, 0, mWidth, mHeight), color);
  if (!AttachPanelBackground(panel)) delete panel;
}

void IGraphics::AttachBackground(int id, const char* name) {
  IBitmap bitmap = LoadIBitmap(id, name, 1);
  IControl* background = new IBitmapControl(mPlug, 0, 0, -1, &bitmap, IChannelBlend::kBlendCopy);
  if (!AttachPanelBackground(background)) delete background;
}

void IGraphics::AttachKeyCatcher(IControl* control) { ReplaceCatcher(&mKeyCatcher, control); }

void IGraphics::AttachFileDropCatcher(IControl* control) { ReplaceCatcher(&mFileDropCatcher, control); }

void IGraphics::ReplaceCatcher(IControl** slot, IControl* control) {
  IControl* old = *slot;
  *slot = control;
  mDropped.Delete(mDropped.Find(control));
  // The old one dies unless something else still owns it.
  bool owned = old == mKeyCatcher || old == mFileDropCatcher || mControls.Find(old) >= 0 || mDropped.Find(old) >= 0;
  if (old && !owned) DeleteControl(old);
}

void IGraphics::DeleteControl(IControl* control) {
  ControlLeaving(control);
  delete control;
}

void IGraphics::ForgetCatcher(IControl* control) {
  if (mKeyCatcher == control) mKeyCatcher = nullptr;
  if (mFileDropCatcher == control) mFileDropCatcher = nullptr;
  if (mMouseCatcher == control) mMouseCatcher = nullptr;
}

bool IGraphics::DropAllControls() {
  if (!mDropped.Reserve(mDropped.GetSize() + mControls.GetSize())) return false;
  // Every control leaves before any joins the dropped list (see
  // DetachControl); the room is there.
  for (int i = 0; i < mControls.GetSize(); i++) {
    ControlLeaving(mControls.Get(i));
    ForgetCatcher(mControls.Get(i));
  }
  for (int i = 0; i < mControls.GetSize(); i++) mDropped.Add(mControls.Get(i));
  mControls.Empty();
  mMouseOver = -1;
  DeleteDroppedControls();
  return true;
}

void IGraphics::DeleteDroppedControls() {
  if (mEventDepth > 0) return;
  // Catchers stay alive: the core owns them as catchers.
  for (int i = mDropped.GetSize() - 1; i >= 0; i--) {
    IControl* c = mDropped.Get(i);
    mDropped.Delete(i);
    if (c != mKeyCatcher && c != mFileDropCatcher) {
      if (mMouseCatcher == c) mMouseCatcher = nullptr;
      DeleteControl(c);
    }
  }
}

IGraphics::EventScope::EventScope(IGraphics* g) : mGraphics(g) { mGraphics->mEventDepth++; }

IGraphics::EventScope::~EventScope() {
  if (--mGraphics->mEventDepth == 0) mGraphics->DeleteDroppedControls();
}

// ---- frames

void IGraphics::Uncover(const IRECT& r) { mUncovered = mUncovered.Union(&r); }

// A hidden control is never drawn, so its dirty flag stays: it asks for a
// frame only once it has been hidden (what lies under it must be painted).
static bool AsksForFrame(IControl* c) { return (!c->IsHidden() || c->VisibilityChanged()) && !c->GetRECT()->Empty(); }

bool IGraphics::IsDirty(IRECT* r) {
  DeleteDroppedControls();
  // The idle pass comes first: what its hooks mark, move, hide or detach
  // belongs to this tick's rectangle, or its frame would paint without it.
  if (mIdleTicks++ > 0) {
    OnGUIIdle();
    mIdleTicks = 0;
  }
  mTickDirty = false;
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    if (!c->IsDirty()) continue;
    *r = r->Union(c->GetRECT());
    mTickDirty = mTickDirty || AsksForFrame(c);
  }
  *r = r->Union(&mUncovered);
  mTickDirty = mTickDirty || !mUncovered.Empty();
  return true;
}

bool IGraphics::FrameNeeded() {
  if (!mUncovered.Empty()) return true;
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    if (c->IsDirty() && AsksForFrame(c)) return true;
  }
  return GLPictureChanged();
}

bool IGraphics::TickNeedsFrame() { return mTickDirty || GLPictureChanged(); }

bool IGraphics::GLPictureChanged() {
  for (int i = 0; i < mControls.GetSize(); i++)
    if (mControls.Get(i)->GLPictureChanged()) return true;
  return false;
}

void IGraphics::OnGUIIdle() {
  // A hook may resize the GUI, dropping the controls, its own among them:
  // they are deleted once the pass is over.
  EventScope scope(this);
  for (int i = 0; i < mControls.GetSize(); i++) mControls.Get(i)->OnGUIIdle();
}

bool IGraphics::Draw(IRECT* r) {
  StartGL();
  BASE_MutexLock lock(&mMutex);
  IRECT uncovered = mUncovered;
  mUncovered.Clear();
  int n = mControls.GetSize();
  if (!n || !mDrawBitmap) return true;
  IControl** controls = mControls.GetList();
  if (mStrict) {
    mDrawRECT = *r;
    for (int i = 0; i < n; i++) {
      IControl* c = controls[i];
      if (!r->Intersects(c->GetRECT())) continue;
      if (c->IsHidden()) {
        c->VisibilityShown();
        continue;
      }
      // A control reaching outside r is painted only in part: its marks stay
      // for the next frame. Whether it is dirty is not asked first, as a mark
      // arriving between that look and the taking would be taken.
      if (Covers(*r, *c->GetRECT(), mWidth, mHeight)) c->SetClean();
      c->Draw(this);
    }
  } else if (controls[0]->IsDirty()) {
    mDrawRECT = *controls[0]->GetRECT();
    for (int j = 0; j < n; j++) {
      controls[j]->VisibilityShown();
      if (j == 0 || !controls[j]->IsHidden()) {
        controls[j]->SetClean();
        controls[j]->Draw(this);
      }
    }
  } else {
    if (!uncovered.Empty()) PaintOver(uncovered, -1);
    for (int i = 1; i < n; i++) {
      IControl* dirty = controls[i];
      if (!dirty->IsDirty()) continue;
      dirty->SetClean();
      PaintOver(*dirty->GetRECT(), i);
      dirty->VisibilityShown();
    }
  }
  bool result = UpdateScreen(r, false);
  DrawScreenGL(r, true);
  DrawGL(nullptr, true);
  return result;
}

void IGraphics::PaintOver(const IRECT& area, int always) {
  mDrawRECT = area;
  IControl** controls = mControls.GetList();
  for (int j = 0; j < mControls.GetSize(); j++) {
    IControl* c = controls[j];
    if (c->IsHidden()) continue;
    if (j == always || c->GetRECT()->Intersects(&mDrawRECT)) c->Draw(this);
  }
}

void IGraphics::DrawFrame(IRECT* r) {
  BASE_MutexLock lock(&mMutex);
  mFramesDrawn++;
  bool whole = mControls.GetSize() > 0 && mDrawBitmap && r->L <= 0 && r->T <= 0 && r->R >= mWidth && r->B >= mHeight;
  if (!whole) {
    DrawScreenGL(nullptr, false);
    DrawGL(nullptr, false);
  }
  Draw(r);
}

IRECT IGraphics::DrawPartialFrame(IRECT* r) {
  BASE_MutexLock lock(&mMutex);
  IRECT changed = *r;
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    if (c->GLPictureChanged()) changed = changed.Union(c->GetRECT());
  }
  IRECT all(0, 0, mWidth, mHeight);
  changed = changed.Intersect(&all);
  if (changed.Empty()) return changed;
  mFrameClip = changed;
  DrawFrame(r);
  mFrameClip = IRECT();
  return changed;
}

void IGraphics::ShowComposed(const IRECT& r) {
  BindScreenFramebuffer();
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glReadBuffer(GL_BACK);
  glDrawBuffer(GL_FRONT);
  glWindowPos2i(r.L, mHeight - r.B);
  glCopyPixels(r.L, mHeight - r.B, r.W(), r.H(), GL_COLOR);
  glDrawBuffer(GL_BACK);
  glFlush();
}

bool IGraphics::StartGL() {
  if (!mGLEWStarted) mGLEWStarted = glewInit() == GLEW_OK;
  return mGLEWStarted;
}

void IGraphics::BindScreenFramebuffer() { glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0); }

bool IGraphics::DrawScreenGL(IRECT* r, bool partial) {
  if (!StartGL() || !mDrawBitmap) return false;
  if (!mGLBitmap) mGLBitmap = new PIX_GL_SysBitmap(0, 0);
  int w = mDrawBitmap->getWidth(), h = mDrawBitmap->getHeight();
  bool resized = mGLBitmap->resize(w, h);
  IRECT all(0, 0, w, h);
  if (resized) {
    PIX_Copy(mGLBitmap, mDrawBitmap);
    if (!partial) return true;
  } else if (partial) {
    if (!r || r->Empty()) return true;
    RECT src = {r->L, r->T, r->R, r->B};
    PIX_Blit(mGLBitmap, mDrawBitmap, r->L, r->T, &src, 1.0f, 0);
  }
  // The texture is read by the quad: make sure the card holds the newest copy.
  mGLBitmap->FramebufferToGPU();
  BindScreenFramebuffer();
  DrawTexturedQuad(mGLBitmap->GetFBOTex(), partial ? r : &all, 0);
  return true;
}

bool IGraphics::DrawGL(IRECT*, bool afterSoftwarePass) {
  if (!StartGL()) return false;
  bool any = false;
  for (int i = 0; i < mControls.GetSize(); i++) {
    IControl* c = mControls.Get(i);
    // A frame composed only inside its clip shows the cached picture of a
    // control that reaches outside it: a change rendered now (one that came
    // after the frame chose its clip, from another thread) would be cut off
    // at the clip and lost, so it stays pending for the next frame instead.
    bool render = afterSoftwarePass && (mFrameClip.Empty() || Covers(mFrameClip, *c->GetRECT(), mWidth, mHeight));
    PIX_GLBitmap* bitmap = c->DrawGL(render);
    if (!bitmap) continue;
    any = true;
    bitmap->FramebufferToGPU();  // pixels drawn into its memory copy reach the texture
    BindScreenFramebuffer();
    DrawTexturedQuad(bitmap->GetFBOTex(), c->GetRECT(), 1);
  }
  return any;
}

void IGraphics::DrawGLBitmapFBO(PIX_IBitmap* glBitmap, IRECT* r, int mode) {
  PIX_GLBitmap* fb = dynamic_cast<PIX_GLBitmap*>(glBitmap);
  if (!fb || !StartGL()) return;
  BindScreenFramebuffer();
  DrawTexturedQuad(fb->GetFBOTex(), r, mode);
}

void IGraphics::DrawTexturedQuad(unsigned texture, IRECT* r, int mode) {
  if (!r || (mode != 0 && mode != 1)) return;
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, mWidth, mHeight, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glViewport(0, 0, mWidth, mHeight);
  // A partial frame draws only within its clip (window rows counted from
  // the bottom).
  if (!mFrameClip.Empty()) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(mFrameClip.L, mHeight - mFrameClip.B, mFrameClip.W(), mFrameClip.H());
  }
  glEnable(GL_TEXTURE_RECTANGLE_ARB);
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
  float s0 = mode == 1 ? 0.0f : (float)r->L, t0 = mode == 1 ? 0.0f : (float)r->T;
  float s1 = s0 + (float)r->W(), t1 = t0 + (float)r->H();
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  glBegin(GL_QUADS);
  glTexCoord2f(s0, t0);
  glVertex2f((float)r->L, (float)r->T);
  glTexCoord2f(s1, t0);
  glVertex2f((float)r->R, (float)r->T);
  glTexCoord2f(s1, t1);
  glVertex2f((float)r->R, (float)r->B);
  glTexCoord2f(s0, t1);
  glVertex2f((float)r->L, (float)r->B);
  glEnd();
  glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
  glDisable(GL_TEXTURE_RECTANGLE_ARB);
  glDisable(GL_SCISSOR_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void IGraphics::DrawBitmapToGL(PIX_IBitmap* bitmap, IRECT* r) {
  if (!bitmap || !r || r->H() < 1 || !bitmap->getBits()) return;
  int w = bitmap->getWidth(), h = bitmap->getHeight();
  // Only rows and columns the bitmap has are read.
  int left = Clamp(r->L, 0, w), right = Clamp(r->R, 0, w);
  int top = Clamp(r->T, 0, h), bottom = Clamp(r->B, 0, h);
  if (left >= right || top >= bottom) return;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const PIX_pixel* bits = bitmap->getBits();
  int span = bitmap->getRowSpan();
  for (int y = top; y < bottom; y++) {
    glRasterPos2i(left, h - 1 - y);
    glDrawPixels(right - left, 1, GL_BGRA, GL_UNSIGNED_BYTE, bits + (size_t)y * span + left);
  }
}

void IGraphics::ResetGL() {
  delete mGLBitmap;
  mGLBitmap = nullptr;
  for (int i = 0; i < mControls.GetSize(); i++) mControls.Get(i)->ResetGL();
  // Those waiting to be deleted too: none keeps names of a context that
  // may go before it is deleted.
  for (int i = 0; i < mDropped.GetSize(); i++) mDropped.Get(i)->ResetGL();
}

bool IGraphics::ParseGLVersion(const char* version, int* major, int* minor) {
  if (!version) return false;
  char* end;
  long ma = strtol(version, &end, 10);
  if (end == version || *end != '.') return false;
  const char* p = end + 1;
  long mi = strtol(p, &end, 10);
  if (end == p) return false;
  *major = (int)ma;
  *minor = (int)mi;
  return true;
}

bool IGraphics::HasGLExtension(const char* extensions, const char* name) {
  if (!extensions || !name || !*name) return false;
  size_t len = strlen(name);
  for (const char* p = extensions; (p = strstr(p, name)) != nullptr; p += len) {
    bool startsWord = p == extensions || p[-1] == ' ';
    bool endsWord = p[len] == ' ' || p[len] == '\0';
    if (startsWord && endsWord) return true;
  }
  return false;
}

bool IGraphics::CheckGLVersion() {
  int major = 0, minor = 0;
  if (!ParseGLVersion((const char*)glGetString(GL_VERSION), &major, &minor) || major < 2) return false;
  return HasGLExtension((const char*)glGetString(GL_EXTENSIONS), "GL_EXT_framebuffer_object");
}

bool IGraphics::Resize(int w, int h) {
  BASE_MutexLock lock(&mMutex);
  // The rebuild is one event: a control detached before it and attached
  // again by the plug-in's new layout survives, also when no input event
  // started the resize (a size parameter set by the program).
  EventScope scope(this);
  if (!DropAllControls()) return false;
  mWidth = w;
  mHeight = h;
  ReleaseMouseCapture();
  PrepDraw();
  if (mPlug) mPlug->ResizeGraphics(w, h);
  return true;
}

void IGraphics::SetStrictDrawing(bool strict) {
  mStrict = strict;
  SetAllControlsDirty();
}

void IGraphics::SetAllControlsDirty() {
  for (int i = 0; i < mControls.GetSize(); i++) mControls.Get(i)->SetDirty(false);
}

void IGraphics::ReleaseMouseCapture() {
  mMouseCapture = -1;
  mMouseX = mMouseY = -1;
}
