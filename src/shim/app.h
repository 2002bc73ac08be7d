// The application object of the window layer: it turns the desktop's life
// cycle (waking, launch finished, files to open, quit, activation), the menu
// commands of the stock application menu and the keyboard stream into calls of
// the application's callback SHIMAppMain, and answers look-ups in the table of
// the layer's functions. The desktop side (shim/gtk/gtk_app.h) drives the
// ShimApp_ entry points from its main loop. Main thread only.
#pragma once

#include "shim/types.h"

// Application messages.
enum : int {
  APPMSG_INIT = 1,
  APPMSG_LAUNCHED = 2,
  APPMSG_TERMINATING = 3,
  APPMSG_QUERY_TERMINATE = 4,
  APPMSG_OPEN_DOCUMENT = 0x50,
  APPMSG_NEW_DOCUMENT = 0x51,
  APPMSG_QUERY_NEW_DOCUMENT = 0x52,
  APPMSG_MENU_COMMAND = 0x99,
  APPMSG_KEY_EVENT = 0x100,
  APPMSG_ACTIVATION = 0x1000,
};

// Runs the application on the desktop backend: APPMSG_INIT, APPMSG_LAUNCHED,
// then APPMSG_OPEN_DOCUMENT for each path on the command line (made absolute),
// then the main loop until the application quits (SHIM_PostQuitMessage, the
// stock Quit command, or the last window closed). Returns the exit status.
int SHIM_ApplicationMain(int argc, char** argv);

// The stock application menu's commands.
enum : int { SHIM_CMD_ABOUT = 40005, SHIM_CMD_PREFERENCES = 40006, SHIM_CMD_QUIT = 40007 };

// The message record handed to APPMSG_KEY_EVENT (lives for the call).
struct MSG {
  HWND hwnd;
  UINT message;   // WM_KEYDOWN or WM_KEYUP
  WPARAM wParam;  // virtual-key code
  LPARAM lParam;  // key flags
  DWORD time;
  POINT pt;
};

// The application callback, defined by the application (optional here, so
// programs without one still link; the layer then answers as for 0).
INT_PTR SHIMAppMain(int msg, INT_PTR parm1, INT_PTR parm2) __attribute__((weak));
// Calls SHIMAppMain when the application defines it, else answers 0.
INT_PTR SHIM_CallApp(int msg, INT_PTR parm1, INT_PTR parm2);

// The longest document path (bytes) handed to APPMSG_OPEN_DOCUMENT; a longer one is refused.
constexpr size_t kShimMaxDocumentPath = 4095;

// Life-cycle entry points. Init: the posted-message queue, the stock menu bar
// (About, Preferences..., Quit) as the main menu and its copy
// SHIM_app_stocksysmenu, then APPMSG_INIT. OpenFile: true when the application
// opened (or queued) the file; empty and over-long paths are refused without
// asking. ShouldTerminate: 1 terminate now, 2 later. Terminate runs the whole
// quit sequence once (QUERY_TERMINATE, TERMINATING, then the desktop's quit)
// and answers whether the application is ending.
void ShimApp_Init();
void ShimApp_Launched();
bool ShimApp_OpenFile(const char* path);
bool ShimApp_NewDocument();
bool ShimApp_ShouldOpenUntitled();
int ShimApp_ShouldTerminate();
void ShimApp_WillTerminate();
bool ShimApp_Terminate();
// SHIM_PostQuitMessage's call: once ShimApp_Init ran, ShimApp_Terminate.
void ShimApp_QuitPosted();
bool ShimApp_Terminated();
void ShimApp_Activation(bool active);
// A key event of the desktop, translated: vk and flags as SHIM_MacKeyToWindowsKey
// gives them; native is the desktop's event. True when the event is consumed.
bool ShimApp_KeyEvent(bool down, int vk, int flags, void* native);

// A frame is being destroyed: when no other frame remains while the
// application runs, the application quits.
void ShimApp_FrameDestroyed(HWND frame);

extern HMENU SHIM_app_stocksysmenu;

// The desktop version every version query of the layer answers (one constant,
// so the layer's parts never disagree): version-gated behaviour is on.
constexpr int kShimSystemVersion = 0x10B0;
int SHIM_GetOSXVersion();

// Looks a layer function up by name (case-sensitive); null for none; a null
// name answers (void*)256. The table is built with the GTK backend, so that it
// lists the whole layer.
void* SHIMAPI_GetFunc(const char* name);
// The number of functions in the table.
int SHIMAPI_Count();
