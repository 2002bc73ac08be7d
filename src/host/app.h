// The standalone application: the window layer's application callback
// (SHIMAppMain), the start-up (settings, devices, the plug-in, audio, the main
// window with its menu bar and the GUI) and the shut-down, the main window's
// procedure (About, Preferences..., Quit) and the preferences dialog. The
// plug-in comes from a factory handed to HostMain, so the editor and test
// plug-ins run in the same application. Main thread only.
#pragma once

#include <functional>
#include <string>

#include "fx/ifxstandalone.h"
#include "shim/types.h"

struct HostPlugin {
  // Builds the plug-in with the application's instance information (MIDI
  // output, output-channel setting, main-window resize); owned by the host.
  std::function<IFxStandalone*(const IFxInstanceInfo& info)> make;
  // Opens a document in the plug-in (a file given on the command line, handed
  // over by the desktop or dropped); may be empty.
  std::function<void(IFxStandalone* plug, const char* path)> openDocument;
};

// Runs the application until it quits; the exit status.
int HostMain(int argc, char** argv, HostPlugin plugin);

// The main window while it exists, else null.
extern HWND gHWND;
// The settings file's path, "" when there is none.
extern std::string gINIPath;

// Opens the plug-in's GUI core in the main window; true on success.
bool AttachGUI();

// The start-up after launch: the audio driver and its devices, MIDI, the
// plug-in with its first preset, the MIDI ports, then audio; true when the
// audio stream started.
bool Init();

// Centres a window on the screen's work area: for a view the window it lies
// in, for a window itself; nothing for null. Listed in the window layer's
// function table under its name.
void CenterWindow(HWND hwnd);
