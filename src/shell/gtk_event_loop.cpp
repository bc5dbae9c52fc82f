#include <gtk/gtk.h>

#include "shell/gtk_event_loop.h"
#include "shell/gtk_icon.h"
#include "shell/shell.h"

namespace quorvane::shell {
namespace {

GMainLoop* main_loop() {
  static GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  return loop;
}

}  // namespace

Result<void> create_event_loop(const std::string& identifier) {
  // The program name is the application's identity towards the window
  // system (WM_CLASS, the Wayland app id) and names its icon in the theme.
  g_set_prgname(identifier.c_str());
  g_set_application_name("Quorvane");
  if (!gtk_init_check()) {
    const char* display = g_getenv("WAYLAND_DISPLAY");
    if (!display) display = g_getenv("DISPLAY");
    return fail(display ? "failed to open display " + std::string(display)
                        : std::string("failed to open display: no display is set"));
  }
  install_app_icon(identifier.c_str());
  gtk_window_set_default_icon_name(identifier.c_str());
  main_loop();
  return {};
}

void run_event_loop(App& app) {
  if (app.windows.empty()) return;
  g_main_loop_run(main_loop());
}

// Called by the window code when a registered window has gone.
void window_gone(App& app, const std::string& label) {
  app.windows.erase(label);
  if (app.windows.empty()) g_main_loop_quit(main_loop());
}

}  // namespace quorvane::shell
