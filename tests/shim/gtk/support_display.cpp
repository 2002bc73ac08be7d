#include "display.h"

#include <gtk/gtk.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "shim/gtk/gtk_platform.h"
#include "shim/timers.h"

bool display_start() {
  static bool ok = std::getenv("DISPLAY") && ShimGtk_Init(nullptr, nullptr);
  return ok;
}

bool pump_until(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    SHIM_RunRunLoop(10);
  }
  return done();
}

std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs a command while the event loop keeps turning (xdotool waits on our windows).
std::string run_pumping(const std::string& cmd) {
  struct Job {
    std::string out;
    std::atomic<bool> done{false};
  } job;
  GThread* t = g_thread_new(
      "xdotool",
      [](gpointer p) -> gpointer {
        auto* j = (std::pair<Job*, std::string>*)p;
        j->first->out = run(j->second);
        j->first->done = true;
        delete j;
        return nullptr;
      },
      new std::pair<Job*, std::string>(&job, cmd));
  pump_until([&] { return job.done.load(); }, 10000);
  g_thread_join(t);
  return job.out;
}

long window_id(const std::string& title) {
  std::string out = run_pumping("xdotool search --sync --onlyvisible --name '^" + title + "$' 2>/dev/null");
  return std::strtol(out.c_str(), nullptr, 10);
}

void screen_origin(HWND w, int* x, int* y) {
  GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(w);
  *x = *y = -1;
  if (wd && gtk_widget_get_window(wd)) gdk_window_get_origin(gtk_widget_get_window(wd), x, y);
}
