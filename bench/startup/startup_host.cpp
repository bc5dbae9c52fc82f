// The real host, with the start-up probe added to its web view.
#include "main/host_main.h"
#include "startup_probe.h"

int main() {
  quorvane::shell::ShellHooks hooks;
  hooks.main_window_created = [](GtkWindow*, WebKitWebView* view) {
    add_startup_probe(webkit_web_view_get_user_content_manager(view));
  };
  quorvane::host_main_with(hooks);
}
