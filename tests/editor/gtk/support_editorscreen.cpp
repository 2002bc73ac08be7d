/*
 * Brings up display, desktop, folder and plug-in in that order, and turns the plug-in's reports
 * into test failures.
 */
#include "editorscreen.h"

#include "needs.h"
#include "shim/gtk/display.h"
#include "shim/gtk/gtk_app.h"
#include "support_editor.h"

namespace edittest {

void EditorOnScreen::StartEditor(std::function<void(int width, int height)> fitWindow) {
  ZQ_NEEDS_DISPLAY();
  ASSERT_TRUE(display_start());
  // A static initialiser runs once per process, however many tests call this.
  static bool desktop = (ShimGtkUi_Install(), true);
  (void)desktop;
  mDir = TempDir();
  mPlug.reset(static_cast<Vexel*>(MakePlug(nullptr, nullptr, std::move(fitWindow))));
  mPlug->SetReporter([](const std::string& m) { ADD_FAILURE() << m; });
}

}  // namespace edittest
