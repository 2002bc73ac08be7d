// The application object, the API table, message boxes and file panels, on the headless platform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prefs_dialog.h"
#include "recorder.h"
#include "shim/app.h"
#include "shim/keys.h"
#include "shim/menu.h"
#include "shim/messages.h"
#include "shim/msgbox.h"
#include "shim/platform.h"
#include "shim/uiplatform.h"

namespace {

// Drives the application layer with keys, file openings, activation, menu choices, alerts and file
// panels, and checks who hears of them and what comes back. SHIMAppMain plays the application: it
// logs its calls in g_calls and replies with g_answer, while window messages land in the shared
// Recorder. Alerts and panels take their answers from scripts on the UI platform, or from a test's
// own platform put in place with ShimUiPlatform_Set. Scripts and answers must be set before the
// call under test, and a test's own platform must be taken out again before it goes out of scope.
struct AppCall {
  int msg;
  INT_PTR p1;
  std::string text;  // the path of APPMSG_OPEN_DOCUMENT
  UINT key_msg = 0;
  WPARAM vk = 0;
  std::string item;  // the title of the item APPMSG_MENU_COMMAND carries
};
// Grows by one entry per call of SHIMAppMain, so a test that counts calls clears it just before
// the step it checks.
std::vector<AppCall> g_calls;
// One reply for whatever message comes, and its meaning depends on the message: 1 takes a key or
// an activation and holds back termination, -1 refuses a document, and 0 lets the layer carry on.
INT_PTR g_answer = 0;
// What the application destroys when it looks at a key.
enum class KeyDestroys { Nothing, Control, Window } g_key_destroys = KeyDestroys::Nothing;

}  // namespace

// Stands outside the unnamed namespace because the layer has to link to it by name. The message
// decides how p1 and p2 are read: a number, a path, a MSG or a menu item.
INT_PTR SHIMAppMain(int msg, INT_PTR p1, INT_PTR p2) {
  // p1 is kept as a bare number. Whatever a test needs from behind a pointer is copied into the
  // entry here, so the checks made after the call do not follow that pointer.
  AppCall c{msg, p1, "", 0, 0, ""};
  if (msg == APPMSG_MENU_COMMAND && p2) c.item = ((const ShimMenuItem*)p2)->title;
  if (msg == APPMSG_OPEN_DOCUMENT) c.text = (const char*)p1;
  if (msg == APPMSG_KEY_EVENT) {
    c.key_msg = ((MSG*)p1)->message;
    c.vk = ((MSG*)p1)->wParam;
    // Taken before anything is destroyed, since the frame can be looked up from the target only
    // while the target exists.
    HWND target = ((MSG*)p1)->hwnd;
    if (g_key_destroys != KeyDestroys::Nothing)
      DestroyWindow(g_key_destroys == KeyDestroys::Control ? target : ShimWindow_Frame(target));
  }
  // Logged after the destruction above, which is fine because the entry holds copies and no window
  // is touched.
  g_calls.push_back(c);
  return g_answer;
}

namespace {

class App : public ::testing::Test {
 protected:
  void SetUp() override {
    g_answer = 0;
    ShimApp_Init();  // once per program
    // Comes after ShimApp_Init, so calls made while the layer starts are not counted in the first
    // test.
    g_calls.clear();
  }
  void TearDown() override {
    // Frames go first and the recorder is cleared after them, because windows still being recorded
    // log the messages of their own destruction.
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
    ShimUiPlatform* ui = ShimUiPlatform_Get();
    // Answers a test left unused would otherwise be given to the next test's alerts or panels.
    ui->script_buttons.clear();
    ui->script_paths.clear();
  }
  Recorder& rec = Recorder::get();
  ShimUiPlatform* ui = ShimUiPlatform_Get();
};

TEST_F(App, StockMenuSendsCommandsToTheApplication) {
  HMENU bar = SHIM_GetCurrentMenu();
  ASSERT_NE(bar, nullptr);
  HMENU app = GetSubMenu(bar, 0);
  ASSERT_NE(app, nullptr);
  ASSERT_NE(SHIM_app_stocksysmenu, nullptr);
  EXPECT_EQ(GetMenuItemCount(SHIM_app_stocksysmenu), GetMenuItemCount(app));
  std::vector<int> ids;
  // Items with id 0 are passed over, so the expected list names just the commands, in menu order.
  for (int i = 0; i < GetMenuItemCount(app); ++i)
    if (GetMenuItemID(app, i)) ids.push_back(GetMenuItemID(app, i));
  EXPECT_EQ(ids, (std::vector<int>{SHIM_CMD_ABOUT, SHIM_CMD_PREFERENCES, SHIM_CMD_QUIT}));
  // The host's copy of the bar sends its commands to the application too.
  HMENU copy = SHIM_DuplicateMenu(bar);
  HMENU sub = GetSubMenu(copy, 0);
  // The item is found by its id and chosen by its position, so the test does not depend on where
  // Preferences stands.
  for (int i = 0; i < GetMenuItemCount(sub); ++i)
    if (GetMenuItemID(sub, i) == SHIM_CMD_PREFERENCES) ShimMenu_Choose(sub, i);
  // Exactly one call: choosing from the copy must not also send the command through the original
  // bar.
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].msg, APPMSG_MENU_COMMAND);
  EXPECT_EQ(g_calls[0].p1, SHIM_CMD_PREFERENCES);
  DestroyMenu(copy);
}

TEST_F(App, OpenFileAnswers) {
  EXPECT_TRUE(ShimApp_OpenFile("/tmp/a b/\xc3\xa9t\xc3\xa9.wav")) << "opened or queued by the application";
  ASSERT_EQ(g_calls.size(), 1u);
  // The space and the UTF-8 bytes must arrive unchanged.
  EXPECT_EQ(g_calls[0].text, "/tmp/a b/\xc3\xa9t\xc3\xa9.wav");
  g_answer = -1;
  EXPECT_FALSE(ShimApp_OpenFile("/x.wav")) << "the application refused";
  // Cleared so that the empty log below proves the empty path and the 5000-character path were
  // turned away without asking the application.
  g_calls.clear();
  EXPECT_FALSE(ShimApp_OpenFile(""));
  EXPECT_FALSE(ShimApp_OpenFile(std::string(5000, 'a').c_str())) << "refused, never cut";
  EXPECT_TRUE(g_calls.empty());
  g_answer = 1;
  // The layer turns the application's answer into its own code: 1 becomes 2, and 0 becomes 1.
  EXPECT_EQ(ShimApp_ShouldTerminate(), 2);
  g_answer = 0;
  EXPECT_EQ(ShimApp_ShouldTerminate(), 1);
}

TEST_F(App, ActivationBroadcastsUnlessTheApplicationAnswers) {
  // A recording window has to exist, or there would be nothing to receive the broadcast.
  HWND v = make_recorded_frame();
  ShimApp_Activation(true);
  ASSERT_EQ(rec.of(WM_ACTIVATEAPP).size(), 1u);
  EXPECT_EQ(rec.of(WM_ACTIVATEAPP)[0].wp, 1u);
  g_answer = 1;
  ShimApp_Activation(false);
  // Still the one message from the activation before: with the answer 1, the deactivation reached
  // no window.
  EXPECT_EQ(rec.of(WM_ACTIVATEAPP).size(), 1u);
  (void)v;
}

// Dialog procedure that logs into the same Recorder as the plain views. It returns 0 for
// WM_COMMAND, so a cancel counts as unanswered; cancel_proc below is the counterpart that answers
// it.
INT_PTR key_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder::get().log.push_back(Msg{h, m, wp, lp});
  return m == WM_INITDIALOG ? 1 : 0;
}

TEST_F(App, KeysReachTheApplicationThenTheDialog) {
  HWND dlg = SHIM_CreateDialog(&kPrefsRes, 40002, nullptr, key_proc, 0);
  ShowWindow(dlg, SW_SHOW);
  // Keys are judged from the focused control, here a combo box inside the dialog.
  SetFocus(GetDlgItem(dlg, 40008));
  g_answer = 0;
  // Consumed although key_proc returns 0 for the cancel, because the focus is on one of the
  // dialog's own controls. The same key from a view of the test's own gives false further down.
  EXPECT_TRUE(ShimApp_KeyEvent(true, VK_ESCAPE, FVIRTKEY, nullptr));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].msg, APPMSG_KEY_EVENT);
  EXPECT_EQ(g_calls[0].key_msg, (UINT)WM_KEYDOWN);
  EXPECT_EQ(g_calls[0].vk, (WPARAM)VK_ESCAPE);
  auto cmds = rec.of(WM_COMMAND);
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].wp, (WPARAM)IDCANCEL);

  // Return presses the default button.
  rec.clear();
  EXPECT_TRUE(ShimApp_KeyEvent(true, VK_RETURN, FVIRTKEY, nullptr));
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)IDOK);

  // The application may take a key first.
  rec.clear();
  g_answer = 1;
  EXPECT_TRUE(ShimApp_KeyEvent(true, VK_ESCAPE, FVIRTKEY, nullptr));
  EXPECT_TRUE(rec.of(WM_COMMAND).empty());
  g_answer = 0;
  // A plain letter means nothing to the dialog, so it is left to normal delivery.
  EXPECT_FALSE(ShimApp_KeyEvent(true, 'A', FVIRTKEY, nullptr));

  // From a view of its own inside the dialog Escape cancels the dialog too;
  // a dialog that leaves the cancel unanswered lets the view have the key.
  HWND own = ShimView_Create(dlg, Recorder::proc, 0);
  ShowWindow(own, SW_SHOW);
  SetFocus(own);
  // Drops what showing and focusing the view has logged, and the commands of the steps before.
  rec.clear();
  EXPECT_FALSE(ShimApp_KeyEvent(true, VK_ESCAPE, FVIRTKEY, nullptr));
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].hwnd, dlg);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)IDCANCEL);
  rec.clear();
  EXPECT_TRUE(ShimApp_KeyEvent(true, 'W', FVIRTKEY | FCONTROL, nullptr)) << "Ctrl+W closes in any case";
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)IDCANCEL);

  // Ctrl+Q is the stock menu's Quit.
  g_calls.clear();
  EXPECT_TRUE(ShimApp_KeyEvent(true, 'Q', FVIRTKEY | FCONTROL, nullptr));
  // The application is asked about the key first, which is entry 0. The menu command follows as
  // entry 1, since the answer was 0.
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[1].msg, APPMSG_MENU_COMMAND);
  EXPECT_EQ(g_calls[1].p1, SHIM_CMD_QUIT);
}

// The application may destroy the control a key is for, or its whole
// window, and answer 0: the key then goes on to normal delivery with nothing
// more done by the layer (no cancel, no default button, no menu's Quit).
TEST_F(App, KeyWhoseControlOrWindowTheApplicationDestroysGoesNoFurther) {
  const struct {
    const char* what;
    int vk, flags;
  } keys[] = {
      {"Escape", VK_ESCAPE, FVIRTKEY},      {"Return", VK_RETURN, FVIRTKEY},      {"Ctrl+C", 'C', FVIRTKEY | FCONTROL},
      {"Ctrl+W", 'W', FVIRTKEY | FCONTROL}, {"Ctrl+Q", 'Q', FVIRTKEY | FCONTROL},
  };
  // Two kinds of destruction times five keys make ten rounds, each with a new dialog because the
  // round before has damaged or destroyed its own.
  for (KeyDestroys destroys : {KeyDestroys::Control, KeyDestroys::Window})
    for (const auto& k : keys) {
      std::string what = std::string(k.what) + (destroys == KeyDestroys::Control ? ", control" : ", window");
      HWND dlg = SHIM_CreateDialog(&kPrefsRes, 40002, nullptr, key_proc, 0);
      ShowWindow(dlg, SW_SHOW);
      SetFocus(GetDlgItem(dlg, 40008));
      rec.clear();
      g_calls.clear();
      // Armed just for the one key event and disarmed right after it, so that no later key
      // destroys a window.
      g_key_destroys = destroys;
      EXPECT_FALSE(ShimApp_KeyEvent(true, k.vk, k.flags, nullptr)) << what;
      g_key_destroys = KeyDestroys::Nothing;
      ASSERT_EQ(g_calls.size(), 1u) << what << ": the key event alone, no menu command";
      EXPECT_EQ(g_calls[0].msg, APPMSG_KEY_EVENT) << what;
      EXPECT_TRUE(rec.of(WM_COMMAND).empty()) << what;
      // Destroying the control leaves the dialog standing, while destroying the window takes the
      // dialog with it. This shows that the intended case really ran.
      EXPECT_EQ(IsWindow(dlg), destroys == KeyDestroys::Control) << what;
      if (IsWindow(dlg)) {
        EXPECT_EQ(GetDlgItem(dlg, 40008), nullptr) << what;
      }
      DestroyWindow(dlg);
    }
}

TEST_F(App, MessageBoxButtonsAndResults) {
  // press is an index into the buttons in the order shown, not an id: with Yes, Cancel, No,
  // pressing 2 gives IDNO. A press of -1 dismisses the box, which gives IDCANCEL where there is a
  // Cancel and IDOK where OK is the sole button.
  struct Case {
    UINT type;
    std::vector<std::string> buttons;
    int press;
    int result;
  } cases[] = {
      {MB_OK, {"OK"}, 0, IDOK},
      {MB_OKCANCEL, {"OK", "Cancel"}, 1, IDCANCEL},
      {MB_YESNOCANCEL, {"Yes", "Cancel", "No"}, 2, IDNO},
      {MB_YESNO, {"Yes", "No"}, 0, IDYES},
      {MB_RETRYCANCEL, {"Retry", "Cancel"}, 0, IDRETRY},
      {MB_YESNOCANCEL | MB_ICONEXCLAMATION, {"Yes", "Cancel", "No"}, -1, IDCANCEL},
      {MB_OK | MB_ICONSTOP, {"OK"}, -1, IDOK},
  };
  for (const Case& c : cases) {
    ui->script_buttons = {c.press};
    // The percent signs show that the text is passed on as it stands and not used as a format.
    EXPECT_EQ(MessageBox(nullptr, "100% sure? %d", "Title", c.type), c.result) << c.type;
    EXPECT_EQ(ui->last_alert.buttons, c.buttons) << c.type;
    EXPECT_EQ(ui->last_alert.text, "100% sure? %d");
    EXPECT_EQ(ui->last_alert.caption, "Title");
  }
  // Looks at the last case of the table, the one with MB_ICONSTOP, so that case has to stay last.
  EXPECT_EQ(ui->last_alert.icon, ShimAlert::Error);
  // With no scripted answer left the box counts as dismissed. MB_YESNO has no Cancel, so the
  // result is IDNO.
  ui->script_buttons.clear();
  EXPECT_EQ(MessageBox(nullptr, "x", "y", MB_YESNO | MB_DEFBUTTON2), IDNO) << "dismissed";
  EXPECT_EQ(ui->last_alert.default_button, 1);
  // Reset so that the empty button list below cannot be confused with what the previous alert left
  // behind.
  ui->last_alert = ShimAlert();
  EXPECT_EQ(MessageBox(nullptr, "x", "y", 2), 0);
  EXPECT_TRUE(ui->last_alert.buttons.empty()) << "no alert for an unknown button set";
}

// Pairs of a name and its patterns, each ended by a null, with an empty string closing the list.
// Counted from 0, the pairs are sound files, FLAC and all files. A name beginning with a digit
// from 0 to 7 could not follow \0 directly, because the compiler would read the digit as part of
// the escape.
const char kFilters[] = "Sound files\0*.wav;*.aif\0FLAC\0*.flac\0All files\0*.*\0\0";

TEST_F(App, FilePanelsTypesAndResults) {
  // The preferred extension moves to the front, matched without regard to case, the others keep
  // their order, and *.* adds nothing.
  EXPECT_EQ(ShimFilter_Extensions(kFilters, "AIF"), (std::vector<std::string>{"aif", "wav", "flac"}));
  EXPECT_TRUE(ShimFilter_Extensions("All\0*.*\0\0", nullptr).empty());

  char out[64] = "untouched";
  // One answer without paths stands for a cancelled panel: the call returns false and must leave
  // the buffer alone.
  ui->script_paths = {{}};
  EXPECT_FALSE(BrowseForSaveFile("Save", "/tmp", "take.flac", kFilters, out, sizeof out));
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(ui->last_panel.mode, ShimFilePanel::Save);
  EXPECT_EQ(ui->last_panel.types.size(), 2u) << "the all-files pair restricts nothing";
  EXPECT_EQ(ui->last_panel.type, 1) << "the pair of the initial file's extension";

  ui->script_paths = {{"/tmp/out"}};
  // The initial file brings its own folder, which wins over the folder argument /home. The path is
  // split into /data/in and take.wav.
  EXPECT_TRUE(BrowseForSaveFile("Save", "/home", "/data/in/take.wav", kFilters, out, sizeof out));
  EXPECT_STREQ(out, "/tmp/out.wav") << "the chosen type's extension is added";
  EXPECT_EQ(ui->last_panel.folder, "/data/in");
  EXPECT_EQ(ui->last_panel.name, "take.wav");

  // A path that does not fit is refused, not cut.
  ui->script_paths = {{"/tmp/" + std::string(100, 'x') + ".wav"}};
  // 5 + 100 + 4 = 109 characters, more than the 64 bytes of the buffer.
  std::strcpy(out, "untouched");
  EXPECT_FALSE(BrowseForSaveFile("Save", "", "", kFilters, out, sizeof out));
  EXPECT_STREQ(out, "untouched");

  // Three answers, used up in order by the three open panels below; the last, without paths, is a
  // cancel and gives null.
  ui->script_paths = {{"/a.wav"}, {"/a.wav", "/b c.aif"}, {}};
  char* one = BrowseForFiles("Open", "", "", false, kFilters);
  ASSERT_NE(one, nullptr);
  // A single choice comes back as the bare path and two nulls: 6 + 2 = 8 bytes. The caller
  // releases the list with free.
  EXPECT_EQ(std::string(one, 8), std::string("/a.wav\0\0", 8));
  std::free(one);
  char* two = BrowseForFiles("Open", "", "", true, kFilters);
  ASSERT_NE(two, nullptr);
  // With multiple choice the list starts with an empty string and full paths follow, each with its
  // null: 1 + 7 + 9 = 17 bytes.
  EXPECT_EQ(std::string(two, 17), std::string("\0/a.wav\0/b c.aif\0\0", 17));
  EXPECT_TRUE(ui->last_panel.multiple);
  std::free(two);
  EXPECT_EQ(BrowseForFiles("Open", "", "", true, kFilters), nullptr);

  ui->script_paths = {{"/music"}};
  EXPECT_TRUE(BrowseForDirectory("Folder", "/", out, sizeof out));
  EXPECT_STREQ(out, "/music");
  EXPECT_EQ(ui->last_panel.mode, ShimFilePanel::Folder);
}

// A dialog with a one-line field (id 7), a multi-line text (id 8) and a default button.
void field_controls(HWND dlg, int) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, false);
  static const SHIM_DialogControlRow rows[] = {
      {"__SHIM_EDIT", 0, "", 7, 10, 10, 120, 20, 0},
      {"__SHIM_EDIT", 0, "", 8, 10, 40, 120, 60, SHIM_ES_MULTILINE},
      {"__SHIM_BUTTON", 1, "OK", IDOK, 10, 110, 60, 20, 0},
  };
  // The count has to follow the number of rows above.
  SHIM_GenerateDialogFromList(rows, 3);
}
// A list of one: the link is null, and the id 301 is the one the test asks for.
SHIM_DialogResourceIndex g_fields{301, "Fields", DLGFLAG_FLIPPED | DLGFLAG_NO_SIZE_TO_FIT, field_controls, 200,
                                  140, nullptr};

TEST_F(App, EscapeAndReturnInTextFields) {
  HWND dlg = SHIM_CreateDialog(&g_fields, 301, nullptr, key_proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HWND line = GetDlgItem(dlg, 7), text = GetDlgItem(dlg, 8);
  ASSERT_TRUE(line && text);
  SetFocus(line);
  ASSERT_EQ(ShimPlatform_Get()->focused_view(), line);
  // Of the four cases just one cancels, plain Escape in the one-line field. With Shift, or in the
  // multi-line text, Escape is still consumed but moves the focus to the dialog.
  struct Case {
    HWND field;
    int flags;
    bool cancels;  // else the focus leaves the field for the dialog
  } cases[] = {
      {line, FVIRTKEY | FSHIFT, false},
      {line, FVIRTKEY, true},
      {text, FVIRTKEY | FSHIFT, false},
      {text, FVIRTKEY, false},
  };
  for (const Case& c : cases) {
    // Set anew in each round, because a round that does not cancel has moved the focus away.
    SetFocus(c.field);
    rec.clear();
    EXPECT_TRUE(ShimApp_KeyEvent(true, VK_ESCAPE, c.flags, nullptr));
    bool cancelled = rec.of(WM_COMMAND).size() == 1 && rec.of(WM_COMMAND)[0].wp == (WPARAM)IDCANCEL;
    EXPECT_EQ(cancelled, c.cancels) << "field " << (c.field == line ? "line" : "text") << " flags " << c.flags;
    EXPECT_EQ(GetFocus() == dlg, !c.cancels);
  }

  // Return in the one-line field is the field's own action, not the default button.
  SetFocus(line);
  rec.clear();
  EXPECT_FALSE(ShimApp_KeyEvent(true, VK_RETURN, FVIRTKEY, nullptr)) << "the field takes Return itself";
  // Plays the field's own Return action, which the key event above left to it. The command carries
  // the field's id 7 and its handle, not IDOK.
  ShimControl_Submit(line);
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)7);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].lp, (LPARAM)line);

  // A field in a plain view (the GUI core's in-place entry) ends with IDOK.
  HWND plain = ShimView_Create(dlg, Recorder::proc, 0);
  // Its id is 1000, yet the command sent on Return is IDOK, unlike the dialog's field above, which
  // sends its own id.
  HWND entry = ShimControl_Create(ShimKind::TextField, plain, 1000, "", 0, 0, 0, 80, 20);
  rec.clear();
  ShimControl_Submit(entry);
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)IDOK);
  // ... and Escape in it cancels to that view, not to the window around it.
  SetFocus(entry);
  rec.clear();
  EXPECT_TRUE(ShimApp_KeyEvent(true, VK_ESCAPE, FVIRTKEY, nullptr));
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].hwnd, plain);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)IDCANCEL);
}

// A modal dialog opened while an alert or a file panel is up is the
// innermost modal window: it takes its Escape and Return. Once it ends, the
// alert or panel is innermost again and keys in the dialog's window do nothing.
struct DialogOverAPanel : ShimUiPlatform {
  HWND dlg = nullptr;
  std::vector<bool> consumed;  // Escape, Return in the dialog; Escape after it ended
  // Runs inside the alert or panel call, so the dialog's modal session is nested in it. The first
  // two keys are sent within the session and the third after it has ended, which gives the
  // expected true, true, false.
  void run_dialog() {
    SHIM_ModalSession s = SHIM_ModalWindowStart(dlg);
    ShowWindow(dlg, SW_SHOW);
    SetFocus(GetDlgItem(dlg, 40008));
    for (int vk : {VK_ESCAPE, VK_RETURN}) consumed.push_back(ShimApp_KeyEvent(true, vk, FVIRTKEY, nullptr));
    SHIM_ModalWindowEnd(s);
    consumed.push_back(ShimApp_KeyEvent(true, VK_ESCAPE, FVIRTKEY, nullptr));
  }

 protected:
  int message_box(const ShimAlert& a) override {
    run_dialog();
    // Answers with the alert's own cancel index, so the outer MessageBox call can finish.
    return a.cancel;
  }
  bool file_panel(const ShimFilePanel&, std::vector<std::string>*, int*) override {
    run_dialog();
    return false;
  }
};

TEST_F(App, DialogOpenedOverAnAlertOrAPanelTakesItsOwnKeys) {
  const struct {
    const char* what;
    void (*run)();
  } modals[] = {
      {"alert", [] { MessageBox(nullptr, "Wait", "Alert", MB_OK); }},
      {"panel",
       [] {
         char out[64];
         BrowseForSaveFile("Save", "/tmp", "take.wav", kFilters, out, sizeof out);
       }},
  };
  for (const auto& m : modals) {
    DialogOverAPanel ui_over;
    ui_over.dlg = SHIM_CreateDialog(&kPrefsRes, 40002, nullptr, key_proc, 0);
    rec.clear();
    g_calls.clear();
    // In place just while the modal runs. It is a local object, so null has to be set before the
    // round ends.
    ShimUiPlatform_Set(&ui_over);
    m.run();
    ShimUiPlatform_Set(nullptr);
    EXPECT_EQ(ui_over.consumed, (std::vector<bool>{true, true, false})) << m.what;
    std::vector<WPARAM> commands;
    for (const Msg& c : rec.of(WM_COMMAND)) commands.push_back(c.wp);
    // Escape gave IDCANCEL and Return gave IDOK. The third key, sent after the session, must add
    // no command.
    EXPECT_EQ(commands, (std::vector<WPARAM>{IDCANCEL, IDOK})) << m.what;
    // While a modal window is up, keys do not go to the application first, unlike in the tests
    // above.
    for (const AppCall& c : g_calls) EXPECT_NE(c.msg, APPMSG_KEY_EVENT) << m.what << ": a modal window was up";
    DestroyWindow(ui_over.dlg);
  }
}

// A template dialog with a check box (id 7) for the file panels.
void template_controls(HWND dlg, int) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, false);
  static const SHIM_DialogControlRow rows[] = {{"__SHIM_CHECKBOX", 0, "Keep markers", 7, 4, 4, 200, 20, 0}};
  SHIM_GenerateDialogFromList(rows, 1);
}
SHIM_DialogResourceIndex g_template{
    302, nullptr, DLGFLAG_CHILD | DLGFLAG_FLIPPED | DLGFLAG_NO_SIZE_TO_FIT, template_controls, 300, 30, nullptr};

// A panel that clicks the template's check box, then chooses a path.
struct ClickingPanel : ShimUiPlatform {
  bool saw_template = false;
  // Plays the user at the panel: it looks for the check box inside the accessory window, clicks it
  // if it is there and returns a fixed path. saw_template is written on every call, so it tells
  // about the latest panel.
  bool file_panel(const ShimFilePanel& p, std::vector<std::string>* paths, int* type) override {
    HWND box = GetDlgItem(p.accessory, 7);
    saw_template = box != nullptr;
    if (box) ShimControl_Action(box, false);
    paths->push_back("/tmp/take.aif");
    *type = 1;  // FLAC chosen, yet the name names a listed type
    return true;
  }
};

TEST_F(App, SavePanelShowsTheTemplateAndKeepsAnyListedExtension) {
  ClickingPanel panel;
  ShimUiPlatform_Set(&panel);
  // Has to come before the panel is opened, which then takes the template over.
  BrowseFile_SetTemplate(302, key_proc, &g_template);
  char out[64] = "";
  EXPECT_TRUE(BrowseForSaveFile("Save", "/tmp", "take.wav", kFilters, out, sizeof out));
  ShimUiPlatform_Set(nullptr);
  EXPECT_TRUE(panel.saw_template);
  // Type 1 is FLAC, but .aif belongs to pair 0 of the filters, so the name already has a listed
  // extension and gets no second one.
  EXPECT_STREQ(out, "/tmp/take.aif") << "not take.aif.flac";
  std::vector<UINT> heard;
  for (const Msg& m : rec.log) heard.push_back(m.msg);
  // Position of the first such message, or the size of the log when there is none. That is why
  // each position is checked against the size before the order is compared.
  auto at = [&](UINT m) { return std::find(heard.begin(), heard.end(), m) - heard.begin(); };
  ASSERT_LT(at(WM_INITDIALOG), (long)heard.size());
  ASSERT_LT(at(WM_COMMAND), (long)heard.size()) << "the click reached the template's procedure";
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)7);
  ASSERT_LT(at(WM_DESTROY), (long)heard.size()) << "the template goes with the panel";
  EXPECT_LT(at(WM_INITDIALOG), at(WM_COMMAND));
  EXPECT_LT(at(WM_COMMAND), at(WM_DESTROY));

  // Used once: the next panel has none.
  rec.clear();
  // Set to true beforehand, so the check below holds only if the second panel ran and found no
  // check box.
  panel.saw_template = true;
  ShimUiPlatform_Set(&panel);
  EXPECT_TRUE(BrowseForSaveFile("Save", "/tmp", "take.wav", kFilters, out, sizeof out));
  ShimUiPlatform_Set(nullptr);
  EXPECT_FALSE(panel.saw_template);
}

// A dialog of read-only and editable one-line fields (ids 7, 8) and a view
// of its own (made by the test), whose procedure answers IDCANCEL.
void copy_fields(HWND dlg, int) {
  // Must come before the fields are made, since SHIM_MakeEditField is not told which dialog it
  // adds to.
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dlg, false, false);
  SHIM_MakeEditField(7, 10, 10, 120, 20, SHIM_ES_READONLY);
  SHIM_MakeEditField(8, 10, 40, 120, 20, 0);
}
SHIM_DialogResourceIndex g_copy_fields{303, "Copy", DLGFLAG_FLIPPED | DLGFLAG_NO_SIZE_TO_FIT, copy_fields, 200,
                                       100, nullptr};
INT_PTR cancel_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  Recorder::get().log.push_back(Msg{h, m, wp, lp});
  // Answers 1 for the cancel as well as for WM_INITDIALOG, and this makes Escape from a view of
  // its own count as consumed. The command id is in the low word of wp.
  return m == WM_INITDIALOG || (m == WM_COMMAND && LOWORD(wp) == IDCANCEL) ? 1 : 0;
}

// Ctrl+C, X and V belong to any text field, read-only too, before the key
// equivalents of the window's menu; Escape from a view of its own cancels
// the dialog that answers the cancel.
TEST_F(App, TextFieldsKeepTheirClipboardKeysAndOwnViewsCancel) {
  HWND dlg = SHIM_CreateDialog(&g_copy_fields, 303, nullptr, cancel_proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  HMENU menu = CreatePopupMenu();
  for (int k : {'C', 'X', 'V'}) {
    SHIM_Menu_AddMenuItem(menu, "Edit", 100 + k, 0);
    // Gives the menu the same keys as the text fields, so the two compete. The ids are 100 plus
    // the letter's code: C is 67, so its item is 167.
    SetMenuItemModifier(menu, (UINT)(100 + k), MF_BYCOMMAND, (UINT)k, FVIRTKEY | FCONTROL);
  }
  ASSERT_TRUE(SetMenu(dlg, menu));
  HWND readonly = GetDlgItem(dlg, 7), editable = GetDlgItem(dlg, 8);
  ASSERT_TRUE(readonly && editable);
  ASSERT_FALSE(readonly->editable);
  for (HWND field : {readonly, editable})
    for (int k : {'C', 'X', 'V'}) {
      SetFocus(field);
      ASSERT_EQ(ShimPlatform_Get()->focused_view(), field);
      rec.clear();
      // False means the key goes on to the field itself, and the empty command log shows that the
      // menu did not take it.
      EXPECT_FALSE(ShimApp_KeyEvent(true, k, FVIRTKEY | FCONTROL, nullptr)) << (char)k;
      EXPECT_TRUE(rec.of(WM_COMMAND).empty()) << (char)k << (field == readonly ? " read-only" : " editable");
    }
  // Elsewhere the menu has them.
  HWND own = ShimView_Create(dlg, Recorder::proc, 0);
  ShowWindow(own, SW_SHOW);
  SetFocus(own);
  rec.clear();
  EXPECT_TRUE(ShimApp_KeyEvent(true, 'C', FVIRTKEY | FCONTROL, nullptr));
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)(100 + 'C'));

  rec.clear();
  // With key_proc the same key from such a view gave false; here cancel_proc answers the cancel,
  // so the key is used up and the view gets no WM_KEYDOWN.
  EXPECT_TRUE(ShimApp_KeyEvent(true, VK_ESCAPE, FVIRTKEY, nullptr)) << "the dialog took the cancel";
  ASSERT_EQ(rec.of(WM_COMMAND).size(), 1u);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].hwnd, dlg);
  EXPECT_EQ(rec.of(WM_COMMAND)[0].wp, (WPARAM)IDCANCEL);
  EXPECT_TRUE(rec.of(WM_KEYDOWN).empty());
  DestroyMenu(menu);
}

// The application hears which item was chosen, not only its id.
TEST_F(App, MenuCommandCarriesTheChosenItem) {
  HMENU app = SHIM_app_stocksysmenu;
  ASSERT_NE(app, nullptr);
  for (int i = 0; i < GetMenuItemCount(app); ++i)
    if (GetMenuItemID(app, i) == SHIM_CMD_ABOUT) ShimMenu_Choose(app, i);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].msg, APPMSG_MENU_COMMAND);
  EXPECT_EQ(g_calls[0].p1, SHIM_CMD_ABOUT);
  // The title comes from the item passed in p2, which SHIMAppMain copied during the call.
  EXPECT_EQ(g_calls[0].item, "About");
}

TEST_F(App, AFolderPanelLeavesTheTemplateForTheNextFilePanel) {
  ClickingPanel panel;
  ShimUiPlatform_Set(&panel);
  BrowseFile_SetTemplate(302, key_proc, &g_template);
  char out[64] = "";
  // The scripted click finds no check box here, and the template set above must remain waiting for
  // the file panel that follows.
  EXPECT_TRUE(BrowseForDirectory("Folder", "/tmp", out, sizeof out));
  EXPECT_FALSE(panel.saw_template) << "a folder panel shows no template";
  char* list = BrowseForFiles("Open", "/tmp", "take.wav", false, kFilters);
  ShimUiPlatform_Set(nullptr);
  std::free(list);
  EXPECT_TRUE(panel.saw_template) << "the open panel after it shows the template";
}

TEST_F(App, SavePanelSettlesTheNameWithTheChosenTypesExtension) {
  ShimUiPlatform* ui = ShimUiPlatform_Get();
  // The wav extension is in both of the first two pairs, so x.wav shows that the first match wins.
  const char filters[] = "Wave\0*.wav\0Sound\0*.aif;*.aiff;*.wav\0All files\0*.*\0\0";
  // When the typed name has no extension of the chosen type, one is added: the initial file's if
  // the type lists it, in the list's spelling (x.AIF gives .aif), else the type's first. Thus
  // out.flac under type 0 becomes out.flac.wav. A listed extension is kept whatever its case, as
  // in out.WAV, and the dot in the folder a.b does not count as one.
  struct Case {
    const char* initial;
    int chosen;  // the type preselected
    const char* typed;
    const char* saved;
  } cases[] = {
      {"x.wav", 0, "/tmp/out", "/tmp/out.wav"},
      {"x.aiff", 1, "/tmp/out", "/tmp/out.aiff"},
      {"x.AIF", 1, "/tmp/out", "/tmp/out.aif"},
      {"x.aiff", 1, "/tmp/out.WAV", "/tmp/out.WAV"},
      {"x.flac", 0, "/tmp/out.flac", "/tmp/out.flac.wav"},
      {"", 0, "/tmp/a.b/out", "/tmp/a.b/out.wav"},
  };
  for (const Case& c : cases) {
    ui->script_paths = {{c.typed}};
    char out[64] = "";
    EXPECT_TRUE(BrowseForSaveFile("Save", "/tmp", c.initial, filters, out, sizeof out)) << c.initial;
    EXPECT_EQ(ui->last_panel.type, c.chosen) << c.initial << ": the first pair holding its extension";
    EXPECT_STREQ(out, c.saved) << c.initial << ", typed " << c.typed;
    ASSERT_TRUE(ui->last_panel.save_path) << "the panel itself settles the name";
    // Calls the panel's own function with the typed path and type; it must agree with the path the
    // whole call returned.
    EXPECT_EQ(ui->last_panel.save_path(c.typed, c.chosen), c.saved) << c.initial;
  }
  // With all files as the one pair there is no extension to add, so the path stays as typed.
  ui->script_paths = {{"/tmp/out"}};
  char out[64] = "";
  EXPECT_TRUE(BrowseForSaveFile("Save", "/tmp", "", "All files\0*.*\0\0", out, sizeof out));
  EXPECT_STREQ(out, "/tmp/out") << "no type, no extension";
}

}  // namespace
