// A text field's own look through GTK CSS: face, weight, size and colours,
// taken at once (the theme's transitions off).
#include <cstdio>
#include <string>

#include "shim/gtk/gdi_internal.h"
#include "shim/gtk/gtk_internal.h"

namespace {

// A field's style becomes one CSS rule for its entry, carried by a provider that is replaced whole
// on each call. The object data under this key remembers the provider in use, so the next call can
// take it off before adding its own.
constexpr char kFieldCssKey[] = "shim-field-css";

std::string CssColour(std::uint32_t argb) {
  char s[48];
  std::snprintf(s, sizeof s, "rgba(%u,%u,%u,%.3f)", (argb >> 16) & 255u, (argb >> 8) & 255u, argb & 255u,
                ((argb >> 24) & 255u) / 255.0);
  return s;
}

// The face as a CSS family list: the face, its stand-in, the plain sans.
std::string CssFamilies(const std::string& face) {
  std::string list;
  // Either character would end or escape the quoted CSS string that the name is put into.
  for (char c : face)
    if (c != '"' && c != '\\') list += c;
  list = list.empty() ? "" : "\"" + list + "\", ";
  if (const char* generic = shimgtk::generic_family(face)) list += std::string("\"") + generic + "\", ";
  return list + "sans-serif";
}

}  // namespace

void ShimGtkPlatform::text_field_style(HWND field, const FieldStyle& style) {
  GtkWidget* wd = shimgtk::widget(field);
  if (!wd || !GTK_IS_ENTRY(wd)) return;
  std::string css = "entry { font-family: " + CssFamilies(style.face) +
                    "; font-weight: " + (style.bold ? "bold" : "normal") +
                    "; font-size: " + std::to_string(style.size > 0 ? style.size : 1) +
                    "px; color: " + CssColour(style.text) + "; background-color: " + CssColour(style.background) +
                    "; background-image: none; caret-color: " + CssColour(style.caret) + "; transition: none; }";
  GtkStyleContext* sc = gtk_widget_get_style_context(wd);
  // The old provider comes off while the object data still holds it; storing the new one below
  // drops that reference.
  if (auto* old = static_cast<GtkCssProvider*>(g_object_get_data(G_OBJECT(wd), kFieldCssKey)))
    gtk_style_context_remove_provider(sc, GTK_STYLE_PROVIDER(old));
  GtkCssProvider* p = gtk_css_provider_new();
  gtk_css_provider_load_from_data(p, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(sc, GTK_STYLE_PROVIDER(p), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  // The widget's data takes over the reference from gtk_css_provider_new, so no unref follows
  // here. It is dropped when the next style replaces it or the widget goes.
  g_object_set_data_full(G_OBJECT(wd), kFieldCssKey, p, g_object_unref);
}
