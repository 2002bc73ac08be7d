// The layer's function table against its headers: every function of the
// table's family that a header of the window layer declares (under its own
// name or with the layer's "SHIM_" prefix) is answered by SHIMAPI_GetFunc
// under the family's name. The headers are read at test time, so a function
// added to a header without its row fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "shim/app.h"

namespace {

// The names the table is made for, in byte order.
const char* const kFamily =
    "AddFontResourceEx AddMenuItem BeginPaint BitBlt BrowseFile_SetTemplate "
    "BrowseForDirectory BrowseForFiles BrowseForSaveFile CenterWindow CheckDlgButton "
    "CheckMenuItem ClientToScreen CloseClipboard CloseHandle CreateBitmap CreateEvent "
    "CreateEventAsSocket CreateFont CreateFontIndirect CreateIconIndirect CreatePen "
    "CreatePenAlpha CreatePopupMenu CreatePopupMenuEx CreateSolidBrush "
    "CreateSolidBrushAlpha CreateThread DefWindowProc DeleteMenu DeleteObject "
    "DestroyMenu DestroyWindow DragFinish DragQueryFile DragQueryPoint DrawImageInRect "
    "DrawMenuBar Ellipse EmptyClipboard EnableMenuItem EnableWindow EndDialog EndPaint "
    "EnumChildWindows EnumClipboardFormats EnumPropsEx EnumWindows FindWindowEx "
    "FreeLibrary GetAsyncKeyState GetCapture GetClientRect GetClipboardData "
    "GetCurrentThreadId GetCursorPos GetDC GetDlgItem GetDlgItemInt GetDlgItemText "
    "GetFileTime GetFocus GetForegroundWindow GetMenu GetMenuItemCount GetMenuItemID "
    "GetMenuItemInfo GetMessagePos GetModuleFileName GetNSImageFromHICON GetObject "
    "GetParent GetPrivateProfileInt GetPrivateProfileSection GetPrivateProfileString "
    "GetPrivateProfileStruct GetProcAddress GetProp GetStockObject GetSubMenu "
    "GetSysColor GetSystemMetrics GetTempPath GetTextColor GetTextFace GetTextMetrics "
    "GetTickCount GetWindow GetWindowContentViewRect GetWindowDC GetWindowLong "
    "GetWindowRect GlobalAlloc GlobalFree GlobalLock GlobalSize GlobalUnlock "
    "Header_GetItem Header_GetItemCount Header_SetItem ImageList_Add ImageList_CreateEx "
    "ImageList_Destroy ImageList_Remove ImageList_ReplaceIcon InsertMenuItem "
    "InvalidateRect IsChild IsDlgButtonChecked IsWindow IsWindowVisible KillTimer "
    "LineTo ListView_DeleteAllItems ListView_DeleteColumn ListView_DeleteItem "
    "ListView_EnsureVisible ListView_GetColumnOrderArray ListView_GetColumnWidth "
    "ListView_GetCountPerPage ListView_GetHeader ListView_GetItem ListView_GetItemCount "
    "ListView_GetItemRect ListView_GetItemState ListView_GetItemText "
    "ListView_GetNextItem ListView_GetSelectedCount ListView_GetSelectionMark "
    "ListView_GetSubItemRect ListView_GetTopIndex ListView_HitTest "
    "ListView_InsertColumn ListView_InsertItem ListView_RedrawItems ListView_Scroll "
    "ListView_SetBkColor ListView_SetColumn ListView_SetColumnOrderArray "
    "ListView_SetColumnWidth ListView_SetExtendedListViewStyleEx ListView_SetGridColor "
    "ListView_SetImageList ListView_SetItem ListView_SetItemCount ListView_SetItemState "
    "ListView_SetItemText ListView_SetSelColors ListView_SetTextBkColor "
    "ListView_SetTextColor ListView_SortItems ListView_SubItemHitTest LoadLibrary "
    "LoadLibraryGlobals LoadNamedImage MessageBox MoveToEx MulDiv OpenClipboard "
    "PolyBezierTo PolyPolyline PostMessage Rectangle RegisterClipboardFormat "
    "ReleaseCapture ReleaseDC RemoveProp ResetEvent RoundRect SHIM_BroadcastMessage "
    "SHIM_CB_AddString SHIM_CB_DeleteString SHIM_CB_Empty SHIM_CB_FindString "
    "SHIM_CB_GetCurSel SHIM_CB_GetItemData SHIM_CB_GetItemText SHIM_CB_GetNumItems "
    "SHIM_CB_InsertString SHIM_CB_SetCurSel SHIM_CB_SetItemData SHIM_CFStringToCString "
    "SHIM_CStringToCFString SHIM_CloneGDIObject SHIM_CloseWindow SHIM_CreateDialog "
    "SHIM_CreateMemContext SHIM_CreateProcess SHIM_CreateProcessIO "
    "SHIM_DeleteGfxContext SHIM_DialogBox SHIM_DisableAppNap SHIM_DrawFocusRect "
    "SHIM_DrawText SHIM_DuplicateMenu SHIM_EnableRightClickEmulate "
    "SHIM_EnsureMultithreadedCocoa SHIM_FillDialogBackground SHIM_FillRect "
    "SHIM_FinishDragDrop SHIM_FlushWindow SHIM_GenerateDialogFromList SHIM_GenerateGUID "
    "SHIM_GenerateMenuFromList SHIM_GetBundle SHIM_GetCtxFrameBuffer SHIM_GetCtxGC "
    "SHIM_GetCurrentMenu SHIM_GetCursor SHIM_GetDefaultButtonID "
    "SHIM_GetDefaultModalWindowMenu SHIM_GetDefaultWindowMenu "
    "SHIM_GetDesiredControlSize SHIM_GetGestureInfo SHIM_GetLastSetCursor "
    "SHIM_GetListViewHeaderHeight SHIM_GetOSXVersion SHIM_GetProcessExitCode "
    "SHIM_GetViewGL SHIM_GetViewPort SHIM_GetWindowWantRaiseAmt SHIM_HideApp "
    "SHIM_InitAutoRelease SHIM_InitiateDragDrop SHIM_InitiateDragDropOfFileList "
    "SHIM_InsertMenu SHIM_Internal_PostMessage_Init SHIM_IsButton SHIM_IsCursorVisible "
    "SHIM_IsGroupBox SHIM_IsRetinaDC SHIM_IsRetinaHWND SHIM_IsStaticText "
    "SHIM_KeyToASCII SHIM_LoadCursor SHIM_LoadCursorFromFile SHIM_LoadMenu "
    "SHIM_MacKeyToWindowsKey SHIM_MacKeyToWindowsKeyEx SHIM_MakeButton "
    "SHIM_MakeCheckBox SHIM_MakeCombo SHIM_MakeControl SHIM_MakeEditField "
    "SHIM_MakeGroupBox SHIM_MakeLabel SHIM_MakeListBox SHIM_MakeSetCurParms "
    "SHIM_Menu_AddMenuItem SHIM_MessageQueue_Clear SHIM_MessageQueue_Flush "
    "SHIM_ModalWindowEnd SHIM_ModalWindowRun SHIM_ModalWindowStart SHIM_Polygon "
    "SHIM_PopClipRegion SHIM_PostQuitMessage SHIM_PtInRect SHIM_PushClipRegion "
    "SHIM_QuitAutoRelease SHIM_ReadWriteProcessIO SHIM_RegisterCustomControlCreator "
    "SHIM_Register_Cursor_Resource SHIM_SetClipRegion SHIM_SetCurrentMenu "
    "SHIM_SetCursor SHIM_SetCursorPos SHIM_SetDefaultModalWindowMenu "
    "SHIM_SetDefaultWindowMenu SHIM_SetGLContextToView SHIM_SetListViewFastClickMask "
    "SHIM_SetMenuDestination SHIM_SetViewGL SHIM_SetWindowLevel SHIM_SetWindowRepre "
    "SHIM_SetWindowWantRaiseAmt SHIM_ShowCursor SHIM_TB_GetPos SHIM_TB_SetPos "
    "SHIM_TB_SetRange SHIM_TB_SetTic SHIM_TerminateProcess "
    "SHIM_UnregisterCustomControlCreator ScreenToClient ScrollWindow SelectObject "
    "SendMessage SetAllowNoMiddleManRendering SetBkColor SetBkMode SetCapture "
    "SetClipboardData SetDlgItemInt SetDlgItemText SetEvent SetFocus "
    "SetForegroundWindow SetMenu SetMenuItemInfo SetMenuItemModifier SetMenuItemText "
    "SetOpaque SetParent SetPixel SetProp SetTextColor SetThreadPriority SetTimer "
    "SetWindowLong SetWindowPos ShellExecute ShowWindow Sleep StretchBlt "
    "TabCtrl_AdjustRect TabCtrl_DeleteItem TabCtrl_GetCurSel TabCtrl_GetItemCount "
    "TabCtrl_InsertItem TabCtrl_SetCurSel TrackPopupMenu TreeView_DeleteAllItems "
    "TreeView_DeleteItem TreeView_Expand TreeView_GetChild TreeView_GetItem "
    "TreeView_GetNextSibling TreeView_GetRoot TreeView_GetSelection TreeView_HitTest "
    "TreeView_InsertItem TreeView_SelectItem TreeView_SetBkColor TreeView_SetIndent "
    "TreeView_SetItem TreeView_SetTextColor UpdateWindow WaitForAnySocketObject "
    "WaitForSingleObject WinIntersectRect WinOffsetRect WinSetRect WinUnionRect "
    "WindowFromPoint WritePrivateProfileSection WritePrivateProfileString "
    "WritePrivateProfileStruct _controlfp lstrcpyn";

// Every name a header under dir (and its subfolders) declares as a function:
// an identifier followed by "(" after a type, at the start of a declaration.
std::set<std::string> declared_functions(const std::string& dir) {
  // The pattern wants at least one type word before the name, so "LRESULT SendMessage(" yields
  // SendMessage, and "void* GetProp(" yields GetProp because the separator after a type word may
  // hold "*" or "&". A bare "FOO(x)" has no type word and does not match, nor does a line opening
  // with "//", "#" or the "*" of a block comment. Being static, the regex is built on the first
  // call only.
  static const std::regex decl(R"(^\s*(?:[A-Za-z_][\w:<>,]*[\s*&]+)+([A-Za-z_]\w*)\s*\()");
  // A set, because the same function may be declared in several headers or as overloads; the
  // caller only asks whether a name is there. Names are kept as written, with any "SHIM_" prefix.
  std::set<std::string> out;
  // A folder that does not exist makes this constructor throw, which fails the test instead of
  // giving an empty result.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    // The extension is compared exactly: ".hpp" and ".cpp" files are passed over.
    if (entry.path().extension() != ".h") continue;
    // A header that cannot be opened adds no names and raises no error: the first getline fails
    // and the loop body never runs.
    std::ifstream in(entry.path());
    std::string line;
    std::smatch m;
    // Each line is matched by itself, so a declaration is found only when its type, name and
    // opening parenthesis share one line. With the return type alone on the line above, the name
    // would lack the type word the pattern needs.
    while (std::getline(in, line)) {
      // "return Foo(" has the same shape as a type followed by a name, so a line beginning with
      // that word is left out. Other stray captures do no harm: "typedef int (*fn)(" yields "int",
      // which the test never looks up. The insert copies the text out of the match, which points
      // into line and would not outlive the next getline.
      if (line.compare(0, 6, "return") != 0 && std::regex_search(line, m, decl)) out.insert(m[1]);
    }
  }
  return out;
}

// Goes through the family list rather than the declared set, so helpers in the headers that are
// outside the family need no row.
TEST(ApiTable, AnswersEveryDeclaredFunctionOfItsFamily) {
  std::set<std::string> declared = declared_functions(ZQ_SHIM_HEADERS);
  // SendMessage serves as the probe. With an empty set the loop below would skip every name and
  // compare nothing, so the test stops here.
  ASSERT_TRUE(declared.count("SendMessage")) << "the header reader finds nothing";
  // Extraction splits at white space, and the adjacent literals of kFamily are joined with nothing
  // between them. Each literal but the last must therefore end in a space: without it
  // "CheckDlgButton" and "CheckMenuItem" would become one word that no header declares, and both
  // would be skipped unnoticed.
  std::istringstream family(kFamily);
  std::string name;
  int checked = 0;
  while (family >> name) {
    // Either spelling in a header is enough: for LineTo, a declaration of SHIM_LineTo counts. A
    // family name declared in neither form is passed over, since the list may name more than the
    // headers offer.
    if (!declared.count(name) && !declared.count("SHIM_" + name)) continue;
    // The lookup uses the family's spelling even when only the prefixed one was declared. It asks
    // for a non-null answer and does not compare which function comes back. EXPECT lets the loop
    // go on, so one run reports every missing row.
    EXPECT_NE(SHIMAPI_GetFunc(name.c_str()), nullptr) << name << " is declared but has no row of that name";
    // Counts names looked up, including those whose expectation just failed.
    ++checked;
  }
  // Keeps the loop from passing on a handful of names, as when the pattern stops matching most
  // declarations; 201 is the lowest count accepted.
  EXPECT_GT(checked, 200);
  // The table's own count may exceed the names checked but not fall below them. A name repeated in
  // kFamily would be counted twice here, so each should be listed once.
  EXPECT_LE(checked, SHIMAPI_Count());
}

}  // namespace
