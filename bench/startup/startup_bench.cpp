// Start-up time of the host (process start to the page's script having run)
// against a bare GTK + WebKitGTK program showing the same page from memory,
// both started the same number of times, alternately, each in a fresh HOME.
// Prints the medians and "ratio startup_host_vs_bare VALUE".
//
//   xvfb-run -a dbus-run-session build/bench/startup/startup_bench
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 9;
// Backstops: a start that has not shown the page by then is reported, and
// the web processes of a finished start get this long to go.
constexpr int kReadySeconds = 120;
constexpr int kGoneSeconds = 30;

using Clock = std::chrono::steady_clock;

[[noreturn]] void give_up(const std::string& why) {
  std::fprintf(stderr, "startup_bench: %s\n", why.c_str());
  std::exit(1);
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Reads from `descriptor` until `done` says so, the writers have all gone
// (end of file) or the deadline has passed; false in the last case.
template <class Done>
bool read_until(int descriptor, std::string& output, Clock::time_point deadline, Done done) {
  char buffer[256];
  while (!done(output)) {
    pollfd wanted{descriptor, POLLIN, 0};
    const int ready = poll(&wanted, 1, milliseconds_until(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

// The web processes go away on their own after their parent, removing their
// sockets meanwhile: removal tolerates entries that vanish under it and
// tries again until the folder is gone.
void remove_folder(const std::string& folder, Clock::time_point deadline) {
  for (;;) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::error_code ignored;
    if (!std::filesystem::exists(folder, ignored)) return;
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "startup_bench: left %s behind: %s\n", folder.c_str(),
                   error.message().c_str());
      return;
    }
    poll(nullptr, 0, 20);
  }
}

double start_once(const char* program) {
  char pattern[] = "/tmp/quorvane-startup-bench.XXXXXX";
  if (!mkdtemp(pattern)) give_up("no temporary folder");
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
  if (pipe2(channel, O_CLOEXEC) != 0) give_up("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  // The web processes outlive their parent for a moment and complain about
  // the removed folder; none of that is part of the figure.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // A process group of its own, so that the program and every web process
  // it started can be ended together.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  char* arguments[] = {const_cast<char*>(program), nullptr};
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned =
      posix_spawn(&child, program, &actions, &attributes, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) give_up(std::string("cannot start ") + program + ": " + std::strerror(spawned));
  close(channel[1]);

  // The program prints "ready" and ends itself once the page's script has
  // run; a program that dies first closes the pipe, one that hangs meets
  // the deadline.
  std::string output;
  const auto has_ready = [](const std::string& text) {
    return text.find("ready") != std::string::npos;
  };
  const bool in_time = read_until(channel[0], output,
                                  start + std::chrono::seconds(kReadySeconds), has_ready);
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  killpg(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Every process that holds the pipe (the web processes inherit it) has
  // gone once it reads as ended.
  const auto gone_by = Clock::now() + std::chrono::seconds(kGoneSeconds);
  std::string rest;
  if (!read_until(channel[0], rest, gone_by, [](const std::string&) { return false; })) {
    std::fprintf(stderr, "startup_bench: the web processes of %s were still there after %d s\n",
                 program, kGoneSeconds);
  }
  close(channel[0]);
  remove_folder(home, gone_by + std::chrono::seconds(kGoneSeconds));

  if (!in_time) {
    give_up(std::string(program) + " did not show the page within " +
            std::to_string(kReadySeconds) + " s");
  }
  if (!has_ready(output)) {
    give_up(std::string(program) + " ended before the page's script had run (status " +
            std::to_string(status) + ")");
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
