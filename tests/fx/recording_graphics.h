// A GUI core on no platform, for tests: it draws into its memory bitmap like
// the real one, records what the core asks of the platform (screen updates,
// menus, text entries, message boxes, bitmap loads) and answers with what the
// test scripted. No view is ever open. Main thread, like the core.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fx/igraphics.h"
#include "fx/ipopupmenu.h"
#include "pix/bitmap.h"

class RecordingGraphics : public IGraphics {
 public:
  struct TextEntry {
    IControl* control;
    IRECT rect;
    std::string text;
    IParam* param;
  };

  RecordingGraphics(IFxBase* plug, int w, int h, int fps = 25) : IGraphics(plug, w, h, fps) {}

  void ForceEndUserEdit() override { mForcedEdits++; }
  int ShowMessageBox(const char* text, const char*, int) override {
    mMessages.push_back(text ? text : "");
    return mMessageBoxAnswer;
  }
  // Answers the menu with mMenuChoice chosen, or null for a choice below 0.
  IPopupMenu* CreateIPopupMenu(IPopupMenu* menu, IRECT* r) override {
    mMenus++;
    mMenuRect = *r;
    mMenuItems.clear();
    for (int i = 0; i < menu->GetNItems(); i++)
      mMenuItems.push_back(std::string(menu->GetItemText(i)) + (menu->IsItemChecked(i) ? "*" : ""));
    if (mMenuChoice < 0) return nullptr;
    menu->SetChosenItemIdx(mMenuChoice);
    return menu;
  }
  void CreateTextEntry(IControl* control, IText*, IRECT* r, const char* str, IParam* param) override {
    mTextEntries.push_back({control, *r, str ? str : "", param});
  }
  void HostPath(BASE_String* path) override { path->Set("/host"); }
  void PluginPath(BASE_String* path) override { path->Set("/plugin/"); }
  void DesktopPath(BASE_String* path) override { path->Set("/desktop"); }
  void ResourcePath(BASE_String* path, const char* name) override { path->Set(name); }
  void AppSupportPath(BASE_String* path, bool) override { path->Set("/support"); }
  void SandboxSafeAppSupportPath(BASE_String* path) override { path->Set("/music"); }
  // Records the panel, runs mDuringPanel (the frames a modal panel lets
  // through) and answers mFileChoice (empty: cancelled), setting the folder
  // the way the real panel does.
  void PromptForFile(BASE_String* file, EFileAction action, BASE_String* dir, const char* extensions) override {
    mPanels.push_back({action, dir->Get(), extensions ? extensions : ""});
    if (mDuringPanel) mDuringPanel();
    file->Set(mFileChoice.c_str());
    if (!mFileChoice.empty()) dir->Set(mFileChoice.substr(0, mFileChoice.rfind('/') + 1).c_str());
  }
  bool PromptForColor(IColor*, const char*) override { return false; }
  // Records the address; opens those listed in mOpenableURLs.
  bool OpenURL(const char* url, const char*, const char*, const char*) override {
    mOpenedURLs.push_back(url ? url : "");
    for (const std::string& u : mOpenableURLs)
      if (url && u == url) return true;
    return false;
  }
  void* OpenWindow(void*) override { return nullptr; }
  void CloseWindow() override {}
  void* GetWindow() override { return nullptr; }
  bool GetTextFromClipboard(BASE_String* text) override {
    text->Set("");
    return false;
  }
  void UpdateTooltips() override {}
  bool UpdateScreen(IRECT* r, bool) override {
    mUpdates.push_back(r ? *r : IRECT());
    return true;
  }
  bool GetScreenResolution(int* w, int* h) override {
    *w = 1920;
    *h = 1080;
    return true;
  }
  // Made by mLoadBitmap (null when unset); every call is counted.
  PIX_IBitmap* OSLoadBitmap(int id, const char* name) override {
    mBitmapLoads.push_back(name ? name : "");
    return mLoadBitmap ? mLoadBitmap(id, name) : nullptr;
  }

  int mForcedEdits = 0;
  int mMessageBoxAnswer = 1;
  std::vector<std::string> mMessages;
  int mMenus = 0;
  int mMenuChoice = -1;
  IRECT mMenuRect;
  std::vector<std::string> mMenuItems;  // texts, checked ones marked "*"
  std::vector<TextEntry> mTextEntries;
  std::vector<IRECT> mUpdates;
  std::vector<std::string> mBitmapLoads;
  std::function<PIX_IBitmap*(int, const char*)> mLoadBitmap;
  struct Panel {
    EFileAction action;
    std::string dir, extensions;
  };
  std::vector<Panel> mPanels;
  std::string mFileChoice;
  std::function<void()> mDuringPanel;
  std::vector<std::string> mOpenedURLs, mOpenableURLs;
};
