// Drag and drop beyond dropped files (shim/events.h): the optional hooks every
// drop target calls, and the pending outgoing drag of a file promise, which
// the window layer writes when a drop target asks for the file. The backend
// starts drags (SHIM_InitiateDragDrop, SHIM_InitiateDragDropOfFileList) and
// reports targets' events through the ShimView_Drag entry points. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "shim/window.h"

// Hooks an application may set (null by default) for every view that takes
// dropped files: a drag entered (the drop record of what it carries, see HDROP
// in shim/winapi.h, freed after the call; the point in layer screen
// coordinates), moved over it, and left it or was dropped.
extern void (*SHIM_DragEnterHook)(void* drop_record, POINT screen);
extern void (*SHIM_DragOverHook)(POINT screen);
extern void (*SHIM_DragLeaveHook)();
// Where promised files dropped on a view are written: fills folder (size
// bytes) for the first promised name; an empty answer means "/tmp/".
extern void (*SHIM_PromiseTargetPathHook)(const char* name, char* folder, int size);

// A drag carrying paths entered, moved over or left view (x, y from the
// view's top-left corner): the hooks above, for a view that takes dropped files.
void ShimView_DragEnter(HWND view, const std::vector<std::string>& paths, double x, double y);
void ShimView_DragOver(HWND view, double x, double y);
void ShimView_DragLeave(HWND view);

// Writes a promised file: called with the full path to write.
typedef void (*SHIM_DragDropWriteFn)(const char* path);
// Makes name (a file name without folder) and writer the pending promise.
void ShimPromise_Start(const char* name, SHIM_DragDropWriteFn writer);
// Whether a promise is pending, and its name.
bool ShimPromise_Pending(std::string* name);
// The folder a promise dropped on a window of the layer (dest) is written to:
// the target-path hook's answer ("/tmp/" for an empty one) when the hook is
// set; otherwise empty (the platform picks a private folder).
std::string ShimPromise_TargetFolder(HWND dest, const std::string& name);
// Writes the pending promise into folder and forgets it. An existing file of
// the name raises the alert "Copy": "Keep Both Files" writes under the first
// free numbered name ("take 001.wav", "take_008.wav" after "take_007.wav",
// never above 999), "Replace" writes over it, "Stop" writes nothing. The full
// path written when the file then exists, else empty.
std::string ShimPromise_WriteTo(const std::string& folder);
// The path a file of name is to be written at in folder: folder/name when no
// file of that name is there, else as the user answers the alert above (the
// numbered name, the same path, or empty for "Stop"). For promises and for
// files another program saves where a drop asks.
std::string ShimPromise_SettlePath(const std::string& folder, const std::string& name);
// A fresh folder for a promise dropped where no folder was asked for (on a
// window of another program): one new subfolder per call inside this
// process's drag folder (TMPDIR or /tmp, "zq-drag-<pid>-XXXXXX", mode 0700),
// so names never clash and a file handed out stays readable while the
// process runs. The drag folder goes, with all it holds, when the process
// exits; one left by a process that died is removed when the next is made.
// Empty when no folder could be made.
std::string ShimPromise_PrivateFolder();
// Forgets the pending promise (also done by a left press in a view).
void SHIM_FinishDragDrop();

// Drags started from a layer view (backend; must be called while a mouse
// button is down in it, as from WM_LBUTTONDOWN). A promise of one file named
// file, written by writer into the folder of the drop when a target asks;
// offered as a file list (text/uri-list). Or a list of count existing paths,
// dragged with icon (a bitmap object) or the desktop's file icon. r is the
// source rectangle in client coordinates; the drag image starts at its origin.
// False when no drag started.
bool SHIM_InitiateDragDrop(HWND view, const RECT* r, const char* file, SHIM_DragDropWriteFn writer);
bool SHIM_InitiateDragDropOfFileList(HWND view, const RECT* r, const char* const* paths, int count, HGDIOBJ icon);
