#pragma once
// The application object: what the start-up hook and every command reach.
#include <map>
#include <string>

#include "main/config.h"
#include "shell/state_registry.h"

typedef struct _GtkWindow GtkWindow;

namespace quorvane {

struct App {
  explicit App(const AppConfig& configuration) : config(configuration) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config;
  StateRegistry state;
  std::map<std::string, GtkWindow*> windows;  // open windows by label
};

}  // namespace quorvane
