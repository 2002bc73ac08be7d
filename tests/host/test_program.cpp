// The standalone application as a user meets it: the program (with the test
// plug-in, or with the editor) runs under the test run's X server and JACK
// server, in a temporary configuration folder; a JACK client of the test
// records its output; real clicks open the menu and the preferences dialog,
// real keys play and stop the editor's document, files are dropped on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "needs.h"
#include "shim/gtk/display.h"
#include "tempdir.h"
#include "textio.h"

extern char** environ;

namespace {

using zqtest::ReadFile;
using zqtest::Shell;
using zqtest::XdoFirst;
using zqtest::XdoSearch;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// How long a program may take, on a loaded machine under the sanitizers, to
// start, to show a window or a file, to answer a click or a key or to end (the
// editor has taken a minute to show its first picture there). It only bounds
// a hang: every wait ends as soon as what it waits for is there.
const int kLoadedWait = 120000;

// The geometry {x, y, width, height} of an X window; all 0 once it is gone.
std::vector<int> WindowGeometry(const std::string& id) {
  std::vector<int> r(4, 0);
  if (id.empty()) return r;
  std::string g = Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
  size_t at = g.find("X=");
  if (at != std::string::npos)
    std::sscanf(g.c_str() + at, "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &r[0], &r[1], &r[2], &r[3]);
  return r;
}

// Asks done() every 20 ms until it answers true or ms milliseconds passed on
// the monotonic clock (done() itself may take long on a loaded machine).
bool WaitFor(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// One run of the program in a configuration folder of its own.
class Program {
 public:
  // program: the host with its test plug-in, or the editor's program.
  explicit Program(const std::string& configHome = "", const char* program = ZQ_TESTHOST) : mProgram(program) {
    mConfigHome = configHome.empty() ? mDir + "/config" : configHome;
  }
  ~Program() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
  }

  std::string SettingsPath() const { return mConfigHome + "/Zq-Vexel/settings.ini"; }
  std::string Report() const { return ReadFile(mDir + "/report.txt"); }
  std::string Out() const { return ReadFile(mDir + "/out.txt"); }
  std::string Err() const { return ReadFile(mDir + "/err.txt"); }
  const std::string& Dir() const { return mDir; }

  void Start(const std::vector<std::string>& args = {}) { mPid = Spawn(args, "out.txt", "err.txt"); }

  // Another program with the same folders (a second instance): its exit
  // status, -1 when it did not end within ms.
  int RunAnother(const std::vector<std::string>& args, int ms) {
    pid_t pid = Spawn(args, "out2.txt", "err2.txt");
    return WaitPid(&pid, ms);
  }

  pid_t Spawn(const std::vector<std::string>& args, const char* out, const char* err) {
    std::vector<std::string> a = {mProgram};
    a.insert(a.end(), args.begin(), args.end());
    std::vector<std::string> e = {"XDG_CONFIG_HOME=" + mConfigHome, "XDG_RUNTIME_DIR=" + mDir,
                                  "ZQ_TESTHOST_REPORT=" + mDir + "/report.txt"};
    for (char** v = environ; *v; v++)
      if (std::strncmp(*v, "XDG_CONFIG_HOME=", 16) && std::strncmp(*v, "XDG_RUNTIME_DIR=", 16)) e.push_back(*v);
    std::vector<char*> argv, envp;
    for (std::string& s : a) argv.push_back(&s[0]);
    for (std::string& s : e) envp.push_back(&s[0]);
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (mDir + "/" + out).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, (mDir + "/" + err).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    return pid;
  }

  // The exit status, -1 when it did not end within ms (then it is killed).
  int Wait(int ms) { return WaitPid(&mPid, ms); }

  // Waits for *pid to end (then -1 is stored); killed when it does not in
  // time, after its threads' stacks went into a failure.
  static int WaitPid(pid_t* pid, int ms) {
    int status = 0;
    if (!WaitFor([&] { return waitpid(*pid, &status, WNOHANG) == *pid; }, ms)) {
      ADD_FAILURE() << "the program did not end within " << ms << " ms; its threads:\n"
                    << Shell("timeout 120 gdb -p " + std::to_string(*pid) + " -batch -ex 'thread apply all bt' 2>&1");
      kill(*pid, SIGKILL);
      waitpid(*pid, nullptr, 0);
      *pid = -1;
      return -1;
    }
    *pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // The program's visible top-level window: {x, y, width, height}; all 0 when none.
  std::vector<int> Window() const { return WindowGeometry(WindowId()); }
  // Its X window id ("" when none): the largest of its windows so named.
  std::string WindowId() const {
    std::string ids = XdoSearch("--onlyvisible --pid " + std::to_string(mPid) + " --name '^Zq-Vexel$'");
    std::vector<int> best(4, 0);
    std::string bestId;
    std::istringstream in(ids);
    std::string id;
    while (in >> id) {
      std::vector<int> r = WindowGeometry(id);
      if (r[2] * r[3] > best[2] * best[3]) best = r, bestId = id;
    }
    return bestId;
  }
  bool WaitForWindow(int ms = kLoadedWait) {
    return WaitFor([&] { return Window()[2] > 0; }, ms);
  }

  // True once the program listens for later starts: its socket is in its
  // runtime folder.
  bool Listening() const {
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::replace(display.begin(), display.end(), '/', '_');
    struct stat st;
    return stat((mDir + "/zq-vexel-" + display + ".sock").c_str(), &st) == 0;
  }

  pid_t mPid = -1;

 private:
  std::string mProgram;
  // Removed after the destructor has stopped the program.
  zqtest::TempDir mTemp{"zqprog"};
  std::string mDir = mTemp.Path();
  std::string mConfigHome;
};

bool JackPortExists(const std::string& name) {
  std::string ports = Shell("jack_lsp 2>/dev/null");
  return ports.find(name + "\n") != std::string::npos;
}

// A JACK client of the test with two inputs that records whatever reaches them.
class Recorder {
 public:
  Recorder() : mData(2, std::vector<float>(kCapacity)) {
    mClient = jack_client_open("zq-test-recorder", JackNoStartServer, nullptr);
    if (!mClient) return;
    mPorts[0] = jack_port_register(mClient, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    mPorts[1] = jack_port_register(mClient, "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(mClient, Process, this);
    jack_set_xrun_callback(mClient, Xrun, this);
    jack_activate(mClient);
  }
  ~Recorder() {
    if (mClient) jack_client_close(mClient);
  }
  bool Ok() const { return mClient != nullptr; }
  // Connects the program's outputs as soon as they appear.
  bool Connect(int ms) {
    return WaitFor(
        [&] {
          return jack_connect(mClient, "Zq-Vexel:outport 0", jack_port_name(mPorts[0])) == 0 &&
                 jack_connect(mClient, "Zq-Vexel:outport 1", jack_port_name(mPorts[1])) == 0;
        },
        ms);
  }
  // Forgets what it holds: the recording starts anew with the next cycle
  // (a start slowed by a loaded machine would fill it before the part the
  // test looks at). False when no cycle came within ms.
  bool Restart(int ms = kLoadedWait) {
    unsigned wanted = ++mRestartsWanted;
    return WaitFor([&] { return mRestartsDone.load() == wanted; }, ms);
  }
  std::vector<float> Take(int channel) const {
    size_t n = std::min(mFrames.load(), kCapacity);
    return std::vector<float>(mData[channel].begin(), mData[channel].begin() + n);
  }
  size_t Frames() const { return mFrames.load(); }
  // The xruns the server reported so far.
  int Xruns() const { return mXruns.load(); }

 private:
  static constexpr size_t kCapacity = 44100 * 180;
  static int Process(jack_nframes_t n, void* arg) {
    Recorder* r = static_cast<Recorder*>(arg);
    unsigned wanted = r->mRestartsWanted.load();
    size_t at = wanted != r->mRestartsDone.load() ? 0 : r->mFrames.load();
    for (int c = 0; c < 2; c++) {
      const float* in = static_cast<const float*>(jack_port_get_buffer(r->mPorts[c], n));
      for (jack_nframes_t i = 0; i < n && at + i < kCapacity; i++) r->mData[c][at + i] = in[i];
    }
    r->mFrames.store(at + n);
    r->mRestartsDone.store(wanted);
    return 0;
  }
  static int Xrun(void* arg) {
    static_cast<Recorder*>(arg)->mXruns++;
    return 0;
  }
  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[2] = {nullptr, nullptr};
  std::vector<std::vector<float>> mData;
  std::atomic<size_t> mFrames{0};
  std::atomic<unsigned> mRestartsWanted{0}, mRestartsDone{0};
  std::atomic<int> mXruns{0};
};

// Where the main window's stock menu and its items are, from the window's
// top-left corner (GTK's default theme under the test X server).
struct MenuPlaces {
  int barX = 30, barY = 10;
  int aboutY = 35, preferencesY = 60, quitY = 85, itemX = 60;
};

void Click(int x, int y) { Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }

// The number of visible windows of a process (an open pop-up list is one more).
int VisibleWindows(pid_t pid) {
  std::istringstream in(XdoSearch("--onlyvisible --pid " + std::to_string(pid) + " ''"));
  int n = 0;
  for (std::string id; in >> id;) n++;
  return n;
}

// Opens the main window's menu and clicks the item at itemY once the menu is
// on screen (a loaded machine shows it late).
void ChooseMenuItem(const Program& p, int itemY) {
  MenuPlaces m;
  std::vector<int> win = p.Window();
  int closed = VisibleWindows(p.mPid);
  Click(win[0] + m.barX, win[1] + m.barY);
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(p.mPid) > closed; }, kLoadedWait)) << "the menu did not open";
  Sleep(300);  // a menu takes clicks once it has been up a moment
  Click(win[0] + m.itemX, win[1] + itemY);
}

const char* const kDefaultSettings =
    "[audio]\ndriver=0\nindev=\noutdev=\nin1=1\nin2=2\nout1=1\nout2=2\nmonoinput=0\niovs=512\nsigvs=32\nsr=44100\n"
    "[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n";

}  // namespace

TEST(HostProgram, StartsWritesItsSettingsPlaysAndQuitsCleanly) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Recorder recorder;
  ASSERT_TRUE(recorder.Ok());
  Program p;
  p.Start();
  ASSERT_TRUE(recorder.Connect(kLoadedWait)) << p.Out() << p.Err();
  ASSERT_TRUE(p.WaitForWindow());
  // Every key in order, the folder private.
  EXPECT_EQ(ReadFile(p.SettingsPath()), kDefaultSettings);
  struct stat st;
  ASSERT_EQ(stat((p.Dir() + "/config/Zq-Vexel").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The window is the GUI's size with the menu bar above it.
  std::vector<int> win = p.Window();
  EXPECT_EQ(win[2], 640);
  EXPECT_GT(win[3], 360);
  EXPECT_LT(win[3], 360 + 60);
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 0"));
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 1"));
  // The output: silence, then one buffer fading in, then the plug-in's level.
  // (A loaded machine can miss JACK cycles: the level is checked over most of a second.)
  auto firstSound = [&](int c) {
    std::vector<float> out = recorder.Take(c);
    size_t first = 0;
    while (first < out.size() && out[first] == 0.0f) first++;
    return first;
  };
  ASSERT_TRUE(WaitFor([&] { return firstSound(0) + 44100 < recorder.Frames(); }, kLoadedWait)) << "no sound";
  for (int c = 0; c < 2; c++) {
    std::vector<float> out = recorder.Take(c);
    size_t first = firstSound(c);
    ASSERT_LT(first + 44100, out.size()) << "no sound from channel " << c;
    for (size_t i = 0; i < 512; i++)
      ASSERT_NEAR(out[first + i], 0.5 * (i + 1) / 512.0, 1e-6) << "channel " << c << " frame " << i;
    size_t level = 0;
    for (size_t i = first + 512; i < first + 44100; i++) level += out[i] == 0.5f;
    EXPECT_GT(level, 44100u * 9 / 10) << "channel " << c;
  }
  // About: a message box, closed with its button.
  ChooseMenuItem(p, MenuPlaces().aboutY);
  std::vector<int> about(4, 0);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::string id = XdoFirst("--onlyvisible --name '^About Zq-Vexel$'");
        if (id.empty()) return false;
        about = WindowGeometry(id);
        return about[2] > 0;
      },
      kLoadedWait))
      << "no About box";
  Sleep(300);
  Click(about[0] + about[2] / 2, about[1] + about[3] - 16);
  EXPECT_TRUE(WaitFor([] { return XdoSearch("--onlyvisible --name '^About Zq-Vexel$'").empty(); }, kLoadedWait));
  // Quit from the menu: exit status 0, nothing on standard error.
  ChooseMenuItem(p, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
  EXPECT_EQ(p.Err(), "");
  std::string report = p.Report();
  EXPECT_NE(report.find("block32="), std::string::npos) << report;
  EXPECT_NE(report.find("guiopens=1\n"), std::string::npos) << report;  // the GUI-open hook ran once
  EXPECT_NE(p.Out().find("trying to start audio stream @ 44100 sr, 512 iovs, 32 sigvs"), std::string::npos);
}

namespace {

// The preferences dialog's window {x, y, w, h}, all 0 when it is not up.
std::vector<int> PreferencesWindow() {
  std::string id = XdoFirst("--onlyvisible --name '^Preferences$'");
  if (id.empty()) return std::vector<int>(4, 0);
  return WindowGeometry(id);
}

// Clicks a control of the dialog at its resource position (x, y, w, h).
void ClickDialog(const std::vector<int>& dlg, int x, int y, int w, int h) {
  Click(dlg[0] + x + w / 2, dlg[1] + y + std::min(h, 18) / 2);
}

// Opens a pop-up list of the program's dialog and moves its selection by
// steps entries; the keys go out once the list is on screen.
void PickInList(const Program& p, const std::vector<int>& dlg, int x, int y, int w, int steps) {
  int closed = VisibleWindows(p.mPid);
  ClickDialog(dlg, x, y, w, 18);
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(p.mPid) > closed; }, kLoadedWait)) << "the list did not open";
  Sleep(100);
  for (int i = 0; i < std::abs(steps); i++) {
    Shell(steps > 0 ? "xdotool key Down" : "xdotool key Up");
    Sleep(100);
  }
  Shell("xdotool key Return");
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(p.mPid) <= closed; }, kLoadedWait)) << "the list did not close";
}

std::vector<int> OpenPreferences(const Program& p) {
  ChooseMenuItem(p, MenuPlaces().preferencesY);
  std::vector<int> dlg;
  WaitFor([&] { return (dlg = PreferencesWindow())[2] > 0; }, kLoadedWait);
  Sleep(300);
  return dlg;
}

// A second window titled "Zq-Vexel" (a message box) {x, y, w, h}; 0s for none.
std::vector<int> MessageBoxWindow(const Program& p) {
  std::vector<int> main = p.Window();
  std::string ids = XdoSearch("--onlyvisible --name '^Zq-Vexel$'");
  std::istringstream in(ids);
  std::string id;
  while (in >> id) {
    std::vector<int> r = WindowGeometry(id);
    if (r[2] > 0 && r[2] * r[3] < main[2] * main[3] / 2) return r;
  }
  return std::vector<int>(4, 0);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

}  // namespace

TEST(HostProgram, PreferencesOkRestartsWithTheNewSubBlockAndCancelRestores) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Program p;
  p.Start();
  ASSERT_TRUE(p.WaitForWindow());
  ASSERT_TRUE(WaitFor([&] { return JackPortExists("Zq-Vexel:outport 0"); }, kLoadedWait));

  // "Signal Vector Size" 32 -> 64, OK: the file is rewritten, the stream restarts.
  std::vector<int> dlg = OpenPreferences(p);
  ASSERT_GT(dlg[2], 0) << "no preferences dialog";
  EXPECT_EQ(dlg[2], 320);
  PickInList(p, dlg, 200, 90, 90, 1);
  ClickDialog(dlg, 192, 383, 50, 20);  // OK
  ASSERT_TRUE(WaitFor([&] { return ReadFile(p.SettingsPath()).find("sigvs=64\n") != std::string::npos; }, kLoadedWait));
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, kLoadedWait));
  EXPECT_TRUE(WaitFor([&] { return Count(p.Out(), "512 iovs, 64 sigvs\nindev = 0:system") == 1; }, kLoadedWait))
      << p.Out();

  // 64 -> 128, Cancel: the settings come back and audio restarts with them.
  dlg = OpenPreferences(p);
  ASSERT_GT(dlg[2], 0);
  PickInList(p, dlg, 200, 90, 90, 1);
  ClickDialog(dlg, 252, 383, 50, 20);  // Cancel
  EXPECT_TRUE(WaitFor([&] { return Count(p.Out(), "64 sigvs") == 2; }, kLoadedWait)) << p.Out();
  // The dialog goes once the restart is done: the menu answers only then.
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, kLoadedWait));
  EXPECT_EQ(Count(p.Out(), "128 sigvs"), 0);
  EXPECT_NE(ReadFile(p.SettingsPath()).find("sigvs=64\n"), std::string::npos);

  // Cancel without changes does nothing.
  dlg = OpenPreferences(p);
  ASSERT_GT(dlg[2], 0);
  ClickDialog(dlg, 252, 383, 50, 20);
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, kLoadedWait));
  Sleep(800);  // time for a restart that must not come
  EXPECT_EQ(Count(p.Out(), "trying to start"), 3);

  ChooseMenuItem(p, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
  EXPECT_EQ(p.Err(), "");
  std::string report = p.Report();
  EXPECT_NE(report.find("block64="), std::string::npos) << report;
  EXPECT_EQ(report.find("block128="), std::string::npos) << report;
  EXPECT_NE(report.find("blocksize=64\n"), std::string::npos) << report;
}

TEST(HostProgram, ARefusedRestartBringsThePreviousSettingsBack) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Program p;
  p.Start();
  ASSERT_TRUE(p.WaitForWindow());
  ASSERT_TRUE(WaitFor([&] { return JackPortExists("Zq-Vexel:outport 0"); }, kLoadedWait));
  std::vector<int> dlg = OpenPreferences(p);
  ASSERT_GT(dlg[2], 0);
  // The last driver of the list (ALSA here: no device on the test machine), Apply.
  PickInList(p, dlg, 20, 50, 150, 2);
  ClickDialog(dlg, 132, 383, 50, 20);
  // A message box says so; the JACK stream plays again meanwhile.
  std::vector<int> box;
  ASSERT_TRUE(WaitFor([&] { return (box = MessageBoxWindow(p))[2] > 0; }, kLoadedWait)) << "no message box";
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 0"));
  Click(box[0] + box[2] / 2, box[1] + box[3] - 16);
  EXPECT_TRUE(WaitFor([&] { return MessageBoxWindow(p)[2] == 0; }, kLoadedWait));
  ClickDialog(dlg, 252, 383, 50, 20);  // Cancel
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, kLoadedWait));
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 0"));
  EXPECT_NE(ReadFile(p.SettingsPath()).find("driver=0\n"), std::string::npos);
  ChooseMenuItem(p, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
  EXPECT_EQ(p.Err(), "");
}

TEST(HostProgram, ADriverSwitchedAwayAndBackPlaysAgainAfterOkAndAfterCancel) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Program p;
  // The devices named as the driver lists them, so that switching back
  // shows exactly the settings the stream runs on.
  std::string settings = kDefaultSettings;
  settings.replace(settings.find("indev=\n"), 7, "indev=system\n");
  settings.replace(settings.find("outdev=\n"), 8, "outdev=system\n");
  std::system(("mkdir -p '" + p.Dir() + "/config/Zq-Vexel'").c_str());
  std::ofstream(p.SettingsPath()) << settings;
  p.Start();
  ASSERT_TRUE(p.WaitForWindow());
  ASSERT_TRUE(WaitFor([&] { return JackPortExists("Zq-Vexel:outport 0"); }, kLoadedWait));
  for (int button : {192, 252}) {  // OK, then Cancel
    std::vector<int> dlg = OpenPreferences(p);
    ASSERT_GT(dlg[2], 0);
    PickInList(p, dlg, 20, 50, 150, 2);  // the last driver: the stream closes
    ASSERT_TRUE(WaitFor([&] { return !JackPortExists("Zq-Vexel:outport 0"); }, kLoadedWait));
    PickInList(p, dlg, 20, 50, 150, -2);  // back to JACK
    ClickDialog(dlg, button, 383, 50, 20);
    EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, kLoadedWait));
    EXPECT_TRUE(WaitFor([&] { return JackPortExists("Zq-Vexel:outport 0"); }, kLoadedWait))
        << (button == 192 ? "after OK" : "after Cancel");
  }
  EXPECT_EQ(ReadFile(p.SettingsPath()), settings);
  ChooseMenuItem(p, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
}

TEST(HostProgram, DamagedSettingsStartOnDefaultsAndAreRewrittenWhole) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  std::string random;
  unsigned seed = 11;
  for (int i = 0; i < 65536; i++) random += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  const std::string cases[] = {
      random,
      "[audio]\nsr=" + std::string(1 << 20, '4') + "\n[midi]\n",
      "driver=2\nsigvs=8192\n",
  };
  for (const std::string& text : cases) {
    Program p;
    std::string folder = p.Dir() + "/config/Zq-Vexel";
    std::system(("mkdir -p '" + folder + "'").c_str());
    std::ofstream(p.SettingsPath(), std::ios::binary) << text;
    p.Start({"quit:300"});
    EXPECT_EQ(p.Wait(kLoadedWait), 0) << text.substr(0, 40);
    EXPECT_EQ(ReadFile(p.SettingsPath()), kDefaultSettings) << text.substr(0, 40);
    EXPECT_NE(p.Out().find("44100 sr, 512 iovs, 32 sigvs"), std::string::npos);
    EXPECT_EQ(p.Err(), "");
  }
}

TEST(HostProgram, AFolderThatCannotBeWrittenRunsOnDefaults) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  // Permissions bind only an ordinary user: the program runs as "nobody",
  // with a configuration home it cannot write into.
  if (Shell("command -v setpriv").empty()) GTEST_SKIP() << "setpriv is not installed";
  zqtest::TempDir homeDir("zqro");
  std::string home = homeDir.Path();
  chmod(home.c_str(), 0755);
  Program p(home);
  chmod(p.Dir().c_str(), 0777);  // for the program's output files
  // The checkout may lie in a folder only its owner enters: the other user
  // runs a copy of the program from the test's own folder.
  std::string program = p.Dir() + "/zq_testhost";
  ASSERT_EQ(Shell("cp '" + std::string(ZQ_TESTHOST) + "' '" + program + "' && chmod 0755 '" + program + "' && echo ok"),
            "ok\n");
  std::string out = p.Dir() + "/out.txt", err = p.Dir() + "/err.txt";
  std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_CONFIG_HOME='" + home +
                    "' XDG_RUNTIME_DIR='" + p.Dir() + "' HOME=/nonexistent '" + program + "' quit:300 >" + out + " 2>" +
                    err + "; echo $?";
  std::string status = Shell(cmd);
  EXPECT_EQ(status, "0\n") << p.Err();
  // Said once; (no JACK server answers this user, so no stream starts).
  EXPECT_EQ(Count(p.Err(), "running on the built-in settings"), 1) << p.Err();
  struct stat st;
  EXPECT_NE(stat((home + "/Zq-Vexel").c_str(), &st), 0);
}

TEST(HostProgram, ASettingsFileOfOneSectionKeepsItsValuesAndOneThatCannotBeReadStays) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  {
    Program p;
    std::system(("mkdir -p '" + p.Dir() + "/config/Zq-Vexel'").c_str());
    std::ofstream(p.SettingsPath()) << "[Audio]\nSR=48000\n";
    p.Start({"quit:300"});
    EXPECT_EQ(p.Wait(kLoadedWait), 0);
    std::string want = kDefaultSettings;
    want.replace(want.find("sr=44100"), 8, "sr=48000");
    EXPECT_EQ(ReadFile(p.SettingsPath()), want) << "every key, the rate kept, the MIDI ports chosen as off";
    EXPECT_NE(p.Out().find("trying to start audio stream @ 48000 sr"), std::string::npos) << p.Out();
  }
  {
    // A folder where the file should be: reported, nothing written over it.
    Program p;
    std::system(("mkdir -p '" + p.SettingsPath() + "'").c_str());
    p.Start({"quit:300"});
    EXPECT_EQ(p.Wait(kLoadedWait), 0);
    EXPECT_EQ(Count(p.Err(), "running on the built-in settings"), 1) << p.Err();
    struct stat st;
    ASSERT_EQ(stat(p.SettingsPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_NE(p.Out().find("trying to start audio stream @ 44100 sr"), std::string::npos) << p.Out();
  }
}

TEST(HostProgram, ABusyPluginLockLeavesTheJackClientRunning) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Recorder recorder;
  ASSERT_TRUE(recorder.Ok());
  Program p;
  p.Start();
  ASSERT_TRUE(recorder.Connect(kLoadedWait)) << p.Out() << p.Err();
  // Sound (the plug-in's level), a silent stretch as long as the hold, then
  // sound again: the client played through the hold instead of being thrown
  // out. {where the sound starts, the silence starts, the silence ends}.
  auto stretches = [&] {
    std::vector<float> out = recorder.Take(0);
    size_t at = 0;
    while (at < out.size() && out[at] != 0.5f) at++;
    size_t soundStart = at;
    while (at < out.size() && out[at] != 0.0f) at++;
    size_t silenceStart = at;
    while (at < out.size() && out[at] == 0.0f) at++;
    return std::vector<size_t>{soundStart, silenceStart, at, out.size()};
  };
  ASSERT_TRUE(WaitFor([&] { return stretches()[0] + 44100 < recorder.Frames(); }, kLoadedWait)) << "no sound";
  // The main thread holds the plug-in lock while the callback runs 200 times.
  const unsigned kHeld = 200;
  EXPECT_EQ(p.RunAnother({"hold:" + std::to_string(kHeld)}, kLoadedWait), 0);
  std::vector<size_t> s;
  EXPECT_TRUE(WaitFor([&] { return (s = stretches())[2] + 512 < s[3]; }, kLoadedWait)) << "no sound after the hold";
  unsigned before = 0, locked = 0, released = 0;
  size_t held = p.Out().find("held:");
  ASSERT_NE(held, std::string::npos) << p.Out();
  ASSERT_EQ(std::sscanf(p.Out().c_str() + held, "held:%u:%u:%u", &before, &locked, &released), 3);
  EXPECT_GE(released - locked, kHeld) << "the callback stopped while the lock was held";
  EXPECT_EQ(p.RunAnother({"quit:0"}, kLoadedWait), 0);
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
  EXPECT_EQ(p.Err(), "");
  // Every callback that began and ended within the hold was silence, and
  // only those that ran during it (a cycle's leeway either side for cycles
  // the loaded server gave up waiting for a client).
  ASSERT_LT(s[0], s[1]);
  EXPECT_GE(s[2] - s[1], 512u * (kHeld - 2)) << "silent frames";
  EXPECT_LE(s[2] - s[1], 512u * (released - before + 2)) << "silent frames";
  EXPECT_EQ(recorder.Take(0)[s[2]], 0.5f);
}

TEST(HostProgram, StartQuitCyclesWithVirtualMidiPorts) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  // A few cycles here; ZQ_HOST_CYCLES=100 for the long run.
  int cycles = std::getenv("ZQ_HOST_CYCLES") ? std::atoi(std::getenv("ZQ_HOST_CYCLES")) : 5;
  Program p;
  std::string folder = p.Dir() + "/config/Zq-Vexel";
  std::system(("mkdir -p '" + folder + "'").c_str());
  std::string settings = kDefaultSettings;
  settings.replace(settings.find("indev=off"), 9, "indev=virtual input");
  settings.replace(settings.find("outdev=off"), 10, "outdev=virtual output");
  std::ofstream(p.SettingsPath()) << settings;
  // The ports are looked for through one client, open for the whole test: a
  // client started for each look (jack_lsp) would keep coming while the
  // program opens and closes its own.
  std::unique_ptr<jack_client_t, int (*)(jack_client_t*)> lister(
      jack_client_open("zq-test-lister", JackNoStartServer, nullptr), jack_client_close);
  ASSERT_NE(lister, nullptr);
  auto listed = [&](const char* pattern) {
    const char** ports = jack_get_ports(lister.get(), pattern, nullptr, 0);
    bool found = ports != nullptr;
    jack_free(ports);
    return found;
  };
  for (int i = 0; i < cycles; i++) {
    p.Start({i == 0 ? "quit:3000" : "quit:400"});
    if (i == 0) {
      EXPECT_TRUE(WaitFor([&] { return listed(":To Zq-Vexel$") && listed(":From Zq-Vexel$"); }, kLoadedWait));
    }
    ASSERT_EQ(p.Wait(kLoadedWait), 0) << "cycle " << i << "\n" << p.Err();
    ASSERT_EQ(p.Err(), "") << "cycle " << i;
  }
  EXPECT_EQ(ReadFile(p.SettingsPath()), settings);
}

TEST(HostProgram, ASecondProgramHandsItsDocumentsToTheRunningOne) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Program p;
  p.Start({"first.wav"});
  ASSERT_TRUE(p.WaitForWindow());
  ASSERT_TRUE(WaitFor([&] { return p.Listening(); }, kLoadedWait));
  EXPECT_EQ(p.RunAnother({"second.wav", "/abs/third.flac"}, kLoadedWait), 0);
  EXPECT_EQ(p.Window()[2], 640);  // still the one window
  ChooseMenuItem(p, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  std::string report = p.Report();
  std::string expect =
      std::string("document=") + cwd + "/first.wav\ndocument=" + cwd + "/second.wav\ndocument=/abs/third.flac\n";
  EXPECT_NE(report.find(expect), std::string::npos) << report;
  // The socket went with the program: the next one starts on its own.
  p.Start({"quit:300"});
  EXPECT_EQ(p.Wait(kLoadedWait), 0);
  EXPECT_NE(p.Report().find("document="), std::string::npos);
}

// ---- the program with the editor

namespace {

const int kRate = 44100;
// Three seconds of noise on each of two channels (each channel its own, from
// a seed), written as a 32-bit float WAV at the test server's rate: unlike
// itself at any other lag, so that playback can be found in a recording.
std::vector<std::vector<float>> WriteNoise(const std::string& path, unsigned seed) {
  const int frames = 3 * kRate;
  std::vector<std::vector<float>> sound(2, std::vector<float>(frames));
  std::vector<float> interleaved(2 * frames);
  for (int i = 0; i < frames; i++)
    for (int c = 0; c < 2; c++) {
      seed = seed * 1664525u + 1013904223u;
      interleaved[2 * i + c] = sound[c][i] = 0.6f * ((seed >> 8) / 16777216.0f - 0.5f);
    }
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  EXPECT_NE(f, nullptr) << path;
  if (f) {
    sf_writef_float(f, interleaved.data(), frames);
    sf_close(f);
  }
  return sound;
}

// The first frame from `from` on whose sample is louder than level; the
// size when none.
size_t FirstSound(const std::vector<float>& recorded, size_t from, float level = 0.0f) {
  while (from < recorded.size() && std::fabs(recorded[from]) <= level) from++;
  return from;
}

// Where the silence at the end of a recording begins (its size when the last
// frame sounds).
size_t SilentTail(const std::vector<float>& recorded) {
  size_t at = recorded.size();
  while (at > 0 && recorded[at - 1] == 0.0f) at--;
  return at;
}

// The runs of more than 64 zeros in [from, to) of a recording, as
// "start:length" (a gap in what should be noise).
std::string ZeroRuns(const std::vector<float>& recorded, size_t from, size_t to) {
  std::string runs;
  for (size_t at = from; at < to;) {
    size_t end = at;
    while (end < to && recorded[end] == 0.0f) end++;
    if (end - at > 64) runs += std::to_string(at - from) + ":" + std::to_string(end - at) + " ";
    at = std::max(end, at + 1);
  }
  return runs;
}

// The normalised correlation of the sound against a recording that holds it
// from frame `from` on, block by block (blocks of 2048 frames), each block at
// the lag that fits it best, no shorter than the last block's and at most
// 2048 frames longer (a cycle the loaded test server gives the program late
// delays what follows). The lowest over `blocks` blocks.
double WorstBlockCorrelation(const std::vector<float>& recorded, size_t from, const std::vector<float>& sound,
                             size_t blocks) {
  const size_t n = 2048;
  double worst = 1;
  size_t lag = 0;
  for (size_t k = 0; k < blocks; k++) {
    double best = 0;
    size_t bestLag = lag;
    for (size_t l = lag; l <= lag + n && from + k * n + l + n <= recorded.size(); l++) {
      double xy = 0, xx = 0, yy = 0;
      for (size_t i = 0; i < n; i++) {
        double x = recorded[from + k * n + l + i], y = sound[k * n + i];
        xy += x * y, xx += x * x, yy += y * y;
      }
      double c = xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
      if (c > best) best = c, bestLag = l;
    }
    lag = bestLag;
    worst = std::min(worst, best);
  }
  return worst;
}

// The mean grey level (0..1) of a rectangle of the screen.
double ScreenMean(int x, int y, int w, int h, const std::string& png) {
  Shell("import -window root " + png);
  char cmd[512];
  std::snprintf(cmd, sizeof cmd,
                "convert %s -crop %dx%d+%d+%d +repage -colorspace Gray -format '%%[fx:mean]' info:", png.c_str(), w, h,
                x, y);
  return std::atof(Shell(cmd).c_str());
}

// The editor's program with its window up and the test recording its output.
class EditorProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
    ASSERT_TRUE(mRecorder.Ok());
  }
  // Starts the program (args: its command line), connects the recorder and
  // waits for the window; the window's top left and size in mWin.
  void Start(const std::vector<std::string>& args) {
    mProgram.Start(args);
    ASSERT_TRUE(mRecorder.Connect(kLoadedWait)) << mProgram.Out() << mProgram.Err();
    ASSERT_TRUE(mProgram.WaitForWindow(kLoadedWait));
    mWin = mProgram.Window();
    ASSERT_EQ(mWin[2], 820) << "the editor's window";
    mMenuBar = mWin[3] - 570;
  }
  // The mean grey level of the spectrogram's middle part, from the screen.
  double Spectrogram() {
    return ScreenMean(mWin[0] + 40, mWin[1] + mMenuBar + 60, 380, 360, mProgram.Dir() + "/shot.png");
  }
  // Space plays the document from its start: both outputs hold its channels
  // for two seconds, without a gap, while `meanwhile` runs; Space again stops
  // it: silence. The test server waits for every client in each cycle (a
  // loaded machine delays the recording but leaves no hole in it); a wheel
  // step that holds the plug-in's lock just as a cycle comes silences that
  // one cycle (the audio thread never waits for the lock): a play with a
  // fault is stopped and tried again, up to three times; a fault that comes
  // back every time fails.
  void PlayAndStop(
      const std::vector<std::vector<float>>& sound, const std::string& what,
      const std::function<void()>& meanwhile = [] {}) {
    for (int attempt = 1;; attempt++) {
      int xruns = mRecorder.Xruns();
      std::string faults = PlayOnce(sound, meanwhile);
      Shell("xdotool key space");
      // (The next attempt starts only once this play is over: a loaded
      // program takes the key late, and its play would go on into the next
      // recording.)
      ExpectStopped(what);
      if (HasFatalFailure() || faults.empty()) break;
      std::printf("[ retry    ] %s (attempt %d): %s\n", what.c_str(), attempt, faults.c_str());
      if (attempt == 3) {
        ADD_FAILURE() << what << " (attempt " << attempt << ", " << mRecorder.Xruns() - xruns
                      << " xruns reported during it): " << faults;
        break;
      }
    }
  }
  // Stopped: silence from some frame on, and it lasts. A loaded machine
  // hands the key over late: the program may be busy for seconds with the
  // picture a wheel step asked for.
  void ExpectStopped(const std::string& what) {
    ASSERT_TRUE(mRecorder.Restart());
    size_t quiet = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
          std::vector<float> out = mRecorder.Take(0);
          quiet = SilentTail(out);
          return out.size() > quiet + kRate / 2;
        },
        kLoadedWait))
        << "silent once stopped: " << what;
    size_t heard = mRecorder.Frames();
    ASSERT_TRUE(WaitFor([&] { return mRecorder.Frames() > heard + kRate / 2; }, kLoadedWait));
    std::vector<float> out = mRecorder.Take(0);
    EXPECT_EQ(FirstSound(out, quiet), out.size()) << "silent once stopped: " << what;
  }
  // Starts playback: what was wrong with its first two seconds, "" for nothing.
  std::string PlayOnce(const std::vector<std::vector<float>>& sound, const std::function<void()>& meanwhile) {
    if (!mRecorder.Restart()) return "the server ran no cycle";
    size_t before = mRecorder.Frames();
    Shell("xdotool key space");
    meanwhile();
    const size_t length = 2 * kRate;
    // (The frames that lead in to the first sample leave a faint trace before it.)
    const float level = 0.01f;
    // (A second more, for cycles the server gave the program late.)
    // (What the recorder holds, which stops growing once it is full.)
    if (!WaitFor(
            [&] {
              std::vector<float> out = mRecorder.Take(0);
              return FirstSound(out, before, level) + length + kRate < out.size();
            },
            kLoadedWait))
      return "no sound";
    std::ostringstream faults;
    for (int c = 0; c < 2; c++) {
      std::vector<float> out = mRecorder.Take(c);
      size_t first = FirstSound(out, before, level);
      if (first + length > out.size()) {
        faults << "channel " << c << " holds less than two seconds of sound; ";
        continue;
      }
      std::string gaps = ZeroRuns(out, first, first + length);
      if (!gaps.empty()) faults << "channel " << c << " has gaps (frame:length) " << gaps << "; ";
      double correlation = WorstBlockCorrelation(out, first - 64, sound[c], length / 2048 - 1);
      if (correlation <= 0.99) faults << "channel " << c << " correlates with the file at " << correlation << " only; ";
    }
    return faults.str();
  }

  Recorder mRecorder;
  Program mProgram{"", ZQ_VEXEL};
  std::vector<int> mWin;
  int mMenuBar = 0;
};

}  // namespace

TEST_F(EditorProgram, ShowsItsFileAndPlaysItWithSpace) {
  std::string song = mProgram.Dir() + "/song.wav";
  std::vector<std::vector<float>> sound = WriteNoise(song, 7);
  auto launched = std::chrono::steady_clock::now();
  Start({song});
  // The noise fills the spectrogram; an empty one is black.
  ASSERT_TRUE(WaitFor([&] { return Spectrogram() > 0.15; }, kLoadedWait)) << "no spectrogram: " << Spectrogram();
  auto shown = std::chrono::steady_clock::now();
  std::printf("[ time     ] the spectrogram was on screen %lld ms after the launch\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(shown - launched).count()));
  Shell("xdotool windowfocus --sync " + mProgram.WindowId());
  // Zooming in and out meanwhile recomputes the picture: playback goes on.
  PlayAndStop(sound, "the file on the command line", [&] {
    for (const char* wheel : {"4", "4", "5"}) {
      Sleep(300);
      Shell("xdotool mousemove " + std::to_string(mWin[0] + 200) + " " + std::to_string(mWin[1] + mMenuBar + 200) +
            " click " + wheel);
    }
  });
}

TEST_F(EditorProgram, OpensADroppedFileAndOneHandedOverAndPlaysThem) {
  ASSERT_TRUE(display_start());
  std::string dropped = mProgram.Dir() + "/dropped.wav", handed = mProgram.Dir() + "/handed.wav";
  std::vector<std::vector<float>> droppedSound = WriteNoise(dropped, 8), handedSound = WriteNoise(handed, 9);
  Start({});
  EXPECT_LT(Spectrogram(), 0.02) << "no document yet";
  // A file dropped on the graph opens.
  ASSERT_TRUE(drag_uri_onto(("file://" + dropped + "\r\n").c_str(), mWin[0] + 200, mWin[1] + mMenuBar + 200))
      << "the drop was cancelled";
  ASSERT_TRUE(WaitFor([&] { return Spectrogram() > 0.15; }, kLoadedWait)) << "the dropped file is not shown";
  Shell("xdotool windowfocus --sync " + mProgram.WindowId());
  PlayAndStop(droppedSound, "the dropped file");
  // A second start hands its file over and ends; the running editor opens it
  // and takes the keys.
  EXPECT_EQ(mProgram.RunAnother({handed}, kLoadedWait), 0);
  Sleep(1000);
  PlayAndStop(handedSound, "the file handed over");
}

TEST_F(EditorProgram, AModalFilePanelDuringPlaybackLeavesTheJackClientRunning) {
  std::string song = mProgram.Dir() + "/song.wav";
  WriteNoise(song, 7);
  Start({song});
  ASSERT_TRUE(WaitFor([&] { return Spectrogram() > 0.15; }, kLoadedWait));
  Shell("xdotool windowfocus --sync " + mProgram.WindowId());
  ASSERT_TRUE(mRecorder.Restart());
  Shell("xdotool key space");
  ASSERT_TRUE(WaitFor(
      [&] { return FirstSound(mRecorder.Take(0), mRecorder.Frames() - kRate / 4) < mRecorder.Frames(); }, kLoadedWait))
      << "no sound";
  // "Open..." shows its panel; the editor took its lock before and holds it
  // meanwhile.
  int windows = VisibleWindows(mProgram.mPid);
  Click(mWin[0] + 765, mWin[1] + mMenuBar + 16);
  ASSERT_TRUE(WaitFor([&] { return VisibleWindows(mProgram.mPid) > windows; }, kLoadedWait)) << "no file panel";
  // The program's callback goes on without waiting for the lock: the server,
  // which waits for every client in each cycle, runs four seconds of cycles
  // through it (however long a loaded machine takes for them), and the
  // client answers them with silence, not with the server's leftovers.
  ASSERT_TRUE(mRecorder.Restart());
  size_t from = mRecorder.Frames();
  EXPECT_TRUE(WaitFor([&] { return mRecorder.Frames() > from + 4 * kRate; }, kLoadedWait)) << "the server stalled";
  size_t to = mRecorder.Frames();
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 0"));
  EXPECT_GE(FirstSound(mRecorder.Take(0), from), to) << "sound while the editor held its lock";
  // Closed: playback goes on.
  Shell("xdotool key Escape");
  EXPECT_TRUE(WaitFor([&] { return VisibleWindows(mProgram.mPid) == windows; }, kLoadedWait)) << "the panel stays";
  size_t closed = mRecorder.Frames();
  EXPECT_TRUE(WaitFor([&] { return FirstSound(mRecorder.Take(0), closed) < mRecorder.Frames(); }, kLoadedWait))
      << "no sound once the panel closed";
}

// A file handed over by a second start while "Save as..." shows its panel
// opens once the save is done: the panel stays in front meanwhile, and the
// save writes the document the user had, not the handed file.
TEST_F(EditorProgram, SaveAsWritesItsDocumentWhenAFileIsHandedOverMeanwhile) {
  std::string song = mProgram.Dir() + "/song.wav", handed = mProgram.Dir() + "/handed.wav";
  std::string saved = mProgram.Dir() + "/saved.wav";
  std::vector<std::vector<float>> sound = WriteNoise(song, 7);
  WriteNoise(handed, 9);
  Start({song});
  ASSERT_TRUE(WaitFor([&] { return Spectrogram() > 0.15; }, kLoadedWait));
  const std::string visible = "--onlyvisible --pid " + std::to_string(mProgram.mPid) + " ''";
  const std::string before = XdoSearch(visible);
  Click(mWin[0] + 765, mWin[1] + mMenuBar + 68);  // "Save as..."
  std::string panel;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The largest new window (the toolkit shows small helper windows too).
        std::istringstream in(XdoSearch(visible));
        int largest = 0;
        for (std::string id; in >> id;) {
          std::vector<int> r = WindowGeometry(id);
          if (before.find(id) == std::string::npos && r[2] * r[3] > largest) largest = r[2] * r[3], panel = id;
        }
        return largest > 100 * 100;
      },
      kLoadedWait))
      << "no save panel";
  // The panel is drawn over the main window: the middle of the editor's dark
  // control column, which it covers, shows the panel's white file list.
  auto panelInFront = [&] {
    return ScreenMean(mWin[0] + 500, mWin[1] + mMenuBar + 300, 300, 100, mProgram.Dir() + "/shot.png") > 0.8;
  };
  ASSERT_TRUE(WaitFor(panelInFront, kLoadedWait)) << "the save panel is not drawn";
  // The second start ends once the running program has taken the file: it
  // answers just before it takes it, in the same turn of its loop, so before
  // it handles the keys below.
  EXPECT_EQ(mProgram.RunAnother({handed}, kLoadedWait), 0);
  // The name goes into the panel's name field, whichever window came up.
  std::vector<int> at = WindowGeometry(panel);
  Click(at[0] + at[2] / 2, at[1] + 15);
  Sleep(300);
  Shell("xdotool key ctrl+a type --delay 20 '" + saved + "'");
  Sleep(1000);  // the field's completion has settled
  // The hand-over left the panel in front while the name was typed.
  EXPECT_TRUE(panelInFront()) << "the main window came in front of the save panel";
  Shell("xdotool key Return");
  EXPECT_TRUE(WaitFor([&] { return WindowGeometry(panel)[2] == 0; }, kLoadedWait)) << "the save panel stays";
  struct stat st;
  ASSERT_TRUE(WaitFor([&] { return stat(saved.c_str(), &st) == 0; }, kLoadedWait)) << "nothing saved" << mProgram.Err();
  SF_INFO info = {};
  SNDFILE* f = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (f = sf_open(saved.c_str(), SFM_READ, &info)) != nullptr; }, kLoadedWait));
  std::vector<float> frames(size_t(info.frames) * info.channels);
  sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  ASSERT_EQ(info.channels, 2);
  ASSERT_EQ(info.frames, static_cast<sf_count_t>(sound[0].size()));
  size_t differing = 0;
  for (size_t i = 0; i < sound[0].size(); i++)
    for (int c = 0; c < 2; c++) differing += std::fabs(frames[2 * i + c] - sound[c][i]) > 1e-6f;
  EXPECT_EQ(differing, 0u) << "the save did not write the document the panel was opened for";
}
