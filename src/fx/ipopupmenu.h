// IPopupMenu: the platform-free model of a popup menu. Items carry a text,
// flags and optionally a submenu (not owned). The view shows the menu and
// answers the menu (or submenu) whose item was chosen, with its chosen index
// set. Main thread.
#pragma once

#include "base/ptrlist.h"
#include "base/strbuf.h"

class IPopupMenu;

class IPopupMenuItem {
 public:
  enum Flags { kNoFlags = 0, kDisabled = 1, kTitle = 2, kChecked = 4, kSeparator = 8 };

  IPopupMenuItem(const char* text, int flags = kNoFlags, IPopupMenu* submenu = nullptr)
      : mSubmenu(submenu), mFlags(flags) {
    mText.Set(text ? text : "");
  }

  const char* GetText() const { return mText.Get(); }
  void SetText(const char* text) { mText.Set(text ? text : ""); }
  IPopupMenu* GetSubmenu() const { return mSubmenu; }
  int GetFlags() const { return mFlags; }
  bool GetEnabled() const { return !(mFlags & kDisabled); }
  bool GetChecked() const { return (mFlags & kChecked) != 0; }
  bool GetIsTitle() const { return (mFlags & kTitle) != 0; }
  bool GetIsSeparator() const { return (mFlags & kSeparator) != 0; }
  void SetChecked(bool checked) { mFlags = checked ? (mFlags | kChecked) : (mFlags & ~kChecked); }

 private:
  BASE_String mText;
  IPopupMenu* mSubmenu;  // not owned
  int mFlags;
};

class IPopupMenu {
 public:
  IPopupMenu() = default;
  IPopupMenu(const IPopupMenu&) = delete;
  IPopupMenu& operator=(const IPopupMenu&) = delete;
  ~IPopupMenu() { mItems.Empty(true); }

  // index -1 appends, any other index in 0..count inserts there (an index
  // beyond the list appends). Takes the item; returns it. Without the memory
  // for it the menu stays as it was and answers null: an item handed in
  // stays the caller's, one made here from a text is deleted.
  IPopupMenuItem* AddItem(IPopupMenuItem* item, int index = -1);
  IPopupMenuItem* AddItem(const char* text, int index = -1, int flags = IPopupMenuItem::kNoFlags);
  IPopupMenuItem* AddItem(const char* text, int index, IPopupMenu* submenu);
  IPopupMenuItem* AddItem(const char* text, IPopupMenu* submenu) { return AddItem(text, -1, submenu); }
  IPopupMenuItem* AddSeparator(int index = -1);

  // Items numbered "1: ", "01: " or "001: " for prefix 1, 2 or 3; 0 none;
  // other values are ignored.
  void SetPrefix(int count);
  int GetPrefix() const { return mPrefix; }
  int GetNItems() const { return mItems.GetSize(); }
  int GetChosenItemIdx() const { return mChosenItemIdx; }
  void SetChosenItemIdx(int index) { mChosenItemIdx = index; }
  // Null outside 0..count-1.
  IPopupMenuItem* GetItem(int index) const { return mItems.Get(index); }
  // "" outside the list.
  const char* GetItemText(int index) const;
  bool CheckItem(int index, bool state);
  void CheckItemAlone(int index);
  bool IsItemChecked(int index) const;

 private:
  // Adds an item just made from text; deletes it when it cannot be added
  // whole.
  IPopupMenuItem* AddNewItem(IPopupMenuItem* item, const char* text, int index);

  int mPrefix = 0;
  int mChosenItemIdx = -1;
  BASE_PtrList<IPopupMenuItem> mItems;  // owned
};
