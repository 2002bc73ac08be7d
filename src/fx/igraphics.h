// IGraphics: the GUI core of the plug-in framework. It owns the list of
// controls (drawn in list order, hit-tested from last to first), a software
// draw bitmap into which controls paint through the drawing operations below,
// and a framebuffer bitmap through which that picture reaches the screen as
// an OpenGL textured quad; a control may hand back an OpenGL bitmap of its own
// (DrawGL), drawn over its rectangle. It routes the view's mouse, wheel, key
// and drop events to the controls, keeps controls and parameters in step, and
// loads skin bitmaps and fonts through two process-wide caches.
//
// The core knows no platform: a platform class derives from it, supplies the
// pure virtual operations (view, resources, panels, clipboard, ...) and drives
// each frame from its timer: IsDirty, then with its OpenGL context current
// DrawFrame (DrawScreenGL(null, false), DrawGL(null, false), Draw(r) under the
// GUI mutex; the first two are left out when the whole GUI is redrawn).
//
// Ownership: the core owns attached controls, the key catcher and the
// file-drop catcher (each exactly once: a catcher that is also in the control
// list dies with the list and is forgotten then). Controls are deleted by
// Resize and the destructor; a control detached with DetachControl, or
// deleted by a Resize inside an event, lives on until the outermost event or
// the next frame tick ends, so a control may resize the GUI from its own
// handler; attach a detached control again before then to keep it. The
// plug-in base owns the core.
//
// Threads: main thread only, every operation. The GUI mutex (recursive) is
// held while a frame is drawn and while the GUI is resized; the caches have
// mutexes of their own.
#pragma once

#include "base/mutex.h"
#include "base/ptrlist.h"
#include "base/strbuf.h"
#include "fx/icontrol.h"
#include "fx/igraphicsstructs.h"

class IFxBase;
class IParam;
class IPopupMenu;
class PIX_GL_SysBitmap;

enum EFileAction { kFileOpen = 0, kFileSave = 1 };

// Pointer positions reach the core in GUI pixels from the view's top left;
// the platform subtracts this offset from the view position (none here).
const int kGUIPointerOffset = 0;

class IGraphics {
 public:
  // fps <= 0 becomes 25. The draw bitmaps are made by PrepDraw.
  IGraphics(IFxBase* plug, int width, int height, int fps = 0);
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;
  virtual ~IGraphics();

  // ---- operations of the platform (and core defaults)
  // The text's box: see DrawIText (measure).
  virtual bool MeasureIText(IText* text, const char* str, IRECT* r);
  // Ends an open text entry, committing its text.
  virtual void ForceEndUserEdit() = 0;
  // The control leaves the list (detached, or dropped by Resize) or is
  // deleted: a platform cancels an in-place entry open on it here, so that
  // ending the entry later never reaches a control that is gone.
  virtual void ControlLeaving(IControl*) {}
  // New size: the controls are deleted (see the ownership note), the draw
  // bitmaps rebuilt and the plug-in's ResizeGraphics(w, h) fits the window.
  // The owner re-creates the controls. The platform wraps it. False, changing
  // nothing, without the memory to hold the controls until they can go.
  virtual bool Resize(int w, int h);
  virtual bool WindowIsOpen() { return GetWindow() != nullptr; }
  virtual const char* GetGUIAPI() { return ""; }
  // type: 1 OK/Cancel, 3 Yes/No/Cancel, 4 Yes/No, any other OK alone;
  // answers the window layer's codes (1 OK, 2 Cancel, 6 Yes, 7 No).
  virtual int ShowMessageBox(const char* text, const char* caption, int type) = 0;
  // Shows the menu below r; answers the menu (or submenu) whose item was
  // chosen, with its chosen index set, or null.
  virtual IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* r) = 0;
  // An in-place text field over r; its text goes to SetFromStringAfterPrompt
  // (with a parameter) or to the control's TextFromTextEntry.
  virtual void CreateTextEntry(IControl* control, IText* text, IRECT* r, const char* str, IParam* param) = 0;
  virtual void HostPath(BASE_String* path) = 0;
  virtual void PluginPath(BASE_String* path) = 0;
  virtual void DesktopPath(BASE_String* path) = 0;
  // The full path of a resource found by the last component of name; path
  // is left unchanged when there is none.
  virtual void ResourcePath(BASE_String* path, const char* name) = 0;
  // The application's resource folder with its trailing slash, or "".
  virtual void GetResourceDir(BASE_String* dir);
  virtual void AppSupportPath(BASE_String* path, bool isSystem = false) = 0;
  // The user's music folder, which a confined program may use too.
  virtual void SandboxSafeAppSupportPath(BASE_String* path) = 0;
  // A modal file panel. On OK file is the chosen path and dir its folder
  // with a trailing slash; on cancel file is empty. extensions: blank
  // separated ("wav aif").
  virtual void PromptForFile(BASE_String* file, EFileAction action, BASE_String* dir, const char* extensions) = 0;
  virtual bool PromptForColor(IColor* color, const char* prompt) = 0;
  virtual bool OpenURL(const char* url, const char* windowTitle = nullptr, const char* confirmMsg = nullptr,
                       const char* errMsg = nullptr) = 0;
  // Opens the view inside parent; the view, or null when none could be made.
  virtual void* OpenWindow(void* parent) = 0;
  virtual void* OpenWindow(void*, void*, short, short) { return nullptr; }
  // Puts the view in a window of its own over a host window (the platform's
  // reference to it); here nothing, a platform may override.
  virtual void AttachSubWindow(void*) {}
  // Takes that window down again; here nothing.
  virtual void RemoveSubWindow() {}
  virtual void CloseWindow() = 0;
  virtual void* GetWindow() = 0;
  virtual bool GetTextFromClipboard(BASE_String* text) = 0;
  virtual void HideMouseCursor() {}
  virtual void ShowMouseCursor() {}
  virtual void UpdateTooltips() = 0;
  // Asks for r to reach the screen; Draw answers what this answers.
  virtual bool UpdateScreen(IRECT* r, bool) = 0;
  virtual bool GetScreenResolution(int* w, int* h) = 0;
  // A new raster (owned by the caller) of the resource name, or null.
  virtual PIX_IBitmap* OSLoadBitmap(int id, const char* name) = 0;

  // ---- set-up and the control list
  // Makes the draw bitmap at the GUI size and the 0 x 0 scratch bitmap.
  virtual void PrepDraw();
  // Appends the control (owned from now on); its index. Without the memory
  // for it the list, and who owns the control, stay as they were: -1.
  int AttachControl(IControl* control);
  // Takes the control out of the list (see the ownership note); the next
  // frame paints what lay under it. False when it is not in the list, or,
  // changing nothing, without the memory to hold it until it is deleted.
  bool DetachControl(IControl* control);
  // Inserts the control at index 0 (drawn first, hit-tested last); false,
  // changing nothing, without the memory for it.
  bool AttachPanelBackground(IControl* control);
  // A panel of the colour over the whole GUI at index 0.
  void AttachPanelBackground(const IColor* color);
  // The bitmap's first frame at index 0, drawn with plain copies.
  void AttachBackground(int id, const char* name);
  // Catchers are owned by the core; null forgets the current one. A catcher
  // that is replaced and not in the control list is deleted.
  void AttachKeyCatcher(IControl* control);
  void AttachFileDropCatcher(IControl* control);
  // Not owned.
  void AttachMouseCatcher(IControl* control) { mMouseCatcher = control; }
  IControl* GetKeyCatcher() const { return mKeyCatcher; }
  IControl* GetFileDropCatcher() const { return mFileDropCatcher; }

  int NControls() const { return mControls.GetSize(); }
  // Null outside the list.
  IControl* GetControl(int idx) const { return mControls.Get(idx); }
  int GetControlIdx(const IControl* control) const { return mControls.Find(control); }

  // ---- frames
  // A rectangle whose picture is stale though no control over it changed
  // (a control left it, or moved off it): the next frame paints it again.
  void Uncover(const IRECT& r);
  // r (passed in empty) becomes the union of the dirty controls' rectangles
  // and what was uncovered since the last frame. Every second call runs
  // OnGUIIdle first, so what the hooks change is in r. Always true.
  bool IsDirty(IRECT* r);
  // Whether a tick has anything to draw: a visible dirty control with a
  // rectangle, or a control whose OpenGL picture changed. A view skips the
  // frame otherwise, so an untouched GUI draws nothing.
  bool FrameNeeded();
  // The same from the last IsDirty (which asks each control once a tick).
  bool TickNeedsFrame();
  // A control's OpenGL picture changed (IControl::GLPictureChanged).
  bool GLPictureChanged();
  // Frames drawn so far (each DrawFrame counts one).
  long FramesDrawn() const { return mFramesDrawn; }
  // Every control's idle hook, in list order; one event (see the ownership
  // note), so a hook may resize the GUI.
  void OnGUIIdle();
  // Paints the controls that r needs into the draw bitmap (see the strict
  // flag), asks UpdateScreen, then uploads r and runs the controls' OpenGL
  // pass. Without controls: nothing, true.
  bool Draw(IRECT* r);
  // One frame's passes into the bound window framebuffer, r being what
  // IsDirty gave: the cached picture and the controls' OpenGL bitmaps, then
  // Draw(r). When r covers the whole GUI and there are controls, Draw's pass
  // covers every pixel of the first two, so they are skipped. Takes the GUI
  // mutex; the view's context must be current.
  void DrawFrame(IRECT* r);
  // The same frame composed only where it changes: inside r and the
  // rectangles of controls whose OpenGL picture changed (the part returned;
  // empty when nothing changes). The window framebuffer must still hold the
  // previous frame everywhere else.
  IRECT DrawPartialFrame(IRECT* r);
  // Copies r of the window's back buffer, where frames are composed, to its
  // front buffer, which the window shows (a view that never swaps keeps the
  // whole picture in its back buffer). The view's context must be current.
  void ShowComposed(const IRECT& r);
  // Composes the draw bitmap through the framebuffer bitmap into the window
  // framebuffer: partial, the part r (after uploading it); else all of it.
  // After a size change the whole bitmap is uploaded (and, not partial,
  // nothing drawn).
  bool DrawScreenGL(IRECT* r, bool partial);
  // Draws every control's OpenGL bitmap over its rectangle; true when any
  // control had one. In a partial frame (DrawPartialFrame) a control that
  // reaches outside the frame's clip is asked for its cached bitmap only
  // (DrawGL(false)): what it would render now stays pending for the next
  // frame, which includes its rectangle.
  bool DrawGL(IRECT* r, bool afterSoftwarePass);
  // Mode 1: the texture's top-left pixel on r's top-left corner; mode 0: the
  // texture covers the GUI and the part under r is drawn; other modes draw
  // nothing. Matrices are restored; blending is left alone.
  void DrawTexturedQuad(unsigned texture, IRECT* r, int mode);
  void DrawGLBitmapFBO(PIX_IBitmap* glBitmap, IRECT* r, int mode);
  // Draws r of a memory bitmap row by row into the current framebuffer.
  void DrawBitmapToGL(PIX_IBitmap* bitmap, IRECT* r);
  // Releases the framebuffer bitmap and the OpenGL resources of every
  // control, those detached or dropped and not yet deleted included; the
  // view's context is current.
  void ResetGL();
  // Binds the framebuffer the picture is composed into (the window's, 0).
  virtual void BindScreenFramebuffer();
  // True for OpenGL 2 or later with framebuffer objects. An unreadable
  // version counts as too old. Needs a current context.
  static bool CheckGLVersion();
  // Parses "major.minor..." strictly; false when it does not start with two
  // numbers separated by a dot.
  static bool ParseGLVersion(const char* version, int* major, int* minor);
  // True when name is one of the blank-separated extension names.
  static bool HasGLExtension(const char* extensions, const char* name);

  void SetStrictDrawing(bool strict);
  // Marks every control dirty (not sent to the plug-in).
  void SetAllControlsDirty();
  void ReleaseMouseCapture();

  // ---- input (GUI pixels)
  void OnMouseDown(int x, int y, IMouseMod* mod);
  void OnMouseUp(int x, int y, IMouseMod* mod);
  void OnMouseDrag(int x, int y, IMouseMod* mod);
  bool OnMouseDblClick(int x, int y, IMouseMod* mod);
  void OnMouseWheel(int x, int y, IMouseMod* mod, double delta);
  // Ignored (false) unless mouse-over handling is on. The control under the
  // pointer gets OnMouseOver; the one the pointer left gets OnMouseOut.
  bool OnMouseOver(int x, int y, IMouseMod* mod);
  // The pointer left the view: every control gets OnMouseOut.
  void OnMouseOut();
  // The control under (x, y) (not the background at index 0) first, then the
  // key catcher. key -1: a modifier changed.
  bool OnKeyDown(int x, int y, int key, IMouseMod* mod);
  void OnFilesDropped(const char* path);
  // The captured control, else the topmost control that is visible, enabled,
  // not grayed (unless mouseOver and it takes mouse-over while grayed) and
  // hit; -1 for none.
  int GetMouseControlIdx(int x, int y, bool mouseOver = false);
  void HandleMouseOver(bool canHandle) { mHandleMouseOver = canHandle; }
  bool CanHandleMouseOver() const { return mHandleMouseOver; }
  int GetMouseCapture() const { return mMouseCapture; }
  int GetMouseOver() const { return mMouseOver; }
  int GetMouseX() const { return mMouseX; }
  int GetMouseY() const { return mMouseY; }
  // The parameter of the control under the point (-1 for none or the
  // background); remembered for GetLastClickedParamForHostAutomation.
  int GetParamIdxForHostAutomation(int x, int y);
  // The remembered parameter; forgets it.
  int GetLastClickedParamForHostAutomation();
  bool TooltipsEnabled() const { return mEnableTooltips; }

  // ---- parameters
  // value plain unless normalized. Every control bound to paramIdx gets
  // SetValueFromPlug, every control holding it as auxiliary parameter
  // SetAuxParamValueFromPlug.
  virtual void SetParameterFromPlug(int paramIdx, double value, bool normalized);
  void SetControlFromPlug(int controlIdx, double normalizedValue);
  // Every control bound to paramIdx takes the value as the user's (sent to
  // the plug-in). One event, like the entry below: the plug-in may resize
  // the GUI meanwhile.
  void SetParameterFromGUI(int paramIdx, double normalizedValue);
  // Every bound control takes its parameter's value and normalised default.
  void RefreshAllControlsValues();
  void HideControl(int paramIdx, bool hide);
  void GrayOutControl(int paramIdx, bool gray);
  void ClampControl(int paramIdx, double lo, double hi, bool normalized);
  void AssignParamNameToolTips();
  // A popup of the display texts for enumerated (and named boolean)
  // parameters, else a text entry with the current value.
  void PromptUserInput(IControl* control, IParam* param, IRECT* r);
  // The entered text as the parameter's value (C locale numbers).
  void SetFromStringAfterPrompt(IControl* control, IParam* param, const char* text);

  // ---- bitmaps and fonts
  // The skin bitmap of id from the process-wide cache, loaded through
  // OSLoadBitmap on a miss. A bitmap that cannot be loaded comes back with no
  // raster and size 0 (drawing it does nothing).
  IBitmap LoadIBitmap(int id, const char* name, int nStates = 1, bool framesAreHorizontal = false);
  void RetainBitmap(IBitmap* bitmap);
  void ReleaseBitmap(IBitmap* bitmap);
  // New rasters held by the store; without the memory to hold them, a
  // bitmap with no raster.
  IBitmap ScaleBitmap(IBitmap* bitmap, int w, int h);
  IBitmap CropBitmap(IBitmap* bitmap, IRECT* r);
  // The cached font of the style (made on first use); styles that differ
  // only in colour, alignment or quality share one. Null when no font could
  // be made or the cache cannot hold it.
  static PIX_IFont* CacheFont(IText* text);
  // Draws str into the draw bitmap within r (top-aligned, the style's
  // horizontal alignment), or with measure sets r to the text's box:
  // left L..L + w, centred, or right-aligned ending at R; B = T + h.
  bool DrawIText(IText* text, const char* str, IRECT* r, bool measure = false);

  // ---- drawing into the draw bitmap (see the .cpp for the conventions)
  bool DrawBitmap(IBitmap* bitmap, IRECT* dest, int srcX, int srcY, const IChannelBlend* blend = nullptr);
  // Frame counted from 1; below 2 the first frame.
  bool DrawBitmap(IBitmap* bitmap, IRECT* dest, int frame = 1, const IChannelBlend* blend = nullptr);
  bool DrawRotatedBitmap(IBitmap* bitmap, int destCtrX, int destCtrY, double angle, int yOffsetZeroDeg = 0,
                         const IChannelBlend* blend = nullptr);
  bool DrawRotatedMask(IBitmap* base, IBitmap* mask, IBitmap* top, int x, int y, double angle,
                       const IChannelBlend* blend = nullptr);
  bool DrawPoint(const IColor* color, float x, float y, const IChannelBlend* blend = nullptr, bool antiAlias = false);
  // Outside the bitmap nothing happens.
  bool ForcePixel(const IColor* color, int x, int y);
  bool DrawLine(const IColor* color, float x1, float y1, float x2, float y2, const IChannelBlend* blend = nullptr,
                bool antiAlias = false);
  bool DrawArc(const IColor* color, float cx, float cy, float r, float minAngle, float maxAngle,
               const IChannelBlend* blend = nullptr, bool antiAlias = false);
  bool DrawCircle(const IColor* color, float cx, float cy, float r, const IChannelBlend* blend = nullptr,
                  bool antiAlias = false);
  bool RoundRect(const IColor* color, IRECT* r, const IChannelBlend* blend, int cornerRadius, bool antiAlias);
  bool FillRoundRect(const IColor* color, IRECT* r, const IChannelBlend* blend, int cornerRadius, bool antiAlias);
  bool FillIRect(const IColor* color, IRECT* r, const IChannelBlend* blend = nullptr);
  bool FillCircle(const IColor* color, int cx, int cy, float r, const IChannelBlend* blend = nullptr,
                  bool antiAlias = false);
  bool FillTriangle(const IColor* color, int x1, int y1, int x2, int y2, int x3, int y3,
                    const IChannelBlend* blend = nullptr);
  bool FillIConvexPolygon(const IColor* color, int* x, int* y, int npoints, const IChannelBlend* blend = nullptr);
  // The draw bitmap's pixel; transparent black outside it.
  IColor GetPoint(int x, int y);
  bool DrawVerticalLine(const IColor* color, int xi, int yLo, int yHi);
  bool DrawHorizontalLine(const IColor* color, int yi, int xLo, int xHi);
  // Lines on all four edges, R and B included.
  bool DrawRect(const IColor* color, IRECT* r);
  // x (0..1, clamped) across r from the left.
  bool DrawVerticalLine(const IColor* color, IRECT* r, float x);
  // y (0..1, clamped) up r from the bottom.
  bool DrawHorizontalLine(const IColor* color, IRECT* r, float y);
  // angle in radians, 0 up, clockwise.
  bool DrawRadialLine(const IColor* color, float cx, float cy, float angle, float rMin, float rMax,
                      const IChannelBlend* blend = nullptr, bool antiAlias = false);
  PIX_pixel* GetBits();
  PIX_IBitmap* GetDrawBitmap() const { return mDrawBitmap; }
  IRECT* GetDrawRECT() { return &mDrawRECT; }

  // ---- state
  IFxBase* GetPlug() const { return mPlug; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }
  BASE_Mutex* GetMutex() { return &mMutex; }

 protected:
  // Counts the event entry points in progress: controls dropped meanwhile
  // are deleted when the outermost one ends.
  class EventScope {
   public:
    explicit EventScope(IGraphics* g);
    ~EventScope();

   private:
    IGraphics* mGraphics;
  };

  // Deletes every control of the list now or, inside an event, later; the
  // catchers among them are forgotten. False, changing nothing, without the
  // memory to hold them until then.
  bool DropAllControls();
  // Deletes the dropped controls unless an event is in progress.
  void DeleteDroppedControls();
  // Puts control into a catcher slot; the one it replaces is deleted unless
  // it is still a catcher or in a list.
  void ReplaceCatcher(IControl** slot, IControl* control);
  // Deletes control, cancelling what the platform still holds of it (an
  // entry opened on it after it left the list, or on a catcher).
  void DeleteControl(IControl* control);
  // Forgets control as a catcher (it is being deleted).
  void ForgetCatcher(IControl* control);
  // Paints every visible control over area, and the one at index always
  // (-1: none) whatever its rectangle, with area as the draw rectangle.
  void PaintOver(const IRECT& area, int always);
  bool StartGL();
  // The draw bitmap's pixel pointer for (x, y), or null outside it.
  PIX_pixel* PixelAt(int x, int y);

  BASE_Mutex mMutex;
  BASE_PtrList<IControl> mControls;  // owned
  IFxBase* mPlug;                    // not owned
  IRECT mDrawRECT;
  // While set (not empty), the window quads of a frame are clipped to it.
  IRECT mFrameClip;
  bool mCursorHidden = false;
  int mHiddenMousePointX = -1, mHiddenMousePointY = -1;
  PIX_IBitmap* mDrawBitmap = nullptr;  // owned
  PIX_IBitmap* mTmpBitmap = nullptr;   // owned; scratch of the rotated mask
  int mWidth, mHeight;
  int mFPS;
  int mIdleTicks = 0;
  long mFramesDrawn = 0;
  bool mTickDirty = false;  // the last IsDirty found a visible dirty control
  IRECT mUncovered;         // to be painted again by the next frame
  int mMouseCapture = -1;
  int mMouseOver = -1;
  int mMouseX = 0, mMouseY = 0;
  int mLastClickedParam = -1;
  bool mHandleMouseOver = false;
  bool mStrict = true;
  bool mEnableTooltips = false;
  IControl* mKeyCatcher = nullptr;        // owned
  IControl* mFileDropCatcher = nullptr;   // owned
  IControl* mMouseCatcher = nullptr;      // not owned
  PIX_GL_SysBitmap* mGLBitmap = nullptr;  // owned
  bool mGLEWStarted = false;
  BASE_PtrList<IControl> mDropped;  // owned: detached or dropped, deleted later
  int mEventDepth = 0;
};
