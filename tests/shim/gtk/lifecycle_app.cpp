// A small application on the window layer for the life-cycle test: it prints
// every application message it receives, one per line, and opens a main
// window titled "Lifecycle" (or ZQ_LIFECYCLE_TITLE, so that tests running at
// once tell their windows apart) whose close box destroys it.
#include <cstdio>
#include <cstdlib>

#include "shim/app.h"
#include "shim/dialog.h"
#include "shim/gtk/gtk_app.h"
#include "shim/menu.h"
#include "shim/winapi.h"

namespace {

HWND g_main = nullptr;

INT_PTR main_proc(HWND h, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    DestroyWindow(h);
    return 1;
  }
  if (m == WM_DESTROY) g_main = nullptr;
  return 0;
}

void no_controls(HWND, int) {}

SHIM_DialogResourceIndex g_res{40001, "Lifecycle", 0x2C, no_controls, 300, 200, nullptr};

void say(const char* what, const char* detail = nullptr) {
  std::printf(detail ? "%s %s\n" : "%s\n", what, detail);
  std::fflush(stdout);
}

}  // namespace

INT_PTR SHIMAppMain(int msg, INT_PTR p1, INT_PTR) {
  switch (msg) {
    case APPMSG_INIT: say("INIT"); break;
    case APPMSG_LAUNCHED:
      say("LAUNCHED");
      if (const char* title = std::getenv("ZQ_LIFECYCLE_TITLE")) g_res.title = title;
      g_main = SHIM_CreateDialog(&g_res, 40001, nullptr, main_proc, 0);
      SetMenu(g_main, SHIM_GetCurrentMenu());
      ShowWindow(g_main, SW_SHOW);
      break;
    case APPMSG_OPEN_DOCUMENT: say("OPEN", (const char*)p1); break;
    case APPMSG_QUERY_TERMINATE: say("QUERY_TERMINATE"); break;
    case APPMSG_TERMINATING:
      say("TERMINATING");
      if (g_main) DestroyWindow(g_main);
      break;
    case APPMSG_MENU_COMMAND: say("MENU"); break;
    default: break;
  }
  return 0;
}

int main(int argc, char** argv) { return SHIM_ApplicationMain(argc, argv); }
