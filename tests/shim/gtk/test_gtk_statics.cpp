// Read-only text fields take their text colour from the dialog procedure's
// answer to WM_CTLCOLORSTATIC, as labels do.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "display.h"
#include "shim/factory.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/platform.h"
#include "shim/recorder.h"

namespace {

class GtkStatics : public DisplayTest {};

INT_PTR red_statics(HWND, UINT m, WPARAM wp, LPARAM) {
  if (m == WM_CTLCOLORSTATIC) SetTextColor((HDC)wp, RGB(255, 0, 0));
  return 0;
}

// The text colour GTK draws a field's text with.
GdkRGBA text_colour(HWND field) {
  GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(field);
  if (GTK_IS_SCROLLED_WINDOW(wd)) wd = gtk_bin_get_child(GTK_BIN(wd));
  GdkRGBA c;
  gtk_style_context_get_color(gtk_widget_get_style_context(wd), gtk_widget_get_state_flags(wd), &c);
  return c;
}

TEST_F(GtkStatics, ReadOnlyFieldsTakeTheStaticColourEditableOnesKeepTheirs) {
  HWND content = make_recorded_frame(200, 200, 300, 200);
  const struct {
    const char* what;
    int style;
    bool read_only;
    bool red;
  } cases[] = {
      {"read-only line", 0, true, true},
      {"read-only text", SHIM_ES_MULTILINE, true, true},
      {"editable line", 0, false, false},
  };
  HWND fields[3];
  for (int i = 0; i < 3; ++i) {
    fields[i] =
        ShimControl_Create(ShimKind::TextField, content, 5 + i, "text", cases[i].style, 10, 10 + 50 * i, 200, 40);
    fields[i]->editable = !cases[i].read_only;
    ShimPlatform_Get()->control_state(fields[i]);
  }
  ShimView_InitDialog(content, red_statics, 0);
  for (int i = 0; i < 3; ++i) {
    GdkRGBA c = text_colour(fields[i]);
    bool red = c.red == 1.0 && c.green == 0.0 && c.blue == 0.0;
    EXPECT_EQ(red, cases[i].red) << cases[i].what << ": " << c.red << " " << c.green << " " << c.blue;
  }
}

// The procedure destroys the control it is asked about (a label, or a group
// box) and sets its colour: the controls left take it.
INT_PTR destroys_the_static(HWND, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_CTLCOLORSTATIC) return 0;
  DestroyWindow((HWND)lp);
  SetTextColor((HDC)wp, RGB(255, 0, 0));
  return 0;
}

TEST_F(GtkStatics, ProcedureThatDestroysAStaticWhileColouringItColoursTheOthers) {
  for (ShimKind first : {ShimKind::Label, ShimKind::GroupBox}) {
    HWND content = make_recorded_frame(200, 200, 300, 200);
    ShimControl_Create(first, content, 5, "gone", 0, 10, 10, 200, 40);
    HWND left = ShimControl_Create(ShimKind::TextField, content, 6, "left", 0, 10, 60, 200, 40);
    left->editable = false;
    ShimPlatform_Get()->control_state(left);
    ShimView_InitDialog(content, destroys_the_static, 0);
    EXPECT_EQ(GetDlgItem(content, 5), nullptr);
    GdkRGBA c = text_colour(left);
    EXPECT_TRUE(c.red == 1.0 && c.green == 0.0 && c.blue == 0.0) << c.red << " " << c.green << " " << c.blue;
    DestroyWindow(content);
  }
}

}  // namespace
