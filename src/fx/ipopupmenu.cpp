/*
 * Fills a popup menu's item list and keeps its check marks. The calls that take a text, and
 * AddSeparator, hand a fresh item to AddNewItem, which either passes it to the owned list or
 * deletes it. Lookups by index rely on the list answering null outside its range.
 */
#include "fx/ipopupmenu.h"

#include <cstring>

IPopupMenuItem* IPopupMenu::AddItem(IPopupMenuItem* item, int index) {
  if (index < 0) return mItems.Add(item);
  return mItems.Insert(index, item);
}

// The text is compared before the insert, so an item with an incomplete text never enters the
// list. Null counts as "", just as the item's constructor stores it.
IPopupMenuItem* IPopupMenu::AddNewItem(IPopupMenuItem* item, const char* text, int index) {
  // An item whose text did not fit in memory would show nothing.
  if (strcmp(item->GetText(), text ? text : "") == 0 && AddItem(item, index)) return item;
  delete item;
  return nullptr;
}

IPopupMenuItem* IPopupMenu::AddItem(const char* text, int index, int flags) {
  return AddNewItem(new IPopupMenuItem(text, flags), text, index);
}

IPopupMenuItem* IPopupMenu::AddItem(const char* text, int index, IPopupMenu* submenu) {
  return AddNewItem(new IPopupMenuItem(text, IPopupMenuItem::kNoFlags, submenu), text, index);
}

IPopupMenuItem* IPopupMenu::AddSeparator(int index) {
  return AddNewItem(new IPopupMenuItem("", IPopupMenuItem::kSeparator), "", index);
}

void IPopupMenu::SetPrefix(int count) {
  if (count >= 0 && count <= 3) mPrefix = count;
}

const char* IPopupMenu::GetItemText(int index) const {
  IPopupMenuItem* item = mItems.Get(index);
  return item ? item->GetText() : "";
}

bool IPopupMenu::CheckItem(int index, bool state) {
  IPopupMenuItem* item = mItems.Get(index);
  if (!item) return false;
  item->SetChecked(state);
  return true;
}

void IPopupMenu::CheckItemAlone(int index) {
  // Sets and clears in one pass; an index outside the list, such as -1, clears every mark.
  for (int i = 0; i < mItems.GetSize(); i++) mItems.Get(i)->SetChecked(i == index);
}

bool IPopupMenu::IsItemChecked(int index) const {
  IPopupMenuItem* item = mItems.Get(index);
  return item && item->GetChecked();
}
