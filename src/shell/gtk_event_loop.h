#pragma once
// The one main loop, as the window code sees it.
#include <string>

#include "shell/app.h"

namespace quorvane::shell {

// Unregisters a destroyed window; the loop ends with the last one.
void window_gone(App& app, const std::string& label);

}  // namespace quorvane::shell
