// Helpers of the GTK backend tests: start GTK on the test display, turn the
// event loop until something happened, run xdotool and friends.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shim/types.h"

typedef struct _GtkWidget GtkWidget;
typedef struct _GThread GThread;

// Starts GTK once; false when there is no display (the test then skips).
bool display_start();
// Runs the event loop until done() or ms milliseconds of real time passed;
// done()'s last answer. The default only bounds a hang: a wait for something
// that must happen, however slowly a loaded machine gets to it.
constexpr int kHangMs = 120000;
bool pump_until(const std::function<bool()>& done, int ms = kHangMs);
// Runs a shell command of the test and returns its standard output.
std::string run(const std::string& cmd);
// The same while the event loop keeps running, until the command ends.
std::string run_pumping(const std::string& cmd);
// Runs xdotool with these arguments (pointer moves, clicks, keys) while the
// event loop keeps running, and returns once GTK has handled the input it made
// and the messages that posted were delivered; xdotool's output.
std::string input_pumping(const std::string& xdotool_args);
// Returns once GTK has handled the input the X server had sent us when called
// (the server has handled what was sent to it, say by XSync on another
// connection) and the messages that posted were delivered.
void input_handled();
// A run of a timer, from the event loop that ran it (monotonic us): when it
// fell due and the loop time it ran at. The loop makes a timer's next run fall
// due its period after the loop time of its last, however late a loaded
// machine gets to either.
struct TimerTick {
  int64_t due;  // -1 for a run outside any source of the loop
  int64_t ran;
};
// The run of the loop's source running now.
TimerTick current_tick();
// The shortest time between two of the runs' loop times, in ms.
double shortest_gap_ms(const std::vector<TimerTick>& ticks);
// The period each run fell due after the one before (its due time less that
// one's loop time, ms): of these, the one farthest from want_ms (want_ms for
// fewer than two runs).
double farthest_period_ms(const std::vector<TimerTick>& ticks, double want_ms);
// Starts a shell command of the test on a thread of its own, for a loop that
// is about to run modally; the caller joins it (g_thread_join).
GThread* run_in_thread(const std::string& cmd);
// The X window id of the visible top-level window with this exact title, or 0.
long window_id(const std::string& title);
// Returns once the window of widget wd has laid out and painted a frame asked
// for now, and the X server has carried out its drawing: what the window shows
// on screen is then what it held when called.
void wait_drawn(GtkWidget* wd);
// Where an X window stands among the root window's children, bottom first (-1: not there).
int stacking_place(long xid);
// True once the X server shows the top-level window of widget wd, so that it
// can take the focus and keys.
bool shown_on_server(GtkWidget* wd);
// Where a window's own X window lies on the root window, in X coordinates.
void screen_origin(HWND w, int* x, int* y);
// The colour on screen (0xRRGGBB) at a point of a window, from its top left;
// kNoPixel, which no colour equals, when it cannot be read (a point off the
// screen also fails the test).
constexpr unsigned kNoPixel = 0xFF000000u;
unsigned screen_pixel(HWND w, int x, int y);
// Drags a text/uri-list from a window of its own, with real pointer moves, and
// drops it at the root-window point (x, y) once the target accepted it;
// returns when the target has taken it: true, or false when the drag was
// cancelled (then it was tried three times).
bool drag_uri_onto(const char* uri_list, int x, int y);
// Where a widget's top-left corner lies on the X root window; false until it is mapped.
bool widget_origin(GtkWidget* wd, int* x, int* y);
// A real click in the middle of a widget, once it is mapped and laid out;
// returns once GTK has handed the release to a widget there (true), so that
// the click's effects can be looked at. Never clicks twice: a click that does
// not arrive fails the test.
bool click_widget(GtkWidget* wd);
// The same at a point of the X root window (the widget there laid out already).
bool click_at_root(int x, int y);
// The darkest grey level (0..1) of a rectangle of an image file.
double darkest(const std::string& png, int x, int y, int w, int h);

// A test of windows on the display: skipped (failed under CI) without one;
// the message recorder (shim/recorder.h) is cleared before and every frame
// destroyed after.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// A display test with the window layer's GTK user interface installed and
// the application initialised (menus, panels, the key filter).
class AppDisplayTest : public DisplayTest {
 protected:
  void SetUp() override;
};
