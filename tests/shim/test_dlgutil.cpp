// Window utilities beside the dialogs, the outgoing file-promise drag and the
// routing of non-client mouse events, on the headless platform.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "recorder.h"
#include "shim/dlgutil.h"
#include "shim/dragdrop.h"
#include "shim/events.h"
#include "shim/factory.h"
#include "shim/uiplatform.h"
#include "tempdir.h"
#include "textio.h"

namespace {

// The headless desktop, recording the levels it is asked to give frames.
struct LevelUi : ShimUiPlatform {
  // Frame and level in the order of the calls; the tests go by index and by the last entry.
  std::vector<std::pair<HWND, int>> levels;
  void window_level(HWND frame, int level) override { levels.emplace_back(frame, level); }
};

class DlgUtil : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::get().clear();
    // Set before the frame is made and taken out in TearDown only after the frames are destroyed,
    // so the whole life of the windows goes through ui, which dies with the fixture.
    ShimUiPlatform_Set(&ui);
    dlg = make_recorded_frame();
  }
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    ShimUiPlatform_Set(nullptr);
    SHIM_FinishDragDrop();
    Recorder::get().clear();
  }
  // The title shown to the user belongs to the frame, not to the content view that dlg names.
  std::string frame_title() { return ShimWindow_Frame(dlg)->title; }
  LevelUi ui;
  HWND dlg = nullptr;
  Recorder& rec = Recorder::get();
};

TEST_F(DlgUtil, ShellExecuteOpensAddressesDocumentsAndFolders) {
  // Files that exist live in a folder of the test ("@" stands for it); the
  // ones that do not are refused before the desktop is asked.
  zqtest::TempDir dir;
  ASSERT_FALSE(dir.Path().empty());
  const std::string d = dir.Path();
  ASSERT_EQ(mkdir((d + "/takes").c_str(), 0700), 0);
  for (const char* f : {"/notes.txt", "/a b.png", "/takes/one.wav", "/song.flac"}) std::ofstream(d + f) << "x";
  // Null becomes an empty text. The search starts from the beginning after each replacement, so
  // the folder's own path must not contain an "@", or the loop would not end.
  auto at = [&](const char* s) {
    std::string out = s ? s : "";
    for (size_t p; (p = out.find('@')) != std::string::npos;) out.replace(p, 1, d);
    return out;
  };
  // Three forms of request are told apart: notepad passes on just its document, another program
  // such as gimp is named before its document, and /select, opens the folder that holds the file,
  // so "@/takes/one.wav" gives "@/takes".
  const struct {
    const char *file, *params;
    bool ok;
    const char* opened;  // what the desktop was asked to open, "" for nothing
  } cases[] = {
      {"HTTP://example.org/manual", "", true, "HTTP://example.org/manual"},
      {"notepad", "@/notes.txt", true, "@/notes.txt"},  // the default editor opens it
      {"notepad.exe", "", false, ""},
      {"gimp", "@/a b.png", true, "gimp @/a b.png"},
      {"explorer.exe", "/select,\"@/takes/one.wav\"", true, "@/takes"},
      {"", "/select,\"/\"", true, "/"},
      {"", "explorer.exe", false, ""},
      {"@/song.flac", "", true, "@/song.flac"},
      {"mailto:someone@example.org", "", true, "mailto:someone@example.org"},
      {nullptr, nullptr, false, ""},
      // Nothing there to open, show or reveal.
      {"@/gone.flac", "", false, ""},
      {"notepad", "@/gone.txt", false, ""},
      {"gimp", "@/gone.png", false, ""},
      {"", "/select,\"@/takes/gone.wav\"", false, ""},
  };
  for (const auto& c : cases) {
    ui.opened.clear();
    std::string file = at(c.file), params = at(c.params);
    // at() has turned null into an empty text, so the null cases are taken from the table again to
    // reach ShellExecute as null.
    const char* f = c.file ? file.c_str() : nullptr;
    const char* p = c.params ? params.c_str() : nullptr;
    EXPECT_EQ(ShellExecute(nullptr, "open", f, p, nullptr, 1), c.ok) << file << " " << params;
    std::string opened = ui.opened.empty() ? "" : ui.opened.back();
    EXPECT_EQ(opened, at(c.opened)) << file << " " << params;
    // One request at most, so a refused or reopened document cannot hide behind the last entry.
    EXPECT_LE(ui.opened.size(), 1u);
  }
}

TEST_F(DlgUtil, RepresentedFileShowsInTheTitleUntilCleared) {
  // Id 0 means the window itself, so this sets the plain title that the file name is later put in
  // front of.
  SetDlgItemText(dlg, 0, "Zq-Vexel");
  SHIM_SetWindowRepre(dlg, "/music/takes/take 1.wav", false);
  EXPECT_EQ(frame_title(), "take 1.wav - Zq-Vexel");
  SHIM_SetWindowRepre(dlg, "/music/takes/take 1.wav", true);
  EXPECT_EQ(frame_title(), "*take 1.wav - Zq-Vexel");
  SHIM_SetWindowRepre(dlg, "", false);
  EXPECT_EQ(frame_title(), "Zq-Vexel");
  // The star does not depend on a file: without one it stands directly before the plain title,
  // with no dash.
  SHIM_SetWindowRepre(dlg, nullptr, true);
  EXPECT_EQ(frame_title(), "*Zq-Vexel");
  SHIM_SetWindowRepre(dlg, nullptr, false);
  // While this property is set the call must leave the title alone, so neither the star nor
  // "other.wav" appears.
  SetProp(dlg, "SHIM_DisableWindowRepre", (HANDLE)1);
  SHIM_SetWindowRepre(dlg, "/x/other.wav", true);
  EXPECT_EQ(frame_title(), "Zq-Vexel") << "a drag inside the window keeps the title";
}

TEST_F(DlgUtil, ControlKindChecks) {
  const struct {
    ShimKind kind;
    int group, button, text;
  } cases[] = {{ShimKind::GroupBox, 1, 0, 0}, {ShimKind::Button, 0, 1, 0},    {ShimKind::TextField, 0, 0, 1},
               {ShimKind::Label, 0, 0, 1},    {ShimKind::PopupList, 0, 0, 0}, {ShimKind::ComboBox, 0, 0, 0},
               {ShimKind::Slider, 0, 0, 0}};
  for (const auto& c : cases) {
    HWND w = ShimControl_Create(c.kind, dlg, 5, "x", 0, 0, 0, 50, 20);
    EXPECT_EQ(SHIM_IsGroupBox(w), c.group) << (int)c.kind;
    EXPECT_EQ(SHIM_IsButton(w), c.button) << (int)c.kind;
    EXPECT_EQ(SHIM_IsStaticText(w), c.text) << (int)c.kind;
    DestroyWindow(w);
    // w is now a stale handle; the checks have to recognise that before they look at its kind.
    EXPECT_EQ(SHIM_IsButton(w) + SHIM_IsStaticText(w) + SHIM_IsGroupBox(w), 0) << "a destroyed control is none";
  }
  for (HWND w : {dlg, (HWND) nullptr, ShimWindow_Frame(dlg)})
    EXPECT_EQ(SHIM_IsButton(w) + SHIM_IsStaticText(w) + SHIM_IsGroupBox(w), 0);
}

TEST_F(DlgUtil, RaiseAmountMovesTheLevelOnlyWhileTheApplicationIsActive) {
  HWND f = ShimWindow_Frame(dlg);
  ShowWindow(f, SW_SHOW);  // key: the application is active
  SHIM_SetWindowWantRaiseAmt(dlg, 2);
  SHIM_SetWindowWantRaiseAmt(dlg, 2);  // no change, no move
  // View and frame share one amount: it is set here through the frame and read back through the
  // view. Of the three calls two reach the desktop, as the repeated 2 changes nothing.
  SHIM_SetWindowWantRaiseAmt(f, 1);
  EXPECT_EQ(SHIM_GetWindowWantRaiseAmt(dlg), 1);
  ASSERT_EQ(ui.levels.size(), 2u);
  EXPECT_EQ(ui.levels[0], std::make_pair(f, 2)) << "positive: kept above";
  EXPECT_EQ(ui.levels[1], std::make_pair(f, 1));
  ShowWindow(f, SW_HIDE);  // no key window: inactive
  // The new amount is stored and can be read back, but with no key window the desktop is not
  // asked, so the count of levels stays 2.
  SHIM_SetWindowWantRaiseAmt(dlg, 0);
  EXPECT_EQ(SHIM_GetWindowWantRaiseAmt(dlg), 0);
  EXPECT_EQ(ui.levels.size(), 2u);
}

TEST_F(DlgUtil, FocusRectangleFollowsItsRectangleAndGoesAway) {
  HWND f = ShimWindow_Frame(dlg);
  HWND focus = nullptr;
  RECT r{10, 20, 110, 60};  // client coordinates of the dialog (flipped)
  // The call makes a window and stores it in focus; the same variable must be passed again to move
  // or remove it.
  SHIM_DrawFocusRect(dlg, &r, &focus);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->owner, f);
  RECT wr;
  GetWindowContentViewRect(focus, &wr);
  // The corners are turned into screen points one by one, because y changes direction: the
  // client's upper edge 20 becomes the larger screen y.
  POINT tl{10, 20}, br{110, 60};
  ClientToScreen(dlg, &tl);
  ClientToScreen(dlg, &br);
  EXPECT_EQ(wr.left, tl.x);
  EXPECT_EQ(wr.right, br.x);
  EXPECT_EQ(std::max(wr.top, wr.bottom), tl.y) << "the upper edge, screen y growing upward";
  EXPECT_EQ(std::min(wr.top, wr.bottom), br.y);
  EXPECT_TRUE(IsWindowVisible(focus));
  HWND first = focus;
  RECT moved{0, 0, 30, 30};
  SHIM_DrawFocusRect(dlg, &moved, &focus);
  EXPECT_EQ(focus, first) << "moved, not made again";
  // Without a window the rectangle is on the screen and the window stands above all.
  RECT screen{200, 300, 260, 340};
  SHIM_DrawFocusRect(nullptr, &screen, &focus);
  // The two are the dialog's frame and the new rectangle; had the old one stayed there would be
  // three.
  EXPECT_EQ(ShimFrame_List().size(), 2u) << "the focus window of another window is removed first";
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->owner, nullptr);
  EXPECT_GT(ui.levels.back().second, 0);
  GetWindowContentViewRect(focus, &wr);
  EXPECT_TRUE(wr.left == 200 && wr.right == 260 && std::min(wr.top, wr.bottom) == 300) << wr.top << " " << wr.bottom;
  // A null rectangle removes the window and sets the caller's handle to null.
  SHIM_DrawFocusRect(nullptr, nullptr, &focus);
  EXPECT_EQ(focus, nullptr);
  EXPECT_EQ(ShimFrame_List().size(), 1u);
}

void write_promise(const char* path) { std::ofstream(path) << "promised"; }

TEST_F(DlgUtil, PromisedFileIsWrittenWhereTheDropAsksWithKeepBothReplaceAndStop) {
  zqtest::TempDir dir("zq-promise-");
  ASSERT_FALSE(dir.Path().empty());
  const std::string d = dir.Path();
  // The existing files shape the names below: "a-001.txt" is there so that "a-.txt" has to go on
  // to 002.
  std::ofstream(d + "/take.wav") << "old";
  std::ofstream(d + "/loop_007.aif") << "old";
  std::ofstream(d + "/a-.txt") << "old";
  std::ofstream(d + "/a-001.txt") << "old";
  // Positions of the alert's buttons, handed to the scripted desktop as the answer.
  const int kKeepBoth = 0, kStop = 1, kReplace = 2;
  // The rows share one folder and depend on their order: the first Keep Both writes "take
  // 001.wav", so the second must find 002. A number at the end is counted on in its own width, 007
  // to 008, and a name that ends in "-" gets no space.
  const struct {
    const char* name;
    int choice;       // the alert's button, -1 when no alert may come
    const char* out;  // the file written, "" for none
  } cases[] = {
      {"new.wav", -1, "new.wav"},
      {"take.wav", kKeepBoth, "take 001.wav"},
      {"take.wav", kKeepBoth, "take 002.wav"},
      {"loop_007.aif", kKeepBoth, "loop_008.aif"},
      {"a-.txt", kKeepBoth, "a-002.txt"},
      {"take.wav", kReplace, "take.wav"},
      {"take.wav", kStop, ""},
  };
  for (const auto& c : cases) {
    ShimPromise_Start(c.name, write_promise);
    // Emptied so that an empty caption after the write means that no alert came up.
    ui.last_alert = ShimAlert();
    if (c.choice >= 0) ui.script_buttons = {c.choice};
    std::string written = ShimPromise_WriteTo(d + "/");
    EXPECT_EQ(written, *c.out ? d + "/" + c.out : "") << c.name;
    if (*c.out) {
      EXPECT_EQ(zqtest::ReadFile(written), "promised") << c.name;
    }
    EXPECT_EQ(ui.last_alert.caption, c.choice >= 0 ? "Copy" : "") << c.name;
    EXPECT_FALSE(ShimPromise_Pending(nullptr)) << "forgotten in every case";
  }
  // Written by the Replace row; the Stop row after it left the file as it was.
  EXPECT_EQ(zqtest::ReadFile(d + "/take.wav"), "promised");
  EXPECT_NE(ui.last_alert.text.find("An item named \"take.wav\" already exists"), std::string::npos);
  // A left press in a view forgets a promise that was never written.
  ShimPromise_Start("late.wav", write_promise);
  // ShimMouseEvent's button is left at its default here, which the view takes as a left press.
  ShimMouseEvent press;
  press.type = ShimMouseEvent::Press;
  ShimView_Mouse(dlg, press);
  EXPECT_FALSE(ShimPromise_Pending(nullptr));
  EXPECT_EQ(ShimPromise_WriteTo(d), "");
}

// Where a promise dropped on another program's window goes: a fresh folder of
// this process per drop, all gone when the process exits, and one left by a
// process that died goes when the next process makes its own.
TEST(PromiseFolder, EachDropGetsItsOwnFolderAndTheProcessTakesThemAlong) {
  zqtest::TempDir tmp("zq-promise-tmp-");
  ASSERT_FALSE(tmp.Path().empty());
  const char* old_tmp = getenv("TMPDIR");
  // Copied at once, because setenv may invalidate the pointer that getenv returned. An empty value
  // is treated like an unset one when it is put back.
  std::string kept = old_tmp ? old_tmp : "";
  // Set before the second fork so that the child inherits it and makes its folders in here.
  setenv("TMPDIR", tmp.Path().c_str(), 1);
  // A folder a process that died left behind.
  pid_t dead = fork();
  // _exit ends the child without running the exit handlers and static destructors it inherited
  // from the test program. Once waited for, its id belongs to no running process.
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  // The folder's name carries the process id, which is how a later process can tell whose it was.
  std::string stale = tmp.Path() + "/zq-drag-" + std::to_string(dead) + "-AbCdEf";
  ASSERT_EQ(mkdir(stale.c_str(), 0700), 0);
  std::ofstream(stale + "/left.wav") << "left";
  // A process writes two promises of one name and ends.
  int out[2];
  // The child has its own copy of memory, so the paths it wrote come back through this pipe.
  ASSERT_EQ(pipe(out), 0);
  pid_t child = fork();
  if (child == 0) {
    std::string paths;
    for (int i = 0; i < 2; ++i) {
      ShimPromise_Start("take.wav", write_promise);
      paths += ShimPromise_WriteTo(ShimPromise_PrivateFolder()) + "\n";
    }
    ssize_t n = write(out[1], paths.data(), paths.size());
    // exit rather than _exit: the folders are removed when the process ends, and _exit would skip
    // handlers registered for that. The code is 0 only if the paths went out in full.
    exit(n == (ssize_t)paths.size() ? 0 : 1);
  }
  // The parent's write end has to be closed, or the read loop below would never see the end of the
  // data.
  close(out[1]);
  std::string got;
  char buf[1024];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) got.append(buf, (size_t)n);
  close(out[0]);
  int status = -1;
  // Waiting first makes sure that the child's own clean-up is over before the folder is looked at.
  waitpid(child, &status, 0);
  if (kept.empty())
    unsetenv("TMPDIR");
  else
    setenv("TMPDIR", kept.c_str(), 1);
  EXPECT_EQ(status, 0);
  std::istringstream lines(got);
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  const std::string mine = tmp.Path() + "/zq-drag-" + std::to_string(child) + "-";
  EXPECT_EQ(first.compare(0, mine.size(), mine), 0) << first;
  EXPECT_EQ(second.compare(0, mine.size(), mine), 0) << second;
  EXPECT_NE(first, second) << "a second drop of the same name raised no alert and wrote beside the first";
  // "/take.wav" has nine characters: the file keeps its name, and only the folder differs between
  // the two drops.
  EXPECT_EQ(first.substr(first.size() - 9), "/take.wav");
  EXPECT_EQ(second.substr(second.size() - 9), "/take.wav");
  EXPECT_NE(access(first.c_str(), F_OK), 0) << "left behind";
  EXPECT_NE(access(stale.c_str(), F_OK), 0) << "the dead process's folder stays";
  DIR* d = opendir(tmp.Path().c_str());
  ASSERT_NE(d, nullptr);
  std::string left;
  while (dirent* e = readdir(d))
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) left += std::string(e->d_name) + " ";
  closedir(d);
  EXPECT_EQ(left, "") << "nothing of the drags is left";
}

// The file-promise target path and the drag hooks of a view that takes drops.
std::vector<std::string> g_hook_calls;
// Leaves the folder empty on purpose; the caller is then expected to fall back on "/tmp/".
void target_path(const char* name, char* folder, int size) {
  g_hook_calls.push_back(std::string("path ") + name);
  snprintf(folder, (size_t)size, "%s", "");
}
// The record is raw memory here, and the first path is read 16 bytes after its start.
void drag_enter(void* rec, POINT p) {
  g_hook_calls.push_back("enter " + std::string((const char*)rec + 16) + " " + std::to_string(p.x) + "," +
                         std::to_string(p.y));
}
void drag_over(POINT p) { g_hook_calls.push_back("over " + std::to_string(p.x) + "," + std::to_string(p.y)); }
void drag_leave() { g_hook_calls.push_back("leave"); }

TEST_F(DlgUtil, DragHooksHearOnlyViewsThatTakeDrops) {
  g_hook_calls.clear();
  // The hooks are global and outlive the fixture, so they are set back to null at the end of the
  // test.
  SHIM_DragEnterHook = drag_enter;
  SHIM_DragOverHook = drag_over;
  SHIM_DragLeaveHook = drag_leave;
  SHIM_PromiseTargetPathHook = target_path;
  ShimView_DragEnter(dlg, {"/a.wav"}, 5, 6);
  ShimView_DragOver(dlg, 5, 6);
  ShimView_DragLeave(dlg);
  EXPECT_TRUE(g_hook_calls.empty()) << "the view takes no drops";
  SetWindowLong(dlg, GWL_EXSTYLE, WS_EX_ACCEPTFILES);
  POINT s{5, 6};
  // The view gets 5, 6 in its own coordinates, but the hooks are told the place on the screen.
  ClientToScreen(dlg, &s);
  std::string at = std::to_string(s.x) + "," + std::to_string(s.y);
  ShimView_DragEnter(dlg, {"/a.wav"}, 5, 6);
  ShimView_DragOver(dlg, 5, 6);
  ShimView_DragLeave(dlg);
  EXPECT_EQ(ShimPromise_TargetFolder(dlg, "take.wav"), "/tmp/") << "an empty answer";
  std::vector<std::string> want = {"enter /a.wav " + at, "over " + at, "leave", "path take.wav"};
  EXPECT_EQ(g_hook_calls, want);
  SHIM_PromiseTargetPathHook = nullptr;
  EXPECT_EQ(ShimPromise_TargetFolder(dlg, "take.wav"), "") << "without the hook the platform picks the folder";
  SHIM_DragEnterHook = nullptr;
  SHIM_DragOverHook = nullptr;
  SHIM_DragLeaveHook = nullptr;
}

TEST_F(DlgUtil, NonClientMouseEventsGoToTheOutermostViewClaimingThePoint) {
  // Inner sits inside outer; outer claims a caption strip (its top 20 rows), inner claims nothing.
  HWND outer = make_recorded_child(dlg, 50, 50, 200, 150);
  // In the dialog's coordinates inner covers x 60 to 160 and y 80 to 160, below outer's strip at y
  // 50 to 70.
  HWND inner = make_recorded_child(outer, 10, 30, 100, 80);
  rec.hooks[outer] = caption_strip(20);
  ShimMouseEvent e;
  e.type = ShimMouseEvent::Press;
  e.x = 70, e.y = 55;  // outer's caption strip
  EXPECT_TRUE(ShimWindow_RouteNonClient(dlg, e));
  auto nc = rec.of(WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].hwnd, outer);
  EXPECT_EQ(nc[0].wp, (WPARAM)HTCAPTION);
  rec.log.clear();
  e.x = 70, e.y = 90;  // inside inner: client everywhere
  EXPECT_FALSE(ShimWindow_RouteNonClient(dlg, e));
  EXPECT_TRUE(rec.of(WM_LBUTTONDOWN).empty()) << "left to normal delivery";
  // The walk goes from the innermost view outward and asks them all, even though inner has already
  // answered, because an outer view may still claim the point.
  EXPECT_EQ(rec.of(WM_NCHITTEST).size(), 3u) << "inner, outer and the dialog were asked";
  rec.log.clear();
  e.button = 2;
  e.x = 70, e.y = 55;
  EXPECT_FALSE(ShimWindow_RouteNonClient(dlg, e)) << "middle button: not handled";
  SetCapture(inner);
  // Back to the left button on the caption strip, which was accepted before, so only the capture
  // can be the reason for the refusal.
  e.button = 1;
  EXPECT_FALSE(ShimWindow_RouteNonClient(dlg, e)) << "nothing while a view holds the capture";
  ReleaseCapture();
  EXPECT_TRUE(rec.of(WM_NCLBUTTONDOWN).empty());
}

TEST_F(DlgUtil, NonClientWalkPassesOverViewsDestroyedWhileAsked) {
  // Inner, asked first, destroys outer and with it itself: neither is asked
  // or read again, and the dialog, which claims the point, still gets it.
  HWND outer = make_recorded_child(dlg, 50, 50, 200, 150);
  HWND inner = make_recorded_child(outer, 10, 30, 100, 80);
  // Destroys the parent of the view that is just being asked, and so that view too, before
  // answering.
  rec.hooks[inner] = [outer](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
    if (m != WM_NCHITTEST) return false;
    DestroyWindow(outer);
    *r = HTCLIENT;
    return true;
  };
  // A strip of 1000 rows covers the whole dialog, so it claims the point once it is asked.
  rec.hooks[dlg] = caption_strip(1000);
  ShimMouseEvent e;
  e.type = ShimMouseEvent::Press;
  e.x = 70, e.y = 90;  // inside inner
  EXPECT_TRUE(ShimWindow_RouteNonClient(dlg, e));
  EXPECT_FALSE(IsWindow(outer));
  std::vector<HWND> asked;
  for (const Msg& m : rec.of(WM_NCHITTEST)) asked.push_back(m.hwnd);
  // Checked before indexing; only the first two places are fixed, so further questions to the
  // dialog are allowed.
  ASSERT_GE(asked.size(), 2u);
  EXPECT_EQ(asked[0], inner);
  EXPECT_EQ(asked[1], dlg) << "outer, destroyed, is passed over";
  auto nc = rec.of(WM_NCLBUTTONDOWN);
  ASSERT_EQ(nc.size(), 1u);
  EXPECT_EQ(nc[0].hwnd, dlg);
}

TEST_F(DlgUtil, OnlyOneLineFieldsAndLabelsAreStaticText) {
  SHIM_MakeSetCurParms(1, 1, 0, 0, dlg, false, false);
  // Read-only makes no difference to a one-line field, while either of the styles for longer text
  // takes a field out of the group.
  const struct {
    HWND control;
    int text;
  } cases[] = {
      {SHIM_MakeEditField(1, 0, 0, 100, 20, 0), 1},
      {SHIM_MakeEditField(2, 0, 30, 100, 20, SHIM_ES_READONLY), 1},
      {SHIM_MakeLabel(-1, "Name", 3, 0, 60, 100, 20, 0), 1},
      {SHIM_MakeEditField(4, 0, 90, 100, 60, SHIM_ES_MULTILINE), 0},
      {SHIM_MakeEditField(5, 0, 160, 100, 60, SHIM_ES_SCROLLING), 0},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.control, nullptr);
    EXPECT_EQ(SHIM_IsStaticText(c.control), c.text) << c.control->tag;
  }
}

TEST_F(DlgUtil, FocusRectangleOfAWindowStaysAboveItOnlyAndMovesWithIt) {
  HWND frame = ShimWindow_Frame(dlg);
  HWND focus = nullptr;
  RECT r{10, 20, 110, 60};
  SHIM_DrawFocusRect(dlg, &r, &focus);
  ASSERT_NE(focus, nullptr);
  EXPECT_EQ(focus->owner, frame) << "transient for its window";
  // A level would keep the rectangle above other programs' windows as well; the owner alone has to
  // hold it above its frame.
  for (const auto& l : ui.levels) EXPECT_NE(l.first, focus) << "not lifted above every window";

  // Moved by code, then by the desktop: the rectangle keeps its place on the window.
  const struct {
    bool by_platform;
    int x, y;
  } moves[] = {{false, 160, 130}, {true, 300, 50}};
  for (const auto& m : moves) {
    // PlatformFrame reports a move the desktop has already made, while SetWindowPos asks for one.
    // Both have to carry the rectangle along, and the size stays the same in both.
    if (m.by_platform)
      ShimWindow_PlatformFrame(frame, m.x, m.y, frame->w, frame->h);
    else
      SetWindowPos(frame, nullptr, m.x, m.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT wr;
    GetWindowContentViewRect(focus, &wr);
    POINT tl{10, 20};
    // Worked out again after each move, so the expected corner follows the dialog to its new
    // place.
    ClientToScreen(dlg, &tl);
    EXPECT_EQ(wr.left, tl.x) << m.x;
    EXPECT_EQ(std::max(wr.top, wr.bottom), tl.y) << m.x;
  }

  // Without a window it stands above every window and stays where it is put.
  HWND loose = nullptr;
  RECT screen{200, 300, 260, 340};
  SHIM_DrawFocusRect(nullptr, &screen, &loose);
  ASSERT_NE(loose, nullptr);
  ASSERT_FALSE(ui.levels.empty());
  EXPECT_EQ(ui.levels.back().first, loose);
  EXPECT_GT(ui.levels.back().second, 0);
  // Each rectangle is removed through the handle that holds it; loose and focus are separate
  // windows.
  SHIM_DrawFocusRect(nullptr, nullptr, &loose);
  SHIM_DrawFocusRect(nullptr, nullptr, &focus);
}

}  // namespace
