#pragma once
// The host's start-up errors and the fatal path that ends the process with
// a report on stderr and exit status 101.
#include <source_location>
#include <string>
#include <string_view>
#include <variant>

namespace quorvane {

namespace host_error {
// The start-up hook returned an error: Setup(HookFailed("text")).
struct Setup {
  std::string hook_error;
};
// The main window or its web view could not be built: WindowCreation("text").
struct WindowCreation {
  std::string text;
};
// The event loop could not be created (no display): EventLoopCreation("text").
struct EventLoopCreation {
  std::string text;
};
// The host was started off the main thread: NotMainThread. Reported with its
// own message instead of the fatal sentence.
struct NotMainThread {};
// The compiled-in package version did not parse: VersionParse("text").
// Reported with its own message instead of the fatal sentence.
struct VersionParse {
  std::string text;
};
}  // namespace host_error

using HostError = std::variant<host_error::Setup, host_error::WindowCreation,
                               host_error::EventLoopCreation, host_error::NotMainThread,
                               host_error::VersionParse>;

// The variant name, then its contents in parentheses when it has any, texts
// in their debug form: Setup(HookFailed("Failed to get app data dir")).
std::string debug_form(const HostError& error);

// The message line of the report: "the application failed to run: " and the
// debug form; the thread check and the version parse word their own.
std::string fatal_message(const HostError& error);

// The whole report, three lines each ending in "\n":
//   thread 'main' stopped at src/main/host_main.cpp:42:5:
//   the application failed to run: Setup(HookFailed("..."))
//   note: for a backtrace, run the program under gdb ... 
// The position is shown relative to the source tree when it lies inside it.
std::string fatal_report(const HostError& error, std::source_location where,
                         std::string_view thread_name);

// True on the thread the process started on.
bool on_main_thread();

// Writes fatal_report to stderr, flushes stdio and ends the process with
// status 101 at once: no exit handlers or static destructors run, so no GTK
// or WebKit teardown can hang or show anything; a window already created
// goes away with the process.
[[noreturn]] void fatal_exit(const HostError& error,
                             std::source_location where = std::source_location::current());

}  // namespace quorvane
