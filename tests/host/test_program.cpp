// The standalone application as a user meets it: the program (with the test
// plug-in) runs under the test run's X server and JACK server, in a temporary
// configuration folder; a JACK client of the test records its output; real
// clicks open the menu and the preferences dialog.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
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
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "needs.h"
#include "textio.h"

extern char** environ;

namespace {

using zqtest::ReadFile;
using zqtest::Shell;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The geometry {x, y, width, height} of an X window; all 0 once it is gone.
std::vector<int> WindowGeometry(const std::string& id) {
  std::vector<int> r(4, 0);
  std::string g = Shell("xdotool getwindowgeometry --shell " + id + " 2>/dev/null");
  size_t at = g.find("X=");
  if (at != std::string::npos)
    std::sscanf(g.c_str() + at, "X=%d\nY=%d\nWIDTH=%d\nHEIGHT=%d", &r[0], &r[1], &r[2], &r[3]);
  return r;
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    Sleep(20);
  }
  return done();
}

// One run of the program in a configuration folder of its own.
class Program {
public:
  explicit Program(const std::string& configHome = "") {
    char t[] = "/tmp/zqprogXXXXXX";
    mDir = mkdtemp(t);
    mConfigHome = configHome.empty() ? mDir + "/config" : configHome;
  }
  ~Program() {
    if (mPid > 0) {
      kill(mPid, SIGKILL);
      waitpid(mPid, nullptr, 0);
    }
    std::system(("chmod -R u+w '" + mDir + "' 2>/dev/null; rm -rf '" + mDir + "'").c_str());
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
    std::vector<std::string> a = {ZQ_TESTHOST};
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

  // Waits for *pid to end (then -1 is stored); killed when it does not in time.
  static int WaitPid(pid_t* pid, int ms) {
    int status = 0;
    for (int waited = 0; waited < ms; waited += 20) {
      if (waitpid(*pid, &status, WNOHANG) == *pid) {
        *pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Sleep(20);
    }
    return -1;
  }

  // The program's visible top-level window: {x, y, width, height}; all 0 when none.
  std::vector<int> Window() const {
    std::string ids = Shell("xdotool search --onlyvisible --pid " + std::to_string(mPid) + " --name '^Zq-Vexel$' 2>/dev/null");
    std::vector<int> best(4, 0);
    std::istringstream in(ids);
    std::string id;
    while (in >> id) {
      std::vector<int> r = WindowGeometry(id);
      if (r[2] * r[3] > best[2] * best[3]) best = r;
    }
    return best;
  }
  bool WaitForWindow(int ms = 10000) {
    return WaitFor([&] { return Window()[2] > 0; }, ms);
  }

  pid_t mPid = -1;

private:
  std::string mDir;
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
  std::vector<float> Take(int channel) const {
    size_t n = std::min(mFrames.load(), kCapacity);
    return std::vector<float>(mData[channel].begin(), mData[channel].begin() + n);
  }
  size_t Frames() const { return mFrames.load(); }

private:
  static constexpr size_t kCapacity = 44100 * 30;
  static int Process(jack_nframes_t n, void* arg) {
    Recorder* r = static_cast<Recorder*>(arg);
    size_t at = r->mFrames.load();
    for (int c = 0; c < 2; c++) {
      const float* in = static_cast<const float*>(jack_port_get_buffer(r->mPorts[c], n));
      for (jack_nframes_t i = 0; i < n && at + i < kCapacity; i++) r->mData[c][at + i] = in[i];
    }
    r->mFrames.store(at + n);
    return 0;
  }
  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[2] = {nullptr, nullptr};
  std::vector<std::vector<float>> mData;
  std::atomic<size_t> mFrames{0};
};

// Where the main window's stock menu and its items are, from the window's
// top-left corner (GTK's default theme under the test X server).
struct MenuPlaces {
  int barX = 30, barY = 10;
  int aboutY = 35, preferencesY = 60, quitY = 85, itemX = 60;
};

void Click(int x, int y) { Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"); }

void ChooseMenuItem(const std::vector<int>& win, int itemY) {
  MenuPlaces m;
  Click(win[0] + m.barX, win[1] + m.barY);
  Sleep(600);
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
  ASSERT_TRUE(recorder.Connect(10000)) << p.Out() << p.Err();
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
  ASSERT_TRUE(WaitFor([&] { return firstSound(0) + 44100 < recorder.Frames(); }, 20000)) << "no sound";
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
  ChooseMenuItem(win, MenuPlaces().aboutY);
  std::vector<int> about(4, 0);
  ASSERT_TRUE(WaitFor(
      [&] {
        std::string id = Shell("xdotool search --onlyvisible --name '^About Zq-Vexel$' 2>/dev/null | head -n1");
        if (id.empty()) return false;
        about = WindowGeometry(id);
        return about[2] > 0;
      },
      5000))
      << "no About box";
  Sleep(300);
  Click(about[0] + about[2] / 2, about[1] + about[3] - 16);
  EXPECT_TRUE(WaitFor([] { return Shell("xdotool search --onlyvisible --name '^About Zq-Vexel$'").empty(); }, 5000));
  // Quit from the menu: exit status 0, nothing on standard error.
  ChooseMenuItem(win, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(10000), 0);
  EXPECT_EQ(p.Err(), "");
  std::string report = p.Report();
  EXPECT_NE(report.find("block32="), std::string::npos) << report;
  EXPECT_NE(report.find("guiopens=1\n"), std::string::npos) << report;  // the GUI-open hook ran once
  EXPECT_NE(p.Out().find("trying to start audio stream @ 44100 sr, 512 iovs, 32 sigvs"), std::string::npos);
}

namespace {

// The preferences dialog's window {x, y, w, h}, all 0 when it is not up.
std::vector<int> PreferencesWindow() {
  std::string id = Shell("xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null | head -n1");
  if (id.empty()) return std::vector<int>(4, 0);
  return WindowGeometry(id);
}

// Clicks a control of the dialog at its resource position (x, y, w, h).
void ClickDialog(const std::vector<int>& dlg, int x, int y, int w, int h) {
  Click(dlg[0] + x + w / 2, dlg[1] + y + std::min(h, 18) / 2);
}

// Opens a pop-up list of the dialog and moves its selection by steps entries.
void PickInList(const std::vector<int>& dlg, int x, int y, int w, int steps) {
  ClickDialog(dlg, x, y, w, 18);
  Sleep(700);
  for (int i = 0; i < std::abs(steps); i++) {
    Shell(steps > 0 ? "xdotool key Down" : "xdotool key Up");
    Sleep(100);
  }
  Shell("xdotool key Return");
  Sleep(400);
}

std::vector<int> OpenPreferences(const std::vector<int>& win) {
  ChooseMenuItem(win, MenuPlaces().preferencesY);
  std::vector<int> dlg;
  WaitFor([&] { return (dlg = PreferencesWindow())[2] > 0; }, 5000);
  Sleep(300);
  return dlg;
}

// A second window titled "Zq-Vexel" (a message box) {x, y, w, h}; 0s for none.
std::vector<int> MessageBoxWindow(const Program& p) {
  std::vector<int> main = p.Window();
  std::string ids = Shell("xdotool search --onlyvisible --name '^Zq-Vexel$' 2>/dev/null");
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
  ASSERT_TRUE(WaitFor([&] { return JackPortExists("Zq-Vexel:outport 0"); }, 5000));
  std::vector<int> win = p.Window();

  // "Signal Vector Size" 32 -> 64, OK: the file is rewritten, the stream restarts.
  std::vector<int> dlg = OpenPreferences(win);
  ASSERT_GT(dlg[2], 0) << "no preferences dialog";
  EXPECT_EQ(dlg[2], 320);
  PickInList(dlg, 200, 90, 90, 1);
  ClickDialog(dlg, 192, 383, 50, 20);  // OK
  ASSERT_TRUE(WaitFor([&] { return ReadFile(p.SettingsPath()).find("sigvs=64\n") != std::string::npos; }, 5000));
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, 3000));
  EXPECT_TRUE(WaitFor([&] { return Count(p.Out(), "512 iovs, 64 sigvs\nindev = 0:system") == 1; }, 5000)) << p.Out();

  // 64 -> 128, Cancel: the settings come back and audio restarts with them.
  dlg = OpenPreferences(win);
  ASSERT_GT(dlg[2], 0);
  PickInList(dlg, 200, 90, 90, 1);
  ClickDialog(dlg, 252, 383, 50, 20);  // Cancel
  EXPECT_TRUE(WaitFor([&] { return Count(p.Out(), "64 sigvs") == 2; }, 5000)) << p.Out();
  // The dialog goes once the restart is done: the menu answers only then.
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, 5000));
  EXPECT_EQ(Count(p.Out(), "128 sigvs"), 0);
  EXPECT_NE(ReadFile(p.SettingsPath()).find("sigvs=64\n"), std::string::npos);

  // Cancel without changes does nothing.
  dlg = OpenPreferences(win);
  ASSERT_GT(dlg[2], 0);
  ClickDialog(dlg, 252, 383, 50, 20);
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, 5000));
  Sleep(800);  // time for a restart that must not come
  EXPECT_EQ(Count(p.Out(), "trying to start"), 3);

  ChooseMenuItem(win, MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(10000), 0);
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
  ASSERT_TRUE(WaitFor([&] { return JackPortExists("Zq-Vexel:outport 0"); }, 5000));
  std::vector<int> dlg = OpenPreferences(p.Window());
  ASSERT_GT(dlg[2], 0);
  // The last driver of the list (ALSA here: no device on the test machine), Apply.
  PickInList(dlg, 20, 50, 150, 2);
  ClickDialog(dlg, 132, 383, 50, 20);
  // A message box says so; the JACK stream plays again meanwhile.
  std::vector<int> box;
  ASSERT_TRUE(WaitFor([&] { return (box = MessageBoxWindow(p))[2] > 0; }, 5000)) << "no message box";
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 0"));
  Click(box[0] + box[2] / 2, box[1] + box[3] - 16);
  EXPECT_TRUE(WaitFor([&] { return MessageBoxWindow(p)[2] == 0; }, 3000));
  ClickDialog(dlg, 252, 383, 50, 20);  // Cancel
  EXPECT_TRUE(WaitFor([&] { return PreferencesWindow()[2] == 0; }, 3000));
  EXPECT_TRUE(JackPortExists("Zq-Vexel:outport 0"));
  EXPECT_NE(ReadFile(p.SettingsPath()).find("driver=0\n"), std::string::npos);
  ChooseMenuItem(p.Window(), MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(10000), 0);
  EXPECT_EQ(p.Err(), "");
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
    EXPECT_EQ(p.Wait(15000), 0) << text.substr(0, 40);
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
  char t[] = "/tmp/zqroXXXXXX";
  std::string home = mkdtemp(t);
  chmod(home.c_str(), 0755);
  Program p(home);
  chmod(p.Dir().c_str(), 0777);  // for the program's output files
  std::string out = p.Dir() + "/out.txt", err = p.Dir() + "/err.txt";
  std::string cmd = "setpriv --reuid=65534 --regid=65534 --clear-groups env XDG_CONFIG_HOME='" + home + "' XDG_RUNTIME_DIR='" + p.Dir() +
                    "' HOME=/nonexistent " + ZQ_TESTHOST + " quit:300 >" + out + " 2>" + err + "; echo $?";
  std::string status = Shell(cmd);
  EXPECT_EQ(status, "0\n");
  // Said once; (no JACK server answers this user, so no stream starts).
  EXPECT_EQ(Count(p.Err(), "running on the built-in settings"), 1) << p.Err();
  struct stat st;
  EXPECT_NE(stat((home + "/Zq-Vexel").c_str(), &st), 0);
  rmdir(home.c_str());
}

TEST(HostProgram, ABusyPluginLockLeavesTheJackClientRunning) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Recorder recorder;
  ASSERT_TRUE(recorder.Ok());
  Program p;
  // 1.5 s after launch the main thread holds the plug-in lock for 3 s.
  p.Start({"hold:1500:3000", "quit:6000"});
  ASSERT_TRUE(recorder.Connect(10000));
  EXPECT_EQ(p.Wait(20000), 0);
  EXPECT_EQ(p.Err(), "");
  // Sound, a silent stretch about as long as the hold, then sound again: the
  // client played through the hold instead of being thrown out.
  std::vector<float> out = recorder.Take(0);
  size_t at = 0;
  while (at < out.size() && out[at] != 0.5f) at++;
  size_t soundStart = at;
  while (at < out.size() && out[at] != 0.0f) at++;
  size_t silenceStart = at;
  while (at < out.size() && out[at] == 0.0f) at++;
  size_t silence = at - silenceStart;
  ASSERT_LT(soundStart, out.size());
  EXPECT_GT(silence, 44100u * 25 / 10) << "silent frames";
  EXPECT_LT(silence, 44100u * 40 / 10) << "silent frames";
  ASSERT_LT(at, out.size()) << "no sound after the hold";
  EXPECT_EQ(out[at], 0.5f);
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
  for (int i = 0; i < cycles; i++) {
    p.Start({i == 0 ? "quit:3000" : "quit:400"});
    if (i == 0) {
      EXPECT_TRUE(WaitFor(
          [] {
            std::string ports = Shell("jack_lsp 2>/dev/null");
            return ports.find(":To Zq-Vexel\n") != std::string::npos &&
                   ports.find(":From Zq-Vexel\n") != std::string::npos;
          },
          8000));
    }
    ASSERT_EQ(p.Wait(15000), 0) << "cycle " << i << "\n" << p.Err();
    ASSERT_EQ(p.Err(), "") << "cycle " << i;
  }
  EXPECT_EQ(ReadFile(p.SettingsPath()), settings);
}

TEST(HostProgram, ASecondProgramHandsItsDocumentsToTheRunningOne) {
  ZQ_SKIP_UNLESS(zqtest::HasDisplay() && zqtest::HasJack(), "needs the test run's X and JACK servers");
  Program p;
  p.Start({"first.wav"});
  ASSERT_TRUE(p.WaitForWindow());
  Sleep(300);
  EXPECT_EQ(p.RunAnother({"second.wav", "/abs/third.flac"}, 10000), 0);
  EXPECT_EQ(p.Window()[2], 640);  // still the one window
  ChooseMenuItem(p.Window(), MenuPlaces().quitY);
  EXPECT_EQ(p.Wait(10000), 0);
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  std::string report = p.Report();
  std::string expect = std::string("document=") + cwd + "/first.wav\ndocument=" + cwd +
                       "/second.wav\ndocument=/abs/third.flac\n";
  EXPECT_NE(report.find(expect), std::string::npos) << report;
  // The socket went with the program: the next one starts on its own.
  p.Start({"quit:300"});
  EXPECT_EQ(p.Wait(15000), 0);
  EXPECT_NE(p.Report().find("document="), std::string::npos);
}
