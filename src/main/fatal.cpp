/*
 * Turns a HostError into the fatal report and ends the process with it. debug_form visits the
 * variant and names the held alternative with its text, fatal_message chooses the sentence,
 * fatal_report adds the thread-and-position line before it and the note after it, and fatal_exit
 * picks the thread name, flushes stdio, writes the report to stderr and exits without any
 * teardown.
 */
#include "main/fatal.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

#include "main/debug_form.h"

namespace quorvane {
namespace {

// Merges several lambdas into one callable that has all their call operators, so std::visit calls
// the one whose parameter matches the alternative held.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
// Deduction guide: lets Overloaded{...} take its base classes from the lambdas' own types.
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// Compilers record the path as the build gave it (absolute under CMake);
// the report shows it from the source tree's root, as a reader of the
// repository looks it up. This file's own path tells where that root is.
std::string_view shown_path(std::string_view file) {
  constexpr std::string_view own_path = "src/main/fatal.cpp";
  const std::string_view own = std::source_location::current().file_name();
  // When this file's recorded path does not end in its path within the tree, the root cannot be
  // worked out and every path is shown as recorded.
  if (own.size() < own_path.size() || own.substr(own.size() - own_path.size()) != own_path) {
    return file;
  }
  // With this file at /build/proj/src/main/fatal.cpp the root is /build/proj/, so
  // /build/proj/src/main/host_main.cpp is shown as src/main/host_main.cpp; a path outside the root
  // keeps its full form.
  const std::string_view root = own.substr(0, own.size() - own_path.size());
  if (!root.empty() && file.substr(0, root.size()) == root) return file.substr(root.size());
  return file;
}

void write_all(int descriptor, std::string_view text) {
  while (!text.empty()) {
    // write may take only part of the text, so the loop goes on from where it stopped; an
    // interrupted call is retried, and any other error drops the rest.
    const ssize_t written = ::write(descriptor, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

std::string debug_form(const HostError& error) {
  return std::visit(
      Overloaded{
          [](const host_error::Setup& setup) {
            // The setup text is wrapped in HookFailed as well as Setup, giving the two-level form
            // the header shows.
            return "Setup(HookFailed(" + debug_form(setup.hook_error) + "))";
          },
          [](const host_error::WindowCreation& failure) {
            return "WindowCreation(" + debug_form(failure.text) + ")";
          },
          [](const host_error::EventLoopCreation& failure) {
            return "EventLoopCreation(" + debug_form(failure.text) + ")";
          },
          [](const host_error::NotMainThread&) { return std::string("NotMainThread"); },
          [](const host_error::VersionParse& failure) {
            return "VersionParse(" + debug_form(failure.text) + ")";
          },
      },
      error);
}

std::string fatal_message(const HostError& error) {
  // Only these two alternatives have sentences of their own; the version failure still adds its
  // debug form after its sentence.
  if (std::holds_alternative<host_error::NotMainThread>(error)) {
    return "the event loop must be created on the main thread";
  }
  if (std::holds_alternative<host_error::VersionParse>(error)) {
    return "the package version is not a semantic version: " + debug_form(error);
  }
  return "the application failed to run: " + debug_form(error);
}

std::string fatal_report(const HostError& error, std::source_location where,
                         std::string_view thread_name) {
  std::string report = "thread '";
  report += thread_name;
  report += "' stopped at ";
  report += shown_path(where.file_name());
  report += ':' + std::to_string(where.line()) + ':' + std::to_string(where.column()) + ":\n";
  report += fatal_message(error);
  report += '\n';
  report += "note: for a backtrace, run the program under gdb with a breakpoint on "
            "quorvane::fatal_exit\n";
  return report;
}

// On Linux the thread the process started on has a thread id equal to the process id; every other
// thread has a different id.
bool on_main_thread() { return ::syscall(SYS_gettid) == ::getpid(); }

void fatal_exit(const HostError& error, std::source_location where) {
  const std::string report = fatal_report(error, where, on_main_thread() ? "main" : "<unnamed>");
  // Whatever the program printed before goes out first, then the report in
  // one write so that it is never interleaved.
  std::fflush(nullptr);
  write_all(STDERR_FILENO, report);
  ::_exit(101);
}

}  // namespace quorvane
