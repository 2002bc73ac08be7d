// What the editor's own window costs on the display with a 3-minute stereo
// document: 10 s untouched and stopped, then 10 s playing (the audio thread
// stood in for by a thread of this program that processes blocks of 32
// frames at the pace of a 44.1 kHz device, 512 frames per period). Printed:
// the frames the window drew and the CPU time of the whole process (GUI,
// rendering and playback) as a share of one core. Aims: stopped below 5 %,
// playing below 60 %. Needs an X display with OpenGL (Xvfb and Mesa's
// software renderer will do); scripts/bench provides one. Not a Google
// Benchmark: it measures a process over wall-clock time, so it takes and
// ignores the benchmark library's arguments.
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "editor/vexel.h"
#include "fx/igraphics.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"

namespace {

const int kRate = 44100, kSeconds = 180, kPeriod = 512, kSubBlock = 32;
const int kMeasureMs = 10000;

// A stereo 32-bit float WAV of tones and noise; its path (empty on failure).
std::string WriteDocument() {
  char path[] = "/tmp/zq-bench-window-XXXXXX.wav";
  int fd = mkstemps(path, 4);
  if (fd < 0) return "";
  close(fd);
  SF_INFO info = {};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path, SFM_WRITE, &info);
  if (!f) return "";
  std::vector<double> chunk(2 * 4096);
  unsigned noise = 1;
  for (long pos = 0; pos < long(kSeconds) * kRate; pos += 4096) {
    for (int i = 0; i < 4096; i++) {
      double t = double(pos + i) / kRate;
      noise = noise * 1664525u + 1013904223u;
      double n = 0.05 * ((noise >> 8) / 16777216.0 - 0.5);
      chunk[2 * i] = 0.3 * std::sin(2 * M_PI * 440 * t) + n;
      chunk[2 * i + 1] = 0.3 * std::sin(2 * M_PI * 1320 * t) + n;
    }
    sf_writef_double(f, chunk.data(), 4096);
  }
  sf_close(f);
  return path;
}

double CpuSeconds() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The host's audio callback, paced like a device: periods of 512 frames,
// each processed in sub-blocks of 32.
class Player {
 public:
  explicit Player(Vexel* plug) : mPlug(plug), mThread([this] { Run(); }) {}
  ~Player() {
    mStop = true;
    mThread.join();
  }

 private:
  void Run() {
    std::vector<double> in[2], out[2];
    for (int c = 0; c < 2; c++) in[c].assign(kSubBlock, 0.0), out[c].assign(kSubBlock, 0.0);
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(long(1e6 * kPeriod / kRate));
    while (!mStop) {
      for (int done = 0; done < kPeriod; done += kSubBlock) {
        double* ins[2] = {in[0].data(), in[1].data()};
        double* outs[2] = {out[0].data(), out[1].data()};
        mPlug->LockMutexAndProcessDoubleReplacing(ins, outs, kSubBlock);
      }
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  Vexel* mPlug;
  std::atomic<bool> mStop{false};
  std::thread mThread;
};

// Runs the window's loop for ms and prints what it drew and cost.
void Measure(IGraphics* gui, const char* what) {
  long frames = gui->FramesDrawn();
  double cpu = CpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  SHIM_RunRunLoop(kMeasureMs);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double share = 100.0 * (CpuSeconds() - cpu) / wall;
  printf("%s window: %ld frames drawn in %.0f s, CPU %.1f %% of one core\n", what, gui->FramesDrawn() - frames, wall,
         share);
  fflush(stdout);
}

// Runs the loop until the window has shown everything it has to (a frame
// drawn, then none for a second), at most limitMs; false when it never
// settled.
bool Settle(IGraphics* gui, int limitMs) {
  long frames = -1;
  int quiet = 0;
  for (int waited = 0; waited < limitMs; waited += 100) {
    SHIM_RunRunLoop(100);
    quiet = gui->FramesDrawn() > 0 && gui->FramesDrawn() == frames ? quiet + 100 : 0;
    frames = gui->FramesDrawn();
    if (quiet >= 1000) return true;
  }
  return false;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY") || !ShimGtk_Init(nullptr, nullptr)) {
    printf("bench_windowcpu: no X display, skipped\n");
    return 0;
  }
  ShimGtkUi_Install();
  std::string path = WriteDocument();
  if (path.empty()) {
    fprintf(stderr, "bench_windowcpu: could not write the document\n");
    return 1;
  }
  std::unique_ptr<Vexel> plug(static_cast<Vexel*>(MakePlug(nullptr, nullptr, nullptr)));
  plug->SetReporter([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); });
  bool opened = plug->OpenFile(path);
  unlink(path.c_str());
  IGraphics* gui = plug->GetGUI();
  if (!opened || !gui) {
    fprintf(stderr, "bench_windowcpu: the editor could not open its document\n");
    return 1;
  }
  HWND frame = ShimFrame_Create(40, 40, gui->Width(), gui->Height(), SHIM_FRAME_TITLED, nullptr);
  HWND content = ShimFrame_Content(frame);
  if (!gui->OpenWindow(content)) {
    printf("bench_windowcpu: no OpenGL 2 view, skipped\n");
    DestroyWindow(frame);
    return 0;
  }
  ShowWindow(content, SW_SHOW);
  if (!Settle(gui, 60000)) fprintf(stderr, "bench_windowcpu: the window kept drawing before the measure\n");
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  printf("machine: %ld cores, load average %.1f before the run\n", sysconf(_SC_NPROCESSORS_ONLN), load[0]);
  Measure(gui, "idle");
  {
    Player player(plug.get());
    plug->SetParameterFromGUI(Vexel::kPlayStop, 1.0);
    Measure(gui, "playing");
    plug->SetParameterFromGUI(Vexel::kPlayStop, 0.0);
  }
  getloadavg(load, 3);
  printf("machine: load average %.1f after the run\n", load[0]);
  plug.reset();
  DestroyWindow(frame);
  SHIM_RunRunLoop(20);
  return 0;
}
