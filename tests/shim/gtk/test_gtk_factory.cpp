// The control factory's GTK widgets on a real X server, used with real clicks
// and keys (xdotool): one-line, secure and read-only fields, multi-line text
// views and their messages, notifying and wrapping labels, check marks right
// of the title, owner-drawn buttons and the focus notifications; group box
// titles, image buttons, tall one-line fields that wrap and combo boxes
// emptied while the user types.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display.h"
#include "needs.h"
#include "shim/factory.h"
#include "shim/gdi.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/lists.h"
#include "shim/recorder.h"
#include "shim/text.h"
#include "shim/timers.h"
#include "tempdir.h"

namespace {

constexpr WPARAM kFocusCode = (WPARAM)EN_SETFOCUS << 16;

class GtkFactory : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped() || HasFailure()) return;
    dlg = make_recorded_frame(300, 200, 420, 300);
    SetDlgItemText(dlg, 0, "zq factory");
    SHIM_MakeSetCurParms(1, 1, 0, 0, dlg, false, false);
  }
  void show() {
    ShowWindow(dlg, SW_SHOW);
    ASSERT_NE(window_id("zq factory"), 0);
    ASSERT_TRUE(pump_until([&] { return widget_origin(widget(dlg), &ox, &oy); }));
    wait_drawn(widget(dlg));
  }
  static GtkWidget* widget(HWND h) { return (GtkWidget*)ShimGtk_Widget(h); }
  // A real click (clicks times) at a point of the dialog, then the keys typed.
  void click(int x, int y, int clicks = 1, const std::string& type = "") {
    std::string cmd = "mousemove --sync " + std::to_string(ox + x) + " " + std::to_string(oy + y) + " click --repeat " +
                      std::to_string(clicks) + " --delay 60 1";
    if (!type.empty()) cmd += " sleep 0.1 type --delay 30 '" + type + "'";
    input_pumping(cmd);
  }
  // The WM_COMMAND parameters the dialog got from control id, in order.
  std::vector<WPARAM> commands_of(int id) {
    std::vector<WPARAM> out;
    for (const Msg& m : rec.of(WM_COMMAND))
      if (LOWORD(m.wp) == id) out.push_back(m.wp);
    return out;
  }
  std::string text_of(int id) {
    char buf[256];
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
  }
  Recorder& rec = Recorder::get();
  HWND dlg = nullptr;
  int ox = 0, oy = 0;
};

TEST_F(GtkFactory, FieldsAndTextViewsTakeTypingAndNotifyTheirDialog) {
  // One-line fields that keep one line: rows of at most 19.
  HWND ro = SHIM_MakeEditField(10, 20, 20, 120, 19, SHIM_ES_READONLY);
  HWND ed = SHIM_MakeEditField(11, 20, 60, 120, 19, SHIM_ES_RIGHT);
  HWND pw = SHIM_MakeEditField(12, 20, 100, 120, 24, SHIM_ES_PASSWORD | SHIM_ES_CENTER);
  HWND tv = SHIM_MakeEditField(13, 180, 20, 200, 120, SHIM_ES_MULTILINE | SHIM_ES_SCROLLING);
  HWND combo = SHIM_MakeCombo(14, 20, 150, 120, 0, 0);
  for (HWND c : {ro, ed, pw, tv, combo}) ASSERT_NE(c, nullptr);
  SetDlgItemText(dlg, 10, "fixed");
  show();
  const struct {
    HWND field;
    float xalign;
    bool visible;
  } looks[] = {{ro, 0.0f, true}, {ed, 1.0f, true}, {pw, 0.5f, false}};
  for (const auto& l : looks) {
    EXPECT_FLOAT_EQ(gtk_entry_get_alignment(GTK_ENTRY(widget(l.field))), l.xalign) << l.field->tag;
    EXPECT_EQ(gtk_entry_get_visibility(GTK_ENTRY(widget(l.field))), l.visible) << l.field->tag;
  }

  rec.log.clear();
  click(80, 32, 1, "abc");
  EXPECT_EQ(text_of(10), "fixed") << "a read-only field keeps its text";
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(widget(ro))), "fixed");
  for (WPARAM wp : commands_of(10)) EXPECT_NE(HIWORD(wp), EN_CHANGE) << "and reports no change";

  click(80, 72, 1, "42");
  EXPECT_EQ(text_of(11), "42");
  std::vector<WPARAM> got = commands_of(11);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], kFocusCode | 11) << "taking the focus comes first";
  EXPECT_EQ(got.back(), ((WPARAM)EN_CHANGE << 16) | 11);
  click(80, 112, 1, "se");
  EXPECT_EQ(text_of(12), "se") << "a secure field keeps what was typed";

  rec.log.clear();
  click(280, 40, 1, "one");
  input_pumping("key Return type two");
  EXPECT_EQ(text_of(13), "one\ntwo");
  got = commands_of(13);
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], kFocusCode | 13);
  EXPECT_EQ(got.back(), ((WPARAM)EN_CHANGE << 16) | 13);
  // Leaving the text view ends its editing: its text, then the end.
  rec.log.clear();
  click(60, 162);
  got = commands_of(13);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], ((WPARAM)EN_CHANGE << 16) | 13);
  EXPECT_EQ(got[1], ((WPARAM)EN_KILLFOCUS << 16) | 13);
  EXPECT_EQ(commands_of(14), std::vector<WPARAM>{kFocusCode | 14}) << "the combo box took the focus";

  // Selection messages, limited to the text; positions beyond an int lie
  // past the text too (wrapped, 2^32 would be 0).
  const WPARAM k2To32 = (WPARAM)1 << 32;
  const struct {
    WPARAM from;
    LPARAM to;
    int start, end;
  } sels[] = {{1, -1, 1, 7},
              {(WPARAM)-1, 5, 0, 0},
              {2, 100, 2, 7},
              {6, 3, 3, 6},
              {k2To32, 3, 3, 7},
              {1, (LPARAM)k2To32, 1, 7},
              {2, -(LPARAM)k2To32 - 1, 0, 2},
              {k2To32 + 2, (LPARAM)k2To32 + 4, 7, 7}};
  for (const auto& s : sels) {
    SendMessage(tv, EM_SETSEL, s.from, s.to);
    int a = -1, b = -1;
    EXPECT_EQ(SendMessage(tv, EM_GETSEL, (WPARAM)&a, (LPARAM)&b), 0);
    EXPECT_EQ(a, s.start) << (long)s.from << ".." << (long)s.to;
    EXPECT_EQ(b, s.end) << (long)s.from << ".." << (long)s.to;
  }
  EXPECT_EQ(SendMessage(tv, EM_GETSEL, 0, 0), 0) << "null pointers are skipped";

  // Scrolling to the end and back to the start.
  std::string lines;
  for (int i = 0; i < 60; ++i) lines += "line " + std::to_string(i) + "\n";
  SetDlgItemText(dlg, 13, lines.c_str());
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget(tv)));
  SendMessage(tv, EM_SCROLL, SB_BOTTOM, 0);
  EXPECT_TRUE(pump_until([&] {
    return gtk_adjustment_get_value(v) > 0 &&
           gtk_adjustment_get_value(v) + gtk_adjustment_get_page_size(v) >= gtk_adjustment_get_upper(v) - 1;
  }));
  SendMessage(tv, EM_SCROLL, SB_TOP, 0);
  EXPECT_TRUE(pump_until([&] { return gtk_adjustment_get_value(v) == 0; }));
  EXPECT_EQ(SendMessage(tv, WM_USER + 5, 1, 1), 0) << "other messages answer 0";

  // A font object: the text view shows its family at its pixel size.
  HGDIOBJ font = CreateFont(20, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Monaco");
  HDC mem = SHIM_CreateMemContext(nullptr, 4, 4);
  SelectObject(mem, font);
  char face[128] = {};
  GetTextFace(mem, sizeof face, face);
  SHIM_DeleteGfxContext(mem);
  SendMessage(tv, WM_SETFONT, (WPARAM)font, 1);
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(widget(tv)));
  GtkStyleContext* ctx = gtk_widget_get_style_context(view);
  PangoFontDescription* pfd = nullptr;
  gtk_style_context_get(ctx, gtk_style_context_get_state(ctx), GTK_STYLE_PROPERTY_FONT, &pfd, nullptr);
  ASSERT_NE(pfd, nullptr);
  EXPECT_STREQ(pango_font_description_get_family(pfd), face);
  double px = pango_font_description_get_size(pfd) / (double)PANGO_SCALE;
  if (!pango_font_description_get_size_is_absolute(pfd)) px *= 96.0 / 72.0;
  EXPECT_NEAR(px, 20, 0.5);
  pango_font_description_free(pfd);
  DeleteObject(font);
}

TEST_F(GtkFactory, LabelsButtonsAndOwnerDrawnButtonsLookAndAnswerAsMade) {
  HWND note = SHIM_MakeLabel(-1, "Click me", 20, 20, 20, 100, 12, SHIM_SS_NOTIFY);
  HWND wrap = SHIM_MakeLabel(-1, "a text that wraps once", 21, 20, 60, 100, 40, 0);
  HWND single = SHIM_MakeLabel(1, "one line", 22, 20, 110, 100, 12, 0);
  HWND nowrap = SHIM_MakeControl("no wrapping here either", 23, "static", 12, 20, 130, 100, 40, 0);
  HWND mark = SHIM_MakeControl("Mono", 24, "Button", BS_AUTOCHECKBOX | SHIM_BS_LEFTTEXT, 200, 20, 150, 20, 0);
  HWND plain = SHIM_MakeControl("Mono", 27, "Button", BS_AUTOCHECKBOX, 200, 50, 150, 20, 0);
  HWND od = SHIM_MakeControl("", 25, "Button", SHIM_BS_OWNERDRAW, 200, 90, 80, 40, 0);
  for (HWND c : {note, wrap, single, nowrap, mark, plain, od}) ASSERT_NE(c, nullptr);
  std::vector<DRAWITEMSTRUCT> draws;
  rec.hooks[dlg] = [&](HWND, UINT m, WPARAM, LPARAM lp, LRESULT* r) {
    if (m != WM_DRAWITEM) return false;
    auto* dis = (DRAWITEMSTRUCT*)lp;
    draws.push_back(*dis);
    HGDIOBJ red = CreateSolidBrush(0xFF0000);
    SHIM_FillRect(dis->hDC, &dis->rcItem, red);
    DeleteObject(red);
    *r = 1;
    return true;
  };
  show();

  auto label = [&](HWND h) {
    GtkWidget* wd = widget(h);
    return GTK_LABEL(GTK_IS_BIN(wd) ? gtk_bin_get_child(GTK_BIN(wd)) : wd);
  };
  EXPECT_TRUE(gtk_label_get_line_wrap(label(wrap))) << "taller than 12: wraps";
  EXPECT_FALSE(gtk_label_get_line_wrap(label(single)));
  EXPECT_FALSE(gtk_label_get_line_wrap(label(nowrap))) << "style 12 keeps one line";
  EXPECT_FALSE(gtk_label_get_line_wrap(label(note)));
  EXPECT_EQ(gtk_widget_get_direction(widget(mark)), GTK_TEXT_DIR_RTL);

  // The owner-drawn button is what the dialog drew: red all over.
  ASSERT_FALSE(draws.empty());
  EXPECT_EQ(draws.back().CtlType, ODT_BUTTON);
  EXPECT_EQ(draws.back().CtlID, 25u);
  EXPECT_EQ(draws.back().hwndItem, od);
  EXPECT_EQ(draws.back().rcItem.right, 80);
  EXPECT_EQ(draws.back().rcItem.bottom, 40);
  for (auto [x, y] : {std::pair{205, 95}, std::pair{240, 110}, std::pair{275, 125}})
    EXPECT_EQ(screen_pixel(dlg, x, y), 0xFF0000u) << x << "," << y;

  // The screenshot: the mark right of the title leaves the box's left end bare
  // and draws on its right end; the plain check box the other way round.
  long xid = window_id("zq factory");
  std::string shot = "/tmp/zq_factory_" + std::to_string(getpid()) + ".png";
  run_pumping("import -window " + std::to_string(xid) + " " + shot);
  EXPECT_LT(darkest(shot, 330, 20, 20, 20), 0.8) << "the mark at the right end";
  EXPECT_GT(darkest(shot, 330, 50, 20, 20), 0.9) << "a plain check box leaves its right end bare";
  EXPECT_LT(darkest(shot, 200, 50, 20, 20), 0.8) << "and has the mark at the left";
  EXPECT_LT(darkest(shot, 20, 60, 100, 40), 0.5) << "the wrapped label shows text";
  if (!std::getenv("ZQ_KEEP_SHOTS")) std::remove(shot.c_str());

  rec.log.clear();
  click(40, 26);
  EXPECT_EQ(commands_of(20), std::vector<WPARAM>{20}) << "a click on a notifying label";
  rec.log.clear();
  SHIM_RunRunLoop(600);  // no double click with the one before
  click(40, 26, 2);
  EXPECT_EQ(commands_of(20), (std::vector<WPARAM>{20, ((WPARAM)STN_DBLCLK << 16) | 20}));
  click(40, 80);
  EXPECT_TRUE(commands_of(21).empty()) << "a label without the notify style is silent";

  rec.log.clear();
  click(240, 110);
  EXPECT_EQ(commands_of(25), std::vector<WPARAM>{25}) << "the owner-drawn button clicks like any";
  EXPECT_EQ(SendMessage(mark, BM_GETCHECK, 0, 0), 0);
  click(340, 30);
  EXPECT_EQ(SendMessage(mark, BM_GETCHECK, 0, 0), 1) << "the mark at the right takes the click";
}

// Group box titles where the style puts them, and image buttons that show
// their image and no title (a plain push button with an image shows both).
TEST_F(GtkFactory, GroupTitlesAndImageButtonsDrawAsTheirStyleSays) {
  struct Group {
    HWND box;
    bool centred;
  } groups[] = {
      {SHIM_MakeGroupBox("Title", 30, 20, 20, 300, 50, 0), false},
      {SHIM_MakeGroupBox("Title", 31, 20, 90, 300, 50, SHIM_GB_CENTER), true},
      {SHIM_MakeControl("Title", 32, "Button", SHIM_BTN_GROUPBOX | SHIM_GB_CENTER, 20, 160, 300, 50, 0), true},
      {SHIM_MakeGroupBox("Title", 33, 330, 20, 80, 50, 0x100), false},
  };
  struct Button {
    HWND button;
    bool title_drawn;
  } buttons[] = {
      {SHIM_MakeButton(0, "Wide title", 40, 20, 240, 120, 40, SHIM_BS_IMAGE), false},
      {SHIM_MakeControl("Wide title", 41, "Button", SHIM_BS_IMAGE, 150, 240, 120, 40, 0), false},
      {SHIM_MakeControl("Wide title", 42, "Button", 0, 280, 240, 120, 40, 0), true},
  };
  std::vector<unsigned char> yellow;  // alpha, red, green, blue bytes
  for (int i = 0; i < 16 * 16; ++i) yellow.insert(yellow.end(), {0xFF, 0xFF, 0xFF, 0x00});
  HGDIOBJ image = CreateBitmap(16, 16, 1, 32, yellow.data());
  for (const Button& b : buttons) {
    ASSERT_NE(b.button, nullptr);
    SendMessage(b.button, BM_SETIMAGE, 0, (LPARAM)image);
  }
  for (const Group& g : groups) ASSERT_NE(g.box, nullptr);
  show();
  zqtest::TempDir dir("zq-factory-");
  std::string shot = dir.Path() + "/look.png";
  run_pumping("import -window " + std::to_string(window_id("zq factory")) + " '" + shot + "'");
  for (const Group& g : groups) {
    int x = (int)g.box->x, y = (int)g.box->y, w = (int)g.box->w;
    // The title's row: text near the left end, or around the middle.
    double left = darkest(shot, x + 4, y + 1, 40, 13), middle = darkest(shot, x + w / 2 - 20, y + 1, 40, 13);
    EXPECT_EQ(left < 0.5, !g.centred) << g.box->tag << ": " << left;
    if (w > 200) {
      EXPECT_EQ(middle < 0.5, g.centred) << g.box->tag << ": " << middle;
    }
  }
  for (const Button& b : buttons) {
    int x = (int)b.button->x, y = (int)b.button->y;
    char title[32];
    GetDlgItemText(dlg, (int)b.button->tag, title, sizeof title);
    EXPECT_STREQ(title, "Wide title") << b.button->tag;
    // Text shows beside the (light) image only when the button draws its title.
    double text = std::min(darkest(shot, x + 6, y + 8, 40, 24), darkest(shot, x + 74, y + 8, 40, 24));
    EXPECT_EQ(text < 0.5, b.title_drawn) << b.button->tag << ": " << text;
    if (!b.title_drawn) {
      EXPECT_EQ(screen_pixel(dlg, x + 60, y + 20), 0xFFFF00u) << b.button->tag << ": the image in the middle";
    }
  }
  DeleteObject(image);
}

// A one-line field taller than 19 wraps its text onto further lines from its
// top, takes typing, and ends its editing on Return without a new line.
TEST_F(GtkFactory, ATallOneLineFieldWrapsAndEndsEditingOnReturn) {
  HWND wrap = SHIM_MakeEditField(50, 20, 20, 150, 60, 0);
  HWND single = SHIM_MakeEditField(51, 200, 20, 150, 19, 0);
  ASSERT_NE(wrap, nullptr);
  ASSERT_NE(single, nullptr);
  const char* words = "mmmm mmmm mmmm mmmm mmmm mmmm mmmm mmmm mmmm";
  SetDlgItemText(dlg, 50, words);
  SetDlgItemText(dlg, 51, words);
  show();
  zqtest::TempDir dir("zq-factory-");
  std::string shot = dir.Path() + "/wrap.png";
  run_pumping("import -window " + std::to_string(window_id("zq factory")) + " '" + shot + "'");
  EXPECT_LT(darkest(shot, 22, 22, 140, 12), 0.5) << "the first line at the top";
  EXPECT_LT(darkest(shot, 22, 62, 140, 14), 0.5) << "a third line near the bottom";
  EXPECT_EQ(text_of(50), words);

  SetDlgItemText(dlg, 50, "ab");
  // The click lands past the text once the field has laid it out and shows it.
  wait_drawn(widget(dlg));
  rec.log.clear();
  click(160, 70, 1, "cd");
  EXPECT_EQ(text_of(50), "abcd");
  std::vector<WPARAM> got = commands_of(50);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], kFocusCode | 50);
  EXPECT_EQ(got.back(), ((WPARAM)EN_CHANGE << 16) | 50);
  int a = -1, b = -1;
  SendMessage(wrap, EM_GETSEL, (WPARAM)&a, (LPARAM)&b);
  EXPECT_EQ(a, 4) << "the field is being edited, the caret at the end";
  EXPECT_EQ(b, 4);
  rec.log.clear();
  input_pumping("key Return");
  EXPECT_EQ(text_of(50), "abcd") << "Return starts no new line";
  bool ended = false;
  for (const Msg& m : rec.of(WM_COMMAND)) ended |= (HWND)m.lp == wrap && HIWORD(m.wp) == 0;
  EXPECT_TRUE(ended) << "Return ends the editing as in any one-line field";
}

// Emptying a combo box's list while the user types in its field keeps what
// was typed; typing goes on from there.
TEST_F(GtkFactory, EmptyingAComboBoxKeepsWhatIsBeingTyped) {
  HWND combo = SHIM_MakeCombo(60, 20, 20, 150, 0, 0);
  ASSERT_NE(combo, nullptr);
  for (const char* t : {"one", "two"}) SendMessage(combo, CB_ADDSTRING, 0, (LPARAM)t);
  show();
  click(60, 30, 1, "abc");
  ASSERT_EQ(text_of(60), "abc");
  EXPECT_EQ(SendMessage(combo, CB_RESETCONTENT, 0, 0), 0);
  GtkTreeModel* shown = gtk_combo_box_get_model(GTK_COMBO_BOX(widget(combo)));
  EXPECT_TRUE(pump_until([&] { return gtk_tree_model_iter_n_children(shown, nullptr) == 0; }))
      << "the list shown empties";
  EXPECT_EQ(SendMessage(combo, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(text_of(60), "abc");
  input_pumping("type d");
  EXPECT_EQ(text_of(60), "abcd");
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(widget(combo))))), "abcd");
}

// Labels show their text where their style puts it: "static" styles 1 and 2
// centre and right-align, other values (a simple label, 0xB) keep it left.
TEST_F(GtkFactory, LabelsStandWhereTheirStyleSays) {
  struct Case {
    HWND label;
    int align;  // 0 left, 1 centred, 2 right
  } cases[] = {
      {SHIM_MakeControl("Text", 80, "static", 0, 20, 20, 300, 12, 0), 0},
      {SHIM_MakeControl("Text", 81, "static", 1, 20, 50, 300, 12, 0), 1},
      {SHIM_MakeControl("Text", 82, "static", 2, 20, 80, 300, 12, 0), 2},
      {SHIM_MakeControl("Text", 83, "static", 0xB, 20, 110, 300, 12, 0), 0},
      {SHIM_MakeLabel(1, "Text", 84, 20, 140, 300, 12, 0xB), 2},
  };
  for (const Case& k : cases) ASSERT_NE(k.label, nullptr);
  show();
  zqtest::TempDir dir("zq-factory-");
  std::string shot = dir.Path() + "/labels.png";
  run_pumping("import -window " + std::to_string(window_id("zq factory")) + " '" + shot + "'");
  for (const Case& k : cases) {
    int x = (int)k.label->x, y = (int)k.label->y, h = (int)k.label->h;
    for (int part = 0; part < 3; ++part) {
      double dark = darkest(shot, x + part * 100 + 5, y, 90, h);
      EXPECT_EQ(dark < 0.5, part == k.align) << k.label->tag << " part " << part << ": " << dark;
    }
  }
}

}  // namespace
