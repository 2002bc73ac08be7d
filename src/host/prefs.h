// The preferences dialog (dialog 40002, "Preferences"): driver, audio
// devices, channels, buffer and sub-block sizes, sample rate, mono input,
// MIDI ports and channels. It edits gState in place; Apply and OK restart
// audio, MIDI port changes take effect at once, Cancel restores what the
// dialog found (reopening the MIDI ports it had switched, restarting audio
// only when an audio setting changed). Main thread only.
#pragma once

#include "shim/types.h"

// Runs the dialog modally over parent; saves the settings when it ends with OK.
void RunPreferences(HWND parent);

// The dialog procedure (for tests that drive it with messages).
INT_PTR PreferencesDlgProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
