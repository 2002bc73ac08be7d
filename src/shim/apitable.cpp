// The table of the layer's functions, looked up by name with SHIMAPI_GetFunc.
// CenterWindow is the application's own and is listed when it defines one.
#include <cstdlib>
#include <cstring>

#include "shim/app.h"
#include "shim/dialog.h"
#include "shim/dlgutil.h"
#include "shim/events.h"
#include "shim/factory.h"
#include "shim/ini.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/messages.h"
#include "shim/msgbox.h"
#include "shim/platform.h"
#include "shim/timers.h"
#include "shim/types.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"
#include "shim/window.h"

// Maps function names to addresses. The first lookup with a non-null name fills in the address of
// CenterWindow and sorts the table; that lookup and later ones then use a binary search. The
// sorted flag ties these steps together, since the search gives right answers only on a sorted
// table. CenterWindow is declared weak so that a program without a definition still links; its
// address is then null, which the first lookup tests.
void CenterWindow(HWND hwnd) __attribute__((weak));

namespace {

// The search key has this type too, which lets sorting and searching share one comparison.
struct ApiRow {
  // Must not be null, because the comparison passes it straight to strcmp, and must be unique,
  // because bsearch may return any one of several equal rows.
  const char* name;
  // The cast to void* drops the signature, so the compiler can't notice a name paired with the
  // wrong function, and a caller has to cast back to the exact type before calling.
  void* fn;
};

// Not const, because the first lookup writes one address and reorders the rows in place. The
// CenterWindow row has to stay last in this list, as it is found by position before the sort. A
// row added below it would have its own address overwritten, and CenterWindow would stay null.
ApiRow s_rows[] = {
    {"AddMenuItem", (void*)&AddMenuItem},
    {"BeginPaint", (void*)&BeginPaint},
    {"BrowseFile_SetTemplate", (void*)&BrowseFile_SetTemplate},
    {"BrowseForDirectory", (void*)&BrowseForDirectory},
    {"BrowseForFiles", (void*)&BrowseForFiles},
    {"BrowseForSaveFile", (void*)&BrowseForSaveFile},
    {"CheckDlgButton", (void*)&CheckDlgButton},
    {"CheckMenuItem", (void*)&CheckMenuItem},
    {"ClientToScreen", (void*)&ClientToScreen},
    {"CloseClipboard", (void*)&CloseClipboard},
    {"CreatePopupMenu", (void*)&CreatePopupMenu},
    {"CreatePopupMenuEx", (void*)&CreatePopupMenuEx},
    {"DefWindowProc", (void*)&DefWindowProc},
    {"DeleteMenu", (void*)&DeleteMenu},
    {"DestroyMenu", (void*)&DestroyMenu},
    {"DestroyWindow", (void*)&DestroyWindow},
    {"DragFinish", (void*)&DragFinish},
    {"DragQueryFile", (void*)&DragQueryFile},
    {"DragQueryPoint", (void*)&DragQueryPoint},
    {"DrawMenuBar", (void*)&DrawMenuBar},
    {"EmptyClipboard", (void*)&EmptyClipboard},
    {"EnableMenuItem", (void*)&EnableMenuItem},
    {"EnableWindow", (void*)&EnableWindow},
    {"EndDialog", (void*)&EndDialog},
    {"EndPaint", (void*)&EndPaint},
    {"EnumChildWindows", (void*)&EnumChildWindows},
    {"EnumClipboardFormats", (void*)&EnumClipboardFormats},
    {"EnumPropsEx", (void*)&EnumPropsEx},
    {"EnumWindows", (void*)&EnumWindows},
    {"FindWindowEx", (void*)&FindWindowEx},
    {"GetAsyncKeyState", (void*)&GetAsyncKeyState},
    {"GetCapture", (void*)&GetCapture},
    {"GetClientRect", (void*)&GetClientRect},
    {"GetClipboardData", (void*)&GetClipboardData},
    {"GetCursorPos", (void*)&GetCursorPos},
    {"GetDlgItem", (void*)&GetDlgItem},
    {"GetDlgItemInt", (void*)&GetDlgItemInt},
    {"GetDlgItemText", (void*)&GetDlgItemText},
    {"GetFocus", (void*)&GetFocus},
    {"GetForegroundWindow", (void*)&GetForegroundWindow},
    {"GetMenu", (void*)&GetMenu},
    {"GetMenuItemCount", (void*)&GetMenuItemCount},
    {"GetMenuItemID", (void*)&GetMenuItemID},
    {"GetMenuItemInfo", (void*)&GetMenuItemInfo},
    {"GetMessagePos", (void*)&GetMessagePos},
    {"GetParent", (void*)&GetParent},
    {"GetPrivateProfileInt", (void*)&GetPrivateProfileInt},
    {"GetPrivateProfileSection", (void*)&GetPrivateProfileSection},
    {"GetPrivateProfileString", (void*)&GetPrivateProfileString},
    {"GetPrivateProfileStruct", (void*)&GetPrivateProfileStruct},
    {"GetProp", (void*)&GetProp},
    {"GetSubMenu", (void*)&GetSubMenu},
    {"GetSystemMetrics", (void*)&GetSystemMetrics},
    {"GetWindow", (void*)&GetWindow},
    {"GetWindowContentViewRect", (void*)&GetWindowContentViewRect},
    {"GetWindowLong", (void*)&GetWindowLong},
    {"GetWindowRect", (void*)&GetWindowRect},
    {"InsertMenuItem", (void*)&InsertMenuItem},
    {"InvalidateRect", (void*)&InvalidateRect},
    {"IsChild", (void*)&IsChild},
    {"IsDlgButtonChecked", (void*)&IsDlgButtonChecked},
    {"IsWindow", (void*)&IsWindow},
    {"IsWindowVisible", (void*)&IsWindowVisible},
    {"KillTimer", (void*)&KillTimer},
    {"MessageBox", (void*)&MessageBox},
    {"OpenClipboard", (void*)&OpenClipboard},
    {"PostMessage", (void*)&PostMessage},
    {"RegisterClipboardFormat", (void*)&RegisterClipboardFormat},
    {"ReleaseCapture", (void*)&ReleaseCapture},
    {"RemoveProp", (void*)&RemoveProp},
    {"SHIM_BroadcastMessage", (void*)&SHIM_BroadcastMessage},
    {"SHIM_CB_AddString", (void*)&SHIM_CB_AddString},
    {"SHIM_CB_DeleteString", (void*)&SHIM_CB_DeleteString},
    {"SHIM_CB_Empty", (void*)&SHIM_CB_Empty},
    {"SHIM_CB_FindString", (void*)&SHIM_CB_FindString},
    {"SHIM_CB_GetCurSel", (void*)&SHIM_CB_GetCurSel},
    {"SHIM_CB_GetItemData", (void*)&SHIM_CB_GetItemData},
    {"SHIM_CB_GetItemText", (void*)&SHIM_CB_GetItemText},
    {"SHIM_CB_GetNumItems", (void*)&SHIM_CB_GetNumItems},
    {"SHIM_CB_InsertString", (void*)&SHIM_CB_InsertString},
    {"SHIM_CB_SetCurSel", (void*)&SHIM_CB_SetCurSel},
    {"SHIM_CB_SetItemData", (void*)&SHIM_CB_SetItemData},
    {"SHIM_CloseWindow", (void*)&SHIM_CloseWindow},
    {"SHIM_CreateDialog", (void*)&SHIM_CreateDialog},
    {"SHIM_DialogBox", (void*)&SHIM_DialogBox},
    {"SHIM_DuplicateMenu", (void*)&SHIM_DuplicateMenu},
    {"SHIM_EnableRightClickEmulate", (void*)&SHIM_EnableRightClickEmulate},
    {"SHIM_GenerateDialogFromList", (void*)&SHIM_GenerateDialogFromList},
    {"SHIM_GenerateMenuFromList", (void*)&SHIM_GenerateMenuFromList},
    {"SHIM_GetCurrentMenu", (void*)&SHIM_GetCurrentMenu},
    {"SHIM_GetCursor", (void*)&SHIM_GetCursor},
    {"SHIM_GetDefaultButtonID", (void*)&SHIM_GetDefaultButtonID},
    {"SHIM_GetDefaultModalWindowMenu", (void*)&SHIM_GetDefaultModalWindowMenu},
    {"SHIM_GetDefaultWindowMenu", (void*)&SHIM_GetDefaultWindowMenu},
    {"SHIM_GetDesiredControlSize", (void*)&SHIM_GetDesiredControlSize},
    {"SHIM_GetLastSetCursor", (void*)&SHIM_GetLastSetCursor},
    {"SHIM_GetViewPort", (void*)&SHIM_GetViewPort},
    {"SHIM_GetWindowWantRaiseAmt", (void*)&SHIM_GetWindowWantRaiseAmt},
    {"SHIM_InsertMenu", (void*)&SHIM_InsertMenu},
    {"SHIM_Internal_PostMessage_Init", (void*)&SHIM_Internal_PostMessage_Init},
    {"SHIM_IsButton", (void*)&SHIM_IsButton},
    {"SHIM_IsCursorVisible", (void*)&SHIM_IsCursorVisible},
    {"SHIM_IsGroupBox", (void*)&SHIM_IsGroupBox},
    {"SHIM_IsStaticText", (void*)&SHIM_IsStaticText},
    {"SHIM_KeyToASCII", (void*)&SHIM_KeyToASCII},
    {"SHIM_LoadCursor", (void*)&SHIM_LoadCursor},
    {"SHIM_LoadCursorFromFile", (void*)&SHIM_LoadCursorFromFile},
    {"SHIM_LoadMenu", (void*)&SHIM_LoadMenu},
    {"SHIM_MakeButton", (void*)&SHIM_MakeButton},
    {"SHIM_MakeCheckBox", (void*)&SHIM_MakeCheckBox},
    {"SHIM_MakeCombo", (void*)&SHIM_MakeCombo},
    {"SHIM_MakeControl", (void*)&SHIM_MakeControl},
    {"SHIM_MakeEditField", (void*)&SHIM_MakeEditField},
    {"SHIM_MakeGroupBox", (void*)&SHIM_MakeGroupBox},
    {"SHIM_MakeLabel", (void*)&SHIM_MakeLabel},
    {"SHIM_MakeListBox", (void*)&SHIM_MakeListBox},
    {"SHIM_MakeSetCurParms", (void*)&SHIM_MakeSetCurParms},
    {"SHIM_Menu_AddMenuItem", (void*)&SHIM_Menu_AddMenuItem},
    {"SHIM_MessageQueue_Clear", (void*)&SHIM_MessageQueue_Clear},
    {"SHIM_MessageQueue_Flush", (void*)&SHIM_MessageQueue_Flush},
    {"SHIM_ModalWindowEnd", (void*)&SHIM_ModalWindowEnd},
    {"SHIM_ModalWindowRun", (void*)&SHIM_ModalWindowRun},
    {"SHIM_ModalWindowStart", (void*)&SHIM_ModalWindowStart},
    {"SHIM_PostQuitMessage", (void*)&SHIM_PostQuitMessage},
    {"SHIM_RegisterCustomControlCreator", (void*)&SHIM_RegisterCustomControlCreator},
    {"SHIM_Register_Cursor_Resource", (void*)&SHIM_Register_Cursor_Resource},
    {"SHIM_SetCurrentMenu", (void*)&SHIM_SetCurrentMenu},
    {"SHIM_SetCursor", (void*)&SHIM_SetCursor},
    {"SHIM_SetCursorPos", (void*)&SHIM_SetCursorPos},
    {"SHIM_SetDefaultModalWindowMenu", (void*)&SHIM_SetDefaultModalWindowMenu},
    {"SHIM_SetDefaultWindowMenu", (void*)&SHIM_SetDefaultWindowMenu},
    {"SHIM_SetMenuDestination", (void*)&SHIM_SetMenuDestination},
    {"SHIM_SetWindowLevel", (void*)&SHIM_SetWindowLevel},
    {"SHIM_SetWindowRepre", (void*)&SHIM_SetWindowRepre},
    {"SHIM_SetWindowWantRaiseAmt", (void*)&SHIM_SetWindowWantRaiseAmt},
    {"SHIM_ShowCursor", (void*)&SHIM_ShowCursor},
    {"SHIM_TB_GetPos", (void*)&SHIM_TB_GetPos},
    {"SHIM_TB_SetPos", (void*)&SHIM_TB_SetPos},
    {"SHIM_TB_SetRange", (void*)&SHIM_TB_SetRange},
    {"SHIM_TB_SetTic", (void*)&SHIM_TB_SetTic},
    {"SHIM_UnregisterCustomControlCreator", (void*)&SHIM_UnregisterCustomControlCreator},
    {"ScreenToClient", (void*)&ScreenToClient},
    {"ScrollWindow", (void*)&ScrollWindow},
    {"SendMessage", (void*)&SendMessage},
    {"SetAllowNoMiddleManRendering", (void*)&SetAllowNoMiddleManRendering},
    {"SetCapture", (void*)&SetCapture},
    {"SetClipboardData", (void*)&SetClipboardData},
    {"SetDlgItemInt", (void*)&SetDlgItemInt},
    {"SetDlgItemText", (void*)&SetDlgItemText},
    {"SetFocus", (void*)&SetFocus},
    {"SetForegroundWindow", (void*)&SetForegroundWindow},
    {"SetMenu", (void*)&SetMenu},
    {"SetMenuItemInfo", (void*)&SetMenuItemInfo},
    {"SetMenuItemModifier", (void*)&SetMenuItemModifier},
    {"SetMenuItemText", (void*)&SetMenuItemText},
    {"SetOpaque", (void*)&SetOpaque},
    {"SetParent", (void*)&SetParent},
    {"SetProp", (void*)&SetProp},
    {"SetTimer", (void*)&SetTimer},
    {"SetWindowLong", (void*)&SetWindowLong},
    {"SetWindowPos", (void*)&SetWindowPos},
    {"ShellExecute", (void*)&ShellExecute},
    {"ShowWindow", (void*)&ShowWindow},
    {"TrackPopupMenu", (void*)&TrackPopupMenu},
    {"UpdateWindow", (void*)&UpdateWindow},
    {"WindowFromPoint", (void*)&WindowFromPoint},
    {"WritePrivateProfileSection", (void*)&WritePrivateProfileSection},
    {"WritePrivateProfileString", (void*)&WritePrivateProfileString},
    {"WritePrivateProfileStruct", (void*)&WritePrivateProfileStruct},
    {"CenterWindow", nullptr},
};
// Taken from the array itself, so adding a row needs no other edit.
constexpr int kRows = (int)(sizeof s_rows / sizeof s_rows[0]);
// Becomes true once and is not reset. While it is false the last row is still CenterWindow's;
// afterwards a row's index no longer follows the list above.
bool s_sorted = false;

// Orders rows by name alone, in strcmp's byte order, so case counts: SHIM_TB_SetTic comes before
// ScreenToClient because 'H' is less than 'c', and looking up getprop doesn't find GetProp.
// Sorting and searching have to use this same order, or the search could turn away from a row that
// is present.
int compare_rows(const void* a, const void* b) {
  return std::strcmp(((const ApiRow*)a)->name, ((const ApiRow*)b)->name);
}

}  // namespace

// Returns null in two cases a caller can't tell apart: the name is not listed, or it is
// CenterWindow and the program doesn't define it. The name is read only during the call; no
// pointer to it is kept.
void* SHIMAPI_GetFunc(const char* name) {
  // A null name is answered before the table is touched, so it neither triggers the sort nor
  // reaches strcmp. The answer is a fixed non-null value, not the address of a listed function, so
  // a null test on the result doesn't catch it.
  if (!name) return (void*)(std::intptr_t)256;
  if (!s_sorted) {
    // Has to run before the sort, while the last index still belongs to CenterWindow. Sorting
    // moves that row from index 169 to index 6, between BrowseForSaveFile and CheckDlgButton; the
    // same write made later would replace the address of WritePrivateProfileStruct.
    s_rows[kRows - 1].fn = CenterWindow ? (void*)&CenterWindow : nullptr;
    // Needed even though the list above looks alphabetical: CenterWindow sits at its end, out of
    // order, and a binary search would miss it.
    std::qsort(s_rows, kRows, sizeof(ApiRow), compare_rows);
    s_sorted = true;
  }
  ApiRow key{name, nullptr};
  // Each comparison halves the range left, so 170 rows take about eight comparisons at most.
  const ApiRow* r = (const ApiRow*)std::bsearch(&key, s_rows, kRows, sizeof(ApiRow), compare_rows);
  // A row that was found may still hold a null address.
  return r ? r->fn : nullptr;
}

// The number of rows, not of usable functions: it is 170 even when the CenterWindow row holds
// null, and it is the same before and after the first lookup.
int SHIMAPI_Count() { return kRows; }
