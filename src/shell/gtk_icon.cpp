#include "shell/gtk_icon.h"

#include <string>

#include <gtk/gtk.h>

// Generated at build time from the rendered icon images (data/CMakeLists.txt).
extern "C" void quorvane_icons_register_resource(void);

namespace quorvane {
namespace {

// "com.example.zephyrlume" -> "/com/example/zephyrlume/icons": the place
// GtkApplication would also look for an application of that id.
std::string icon_resource_path(const char* identifier) {
  std::string path = "/";
  for (const char* at = identifier; *at; ++at) path += *at == '.' ? '/' : *at;
  return path + "/icons";
}

}  // namespace

bool install_app_icon(const char* identifier) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !identifier || !*identifier) return false;
  static const bool registered = [] {
    quorvane_icons_register_resource();
    return true;
  }();
  (void)registered;
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(display);
  const std::string path = icon_resource_path(identifier);
  // The theme keeps every path it is given; adding one twice would only
  // make it look there twice.
  bool present = false;
  if (char** paths = gtk_icon_theme_get_resource_path(theme)) {
    for (char** each = paths; *each; ++each) present = present || path == *each;
    g_strfreev(paths);
  }
  if (!present) gtk_icon_theme_add_resource_path(theme, path.c_str());
  return gtk_icon_theme_has_icon(theme, identifier);
}

}  // namespace quorvane
