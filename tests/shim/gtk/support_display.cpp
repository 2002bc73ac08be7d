#include "display.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "drag_window.h"
#include "needs.h"
#include "shim/app.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/recorder.h"
#include "shim/timers.h"
#include "textio.h"

// Xlib last: its macros (None, Bool) would clash with the layer's names.
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

bool display_start() {
  static bool ok = std::getenv("DISPLAY") && ShimGtk_Init(nullptr, nullptr);
  return ok;
}

bool pump_until(const std::function<bool()>& done, int ms) {
  // Real time: a turn of the loop asked for 10 ms takes much longer on a loaded machine.
  const gint64 end = g_get_monotonic_time() + (gint64)ms * 1000;
  while (g_get_monotonic_time() < end) {
    if (done()) return true;
    SHIM_RunRunLoop(10);
  }
  return done();
}

std::string run(const std::string& cmd) { return zqtest::Shell(cmd); }

// Runs a command while the event loop keeps turning (xdotool waits on our windows).
TimerTick current_tick() {
  GSource* source = g_main_current_source();
  if (!source) return TimerTick{-1, g_get_monotonic_time()};
  return TimerTick{g_source_get_ready_time(source), g_source_get_time(source)};
}

double shortest_gap_ms(const std::vector<TimerTick>& ticks) {
  int64_t shortest = INT64_MAX;
  for (size_t i = 1; i < ticks.size(); ++i) shortest = std::min(shortest, ticks[i].ran - ticks[i - 1].ran);
  return shortest / 1000.0;
}

double farthest_period_ms(const std::vector<TimerTick>& ticks, double want_ms) {
  double far = want_ms;
  for (size_t i = 1; i < ticks.size(); ++i) {
    double period = (ticks[i].due - ticks[i - 1].ran) / 1000.0;
    if (std::abs(period - want_ms) > std::abs(far - want_ms)) far = period;
  }
  return far;
}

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
  // Until it ends, however long that takes: the command may wait on our windows.
  while (!job.done) SHIM_RunRunLoop(10);
  g_thread_join(t);
  return job.out;
}

GThread* run_in_thread(const std::string& cmd) {
  return g_thread_new(
      "command",
      [](gpointer p) -> gpointer {
        std::string* c = (std::string*)p;
        run(*c);
        delete c;
        return nullptr;
      },
      new std::string(cmd));
}

// Asks until the window is there, the event loop turning meanwhile.
long window_id(const std::string& title) {
  long xid = 0;
  pump_until([&] {
    xid = std::strtol(zqtest::XdoFirst("--onlyvisible --name '^" + title + "$'").c_str(), nullptr, 10);
    return xid != 0;
  });
  return xid;
}

std::string input_pumping(const std::string& xdotool_args) {
  // xdotool syncs with the server as it closes its connection: when it ends,
  // the server has handled its input and sent us the events.
  std::string out = run_pumping("xdotool " + xdotool_args);
  input_handled();
  return out;
}

void input_handled() {
  // Our own round trip comes back behind those events; then GTK handles them,
  // and the messages they posted are delivered.
  gdk_display_sync(gdk_display_get_default());
  if (!pump_until([] { return !gdk_events_pending(); })) ADD_FAILURE() << "GTK never handled the input";
  SHIM_MessageQueue_Flush();
}

void wait_drawn(GtkWidget* wd) {
  GtkWidget* top = gtk_widget_get_toplevel(wd);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(top);
  if (!clock) {
    ADD_FAILURE() << "the window to wait on is not shown";
    return;
  }
  // The frame asked for now lays out and paints whatever came before it.
  int painted = 0;
  gulong id =
      g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer n) { ++*(int*)n; }), &painted);
  gtk_widget_queue_draw(top);
  if (!pump_until([&] { return painted > 0; })) ADD_FAILURE() << "the window never drew a frame";
  g_signal_handler_disconnect(clock, id);
  // The X server has carried out the drawing before anyone reads the screen.
  gdk_display_sync(gtk_widget_get_display(top));
}

int stacking_place(long xid) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return -1;
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  int place = -1;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n))
    for (unsigned i = 0; i < n; ++i)
      if ((long)kids[i] == xid) place = (int)i;
  if (kids) XFree(kids);
  XCloseDisplay(dpy);
  return place;
}

bool shown_on_server(GtkWidget* wd) {
  GdkWindow* gw = wd ? gtk_widget_get_window(gtk_widget_get_toplevel(wd)) : nullptr;
  if (!gw || !gtk_widget_get_mapped(wd)) return false;
  GdkDisplay* gd = gdk_window_get_display(gw);
  XWindowAttributes a{};
  gdk_x11_display_error_trap_push(gd);
  bool got = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(gd), GDK_WINDOW_XID(gw), &a);
  return gdk_x11_display_error_trap_pop(gd) == 0 && got && a.map_state == IsViewable;
}

void screen_origin(HWND w, int* x, int* y) {
  GtkWidget* wd = (GtkWidget*)ShimGtk_Widget(w);
  *x = *y = -1;
  if (wd && gtk_widget_get_window(wd)) gdk_window_get_origin(gtk_widget_get_window(wd), x, y);
}

unsigned screen_pixel(HWND w, int x, int y) {
  int ox, oy;
  screen_origin(w, &ox, &oy);
  GdkWindow* root = gdk_get_default_root_window();
  int rx = ox + x, ry = oy + y;
  // The server answers a read off the screen with an X error, which ends the program.
  if (rx < 0 || ry < 0 || rx >= gdk_window_get_width(root) || ry >= gdk_window_get_height(root)) {
    ADD_FAILURE() << "(" << x << ", " << y << ") of the window lies off the screen, at (" << rx << ", " << ry << ")";
    return kNoPixel;
  }
  GdkPixbuf* pb = gdk_pixbuf_get_from_window(root, rx, ry, 1, 1);
  if (!pb) return kNoPixel;
  const guchar* p = gdk_pixbuf_read_pixels(pb);
  unsigned c = (p[0] << 16) | (p[1] << 8) | p[2];
  g_object_unref(pb);
  return c;
}

namespace {
// The drag source's answer: the list it was made with.
void offer_uri(GtkWidget*, GdkDragContext*, GtkSelectionData* sel, guint, guint, gpointer data) {
  const char* list = (const char*)data;
  gtk_selection_data_set(sel, gtk_selection_data_get_target(sel), 8, (const guchar*)list, (gint)strlen(list));
}

// A drag of the source box, from its start until the source let go of it.
struct DragRun {
  GdkDragContext* context = nullptr;  // held from the start on
  bool ended = false;
  bool failed = false;  // cancelled or refused: nothing was dropped
};
void drag_began(GtkWidget*, GdkDragContext* ctx, gpointer data) {
  auto* run = (DragRun*)data;
  if (!run->context) run->context = (GdkDragContext*)g_object_ref(ctx);
}
void drag_ended(GtkWidget*, GdkDragContext*, gpointer data) { ((DragRun*)data)->ended = true; }
// TRUE: no animation of the icon flying back, which would stay on the screen
// once the test no longer runs its event loop.
gboolean drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer data) {
  ((DragRun*)data)->failed = true;
  return TRUE;
}

// One drag of the list onto (tx, ty): true when it was dropped there.
bool drag_uri_once(const char* uri_list, int tx, int ty) {
  GtkWidget* box = drag_source_box(700, 100, 120, "text/uri-list");
  GtkWidget* src = gtk_widget_get_toplevel(box);
  DragRun drag;
  g_signal_connect(box, "drag-data-get", G_CALLBACK(offer_uri), (gpointer)uri_list);
  g_signal_connect(box, "drag-begin", G_CALLBACK(drag_began), &drag);
  g_signal_connect(box, "drag-end", G_CALLBACK(drag_ended), &drag);
  g_signal_connect(box, "drag-failed", G_CALLBACK(drag_failed), &drag);
  gtk_widget_show_all(src);
  pump_until([&] { return gtk_widget_get_mapped(box); });
  SHIM_RunRunLoop(100);
  int sx, sy;
  gdk_window_get_origin(gtk_widget_get_window(src), &sx, &sy);
  std::ostringstream cmd;
  cmd << "xdotool mousemove --sync " << sx + 60 << " " << sy + 60 << " mousedown 1";
  for (int i = 1; i <= 10; ++i)
    cmd << " mousemove --sync " << sx + 60 + (tx - sx - 60) * i / 10 << " " << sy + 60 + (ty - sy - 60) * i / 10
        << " sleep 0.05";
  cmd << " mousemove --sync " << tx + 1 << " " << ty << " sleep 0.1";
  run_pumping(cmd.str());
  // The target answers each position once its event loop comes to it (a
  // program drawing a slow frame answers late), and the source sends the
  // next one only then: the button let go before the target accepted cancels
  // the drag. Accepted, the last step lands where the drop belongs.
  pump_until([&] { return drag.ended || (drag.context && gdk_drag_context_get_selected_action(drag.context) != 0); });
  run_pumping("xdotool mousemove --sync " + std::to_string(tx) + " " + std::to_string(ty) + " sleep 0.1 mouseup 1");
  // The source stays until the target has taken the list and finished.
  pump_until([&] { return drag.ended; });
  if (drag.context) g_object_unref(drag.context);
  gtk_widget_destroy(src);
  // Its windows go from the screen before anything else is read off it.
  SHIM_RunRunLoop(100);
  return drag.ended && !drag.failed;
}
}  // namespace

bool drag_uri_onto(const char* uri_list, int tx, int ty) {
  // The source cannot always tell whether the target accepted: the release
  // that comes before the target's answer to the last position (a loaded
  // machine answers late) cancels the drag, and the target gets nothing.
  // Such a drag is made again, three times at most.
  for (int attempt = 0; attempt < 3; attempt++)
    if (drag_uri_once(uri_list, tx, ty)) return true;
  return false;
}

// Where a widget's top-left corner lies on the X root window.
bool widget_origin(GtkWidget* wd, int* x, int* y) {
  GdkWindow* gw = wd ? gtk_widget_get_window(wd) : nullptr;
  if (!gw || !gtk_widget_get_mapped(wd)) return false;
  gdk_window_get_origin(gw, x, y);
  if (!gtk_widget_get_has_window(wd)) {
    GtkAllocation a;
    gtk_widget_get_allocation(wd, &a);
    *x += a.x;
    *y += a.y;
  }
  return true;
}

namespace {
// The last button release GTK handed to a widget, on the root window.
struct Release {
  int count = 0;
  double x = 0, y = 0;
};
Release g_release;
gboolean note_release(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* e = (GdkEventButton*)g_value_get_boxed(&values[1]);
  g_release.count++;
  g_release.x = e->x_root;
  g_release.y = e->y_root;
  return TRUE;
}
}  // namespace

bool click_widget(GtkWidget* wd) {
  // Laid out: a widget shown with its window has a place of one pixel until
  // its first layout, which a loaded machine can hold back for seconds.
  int x = -1, y = -1;
  GtkAllocation a;
  bool placed = pump_until([&] {
    gtk_widget_get_allocation(wd, &a);
    return a.width > 1 && a.height > 1 && widget_origin(wd, &x, &y);
  });
  if (!placed) {
    ADD_FAILURE() << "the widget to click was never laid out";
    return false;
  }
  return click_at_root(x + a.width / 2, y + a.height / 2);
}

bool click_at_root(int cx, int cy) {
  static gulong hook = g_signal_add_emission_hook(g_signal_lookup("button-release-event", GTK_TYPE_WIDGET), 0,
                                                  note_release, nullptr, nullptr);
  (void)hook;
  int before = g_release.count;
  // From the corner: a synced move to where the pointer is already waits for a motion that never comes.
  run_pumping("xdotool mousemove 0 0 mousemove --sync " + std::to_string(cx) + " " + std::to_string(cy) + " click 1");
  // Handed on once its release reached the widget (or a widget around it,
  // or the grab's): the caller then looks at the click's effects.
  if (!pump_until([&] { return g_release.count > before && g_release.x == cx && g_release.y == cy; })) {
    ADD_FAILURE() << "the click at (" << cx << ", " << cy << ") reached no widget";
    return false;
  }
  return true;
}

// The darkest grey level (0..1) of a rectangle of an image file.
double darkest(const std::string& png, int x, int y, int w, int h) {
  char cmd[512];
  std::snprintf(cmd, sizeof cmd,
                "convert %s -crop %dx%d+%d+%d +repage -colorspace Gray -format '%%[fx:minima]' info:", png.c_str(), w,
                h, x, y);
  return std::atof(run(cmd).c_str());
}

void DisplayTest::SetUp() {
  ZQ_SKIP_UNLESS(display_start(), "no X display, or GTK cannot open it");
  Recorder::get().clear();
}

void AppDisplayTest::SetUp() {
  DisplayTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  ShimGtkUi_Install();
  ShimApp_Init();
}

void DisplayTest::TearDown() {
  for (HWND f : ShimFrame_List()) DestroyWindow(f);
  SHIM_RunRunLoop(20);
  Recorder::get().clear();
}
