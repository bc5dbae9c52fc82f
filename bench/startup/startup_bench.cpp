// Start-up time of the host (process start to the page's script having run)
// against a bare GTK + WebKitGTK program showing the same page from memory,
// both started the same number of times, alternately, each in a fresh HOME.
// Prints the medians and "ratio startup_host_vs_bare VALUE".
//
//   xvfb-run -a dbus-run-session build/bench/startup/startup_bench
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 9;

double start_once(const char* program) {
  char pattern[] = "/tmp/quorvane-startup-bench.XXXXXX";
  if (!mkdtemp(pattern)) std::exit(1);
  const std::string home = pattern;
  std::vector<std::string> variables = {"HOME=" + home, "XDG_DATA_HOME=" + home + "/share",
                                        "XDG_STATE_HOME=" + home + "/state",
                                        "XDG_CACHE_HOME=" + home + "/cache"};
  std::vector<char*> environment;
  for (char** each = environ; *each; ++each) {
    const std::string entry = *each;
    if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
        entry.rfind("XDG_STATE_HOME=", 0) == 0 || entry.rfind("XDG_CACHE_HOME=", 0) == 0) {
      continue;
    }
    environment.push_back(*each);
  }
  for (auto& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  int channel[2];
  if (pipe(channel) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  // The web processes outlive their parent for a moment and complain about
  // the removed folder; none of that is part of the figure.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char* arguments[] = {const_cast<char*>(program), nullptr};
  pid_t child = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawn(&child, program, &actions, nullptr, arguments, environment.data()) != 0) std::exit(1);
  close(channel[1]);
  std::string output;
  char buffer[64];
  ssize_t got;
  while (output.find("ready") == std::string::npos && (got = read(channel[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  const double elapsed =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  close(channel[0]);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  posix_spawn_file_actions_destroy(&actions);
  std::filesystem::remove_all(home);
  if (output.find("ready") == std::string::npos) {
    std::fprintf(stderr, "startup_bench: %s never reported the page's script\n", program);
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  // One start of each first, so neither pays for cold files alone.
  start_once(STARTUP_HOST);
  start_once(STARTUP_BARE);
  std::vector<double> host, bare;
  for (int run = 0; run < kRuns; ++run) {
    host.push_back(start_once(STARTUP_HOST));
    bare.push_back(start_once(STARTUP_BARE));
  }
  const double host_ms = median(host), bare_ms = median(bare);
  std::printf("host %.1f ms, bare GTK + WebKitGTK %.1f ms (medians of %d starts)\n", host_ms, bare_ms,
              kRuns);
  std::printf("ratio startup_host_vs_bare %.3f\n", host_ms / bare_ms);
}
