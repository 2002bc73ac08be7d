// Shared by the files of the list, tree, tab and progress controls: how they
// reach their dialog, and the platform calls they make on a change.
#pragma once

#include "shim/lists.h"

namespace shimlists {

// The dialog that hears from a control: its parent view while alive, not
// being destroyed and with a procedure; null while the control itself is
// being destroyed.
HWND dialog_of(HWND control);
// WM_NOTIFY to the control's dialog (or to dest when given) with the record,
// whose header is filled in here; 0 when it was not delivered.
LRESULT notify(HWND control, NMHDR* hdr, int code, HWND dest = nullptr);
// WM_COMMAND with a notification code to the control's dialog.
void command(HWND control, int code);
// The model changed: the desktop shows it anew.
void changed(HWND control);
// A string of at most 1 MB from a caller's text (null counts as empty).
std::string text_of(const char* text);

}  // namespace shimlists
