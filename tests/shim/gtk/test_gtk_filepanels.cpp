// The save and open panels on a real X server, answered with real keys
// (xdotool): a save panel settles the file's name before it closes and asks
// before it replaces a file; an open panel starts on the initial file.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "display.h"
#include "shim/app.h"
#include "shim/gtk/gtk_app.h"
#include "shim/msgbox.h"
#include "tempdir.h"
#include "textio.h"

// X11 last: its macros (None, Bool) would clash with the layer's names.
#include <gdk/gdkx.h>

namespace {

const char kFilters[] = "WAV\0*.wav\0AIFF\0*.aif;*.aiff\0\0";

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The mapped top-level window with this title, or null.
GtkWindow* mapped_window(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(t->data)) && title == (gtk_window_get_title(GTK_WINDOW(t->data)) ?: ""))
      found = GTK_WINDOW(t->data);
  g_list_free(tops);
  return found;
}

// The mapped question (a message dialog) standing over the panel, or null.
GtkWindow* mapped_question(GtkWindow* panel) {
  GtkWindow* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* t = tops; t; t = t->next)
    if (GTK_IS_MESSAGE_DIALOG(t->data) && gtk_widget_get_mapped(GTK_WIDGET(t->data)) &&
        gtk_window_get_transient_for(GTK_WINDOW(t->data)) == panel)
      found = GTK_WINDOW(t->data);
  g_list_free(tops);
  return found;
}

long xid_of(GtkWindow* w) { return (long)gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(w))); }

// xdotool key names that type the text.
std::string keys_for(const std::string& text) {
  std::string k;
  for (char c : text) k += c == '.' ? "period " : c == '_' ? "underscore " : std::string(1, c) + " ";
  return k;
}

// Types a name into a save panel and answers the question that comes up,
// from the panel's own loop; declining closes the panel with Escape after
// looking at it.
struct SaveDriver {
  std::string title, typed;
  bool accept = false;
  int state = 0;
  bool running = true;
  std::string question;     // the question's text, once it was shown
  bool open_after = false;  // the panel stayed open after the refusal
  std::string name_after;   // the name the panel showed then
  std::vector<GThread*> threads;

  void keys(GtkWindow* w, const std::string& k) {
    threads.push_back(
        run_in_thread("sleep 0.3; xdotool windowfocus --sync " + std::to_string(xid_of(w)) + " key --delay 60 " + k));
  }
};

gboolean save_tick(gpointer data) {
  auto* d = (SaveDriver*)data;
  GtkWindow* panel = mapped_window(d->title);
  GtkWindow* q = panel ? mapped_question(panel) : nullptr;
  if (d->state == 0 && panel) {
    d->keys(panel, "ctrl+a BackSpace " + keys_for(d->typed) + "Return");
    d->state = 1;
  } else if (d->state == 1 && q) {
    gchar* text = nullptr;
    g_object_get(q, "text", &text, nullptr);
    d->question = text ? text : "?";
    g_free(text);
    d->keys(q, d->accept ? "Return" : "Escape");
    d->state = d->accept ? 3 : 2;
  } else if (d->state == 2 && panel && !q) {
    d->open_after = true;
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(panel));
    d->name_after = name ? name : "";
    g_free(name);
    d->keys(panel, "Escape");
    d->state = 3;
  }
  if (d->state == 3) d->running = false;
  return d->running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

using FilePanels = AppDisplayTest;

TEST_F(FilePanels, SaveAsReplacesAFileOfTheSettledNameOnlyWhenTheUserSaysSo) {
  struct Case {
    const char* typed;
    bool accept;
    bool dangling;  // take.wav is a link to a file that is not there
  } cases[] = {{"take", false, false},
               {"take", true, false},
               {"take.wav", false, false},
               {"take.wav", true, false},
               {"take", false, true}};
  // A folder of each case stays until the end: GTK's file list loses the
  // strings it kept for a file that leaves a folder it still watches.
  zqtest::TempDir root("zq save panel ");
  int n = 0;
  for (const Case& c : cases) {
    std::string what = std::string("typed \"") + c.typed + "\", " + (c.accept ? "replace" : "keep") +
                       (c.dangling ? ", a dangling link" : "");
    std::string folder = root.Path() + "/case " + std::to_string(++n);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0) << what;
    std::string take = folder + "/take.wav";
    if (c.dangling)
      ASSERT_EQ(symlink("gone.wav", take.c_str()), 0);
    else
      write_file(take, "the earlier recording");
    SaveDriver drv;
    drv.title = "Save As";
    drv.typed = c.typed;
    drv.accept = c.accept;
    guint tick = g_timeout_add(50, save_tick, &drv);
    char out[1024] = "untouched";
    bool ok = BrowseForSaveFile("Save As", folder.c_str(), "first.wav", kFilters, out, sizeof out);
    if (drv.running) g_source_remove(tick);
    for (GThread* t : drv.threads) g_thread_join(t);
    // The caller writes the document where the panel said.
    if (ok) write_file(out, "the new document");
    EXPECT_NE(drv.question.find("take.wav"), std::string::npos) << what << ": the question names the file";
    if (c.accept) {
      EXPECT_TRUE(ok) << what;
      EXPECT_EQ(std::string(out), take) << what;
      EXPECT_EQ(zqtest::ReadFile(take), "the new document") << what;
    } else {
      EXPECT_FALSE(ok) << what;
      EXPECT_STREQ(out, "untouched") << what;
      EXPECT_TRUE(drv.open_after) << what << ": the panel stays open";
      EXPECT_EQ(drv.name_after, "take.wav") << what << ": the panel shows the name it asked about";
      if (c.dangling) {
        char target[64] = "";
        EXPECT_GT(readlink(take.c_str(), target, sizeof target - 1), 0) << what << ": the link stays";
        EXPECT_STREQ(target, "gone.wav") << what;
      } else {
        EXPECT_EQ(zqtest::ReadFile(take), "the earlier recording") << what;
      }
    }
  }
}

// Presses Return once the panel shows the initial file selected, Escape
// when it never does.
struct OpenDriver {
  std::string title;
  int ticks = 0;
  bool selected = false;
  GThread* thread = nullptr;
};

gboolean open_tick(gpointer data) {
  auto* d = (OpenDriver*)data;
  GtkWindow* panel = mapped_window(d->title);
  if (!panel) return G_SOURCE_CONTINUE;
  gchar* sel = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(panel));
  d->selected = sel != nullptr;
  g_free(sel);
  if (!d->selected && ++d->ticks < 200) return G_SOURCE_CONTINUE;
  d->thread = run_in_thread("sleep 0.3; xdotool windowfocus --sync " + std::to_string(xid_of(panel)) + " key " +
                            (d->selected ? "Return" : "Escape"));
  return G_SOURCE_REMOVE;
}

TEST_F(FilePanels, OpenPanelStartsOnTheInitialFile) {
  zqtest::TempDir dir("zq open panel ");
  for (const char* name : {"first.wav", "second.wav", "third.wav"}) write_file(dir.Path() + "/" + name, "RIFF");
  OpenDriver drv;
  drv.title = "Open Take";
  g_timeout_add(50, open_tick, &drv);
  char* list = BrowseForFiles("Open Take", dir.Path().c_str(), "second.wav", false, kFilters);
  if (drv.thread) g_thread_join(drv.thread);
  EXPECT_TRUE(drv.selected) << "the initial file was selected";
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::string(list), dir.Path() + "/second.wav");
  std::free(list);
}

}  // namespace
