// The layer's function table answers, by its exact name, every function of
// the table's list that the layer's headers declare.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "shim/app.h"

namespace {

// The names of the layer's function table, in byte order.
const char* const kApiNames[] = {
    "AddFontResourceEx", "AddMenuItem", "BeginPaint", "BitBlt", "BrowseFile_SetTemplate", "BrowseForDirectory",
    "BrowseForFiles", "BrowseForSaveFile", "CenterWindow", "CheckDlgButton", "CheckMenuItem", "ClientToScreen",
    "CloseClipboard", "CloseHandle", "CreateBitmap", "CreateEvent", "CreateEventAsSocket", "CreateFont",
    "CreateFontIndirect", "CreateIconIndirect", "CreatePen", "CreatePenAlpha", "CreatePopupMenu", "CreatePopupMenuEx",
    "CreateSolidBrush", "CreateSolidBrushAlpha", "CreateThread", "DefWindowProc", "DeleteMenu", "DeleteObject",
    "DestroyMenu", "DestroyWindow", "DragFinish", "DragQueryFile", "DragQueryPoint", "DrawImageInRect", "DrawMenuBar",
    "Ellipse", "EmptyClipboard", "EnableMenuItem", "EnableWindow", "EndDialog", "EndPaint", "EnumChildWindows",
    "EnumClipboardFormats", "EnumPropsEx", "EnumWindows", "FindWindowEx", "FreeLibrary", "GetAsyncKeyState",
    "GetCapture", "GetClientRect", "GetClipboardData", "GetCurrentThreadId", "GetCursorPos", "GetDC", "GetDlgItem",
    "GetDlgItemInt", "GetDlgItemText", "GetFileTime", "GetFocus", "GetForegroundWindow", "GetMenu",
    "GetMenuItemCount", "GetMenuItemID", "GetMenuItemInfo", "GetMessagePos", "GetModuleFileName",
    "GetNSImageFromHICON", "GetObject", "GetParent", "GetPrivateProfileInt", "GetPrivateProfileSection",
    "GetPrivateProfileString", "GetPrivateProfileStruct", "GetProcAddress", "GetProp", "GetStockObject", "GetSubMenu",
    "GetSysColor", "GetSystemMetrics", "GetTempPath", "GetTextColor", "GetTextFace", "GetTextMetrics", "GetTickCount",
    "GetWindow", "GetWindowContentViewRect", "GetWindowDC", "GetWindowLong", "GetWindowRect", "GlobalAlloc",
    "GlobalFree", "GlobalLock", "GlobalSize", "GlobalUnlock", "Header_GetItem", "Header_GetItemCount",
    "Header_SetItem", "ImageList_Add", "ImageList_CreateEx", "ImageList_Destroy", "ImageList_Remove",
    "ImageList_ReplaceIcon", "InsertMenuItem", "InvalidateRect", "IsChild", "IsDlgButtonChecked", "IsWindow",
    "IsWindowVisible", "KillTimer", "LineTo", "ListView_DeleteAllItems", "ListView_DeleteColumn",
    "ListView_DeleteItem", "ListView_EnsureVisible", "ListView_GetColumnOrderArray", "ListView_GetColumnWidth",
    "ListView_GetCountPerPage", "ListView_GetHeader", "ListView_GetItem", "ListView_GetItemCount",
    "ListView_GetItemRect", "ListView_GetItemState", "ListView_GetItemText", "ListView_GetNextItem",
    "ListView_GetSelectedCount", "ListView_GetSelectionMark", "ListView_GetSubItemRect", "ListView_GetTopIndex",
    "ListView_HitTest", "ListView_InsertColumn", "ListView_InsertItem", "ListView_RedrawItems", "ListView_Scroll",
    "ListView_SetBkColor", "ListView_SetColumn", "ListView_SetColumnOrderArray", "ListView_SetColumnWidth",
    "ListView_SetExtendedListViewStyleEx", "ListView_SetGridColor", "ListView_SetImageList", "ListView_SetItem",
    "ListView_SetItemCount", "ListView_SetItemState", "ListView_SetItemText", "ListView_SetSelColors",
    "ListView_SetTextBkColor", "ListView_SetTextColor", "ListView_SortItems", "ListView_SubItemHitTest",
    "LoadLibrary", "LoadLibraryGlobals", "LoadNamedImage", "MessageBox", "MoveToEx", "MulDiv", "OpenClipboard",
    "PolyBezierTo", "PolyPolyline", "PostMessage", "Rectangle", "RegisterClipboardFormat", "ReleaseCapture",
    "ReleaseDC", "RemoveProp", "ResetEvent", "RoundRect", "SHIM_BroadcastMessage", "SHIM_CB_AddString",
    "SHIM_CB_DeleteString", "SHIM_CB_Empty", "SHIM_CB_FindString", "SHIM_CB_GetCurSel", "SHIM_CB_GetItemData",
    "SHIM_CB_GetItemText", "SHIM_CB_GetNumItems", "SHIM_CB_InsertString", "SHIM_CB_SetCurSel", "SHIM_CB_SetItemData",
    "SHIM_CFStringToCString", "SHIM_CStringToCFString", "SHIM_CloneGDIObject", "SHIM_CloseWindow",
    "SHIM_CreateDialog", "SHIM_CreateMemContext", "SHIM_CreateProcess", "SHIM_CreateProcessIO",
    "SHIM_DeleteGfxContext", "SHIM_DialogBox", "SHIM_DisableAppNap", "SHIM_DrawFocusRect", "SHIM_DrawText",
    "SHIM_DuplicateMenu", "SHIM_EnableRightClickEmulate", "SHIM_EnsureMultithreadedCocoa",
    "SHIM_FillDialogBackground", "SHIM_FillRect", "SHIM_FinishDragDrop", "SHIM_FlushWindow",
    "SHIM_GenerateDialogFromList", "SHIM_GenerateGUID", "SHIM_GenerateMenuFromList", "SHIM_GetBundle",
    "SHIM_GetCtxFrameBuffer", "SHIM_GetCtxGC", "SHIM_GetCurrentMenu", "SHIM_GetCursor", "SHIM_GetDefaultButtonID",
    "SHIM_GetDefaultModalWindowMenu", "SHIM_GetDefaultWindowMenu", "SHIM_GetDesiredControlSize",
    "SHIM_GetGestureInfo", "SHIM_GetLastSetCursor", "SHIM_GetListViewHeaderHeight", "SHIM_GetOSXVersion",
    "SHIM_GetProcessExitCode", "SHIM_GetViewGL", "SHIM_GetViewPort", "SHIM_GetWindowWantRaiseAmt", "SHIM_HideApp",
    "SHIM_InitAutoRelease", "SHIM_InitiateDragDrop", "SHIM_InitiateDragDropOfFileList", "SHIM_InsertMenu",
    "SHIM_Internal_PostMessage_Init", "SHIM_IsButton", "SHIM_IsCursorVisible", "SHIM_IsGroupBox", "SHIM_IsRetinaDC",
    "SHIM_IsRetinaHWND", "SHIM_IsStaticText", "SHIM_KeyToASCII", "SHIM_LoadCursor", "SHIM_LoadCursorFromFile",
    "SHIM_LoadMenu", "SHIM_MacKeyToWindowsKey", "SHIM_MacKeyToWindowsKeyEx", "SHIM_MakeButton", "SHIM_MakeCheckBox",
    "SHIM_MakeCombo", "SHIM_MakeControl", "SHIM_MakeEditField", "SHIM_MakeGroupBox", "SHIM_MakeLabel",
    "SHIM_MakeListBox", "SHIM_MakeSetCurParms", "SHIM_Menu_AddMenuItem", "SHIM_MessageQueue_Clear",
    "SHIM_MessageQueue_Flush", "SHIM_ModalWindowEnd", "SHIM_ModalWindowRun", "SHIM_ModalWindowStart", "SHIM_Polygon",
    "SHIM_PopClipRegion", "SHIM_PostQuitMessage", "SHIM_PtInRect", "SHIM_PushClipRegion", "SHIM_QuitAutoRelease",
    "SHIM_ReadWriteProcessIO", "SHIM_RegisterCustomControlCreator", "SHIM_Register_Cursor_Resource",
    "SHIM_SetClipRegion", "SHIM_SetCurrentMenu", "SHIM_SetCursor", "SHIM_SetCursorPos",
    "SHIM_SetDefaultModalWindowMenu", "SHIM_SetDefaultWindowMenu", "SHIM_SetGLContextToView",
    "SHIM_SetListViewFastClickMask", "SHIM_SetMenuDestination", "SHIM_SetViewGL", "SHIM_SetWindowLevel",
    "SHIM_SetWindowRepre", "SHIM_SetWindowWantRaiseAmt", "SHIM_ShowCursor", "SHIM_TB_GetPos", "SHIM_TB_SetPos",
    "SHIM_TB_SetRange", "SHIM_TB_SetTic", "SHIM_TerminateProcess", "SHIM_UnregisterCustomControlCreator",
    "ScreenToClient", "ScrollWindow", "SelectObject", "SendMessage", "SetAllowNoMiddleManRendering", "SetBkColor",
    "SetBkMode", "SetCapture", "SetClipboardData", "SetDlgItemInt", "SetDlgItemText", "SetEvent", "SetFocus",
    "SetForegroundWindow", "SetMenu", "SetMenuItemInfo", "SetMenuItemModifier", "SetMenuItemText", "SetOpaque",
    "SetParent", "SetPixel", "SetProp", "SetTextColor", "SetThreadPriority", "SetTimer", "SetWindowLong",
    "SetWindowPos", "ShellExecute", "ShowWindow", "Sleep", "StretchBlt", "TabCtrl_AdjustRect", "TabCtrl_DeleteItem",
    "TabCtrl_GetCurSel", "TabCtrl_GetItemCount", "TabCtrl_InsertItem", "TabCtrl_SetCurSel", "TrackPopupMenu",
    "TreeView_DeleteAllItems", "TreeView_DeleteItem", "TreeView_Expand", "TreeView_GetChild", "TreeView_GetItem",
    "TreeView_GetNextSibling", "TreeView_GetRoot", "TreeView_GetSelection", "TreeView_HitTest", "TreeView_InsertItem",
    "TreeView_SelectItem", "TreeView_SetBkColor", "TreeView_SetIndent", "TreeView_SetItem", "TreeView_SetTextColor",
    "UpdateWindow", "WaitForAnySocketObject", "WaitForSingleObject", "WinIntersectRect", "WinOffsetRect",
    "WinSetRect", "WinUnionRect", "WindowFromPoint", "WritePrivateProfileSection", "WritePrivateProfileString",
    "WritePrivateProfileStruct", "_controlfp", "lstrcpyn",
};

// Every header of the layer, read whole, its backend folders included.
void read_headers(const std::string& dir, std::string* out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name, path = dir + "/" + name;
    if (name == "." || name == "..") continue;
    if (e->d_type == DT_DIR) {
      read_headers(path, out);
    } else if (name.size() > 2 && name.compare(name.size() - 2, 2, ".h") == 0) {
      std::ifstream f(path);
      std::stringstream s;
      s << f.rdbuf();
      *out += s.str() + "\n";
    }
  }
  closedir(d);
}

bool is_ident(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

// The name stands in the text as a function: a whole word followed by "(".
bool declares(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    if (at > 0 && is_ident(text[at - 1])) continue;
    size_t end = at + name.size();
    while (end < text.size() && text[end] == ' ') ++end;
    if (end < text.size() && text[end] == '(') return true;
  }
  return false;
}

TEST(ApiTable, AnswersEveryListedFunctionTheLayerDeclares) {
  std::string headers;
  read_headers(SHIM_HEADERS, &headers);
  ASSERT_FALSE(headers.empty()) << SHIM_HEADERS;
  int declared = 0;
  for (const char* name : kApiNames) {
    // The application supplies this one (this program defines none).
    if (!std::strcmp(name, "CenterWindow") || !declares(headers, name)) continue;
    ++declared;
    EXPECT_NE(SHIMAPI_GetFunc(name), nullptr) << name;
  }
  EXPECT_GT(declared, 300);
  EXPECT_NE(SHIMAPI_GetFunc("ListView_SortItems"), nullptr);
  EXPECT_EQ(SHIMAPI_GetFunc("listview_sortitems"), nullptr) << "names are matched exactly";
}

}  // namespace
