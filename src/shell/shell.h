#pragma once
// The window shell on GTK 4 and WebKitGTK 6.0: event loop, the main window
// with its web view, the page origin, the bridge and the close of the window.
//
// Everything here runs on the main thread, except the page's commands, which
// the bridge runs on a worker thread of its own (gtk_bridge.h). The page
// lives under a custom URI scheme (kPageOrigin) registered as secure and
// CORS-enabled: WebKit cannot answer https requests from memory, and a
// custom scheme that is not secure gives no secure context.
#include <functional>
#include <string>

#include "main/config.h"
#include "main/dispatch.h"
#include "main/result.h"
#include "shell/app.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quorvane::shell {

using CommandHandler = void (*)(App&, CommandCall);

// Ways in for the test runner; the shipped program leaves them empty.
struct ShellHooks {
  // Called once the main window and its web view exist, before the page
  // has been requested.
  std::function<void(GtkWindow*, WebKitWebView*)> main_window_created;
};

// Opens the display and sets the process up as the application `identifier`
// (program name, default icon). Fails with GTK's reason when no display can
// be opened; GTK itself never ends the process.
Result<void> create_event_loop(const std::string& identifier);

// Builds the window of `description` with its web view (data folder, page
// origin, bridge, settings, navigation and download rules, close handling),
// registers it in app.windows under its label and starts loading the page.
// Commands that the page posts go to `handler`, one at a time.
Result<GtkWindow*> create_window(App& app, const WindowDescription& description,
                                 CommandHandler handler, const ShellHooks& hooks);

// Runs the event loop until the last registered window has been destroyed.
void run_event_loop(App& app);

}  // namespace quorvane::shell
