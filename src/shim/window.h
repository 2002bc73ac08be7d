// The window object of the window layer. A window handle (HWND) is a pointer to
// one of these: a top-level frame, a layer view (which has window procedures,
// longs, properties and a title and turns platform events into numbered window
// messages), or a control (button, pop-up list, combo box, slider, text field,
// label, group box). The object is reference counted: its parent (or, for a
// frame, the layer's list of frames) holds one reference, and every message
// dispatch that reaches it holds another, so a procedure may destroy its own
// window while it handles a message; the memory goes when the last holder lets
// go. Handles are checked against the set of live objects, so a call on a
// handle whose object is gone does nothing and answers 0.
//
// Geometry: a frame's rectangle is in screen coordinates (y upward from the
// main screen's lower edge, origin at the lower-left corner) and includes the
// title-bar allowance kShimTitleBarHeight above the content; a view's or
// control's rectangle is in its parent's coordinates (y downward when the
// parent is flipped, upward otherwise).
//
// Main thread only, except ShimWindow_IsLive and ShimWindow_CanPostMessage,
// which any thread may call.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shim/messages.h"
#include "shim/types.h"

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*PROPENUMPROCEX)(HWND, const char*, HANDLE, LPARAM);

// Height in pixels of the title bar that a frame's rectangle counts above its
// content (the size arithmetic of the callers assumes it).
constexpr int kShimTitleBarHeight = 22;

enum class ShimKind {
  Frame,       // top-level window holding one content view
  View,        // layer window: takes messages
  Button,      // push button, check box, three-state box or radio button
  PopupList,   // pop-up list of items
  ComboBox,    // editable combo box with items
  Slider,      // horizontal slider
  TextField,   // one-line editable text
  Label,       // one-line text that is not edited
  GroupBox,    // titled box
  ListView,    // list view or list box (shim/lists.h)
  TreeView,    // tree of items (shim/lists.h)
  TabControl,  // row of tabs (shim/lists.h)
  Progress,    // progress bar (shim/lists.h)
};

// The model of a control kind that keeps more than the fields below (lists,
// trees, tabs, progress bars); owned by its window.
struct ShimControlData {
  virtual ~ShimControlData() = default;
};

// Button kinds (the low four bits of a button style).
enum : int {
  BS_PUSHBUTTON = 0,
  BS_AUTOCHECKBOX = 3,
  BS_AUTO3STATE = 6,
  BS_AUTORADIOBUTTON = 9,
};

struct ShimProp {
  const char* name;  // an atom (below 0x10000) or a private copy of the string
  HANDLE value;
};

struct ShimComboItem {
  std::string text;
  LPARAM data = 0;
};

// Frame kinds of a top-level window (the frame styles of the dialog creator).
enum : int {
  SHIM_FRAME_TITLED = 1,
  SHIM_FRAME_CLOSABLE = 2,
  SHIM_FRAME_MINIATURIZABLE = 4,
  SHIM_FRAME_RESIZABLE = 8,
};

// Modal-session state of a frame run as a modal dialog.
enum class ShimModalState { None, Running, Stopped };

struct ShimWindow {
  ShimKind kind = ShimKind::View;
  int refs = 1;
  ShimWindow* parent = nullptr;       // superview, or the frame of a content view
  std::vector<ShimWindow*> children;  // subviews, back to front; each holds a reference
  void* native = nullptr;             // the platform's object for this window
  bool hidden = false;                // hidden itself (ancestors not considered)

  // Geometry (see the header comment).
  double x = 0, y = 0, w = 0, h = 0;

  // Layer view fields.
  int enabled = 1;  // 1 enabled, 0 disabled, -1 enabled but never focused
  DLGPROC dlgproc = nullptr;
  WNDPROC wndproc = nullptr;
  LONG_PTR userdata = 0;
  LONG_PTR extradata[32] = {};  // window longs: byte index / 8
  LONG_PTR tag = 0;             // control or dialog id
  int isfakerightmouse = 0;
  std::atomic<unsigned char> destroy_state{0};  // 0 alive, 1 destroying, 2 destroyed (read by posting threads)
  HMENU menu = nullptr;
  bool flip = true;
  bool supports_ddrop = false;
  bool in_paint = false;  // a paint of this view is in progress
  bool paintctx_used = false;
  HDC paintctx_hdc = nullptr;
  double paint_rect[4] = {};    // x, y, w, h of the paint in progress
  std::vector<ShimProp> props;  // front = most recently added
  bool isopaque = true;
  std::string title;  // window text, at most 1023 bytes
  int create_windowflags = 0;
  void* glctx = nullptr;  // the view's OpenGL context (shim/glview.h)
  int key_mode = 0;       // key translation of its key messages (ShimView_SetKeyMode)
  unsigned char isdirty = 3;
  bool allow_nomiddleman = true;
  HWND lastTopLevelOwner = nullptr;
  // Takes dropped files its own way (see shim/events.h), or null.
  bool (*drop_handler)(HWND, const std::vector<std::string>&, int, int) = nullptr;

  // Frame fields.
  ShimWindow* owner = nullptr;  // owning frame
  int frame_kind = 0;           // SHIM_FRAME_ bits
  int min_w = 0, min_h = 0, max_w = 1 << 20, max_h = 1 << 20;
  bool want_key_on_first_show = false;
  ShimModalState modal = ShimModalState::None;
  int modal_result = 0;
  int raise_amount = 0;           // levels an owned frame sits above its owner (shim/dlgutil.h)
  int level = 0;                  // stacking level: above 0 kept above other windows
  bool moves_with_owner = false;  // a child window: stays where it is on its owner as that moves
  bool repre_shown = false;       // the title shows a represented file or the edited mark
  std::string repre_base_title;   // the title before that, while repre_shown

  // Control fields.
  int style = 0;  // creation style; buttons: BS_ kind in the low bits
  int check = 0;  // 0 off, 1 on, 2 mixed
  bool allow_mixed = false;
  int radioflags = 0;  // 1 radio button, 2 starts a group
  HGDIOBJ gdi_image = nullptr;
  std::vector<ShimComboItem> items;
  int cursel = -1;
  double slider_min = 0, slider_max = 100, slider_pos = 0;
  bool editable = false;                  // true for text fields
  bool wraps = false;                     // labels, one-line text fields: the text wraps onto further lines
  int text_colour = -1;                   // buttons: title colour 0x00RRGGBB, -1 the desktop's
  HGDIOBJ font = nullptr;                 // text views: the font set with WM_SETFONT (not owned)
  int sel_start = 0, sel_end = 0;         // text selection while edited
  std::unique_ptr<ShimControlData> data;  // lists, trees, tabs, progress bars
};

// ---- Object life ----------------------------------------------------------

// True when h is a live window object (not yet freed).
bool ShimWindow_IsLive(HWND h);
// A live layer view that is not being destroyed (the posted-message queue takes messages for it).
bool ShimWindow_CanPostMessage(HWND h);
// h when live, else null: the first step of every public function.
HWND ShimWindow_Check(HWND h);
void ShimWindow_Retain(HWND h);
void ShimWindow_Release(HWND h);

// Holds a reference for the duration of a scope (the object outlives the call).
class ShimWindowRef {
 public:
  explicit ShimWindowRef(HWND h) : h_(h) {
    if (h_) ShimWindow_Retain(h_);
  }
  ~ShimWindowRef() {
    if (h_) ShimWindow_Release(h_);
  }
  ShimWindowRef(const ShimWindowRef&) = delete;
  ShimWindowRef& operator=(const ShimWindowRef&) = delete;

 private:
  HWND h_;
};

// A copy of a list of windows, each kept alive until the scope ends: a walk
// whose callbacks destroy windows of the list reads none that was freed, and
// none that a new window took the address of.
class ShimWindowsRef {
 public:
  explicit ShimWindowsRef(std::vector<HWND> list) : list_(std::move(list)) {
    for (HWND w : list_) ShimWindow_Retain(w);
  }
  ~ShimWindowsRef() {
    for (HWND w : list_) ShimWindow_Release(w);
  }
  ShimWindowsRef(const ShimWindowsRef&) = delete;
  ShimWindowsRef& operator=(const ShimWindowsRef&) = delete;
  const std::vector<HWND>& list() const { return list_; }

 private:
  std::vector<HWND> list_;
};

// A window's children, kept for a walk. A kept child that left the parent
// meanwhile has another parent (or none).
class ShimChildrenRef : public ShimWindowsRef {
 public:
  explicit ShimChildrenRef(HWND parent) : ShimWindowsRef(parent->children), parent_(parent) {}
  // Whether kept child c is still a child of the parent and not being
  // destroyed: a callback of the walk may have moved or destroyed it.
  bool Still(HWND c) const { return c->parent == parent_ && c->destroy_state == 0; }

 private:
  HWND parent_;
};

// A new top-level frame (hidden) at the screen rectangle of its content
// (x, y = lower-left corner of the content, w x h), with a fresh content view.
// The frame's own rectangle adds the title-bar allowance on top.
// Without make_content the frame is left empty for ShimFrame_SetContent.
HWND ShimFrame_Create(double x, double y, double w, double h, int frame_kind, HWND owner, bool make_content = true);
// Takes a closed frame out of the application's list (drops the list's reference).
void ShimFrame_Forget(HWND frame);
// The content view of a frame, or null.
HWND ShimFrame_Content(HWND frame);
// Puts a view in place of a frame's content view (the old one is released, not destroyed).
void ShimFrame_SetContent(HWND frame, HWND view);
// The frames of the application, front to back.
std::vector<HWND> ShimFrame_List();

// The application's frames, front to back, kept for a walk.
class ShimFramesRef : public ShimWindowsRef {
 public:
  ShimFramesRef() : ShimWindowsRef(ShimFrame_List()) {}
  // Whether kept frame f is still one of the application's frames: a callback
  // of the walk may have destroyed it.
  bool Still(HWND f) const;
};

// A layer view: resource-less views are 300 x 200, opaque and flipped.
struct ShimViewInit {
  int w = 300, h = 200;
  bool opaque = true, flipped = true, accepts_drops = false;
};
// Makes a hidden layer view inside parent (a frame gets it as content view,
// any other window as a subview); parent may be null (a detached view).
HWND ShimView_Make(HWND parent, const ShimViewInit& init);
// The creation path without a resource: wndproc (when given) becomes the window
// procedure and WM_CREATE is sent with lParam param.
HWND ShimView_Create(HWND parent, WNDPROC wndproc, LPARAM param);
// The dialog tail of creation: sets the dialog procedure, sends WM_INITDIALOG
// with the first focus candidate and param and applies its focus answer.
void ShimView_InitDialog(HWND view, DLGPROC dlgproc, LPARAM param);

// A control of the given kind inside parent, at (x, y, w, h) in the parent's
// coordinates, hidden when the caller says so; its id goes into tag.
HWND ShimControl_Create(ShimKind kind, HWND parent, int id, const char* text, int style, double x, double y, double w,
                        double h);

// Adds child at the end of parent's subviews (parent takes a reference); detaches it first.
void ShimWindow_AddChild(HWND parent, HWND child);
// Detaches a window from its parent (the parent's reference is dropped).
void ShimWindow_RemoveFromParent(HWND w);

// ---- Hierarchy queries ----------------------------------------------------

bool ShimWindow_TakesMessages(HWND h);  // a layer view
HWND ShimWindow_Frame(HWND h);          // the frame a window lies in (itself for a frame), or null
bool ShimWindow_IsContentView(HWND h);  // its parent is a frame
// A frame stands for its content view; other windows stand for themselves.
HWND ShimWindow_ViewOf(HWND h);
// A content view stands for its frame; other windows stand for themselves.
HWND ShimWindow_FrameOrView(HWND h);
bool ShimWindow_IsDescendant(HWND ancestor, HWND h);  // h lies inside ancestor (or is it)

// ---- Messages -------------------------------------------------------------

// The message entry of a layer view: destroy states, the destroy sequence,
// then the window procedure. 0 for windows that do not take messages.
LRESULT ShimView_Message(HWND view, UINT msg, WPARAM wp, LPARAM lp);
// The window procedure every view starts with.
LRESULT ShimDialogDefaultWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// ---- Per-view state -------------------------------------------------------

LONG_PTR ShimView_GetExtraData(HWND view, int index);
void ShimView_SetExtraData(HWND view, int index, LONG_PTR value);
int ShimView_SetProp(HWND view, const char* name, HANDLE value);
HANDLE ShimView_GetProp(HWND view, const char* name, bool remove);
int ShimView_EnumProps(HWND view, PROPENUMPROCEX cb, LPARAM lp);
void ShimView_SetText(HWND view, const char* text);  // keeps at most 1023 bytes

// ---- Capture ---------------------------------------------------------------
HWND ShimCapture_Get();
