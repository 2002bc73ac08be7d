// IGraphicsLinux: the GUI core on the Linux desktop. Its view is a window-layer
// child view of the GUI's size at the top left of the parent window that
// OpenWindow gets, with an OpenGL context of its own (legacy context, OpenGL 2
// with framebuffer objects required). A window-layer timer of 1000 / fps ms
// (it keeps firing in modal loops and menus) runs each frame: IsDirty, then,
// when FrameNeeded (a tick with nothing new draws nothing), with the view's
// context current and the GUI mutex held, DrawScreenGL, DrawGL and Draw
// clipped to what changed (DrawPartialFrame); the back buffer keeps the whole
// picture and only the changed part is copied to the front. An exposure of
// the view, the first frame after opening, after a resize and after the
// view's OpenGL context was replaced (SHIM_WM_GLCONTEXTRESET: the core's and
// the controls' OpenGL objects are made again) compose the whole window; an
// untouched window composes nothing and is only shown its picture again
// (every tick for a second after opening or a resize, as the desktop may map
// the window late, then once a second). The view's mouse, wheel, key, leave
// and drop messages become the core's events (GUI pixels from the view's top
// left; Ctrl is Command, Alt is Option, Super is Control). Resources are
// looked up by the last component of their name in the application's
// resource folder; panels, message boxes, the clipboard, opening addresses,
// the screen size and the cursor go through the window layer. Popup menus
// are window-layer popup menus; text entry is a window-layer text field in a
// small view over the control, in the control's text style. The view may
// also be put over another program's window (AttachSubWindow).
//
// Main thread only. The core owns the view: CloseWindow (also run by the
// destructor) destroys it; when the parent window is destroyed first the view
// goes with it and the core forgets it.
#pragma once

#include "fx/igraphics.h"
#include "fx/textentryformatter.h"
#include "shim/types.h"

class IGraphicsLinux : public IGraphics {
 public:
  IGraphicsLinux(IFxBase* plug, int w, int h, int fps = 0);
  ~IGraphicsLinux() override;

  // parent: a window-layer window (HWND). The view (HWND), or null when no
  // OpenGL 2 context with framebuffer objects could be had ("couldn't attach
  // gui" is printed then). A second call answers the open view.
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  void* GetWindow() override { return mView; }
  bool WindowIsOpen() override { return mView != nullptr; }
  // Nothing for the current size; else the core's resize, the view following,
  // with no frame drawn in between. False when the core could not resize.
  bool Resize(int w, int h) override;
  const char* GetGUIAPI() override { return "Linux OpenGL GUI"; }

  int ShowMessageBox(const char* text, const char* caption, int type) override;
  IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* r) override;
  void CreateTextEntry(IControl* control, IText* text, IRECT* r, const char* str, IParam* param) override;
  // Ends an open text entry, committing what was typed.
  void ForceEndUserEdit() override;
  // An entry open on the control is cancelled.
  void ControlLeaving(IControl* control) override;

  void HostPath(BASE_String* path) override;
  void PluginPath(BASE_String* path) override;
  // The user's desktop folder (XDG) where it exists, else the home folder.
  void DesktopPath(BASE_String* path) override;
  void ResourcePath(BASE_String* path, const char* name) override;
  void GetResourceDir(BASE_String* dir) override;
  // The user's configuration folder ($XDG_CONFIG_HOME or ~/.config); the
  // system's (/etc/xdg) with isSystem.
  void AppSupportPath(BASE_String* path, bool isSystem = false) override;
  // The user's music folder: the one the user's XDG folder list names, else
  // ~/Music.
  void SandboxSafeAppSupportPath(BASE_String* path) override;
  // hostWindow: another program's top-level window, its X11 window id. Opens
  // the view in a borderless window of its own of the GUI's size, centred
  // over the host (offset by half the difference where the host is larger),
  // kept above it as its dialog (transient for it) and brought to the front.
  // Nothing while the view is open or when there is no such window.
  void AttachSubWindow(void* hostWindow) override;
  // Closes the view, withdraws that window and destroys it.
  void RemoveSubWindow() override;
  // The operating system's version: the kernel release of uname
  // ("6.1.0-18-amd64") in binary-coded decimal the way 0xMMmb numbers are
  // formed: the major number's last two digits, then the minor and the
  // patch number each as one digit (9 at most): 6.1.0 is 0x0610, 10.4.11
  // 0x1049. 0 when uname answers no release.
  static int GetUserOSVersion();
  void PromptForFile(BASE_String* file, EFileAction action, BASE_String* dir, const char* extensions) override;
  bool PromptForColor(IColor*, const char*) override { return false; }
  bool OpenURL(const char* url, const char* windowTitle = nullptr, const char* confirmMsg = nullptr,
               const char* errMsg = nullptr) override;
  bool GetTextFromClipboard(BASE_String* text) override;
  void HideMouseCursor() override;
  void ShowMouseCursor() override;
  void UpdateTooltips() override {}
  bool UpdateScreen(IRECT*, bool) override { return true; }
  bool GetScreenResolution(int* w, int* h) override;
  // PNG files only.
  PIX_IBitmap* OSLoadBitmap(int id, const char* name) override;

  // The core's key code of a level-0 key of the window layer (virtual key and
  // key flags): arrows 1-4, space 0, digits 5-14, letters 15-40, any other
  // key 41 (Backspace too: it types a character); -2 for the control
  // characters below Return (Tab) that go on to the window.
  static int KeyCode(int vk, int flags);
  // One frame (the timer's tick, or an expose with always set); nothing
  // while closed or resizing, nor at a tick with nothing to draw.
  void RunFrame(bool always);
  // Shows r of the composed picture (see RunFrame).
  void Present(const IRECT& r);
  bool IsTextEntryOpen() const { return mEntryView != nullptr; }
  // The open text entry's formatter (set anew by CreateTextEntry: the
  // parameter's characters, the control's length, no value limit); a caller
  // may set a maximum value on it.
  TextEntryFormatter* GetTextEntryFormatter() { return &mFormatter; }

 private:
  static LRESULT ViewProc(HWND view, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT EntryProc(HWND view, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT OnViewMessage(UINT msg, WPARAM wp, LPARAM lp);
  void OnMouse(UINT msg, int x, int y);
  bool OnKey(bool down, int vk, int flags);
  void OnDrop(void* drop);
  // The pointer modifiers of a mouse event of the left (or right) button.
  IMouseMod MouseMod(bool right);
  // Ends the text entry; with commit, its text goes to the parameter or control.
  void EndUserInput(bool commit);
  void OnEntryChanged();
  void ViewGone();
  // The view's OpenGL context was replaced (SHIM_WM_GLCONTEXTRESET).
  void OnContextReset();
  // A modal loop is about to run from inside a press (an alert, a file
  // panel, a popup menu): it takes the button's release, which never comes
  // back here, so the press's gesture ends now (else the wheel and every
  // later move would go on to the pressed control until the next press).
  void EndMouseGesture();

  HWND mView = nullptr;
  bool mIsResizing = false;
  // The next frame composes the whole window (after opening or a resize).
  bool mWholeFrame = true;
  // Ticks since the window was last shown its picture, and since it opened
  // or was resized (counted up to one second's).
  int mTicksSinceShown = 0, mTicksSinceOpen = 0;
  int mPrevX = 0, mPrevY = 0;  // last pointer position, GUI pixels
  int mButtonDown = 0;         // 0 none, 1 left, 2 right
  // Text entry.
  HWND mEntryView = nullptr, mEntryField = nullptr;
  IControl* mEdControl = nullptr;
  IParam* mEdParam = nullptr;
  TextEntryFormatter mFormatter;
  BASE_String mEntryText;    // the last accepted text
  HWND mSubFrame = nullptr;  // the window of AttachSubWindow
};
