#include "main/host_main.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <source_location>

#include "main/config.h"
#include "main/dispatch.h"
#include "main/fatal.h"
#include "main/store.h"

namespace quorvane {

void host_main() { host_main_with(shell::ShellHooks{}); }

void host_main_with(const shell::ShellHooks& hooks) {
  // The host's two registrations: one start-up hook, one command handler.
  Result<void> (*const setup_hook)(App&) = open_store;
  const shell::CommandHandler command_handler = dispatch_command;

  auto built = build_config();
  if (!built) fatal_exit(host_error::VersionParse{built.error()});
  // Lives until the process ends: nothing after the event loop takes the
  // application apart, so the store's connection is never closed by hand.
  const AppConfig& config = *new AppConfig(std::move(built).value());
  App& app = *new App(config);

  if (!on_main_thread()) fatal_exit(host_error::NotMainThread{});
  if (auto loop = shell::create_event_loop(config.identifier()); !loop) {
    fatal_exit(host_error::EventLoopCreation{loop.error()});
  }

  for (const WindowDescription& description : config.windows()) {
    auto window = shell::create_window(app, description, command_handler, hooks);
    if (!window) fatal_exit(host_error::WindowCreation{window.error()});
  }

  if (auto opened = setup_hook(app); !opened) fatal_exit(host_error::Setup{opened.error()});

  shell::run_event_loop(app);
  std::fflush(nullptr);
  // No static destructors: the bridge's worker thread may still be settling
  // a call the page sent after the close, and must not meet torn-down
  // objects. Every write was committed when its command returned.
  _exit(0);
}

}  // namespace quorvane
