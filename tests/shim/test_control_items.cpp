// Controls of the factory as their dialog sees them: emptying the item lists
// of pop-up lists and combo boxes, the titles of image buttons and which
// one-line fields wrap their text.
#include <gtest/gtest.h>

#include <string>

#include "dialog_test.h"
#include "shim/factory.h"
#include "shim/messages.h"

namespace {

class ControlItems : public RecordedDialog {
 protected:
  std::string text_of(int id) {
    char buf[64];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
  }
};

// Emptying removes the items with their data and the selection; a combo box
// keeps the text in its field, which the user may be typing.
TEST_F(ControlItems, EmptyingAListRemovesItemsAndDataButKeepsTheTypedText) {
  struct Case {
    const char* what;
    int style;  // CBS_DROPDOWNLIST: a pop-up list; 0: a combo box
    bool by_message;
    const char* text_after;
  } cases[] = {
      {"combo box, CB_RESETCONTENT", 0, true, "typed"},
      {"combo box, SHIM_CB_Empty", 0, false, "typed"},
      {"pop-up list, CB_RESETCONTENT", CBS_DROPDOWNLIST, true, ""},
      {"pop-up list, SHIM_CB_Empty", CBS_DROPDOWNLIST, false, ""},
  };
  for (const Case& k : cases) {
    HWND c = SHIM_MakeCombo(40, 10, 10, 150, 0, k.style);
    ASSERT_NE(c, nullptr) << k.what;
    for (const char* t : {"one", "two"}) SendMessage(c, CB_ADDSTRING, 0, (LPARAM)t);
    SendMessage(c, CB_SETITEMDATA, 0, 77);
    SendMessage(c, CB_SETCURSEL, 1, 0);
    if (k.style == 0) SetDlgItemText(dlg, 40, "typed");
    if (k.by_message)
      EXPECT_EQ(SendMessage(c, CB_RESETCONTENT, 0, 0), 0) << k.what;
    else
      SHIM_CB_Empty(dlg, 40);
    EXPECT_EQ(SendMessage(c, CB_GETCOUNT, 0, 0), 0) << k.what;
    EXPECT_EQ(SendMessage(c, CB_GETCURSEL, 0, 0), -1) << k.what;
    EXPECT_EQ(text_of(40), k.text_after) << k.what;
    SendMessage(c, CB_ADDSTRING, 0, (LPARAM) "new");
    EXPECT_EQ(SendMessage(c, CB_GETITEMDATA, 0, 0), 0) << k.what << ": the old data went with the items";
    DestroyWindow(c);
  }
}

// A push button with an image cell keeps its title (it only never draws it).
TEST_F(ControlItems, ImageButtonsKeepTheirTitle) {
  struct Case {
    const char* what;
    HWND button;
    bool image;
  } cases[] = {
      {"SHIM_MakeButton with the image style", SHIM_MakeButton(0, "&Play", 41, 10, 10, 40, 40, SHIM_BS_IMAGE), true},
      {"a \"Button\" push button with the image style",
       SHIM_MakeControl("&Play", 42, "Button", SHIM_BS_IMAGE, 60, 10, 40, 40, 0), true},
      {"a plain push button", SHIM_MakeButton(0, "&Play", 43, 110, 10, 60, 20, 0), false},
      {"a check box with the same bit",
       SHIM_MakeControl("&Play", 44, "Button", BS_AUTOCHECKBOX | SHIM_BS_IMAGE, 10, 60, 80, 20, 0), false},
  };
  for (const Case& k : cases) {
    ASSERT_NE(k.button, nullptr) << k.what;
    EXPECT_EQ(text_of((int)k.button->tag), "Play") << k.what;
    EXPECT_EQ(ShimControl_IsImageButton(k.button), k.image) << k.what;
  }
}

// A one-line field whose row is taller than 19 units (either sign) wraps;
// multi-line text views and secure fields are not such fields.
TEST_F(ControlItems, OneLineFieldsTallerThan19Wrap) {
  struct Case {
    int h, style;
    bool wraps;
  } cases[] = {
      {12, 0, false},
      {19, 0, false},
      {20, 0, true},
      {-19, 0, false},
      {-20, 0, true},
      {40, SHIM_ES_RIGHT, true},
      {40, SHIM_ES_READONLY, true},
      {40, SHIM_ES_PASSWORD, false},
      {40, SHIM_ES_MULTILINE, false},
  };
  int id = 50;
  for (const Case& k : cases) {
    HWND f = SHIM_MakeEditField(id++, 10, 10, 150, k.h, k.style);
    ASSERT_NE(f, nullptr) << k.h << " " << k.style;
    EXPECT_EQ(f->wraps, k.wraps) << k.h << " " << k.style;
    EXPECT_EQ(f->editable, !(k.style & SHIM_ES_READONLY)) << k.h << " " << k.style;
  }
}

// A "static" label's style AND 0x1F centres it at 1 and right-aligns it at 2;
// any other value (a simple label 0xB, one without wrapping 12, 5) keeps it
// left. SHIM_MakeLabel's alignment argument gives the same three places.
TEST_F(ControlItems, LabelsStandWhereTheirStyleSays) {
  struct Case {
    const char* what;
    HWND label;
    int align;
  } cases[] = {
      {"static 0", SHIM_MakeControl("t", 70, "static", 0, 10, 10, 100, 12, 0), 0},
      {"static 1", SHIM_MakeControl("t", 71, "static", 1, 10, 10, 100, 12, 0), 1},
      {"static 2", SHIM_MakeControl("t", 72, "static", 2, 10, 10, 100, 12, 0), 2},
      {"static 3", SHIM_MakeControl("t", 73, "static", 3, 10, 10, 100, 12, 0), 0},
      {"static 5", SHIM_MakeControl("t", 74, "static", 5, 10, 10, 100, 12, 0), 0},
      {"static 0xB", SHIM_MakeControl("t", 75, "static", 0xB, 10, 10, 100, 12, 0), 0},
      {"static 0x101", SHIM_MakeControl("t", 76, "static", 0x101, 10, 10, 100, 12, 0), 1},
      {"MakeLabel left", SHIM_MakeLabel(-1, "t", 77, 10, 10, 100, 12, 0xB), 0},
      {"MakeLabel centred", SHIM_MakeLabel(0, "t", 78, 10, 10, 100, 12, 0xA), 1},
      {"MakeLabel right", SHIM_MakeLabel(5, "t", 79, 10, 10, 100, 12, 0x9), 2},
  };
  for (const Case& k : cases) {
    ASSERT_NE(k.label, nullptr) << k.what;
    EXPECT_EQ(ShimLabel_Alignment(k.label), k.align) << k.what;
  }
  EXPECT_EQ(ShimLabel_Alignment(nullptr), 0);
}

}  // namespace
