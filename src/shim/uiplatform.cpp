#include "shim/uiplatform.h"

#include "shim/dialog.h"
#include "shim/menu.h"

namespace {

ShimUiPlatform s_headless;
ShimUiPlatform* s_current = &s_headless;

template <typename T>
bool take_front(std::vector<T>& v, T* out) {
  if (v.empty()) return false;
  *out = v.front();
  v.erase(v.begin());
  return true;
}

}  // namespace

ShimUiPlatform* ShimUiPlatform_Get() { return s_current; }
void ShimUiPlatform_Set(ShimUiPlatform* platform) { s_current = platform ? platform : &s_headless; }

void ShimUiPlatform::popup_menu(HMENU menu, HWND, double, double) {
  int index = -1;
  if (take_front(script_popup, &index) && index >= 0) ShimMenu_Choose(menu, index);
}

int ShimUiPlatform::alert(const ShimAlert& alert) {
  ShimDialog_PanelRun modal;
  return message_box(alert);
}

bool ShimUiPlatform::panel(const ShimFilePanel& panel, std::vector<std::string>* paths, int* type) {
  ShimDialog_PanelRun modal;
  return file_panel(panel, paths, type);
}

int ShimUiPlatform::message_box(const ShimAlert& alert) {
  last_alert = alert;
  // Stays the answer when the script is empty, since take_front then leaves it untouched.
  int pressed = alert.cancel;
  take_front(script_buttons, &pressed);
  return pressed;
}

bool ShimUiPlatform::file_panel(const ShimFilePanel& panel, std::vector<std::string>* paths, int* type) {
  last_panel = panel;
  std::vector<std::string> chosen;
  // An empty entry is still used up. Both outputs stay unchanged on cancel.
  if (!take_front(script_paths, &chosen) || chosen.empty()) return false;
  *paths = chosen;
  *type = panel.type;
  // Only the first path is settled.
  if (panel.mode == ShimFilePanel::Save && panel.save_path) (*paths)[0] = panel.save_path(chosen[0], *type);
  return true;
}

bool ShimUiPlatform::open_uri(const std::string& target, const std::string& app) {
  opened.push_back(app.empty() ? target : app + " " + target);
  return true;
}
