#pragma once
// The process's main function: builds the host, opens the main window,
// opens the store, and hands the main thread to the event loop.
#include "shell/shell.h"

namespace quorvane {

// Does not return: the process ends with status 0 once the main window has
// closed, or with status 101 and the fatal report when start-up fails.
[[noreturn]] void host_main();

// The same start-up with ways in for the test runner.
[[noreturn]] void host_main_with(const shell::ShellHooks& hooks);

}  // namespace quorvane
