#include "host/app.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "fx/igraphics.h"
#include "host/devices.h"
#include "host/instance.h"
#include "host/prefs.h"
#include "shim/app.h"
#include "shim/dialog.h"
#include "shim/factory.h"
#include "shim/ini.h"
#include "shim/menu.h"
#include "shim/messages.h"
#include "shim/msgbox.h"
#include "shim/timers.h"
#include "shim/winapi.h"
#include "shim/window.h"

AppState* gState = nullptr;
AppState* gTempState = nullptr;
AppState* gActiveState = nullptr;
IFxStandalone* gPluginInstance = nullptr;
HWND gHWND = nullptr;
std::string gINIPath;

namespace {

HostPlugin gPlugin;
bool gFreshSettings = false;       // no usable "driver" setting was read
bool gSettingsComplained = false;  // the one line about unsaved settings was printed
bool mMustOpenFileAtStartup = false;
std::string mStartupOpenFileName;

constexpr UINT_PTR kXrunTimer = 1;
constexpr UINT kXrunTimerMs = 200;

// Opens the document named on the command line once the window has shown
// its first picture (defined below).
void OpenStartupDocumentOnceShown();

void NoControls(HWND dialog, int flags) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dialog, false, (flags & DLGFLAG_NO_SIZE_TO_FIT) == 0);
  SHIM_GenerateDialogFromList(nullptr, 0);
}

SHIM_DialogResourceIndex gMainResource{40001, "Zq-Vexel", 0x2C, NoControls, 820, 570, nullptr};

// ALSA's library reports a machine without sound cards line by line on
// standard error while the drivers are probed; the device lists say it all.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

void SayOnce(const char* what) {
  if (gSettingsComplained) return;
  gSettingsComplained = true;
  std::fprintf(stderr, "Zq-Vexel: %s; running on the built-in settings\n", what);
}

bool SettingsHaveDriver(const std::string& path) {
  char buf[16];
  return GetPrivateProfileString("audio", "driver", "", buf, sizeof buf, path.c_str()) > 0 &&
         GetPrivateProfileInt("audio", "driver", -1, path.c_str()) >= 0;
}

// APPMSG_INIT: the settings records and the file. 1 when there is no
// settings folder.
INT_PTR LoadSettings() {
  gState = new AppState;
  gTempState = new AppState;
  gActiveState = new AppState;
  SetDefaultState(gState);
  *gTempState = *gState;
  *gActiveState = *gState;
  gFreshSettings = true;
  std::string folder = SettingsFolder();
  if (folder.empty()) {
    SayOnce("neither XDG_CONFIG_HOME nor HOME names a settings folder");
    return 1;
  }
  if (!MakeSettingsFolder(folder)) {
    SayOnce(("cannot make the settings folder " + folder).c_str());
    return 1;
  }
  std::string path = folder + "settings.ini", why;
  switch (LoadSettingsFile(gState, path, &why)) {
    case SettingsFile::kUnreadable:
      // The user's file stays as it is: nothing is written over it.
      SayOnce(("cannot read " + path + " (" + why + "); it is left as it is").c_str());
      return 0;
    case SettingsFile::kRead: gFreshSettings = !SettingsHaveDriver(path); break;
    case SettingsFile::kNone: break;
  }
  gINIPath = path;
  UpdateINI();  // every key, the valid values read kept
  return 0;
}

// A first start takes the first driver that lists an output device.
void ChooseFirstWorkingDriver() {
  size_t count = AudioDriverNames().size();
  for (size_t d = 0; d < count; d++) {
    gState->mAudioDriver = static_cast<uint16_t>(d);
    TryToChangeAudioDriverType();
    ProbeAudioIO();
    if (!gAudioOutputDevs.empty()) return;
  }
  gState->mAudioDriver = 0;
  TryToChangeAudioDriverType();
  ProbeAudioIO();
}

void ResizeMainWindow(int width, int height) {
  if (!gHWND) return;
  RECT r;
  GetWindowRect(gHWND, &r);
  // The layer's screen grows upward: the window's upper edge is r.bottom,
  // and its height has the layer's title-bar allowance above the content.
  int h = height + kShimTitleBarHeight;
  SetWindowPos(gHWND, nullptr, r.left, r.bottom - h, width, h, SWP_NOZORDER);
}

void OpenDocument(const char* path) {
  if (gPluginInstance && gPlugin.openDocument) gPlugin.openDocument(gPluginInstance, path);
}

// Brings the main window to the front with the keys in the editor's view
// (focusing the window alone would leave them with the frame around it).
// While a modal window is up (a dialog of the program, an alert or a file
// panel), that one keeps the front and the keys: the main window behind it
// is not raised over it.
void BringToFront() {
  if (!gHWND || ShimDialog_PanelInFront() || ShimDialog_CurrentModal()) return;
  IGraphics* gui = gPluginInstance ? gPluginInstance->GetGUI() : nullptr;
  if (gui && gui->GetWindow()) {
    SetFocus(static_cast<HWND>(gui->GetWindow()));
  } else {
    SetForegroundWindow(gHWND);
  }
}

void ShowAbout() {
  const char* maker = gPluginInstance ? gPluginInstance->GetMfrName() : "";
  char text[512];
  std::snprintf(text, sizeof text, "Zq-Vexel\n\nby %s\nbuilt %s", maker && *maker ? maker : "Marnoke", __DATE__);
  MessageBox(gHWND, text, "About Zq-Vexel", MB_OK);
}

void CloseMainWindow() {
  if (!gHWND) return;
  IGraphics* gui = gPluginInstance ? gPluginInstance->GetGUI() : nullptr;
  if (gui && gui->WindowIsOpen()) gui->CloseWindow();
  DestroyWindow(gHWND);
}

INT_PTR MainDlgProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      gHWND = hwnd;
      if (!AttachGUI()) {
        std::printf("couldn't attach gui\n");
        std::fflush(stdout);
      }
      SetTimer(hwnd, kXrunTimer, kXrunTimerMs, nullptr);
      return 1;
    case WM_TIMER:
      if (wp != kXrunTimer) return 0;
      OpenStartupDocumentOnceShown();
      if (gFeeder.TakeXrun()) {
        std::printf("Stream underflow detected!\n");
        std::fflush(stdout);
      }
      PollOtherInstances();
      return 1;
    case WM_CLOSE: CloseMainWindow(); return 1;
    case WM_DESTROY:
      KillTimer(hwnd, kXrunTimer);
      gHWND = nullptr;
      SHIM_PostQuitMessage(nullptr);
      return 0;
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case SHIM_CMD_ABOUT: ShowAbout(); return 1;
        case SHIM_CMD_PREFERENCES: RunPreferences(hwnd); return 1;
        case SHIM_CMD_QUIT: CloseMainWindow(); return 1;
        default: return 0;
      }
    default: return 0;
  }
}

}  // namespace

bool Init() {
  TryToChangeAudioDriverType();
  ProbeAudioIO();
  if (gFreshSettings && gAudioOutputDevs.empty()) {
    ChooseFirstWorkingDriver();
    UpdateINI();
  }
  InitialiseMidi();
  ProbeMidiIO();
  IFxInstanceInfo info;
  info.mBundleID.Set("com.Marnoke.standalone.Zq-Vexel");
  info.mRtMidiOut = gMidiOut;
  info.mMidiOutChan = &gState->mMidiOutChan;
  info.mResizeMainWindow = ResizeMainWindow;
  gPluginInstance = gPlugin.make ? gPlugin.make(info) : nullptr;
  if (gPluginInstance) gPluginInstance->RestorePreset(0);
  ChooseMidiInput(gState->mMidiInDev);
  ChooseMidiOutput(gState->mMidiOutDev);
  return TryToChangeAudio();
}

namespace {

void Launched() {
  Init();
  gHWND = SHIM_CreateDialog(&gMainResource, 40001, nullptr, MainDlgProc, 0);
  if (!gHWND) return;
  // The stock menu bar (About, Preferences..., Quit) inside the window, above
  // the editor's view, for the main window and for modal windows.
  if (HMENU bar = SHIM_GetCurrentMenu()) {
    HMENU copy = SHIM_DuplicateMenu(bar);
    SetMenu(gHWND, copy);
    SHIM_SetDefaultModalWindowMenu(copy);
  }
  if (IGraphics* gui = gPluginInstance ? gPluginInstance->GetGUI() : nullptr)
    ResizeMainWindow(gui->Width(), gui->Height());
  CenterWindow(gHWND);
  ShowWindow(gHWND, SW_SHOW);
  ListenForOtherInstances([](const std::vector<std::string>& paths) {
    BringToFront();
    for (const std::string& path : paths) SHIMAppMain(APPMSG_OPEN_DOCUMENT, (INT_PTR)path.c_str(), 0);
  });
  // The document given at start-up opens once the window has drawn its
  // first picture (OpenStartupDocumentOnceShown), so that loading a long
  // file does not keep the window black.
}

void OpenStartupDocumentOnceShown() {
  if (!mMustOpenFileAtStartup) return;
  IGraphics* gui = gPluginInstance ? gPluginInstance->GetGUI() : nullptr;
  if (gui && gui->WindowIsOpen() && gui->FramesDrawn() == 0) return;
  mMustOpenFileAtStartup = false;
  OpenDocument(mStartupOpenFileName.c_str());
}

void Cleanup() {
  CloseAudioAtExit();
  CloseMidiAtExit();
  delete gPluginInstance;
  gPluginInstance = nullptr;
  delete gState;
  delete gTempState;
  delete gActiveState;
  gState = gTempState = gActiveState = nullptr;
}

}  // namespace

void CenterWindow(HWND hwnd) {
  HWND frame = ShimWindow_Frame(ShimWindow_Check(hwnd));
  if (!frame) return;
  RECT r, screen;
  GetWindowRect(frame, &r);
  SHIM_GetViewPort(&screen, nullptr, true);
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = screen.left + (screen.right - screen.left - w) / 2;
  int y = screen.top + (screen.bottom - screen.top - h) / 2;
  SetWindowPos(frame, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOSIZE);
}

bool AttachGUI() {
  IGraphics* gui = gPluginInstance ? gPluginInstance->GetGUI() : nullptr;
  if (!gui || !gHWND) return false;
  if (gui->WindowIsOpen()) return true;  // the GUI-open hook runs once
  if (!gui->OpenWindow(gHWND)) return false;
  gPluginInstance->OnGUIOpen();
  return true;
}

void UpdateINI() {
  if (gINIPath.empty() || !gState) return;
  if (!WriteSettings(*gState, gINIPath)) SayOnce(("cannot write " + gINIPath).c_str());
}

INT_PTR SHIMAppMain(int msg, INT_PTR parm1, INT_PTR) {
  switch (msg) {
    case APPMSG_INIT: return LoadSettings();
    case APPMSG_LAUNCHED: Launched(); return 0;
    case APPMSG_TERMINATING:
      StopListening();
      CloseMainWindow();
      Cleanup();
      return 0;
    case APPMSG_OPEN_DOCUMENT: {
      const char* path = reinterpret_cast<const char*>(parm1);
      if (!path) return 0;
      if (gPluginInstance && gHWND) {
        // Handed over later than the start-up document, which is not yet
        // open: this one is the user's last word.
        mMustOpenFileAtStartup = false;
        OpenDocument(path);
      } else {
        mMustOpenFileAtStartup = true;
        mStartupOpenFileName = path;
      }
      return 0;
    }
    case APPMSG_MENU_COMMAND:
      if (gHWND && LOWORD(parm1) != 0) SendMessage(gHWND, WM_COMMAND, LOWORD(parm1), 0);
      return 0;
    default: return 0;
  }
}

int HostMain(int argc, char** argv, HostPlugin plugin) {
  // A program already running for this user and display takes the documents.
  std::vector<std::string> documents;
  bool options = true;
  for (int i = 1; i < argc; i++) {
    if (options && !std::strcmp(argv[i], "--")) {
      options = false;
    } else if (!options || argv[i][0] != '-') {
      documents.push_back(argv[i]);
    }
  }
  if (HandOverToRunningInstance(documents)) return 0;
  gPlugin = std::move(plugin);
  snd_lib_error_set_handler(QuietAlsa);
  return SHIM_ApplicationMain(argc, argv);
}
