/*
 * Passes drags over layer views to the application's hooks, and holds one outgoing file promise
 * until it is written or forgotten. ShimPromise_Start fills s_promise, replacing what was there;
 * ShimPromise_TargetFolder or ShimPromise_PrivateFolder supplies a folder, and ShimPromise_WriteTo
 * empties the slot, settles the path, runs the writer and checks that the file exists. Private
 * folders are numbered inside one folder per process, which is removed at normal exit or swept
 * later by another process.
 */
#include "shim/dragdrop.h"

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shim/events.h"
#include "shim/sysutil.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

void (*SHIM_DragEnterHook)(void*, POINT) = nullptr;
void (*SHIM_DragOverHook)(POINT) = nullptr;
void (*SHIM_DragLeaveHook)() = nullptr;
void (*SHIM_PromiseTargetPathHook)(const char*, char*, int) = nullptr;

namespace {

bool takes_drops(HWND view) {
  return ShimWindow_IsLive(view) && view->kind == ShimKind::View && view->supports_ddrop && view->destroy_state == 0;
}

// A point from the view's top-left corner, in client coordinates and on the screen.
POINT client_point(HWND view, double x, double y) {
  // An unflipped view counts y up from its bottom edge: at height 200, 30 from the top becomes
  // 170. A flipped view keeps 30.
  return POINT{(LONG)std::lround(x), (LONG)std::lround(view->flip ? y : view->h - y)};
}

POINT screen_point(HWND view, double x, double y) {
  POINT p = client_point(view, x, y);
  ClientToScreen(view, &p);
  return p;
}

struct Promise {
  bool pending = false;
  std::string name;
  SHIM_DragDropWriteFn writer = nullptr;
} s_promise;

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The first free "stem NNN ext" name in folder after a clash, or empty.
std::string keep_both_name(const std::string& folder, const std::string& name) {
  size_t dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  std::string ext = name.substr(stem.size());
  // Counting up to 4 tells a longer run from a number of one to three digits: "take-2024" is not
  // continued but becomes "take-2024 001".
  size_t digits = 0;
  while (digits < stem.size() && digits < 4 && isdigit((unsigned char)stem[stem.size() - 1 - digits])) ++digits;
  int start = 1;
  auto separator = [](char c) { return c == ' ' || c == '-' || c == '_'; };
  // "take_007.wav" gives start 8 and stem "take_", hence "take_008.wav". The size test keeps the
  // index from going below 0 when the stem is all digits: "007" becomes "007 001".
  if (digits >= 1 && digits <= 3 && stem.size() > digits && separator(stem[stem.size() - 1 - digits])) {
    start = std::atoi(stem.c_str() + stem.size() - digits) + 1;
    stem.resize(stem.size() - digits);
  } else if (stem.empty() || !separator(stem.back())) {
    stem += ' ';
  }
  // A name already at 999 starts at 1000, so the loop is skipped and the result is empty.
  for (int n = start; n <= 999; ++n) {
    char num[16];
    std::snprintf(num, sizeof num, "%03d", n);
    std::string path = folder + "/" + stem + num + ext;
    if (!exists(path)) return path;
  }
  return std::string();
}

int remove_entry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;  // go on past what cannot go
}

// FTW_DEPTH visits contents before their folder, which can be removed only when empty; FTW_PHYS
// keeps the walk from following symbolic links out of the tree.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

const char kDragPrefix[] = "zq-drag-";

// Removes the drag folders in tmp (ending in "/") of this user's processes
// that are gone.
void sweep_dead_folders(const std::string& tmp) {
  DIR* d = opendir(tmp.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, kDragPrefix, sizeof kDragPrefix - 1) != 0) continue;
    char* end = nullptr;
    long pid = strtol(e->d_name + sizeof kDragPrefix - 1, &end, 10);
    if (pid <= 0 || *end != '-') continue;
    std::string path = tmp + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) continue;
    // Signal 0 only probes. ESRCH alone means the process is gone; EPERM, for one, means it exists
    // under another user.
    if (kill((pid_t)pid, 0) == 0 || errno != ESRCH) continue;
    remove_tree(path);
  }
  closedir(d);
}

// This process's drag folder; it goes when the process exits (a child made
// by fork leaves its parent's alone).
struct DragFolder {
  std::string path;
  pid_t owner = 0;
  int made = 0;
  ~DragFolder() {
    // Runs when the static s_drag_folder is destroyed; a process that is killed skips it and
    // leaves its folder to a later sweep.
    if (!path.empty() && owner == getpid()) remove_tree(path);
  }
  bool make() {
    char tmp[4096];
    if (GetTempPath(sizeof tmp, tmp) >= sizeof tmp) return false;
    sweep_dead_folders(tmp);
    std::string name = std::string(tmp) + kDragPrefix + std::to_string(getpid()) + "-XXXXXX";
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) return false;
    path = buf.data();
    owner = getpid();
    made = 0;
    return true;
  }
} s_drag_folder;

}  // namespace

std::string ShimPromise_PrivateFolder() {
  DragFolder& f = s_drag_folder;
  // A second try makes the drag folder again when something removed it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // After a fork the child still holds its parent's path, so it makes a folder of its own rather
    // than numbering inside the parent's.
    if ((f.path.empty() || f.owner != getpid()) && !f.make()) return std::string();
    std::string sub = f.path + "/" + std::to_string(++f.made);
    if (mkdir(sub.c_str(), 0700) == 0) return sub;
    f.path.clear();
  }
  return std::string();
}

void ShimView_DragEnter(HWND view, const std::vector<std::string>& paths, double x, double y) {
  if (!SHIM_DragEnterHook || !takes_drops(view)) return;
  POINT c = client_point(view, x, y);
  void* rec = ShimDrop_MakeRecord(paths, c.x, c.y);
  if (!rec) return;
  SHIM_DragEnterHook(rec, screen_point(view, x, y));
  GlobalFree(rec);
}

void ShimView_DragOver(HWND view, double x, double y) {
  if (SHIM_DragOverHook && takes_drops(view)) SHIM_DragOverHook(screen_point(view, x, y));
}

void ShimView_DragLeave(HWND view) {
  if (SHIM_DragLeaveHook && takes_drops(view)) SHIM_DragLeaveHook();
}

void ShimPromise_Start(const char* name, SHIM_DragDropWriteFn writer) {
  // An empty name or a null writer leaves nothing pending, and also drops the promise held before.
  s_promise.pending = name && *name && writer;
  s_promise.name = s_promise.pending ? name : "";
  s_promise.writer = s_promise.pending ? writer : nullptr;
}

bool ShimPromise_Pending(std::string* name) {
  if (name) *name = s_promise.name;
  return s_promise.pending;
}

std::string ShimPromise_TargetFolder(HWND dest, const std::string& name) {
  if (!SHIM_PromiseTargetPathHook || !ShimWindow_IsLive(dest)) return std::string();
  char folder[4096] = {};
  SHIM_PromiseTargetPathHook(name.c_str(), folder, (int)sizeof folder);
  folder[sizeof folder - 1] = 0;
  return folder[0] ? folder : "/tmp/";
}

std::string ShimPromise_SettlePath(const std::string& folder_in, const std::string& name) {
  std::string folder = folder_in;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // The loop turns "/tmp//" into "/tmp" but stops at "/", which is left out here to give "/a.wav"
  // and not "//a.wav".
  std::string path = (folder == "/" ? "" : folder) + "/" + name;
  if (!exists(path)) return path;
  ShimAlert a;
  a.icon = ShimAlert::Warning;
  a.caption = "Copy";
  char text[1400];
  std::snprintf(text, sizeof text,
                "An item named \"%.1024s\" already exists in this location. Do you want to replace it with the one "
                "you're moving?",
                name.c_str());
  a.text = text;
  a.buttons = {"Keep Both Files", "Stop", "Replace"};
  a.default_button = 0;
  a.cancel = 1;
  int choice = ShimUiPlatform_Get()->alert(a);
  // The answer is a button index: 1 stops, 0 looks for a free name, and other values return the
  // existing file's path.
  if (choice == 1) return std::string();
  return choice == 0 ? keep_both_name(folder, name) : path;
}

std::string ShimPromise_WriteTo(const std::string& folder) {
  // Copied and cleared before the alert or the writer runs, so the early returns forget the
  // promise too, and one started from inside the writer is not wiped afterwards.
  Promise p = s_promise;
  SHIM_FinishDragDrop();
  if (!p.pending || folder.empty()) return std::string();
  std::string path = ShimPromise_SettlePath(folder, p.name);
  if (path.empty()) return std::string();
  p.writer(path.c_str());
  return exists(path) ? path : std::string();
}

void SHIM_FinishDragDrop() { s_promise = Promise(); }
