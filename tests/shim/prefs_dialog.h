// A dialog resource laid out like the host's preferences dialog (35 rows,
// flipped, no size-to-fit), for the dialog tests.
#pragma once

#include "shim/dialog.h"
#include "shim/factory.h"

// Supplies a table of 35 control rows and two dialog resources that name the functions filling a
// new window. Both functions first pass the window to SHIM_MakeSetCurParms and then generate
// controls from a list of rows. That order matters, because the generator is not told which window
// it fills. The resources form a linked list, so a test can pass its head together with the id it
// wants.
inline const SHIM_DialogControlRow kPrefsRows[35] = {
    {"__SHIM_GROUP", 0, "Audio Settings", -1, 5, 10, 300, 230, 0},
    {"__SHIM_LABEL", -1, "Driver Type", -1, 20, 32, 60, 20, 0},
    {"__SHIM_COMBO", 0, "", 40008, 20, 50, 150, 100, 3},
    {"__SHIM_LABEL", -1, "Input Device", -1, 20, 75, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", 40009, 20, 90, 150, 100, 3},
    {"__SHIM_LABEL", -1, "Output Device", -1, 20, 115, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", 40010, 20, 130, 150, 100, 3},
    {"__SHIM_LABEL", -1, "In 1 (L)", -1, 20, 155, 90, 20, 0},
    {"__SHIM_COMBO", 0, "", 40014, 20, 170, 46, 100, 3},
    {"__SHIM_LABEL", -1, "In 2 (R)", -1, 75, 155, 90, 20, 0},
    {"__SHIM_COMBO", 0, "", 40015, 75, 170, 46, 100, 3},
    {"__SHIM_CHECKBOX", 0, "Mono", 40023, 125, 128, 56, 100, 0},
    {"__SHIM_LABEL", -1, "Out 1 (L)", -1, 20, 195, 60, 20, 0},
    {"__SHIM_COMBO", 0, "", 40017, 20, 210, 46, 100, 3},
    {"__SHIM_LABEL", -1, "Out 2 (R)", -1, 75, 195, 60, 20, 0},
    {"__SHIM_COMBO", 0, "", 40016, 75, 210, 46, 100, 3},
    {"__SHIM_LABEL", -1, "IO Vector Size", -1, 200, 32, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", 40011, 200, 50, 90, 100, 3},
    {"__SHIM_LABEL", -1, "Signal Vector Size", -1, 200, 75, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", 40012, 200, 90, 90, 100, 3},
    {"__SHIM_LABEL", -1, "Sampling Rate", -1, 200, 115, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", 40013, 200, 130, 90, 100, 3},
    {"__SHIM_BUTTON", 0, "Audio Midi Setup...", 40022, 180, 170, 110, 40, 0},
    {"__SHIM_GROUP", 0, "MIDI Settings", -1, 5, 255, 300, 120, 0},
    {"__SHIM_LABEL", -1, "Input Device", -1, 20, 275, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", 40018, 20, 293, 150, 100, 3},
    {"__SHIM_LABEL", -1, "Output Device", -1, 20, 320, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", 40019, 20, 338, 150, 100, 3},
    {"__SHIM_LABEL", -1, "Input Channel", -1, 200, 275, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", 40020, 200, 293, 90, 100, 3},
    {"__SHIM_LABEL", -1, "Output Channel", -1, 200, 320, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", 40021, 200, 338, 90, 100, 3},
    {"__SHIM_BUTTON", 1, "OK", 1, 192, 383, 50, 20, 0},
    {"__SHIM_BUTTON", 0, "Apply", 40024, 132, 383, 50, 20, 0},
    {"__SHIM_BUTTON", 0, "Cancel", 2, 252, 383, 50, 20, 0},
};

inline void make_prefs_controls(HWND dlg, int flags) {
  // The last argument is true when DLGFLAG_NO_SIZE_TO_FIT is absent, so the flags handed in decide
  // it, not this function.
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, (flags & DLGFLAG_NO_SIZE_TO_FIT) == 0);
  // The count must equal the array's length. A smaller one would drop rows from the end, where OK,
  // Apply and Cancel stand, and a larger one would pass the array's bounds.
  SHIM_GenerateDialogFromList(kPrefsRows, 35);
}

inline void make_no_controls(HWND dlg, int flags) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, (flags & DLGFLAG_NO_SIZE_TO_FIT) == 0);
  // An empty list with a matching count of 0, so this window gets no controls from it.
  SHIM_GenerateDialogFromList(nullptr, 0);
}

// The two resources: preferences at the head, linked to the main window.
inline SHIM_DialogResourceIndex kMainRes{40001, "Zq-Vexel", 0x2C, make_no_controls, 820, 570, nullptr};
// The list ends at kMainRes, whose own link is null. Both are inline variables, so source files
// that include this header share one object of each and the link stays the same.
inline SHIM_DialogResourceIndex kPrefsRes{40002, "Preferences", 0x2C, make_prefs_controls, 320, 420, &kMainRes};
