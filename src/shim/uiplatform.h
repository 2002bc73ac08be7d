// The seam between the dialog side of the window layer (menus, message boxes,
// file panels, the application's life cycle) and the desktop it runs on. The
// platform-neutral code keeps the models and the Win32 rules; the desktop
// shows menus, alerts and panels and reports what the user chose. Without a
// desktop the headless stand-in below answers: it shows nothing, and its
// answers can be scripted by tests. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shim/types.h"

// A file panel to run: what to choose, where to start and which files to offer.
struct ShimFilePanel {
  enum Mode { Save, Open, Folder } mode = Open;
  std::string title;
  std::string folder;  // initial folder, empty for the desktop's choice
  std::string name;    // initial file name (save panels)
  bool multiple = false;
  // File types the user may pick: a description and its extensions (without
  // the dot). The first type whose index is `type` is chosen at the start; an
  // empty list allows every file.
  std::vector<std::pair<std::string, std::vector<std::string>>> types;
  int type = 0;
  // Save panels: the path saved to for the path typed and the index of the
  // type chosen (a name without a listed extension gets one). The panel
  // settles the name before it closes and asks before it replaces that file,
  // so the file it asks about is the file written. Null keeps the typed path.
  std::function<std::string(const std::string& typed, int type)> save_path;
  // A layer view the panel shows below its own controls (the caller's
  // template dialog), or null. The caller owns it; the desktop gives it back
  // to its parent when the panel closes.
  HWND accessory = nullptr;
};

// An alert to show: title, message, buttons (left to right as the desktop
// orders them), which one Return presses and which one dismissing means.
struct ShimAlert {
  enum Icon { None, Error, Question, Warning, Info } icon = None;
  std::string caption, text;
  std::vector<std::string> buttons;
  int default_button = 0;
  int cancel = 0;
};

class ShimUiPlatform {
 public:
  virtual ~ShimUiPlatform() = default;

  // Some menu changed, or which menu a frame or the application shows: bring
  // what is shown up to date (see ShimMenu_Serial).
  virtual void menus_changed() {}
  // A dialog frame was made: the desktop reports its key status changes
  // (ShimFrame_KeyChanged) and shows its content view's menu as a menu bar.
  virtual void frame_made(HWND /*frame*/) {}
  // Pops menu up over view at (x, y) pixels from view's top-left corner and
  // returns when it closed; a submenu about to open is reported with
  // ShimMenu_WillOpen, a chosen item with ShimMenu_Choose.
  virtual void popup_menu(HMENU menu, HWND view, double x, double y);

  // Runs an alert; returns the index of the button pressed, or alert.cancel
  // when it was dismissed (Escape, the close box).
  int alert(const ShimAlert& alert);

  // Runs a file panel; true with the chosen paths (full paths, UTF-8) and the
  // index of the file type chosen last.
  bool panel(const ShimFilePanel& panel, std::vector<std::string>* paths, int* type);

  // Natural size of a control in pixels; false when it cannot be measured.
  virtual bool natural_size(HWND /*control*/, double* /*w*/, double* /*h*/) { return false; }

  // The text size of a control the factory made, in points (0: the
  // desktop's default size); the desktop scales it to its own fonts.
  virtual void control_font(HWND /*control*/, int /*points*/) {}

  // Makes the button the default button of its frame (Return presses it).
  virtual void default_button(HWND /*frame*/, HWND /*button*/) {}

  // Opens a file, folder or address with the desktop's default application,
  // or, when app is given, runs app with the target as its argument.
  virtual bool open_uri(const std::string& target, const std::string& app);

  // The frame's size limits (min_w..max_w, min_h..max_h, content pixels) changed.
  virtual void size_limits(HWND /*frame*/) {}

  // Keeps a frame above other windows (level above 0) or not.
  virtual void window_level(HWND /*frame*/, int /*level*/) {}

  // Asks the running application loop to end (after the terminating message).
  virtual void quit() {}

  // Scripted answers of the headless stand-in (tests); each call takes the
  // front answer. Without answers a message box is dismissed and a panel cancelled.
  std::vector<int> script_buttons;
  std::vector<std::vector<std::string>> script_paths;  // an empty entry cancels
  std::vector<int> script_popup;                       // item index of the top menu, -1 none
  // What the stand-in was asked last.
  ShimAlert last_alert;
  ShimFilePanel last_panel;
  std::vector<std::string> opened;  // targets handed to open_uri

 protected:
  // The desktop's alert and file panel, as alert() and panel() above. Only
  // those two call them: the layer counts the modal window there, around every
  // alert and panel, whoever asks for one.
  virtual int message_box(const ShimAlert& alert);
  virtual bool file_panel(const ShimFilePanel& panel, std::vector<std::string>* paths, int* type);
};

ShimUiPlatform* ShimUiPlatform_Get();
// Installs a desktop (not owned; null puts the headless stand-in back).
void ShimUiPlatform_Set(ShimUiPlatform* platform);
