#include "shim/msgbox.h"

#include <strings.h>
#include <cstdlib>
#include <cstring>

#include "shim/menu.h"
#include "shim/uiplatform.h"
#include "shim/winapi.h"

namespace {

struct Template {
  INT_PTR id = 0;
  DLGPROC proc = nullptr;
  SHIM_DialogResourceIndex* list = nullptr;
} s_template;

// The extensions of one pattern list ("*.wav;*.aif").
std::vector<std::string> pattern_extensions(const char* p) {
  std::vector<std::string> out;
  while (*p) {
    const char* dot = std::strchr(p, '.');
    if (!dot) break;
    const char* e = dot + 1;
    std::string ext;
    while (*e && *e != ';' && ext.size() < 31) ext += *e++;
    if (!ext.empty() && ext[0] != '*') out.push_back(ext);
    const char* semi = std::strchr(e, ';');
    if (!semi) break;
    p = semi + 1;
  }
  return out;
}

// The pairs of a filter list: description and pattern list.
std::vector<std::pair<std::string, std::string>> filter_pairs(const char* filters) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!filters) return out;
  while (*filters) {
    std::string desc = filters;
    filters += desc.size() + 1;
    std::string pat = filters;
    filters += pat.size() + 1;
    out.emplace_back(desc, pat);
    if (pat.empty()) break;
  }
  return out;
}

std::string extension_of(const std::string& name) {
  size_t dot = name.find_last_of("./\\");
  if (dot == std::string::npos || name[dot] != '.') return std::string();
  return name.substr(dot + 1);
}

bool same_ext(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Builds the panel's file types from a filter list; the first pair holding
// the initial file's extension is chosen. Answers, per type, the extension a
// saved name without a listed one gets: the initial file's own for the chosen
// pair, the pair's first for the others.
std::vector<std::string> set_types(ShimFilePanel* p, const char* filters) {
  std::string want = extension_of(p->name);
  std::vector<std::string> added;
  bool found = false;
  for (auto& pair : filter_pairs(filters)) {
    std::vector<std::string> exts = pattern_extensions(pair.second.c_str());
    if (exts.empty() || pair.second == "*.*") continue;
    added.push_back(exts[0]);
    for (const std::string& e : exts)
      if (!found && !want.empty() && same_ext(e, want)) {
        found = true;
        p->type = (int)p->types.size();
        added.back() = e;
      }
    p->types.emplace_back(pair.first, exts);
  }
  return added;
}

// The path a save panel writes for the typed one: a name with an extension of
// any listed type keeps it ("x.aif" while WAV is chosen); any other name gets
// the chosen type's extension.
std::string save_path(const std::vector<std::pair<std::string, std::vector<std::string>>>& types,
                      const std::vector<std::string>& added, const std::string& typed, int type) {
  if (type < 0 || type >= (int)added.size()) return typed;
  std::string have = extension_of(typed);
  if (!have.empty())
    for (const auto& t : types)
      for (const std::string& e : t.second)
        if (same_ext(e, have)) return typed;
  return typed + "." + added[(size_t)type];
}

// The initial folder and file: a folder inside the initial file wins.
void set_start(ShimFilePanel* p, const char* dir, const char* file) {
  std::string f = file ? file : "";
  size_t slash = f.rfind('/');
  if (!f.empty() && f[0] != '.' && slash != std::string::npos) {
    p->folder = slash == 0 ? "/" : f.substr(0, slash);
    p->name = f.substr(slash + 1);
  } else {
    p->folder = dir ? dir : "";
    p->name = f;
  }
}

// The stored template as a child dialog of a hidden window of its own (which
// the caller destroys), or null without a template.
HWND make_template(const Template& t, HWND* holder) {
  *holder = nullptr;
  SHIM_DialogResourceIndex* list = t.list ? t.list : SHIM_curmodule_dialogresource_head;
  SHIM_DialogResourceIndex* res = list;
  while (res && res->resid != t.id) res = res->_next;
  if (!res) return nullptr;
  *holder = SHIM_CreateDialog(nullptr, 0x400000, nullptr, nullptr, 0);
  if (!*holder) return nullptr;
  // Whatever its own flags say, the template lives inside the panel.
  SHIM_DialogResourceIndex child = *res;
  child.windowTypeFlags |= DLGFLAG_CHILD;
  child._next = nullptr;
  return SHIM_CreateDialog(&child, t.id, *holder, t.proc, 0);
}

// Runs a panel with the default modal menu as the main menu meanwhile; a save
// or open panel shows the stored template (used once) below its controls, a
// folder panel leaves it for the next of them.
bool run_panel(ShimFilePanel& panel, std::vector<std::string>* paths, int* type) {
  HWND holder = nullptr;
  if (panel.mode != ShimFilePanel::Folder) {
    Template t = s_template;
    s_template = Template();
    panel.accessory = make_template(t, &holder);
  }
  HMENU before = SHIM_GetCurrentMenu();
  ShimMenu_Retain(before);
  HMENU copy = SHIM_DuplicateMenu(SHIM_GetDefaultModalWindowMenu());
  if (copy) SHIM_SetCurrentMenu(copy);
  *type = panel.type;
  bool ok = ShimUiPlatform_Get()->panel(panel, paths, type);
  if (before) SHIM_SetCurrentMenu(before);
  ShimMenu_Release(before);
  if (copy) DestroyMenu(copy);
  if (holder) DestroyWindow(holder);  // the template hears WM_DESTROY
  panel.accessory = nullptr;
  return ok && !paths->empty();
}

bool copy_out(const std::string& path, char* out, int size) {
  if (path.empty() || !out || size <= 0 || path.size() >= (size_t)size) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

int MessageBox(HWND, const char* text, const char* caption, UINT type) {
  ShimAlert a;
  a.caption = caption ? caption : "";
  a.text = text ? text : "";
  std::vector<int> results;
  switch (type & 0xF) {
    case MB_OK: a.buttons = {"OK"}, results = {IDOK}; break;
    case MB_OKCANCEL: a.buttons = {"OK", "Cancel"}, results = {IDOK, IDCANCEL}; break;
    case MB_YESNOCANCEL: a.buttons = {"Yes", "Cancel", "No"}, results = {IDYES, IDCANCEL, IDNO}; break;
    case MB_YESNO: a.buttons = {"Yes", "No"}, results = {IDYES, IDNO}; break;
    case MB_RETRYCANCEL: a.buttons = {"Retry", "Cancel"}, results = {IDRETRY, IDCANCEL}; break;
    default: return 0;
  }
  // Dismissing means Cancel where there is one, else the last button (OK, No).
  a.cancel = (int)results.size() - 1;
  for (size_t i = 0; i < results.size(); ++i)
    if (results[i] == IDCANCEL) a.cancel = (int)i;
  // The Win32 default-button bits count in Win32's button order (Yes, No, Cancel).
  int def = (type & MB_DEFBUTTON3) ? 2 : (type & MB_DEFBUTTON2) ? 1 : 0;
  if ((type & 0xF) == MB_YESNOCANCEL) def = def == 1 ? 2 : def == 2 ? 1 : 0;
  a.default_button = def < (int)results.size() ? def : 0;
  switch (type & 0xF0) {
    case MB_ICONSTOP: a.icon = ShimAlert::Error; break;
    case MB_ICONQUESTION: a.icon = ShimAlert::Question; break;
    case MB_ICONEXCLAMATION: a.icon = ShimAlert::Warning; break;
    case MB_ICONINFORMATION: a.icon = ShimAlert::Info; break;
    default: break;
  }
  int pressed = ShimUiPlatform_Get()->alert(a);
  if (pressed < 0 || pressed >= (int)results.size()) pressed = a.cancel;
  return results[(size_t)pressed];
}

std::vector<std::string> ShimFilter_Extensions(const char* filters, const char* preferred) {
  std::vector<std::string> out;
  for (auto& pair : filter_pairs(filters))
    for (const std::string& e : pattern_extensions(pair.second.c_str())) {
      if (preferred && same_ext(e, preferred))
        out.insert(out.begin(), e);
      else
        out.push_back(e);
    }
  return out;
}

void BrowseFile_SetTemplate(INT_PTR dlgid, DLGPROC proc, SHIM_DialogResourceIndex* reslist) {
  s_template = Template{dlgid, proc, reslist};
}

bool BrowseForSaveFile(const char* title, const char* initial_dir, const char* initial_file, const char* filters,
                       char* path_out, int size) {
  ShimFilePanel p;
  p.mode = ShimFilePanel::Save;
  p.title = title ? title : "";
  set_start(&p, initial_dir, initial_file);
  std::vector<std::string> added = set_types(&p, filters);
  p.save_path = [types = p.types, added](const std::string& typed, int type) {
    return save_path(types, added, typed, type);
  };
  std::vector<std::string> paths;
  int type = 0;
  if (!run_panel(p, &paths, &type)) return false;
  return copy_out(paths[0], path_out, size);
}

char* BrowseForFiles(const char* title, const char* initial_dir, const char* initial_file, bool allow_multiple,
                     const char* filters) {
  ShimFilePanel p;
  p.mode = ShimFilePanel::Open;
  p.title = title ? title : "";
  p.multiple = allow_multiple;
  set_start(&p, initial_dir, initial_file);
  set_types(&p, filters);
  std::vector<std::string> paths;
  int type = 0;
  if (!run_panel(p, &paths, &type)) return nullptr;
  // A path that does not fit is never handed back cut short.
  for (const std::string& s : paths)
    if (s.empty() || s.size() > kShimMaxPanelPath) return nullptr;
  std::string list;
  if (paths.size() == 1) {
    list = paths[0];
    list.push_back('\0');
  } else {
    list.push_back('\0');
    for (const std::string& s : paths) {
      list += s;
      list.push_back('\0');
    }
  }
  list.push_back('\0');
  char* out = (char*)std::malloc(list.size());
  if (out) std::memcpy(out, list.data(), list.size());
  return out;
}

bool BrowseForDirectory(const char* title, const char* initial_dir, char* path_out, int size) {
  ShimFilePanel p;
  p.mode = ShimFilePanel::Folder;
  p.title = title ? title : "";
  p.folder = initial_dir ? initial_dir : "";
  std::vector<std::string> paths;
  int type = 0;
  if (!run_panel(p, &paths, &type)) return false;
  return copy_out(paths[0], path_out, size);
}
