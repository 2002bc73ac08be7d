// Message boxes and file panels of the window layer: MessageBox asks with a
// modal alert and returns the Win32 result of the button pressed; the Browse
// functions run the desktop's modal save and open panels with a Win32-style
// filter list ("Description\0*.wav;*.aif\0...\0\0"). Timers keep firing while
// they run. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "shim/dialog.h"

enum : UINT {
  MB_OK = 0,
  MB_OKCANCEL = 1,
  MB_YESNOCANCEL = 3,
  MB_YESNO = 4,
  MB_RETRYCANCEL = 5,
  MB_ICONSTOP = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_DEFBUTTON2 = 0x100,
  MB_DEFBUTTON3 = 0x200,
};
enum : int { IDRETRY = 4, IDYES = 6, IDNO = 7 };

// The result of the button pressed, or 0 when no alert was shown (a button set
// other than those above). Icon and default-button bits choose the alert's
// icon and the button Return presses. text and caption may be null.
int MessageBox(HWND hwnd, const char* text, const char* caption, UINT type);

// A template dialog for the next save or open panel: the resource (list null:
// the module's list) becomes a child dialog with proc, shown inside the panel
// below its own controls and destroyed when the panel closes. Used once.
void BrowseFile_SetTemplate(INT_PTR dlgid, DLGPROC proc, SHIM_DialogResourceIndex* reslist);
// True when a path was chosen and fits in `size` bytes (then written to path_out).
bool BrowseForSaveFile(const char* title, const char* initial_dir, const char* initial_file, const char* filters,
                       char* path_out, int size);
// A malloc'd list of chosen paths (see msgbox.cpp), or null when none was chosen.
char* BrowseForFiles(const char* title, const char* initial_dir, const char* initial_file, bool allow_multiple,
                     const char* filters);
bool BrowseForDirectory(const char* title, const char* initial_dir, char* path_out, int size);

// The extensions a filter list allows, in order, the one equal to `preferred`
// (ignoring case) first; "*.*" gives none.
std::vector<std::string> ShimFilter_Extensions(const char* filters, const char* preferred);
// The longest path a file panel hands back (bytes, the terminator not counted).
constexpr size_t kShimMaxPanelPath = 2047;
