// The page in the real host on generated notebooks of 1,000 and 10,000
// pages stored in the real database: search keystrokes, the main thread
// during an autosave, typing across autosaves, a page of one long word, a
// render with quoted ids and the web process's memory, all with real key
// events through the X server.
//
//   bash tests/with_display.sh dbus-run-session build/bench/host_page/host_page_bench [PAGES...]
//
// HOST_PAGE_BENCH_ONLY=main or HOST_PAGE_BENCH_ONLY=long runs only that
// session (the long one is the page of one long word against the same
// bytes as words).
//
// Each notebook is written into a fresh temporary HOME before the host
// (host_page_run) starts on it; the folder is removed once the host and every
// process it started have ended. Prints what it measured, then one
// `ratio NAME VALUE` line per figure: the 10,000-page figures under their
// plain names, the others with a suffix (`_1k`).
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "main/config.h"
#include "main/store.h"
#include "notebook.h"
#include "processes.h"

// Lets run_session copy this process's environment into the spawned host's, minus the variables it
// replaces.
extern char** environ;

namespace {

// The size in bytes of the long word handed to notebook_with_long_pages when the session mode is
// "long".
constexpr std::size_t kLongRunBytes = 1000000;
// One session's whole run; every wait inside it has a shorter backstop.
constexpr int kSessionLimitSeconds = 3600;
// How long reap_descendants waits for leftover children to leave before it kills them with
// SIGKILL.
constexpr int kReapLimitSeconds = 30;

using Figures = std::map<std::string, double>;

// Creates or opens the database, runs the store's own create-table SQL, then inserts every pair
// through one prepared statement; the first failure stops the loop and prints SQLite's message,
// and the return says whether every step succeeded.
bool write_store(const std::string& database, const std::map<std::string, std::string>& values) {
  sqlite3* db = nullptr;
  // The && chain stops at the first failure, so no later step runs on a database that did not open
  // or has no table.
  bool written = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                 sqlite3_exec(db, std::string(quorvane::kCreateTableSql).c_str(), nullptr, nullptr,
                              nullptr) == SQLITE_OK;
  sqlite3_stmt* statement = nullptr;
  written = written && sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)",
                                          -1, &statement, nullptr) == SQLITE_OK;
  for (const auto& [key, value] : values) {
    if (!written) break;
    // SQLITE_STATIC is enough here because the map's strings stay alive and unchanged until the
    // step below has copied them in.
    sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
    sqlite3_bind_text64(statement, 2, value.data(), value.size(), SQLITE_STATIC, SQLITE_UTF8);
    // The reset lets the same statement be bound and stepped again for the next pair.
    written = sqlite3_step(statement) == SQLITE_DONE && sqlite3_reset(statement) == SQLITE_OK;
  }
  if (!written) std::fprintf(stderr, "host_page_bench: cannot write %s: %s\n", database.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return written;
}

// Lists the processes whose parent is this one; once main sets the subreaper flag, these include
// the host's orphaned descendants as well as direct children.
std::vector<pid_t> own_children() {
  std::vector<pid_t> children;
  const pid_t self = getpid();
  for (const ProcessEntry& process : list_processes()) {
    if (process.parent == self) children.push_back(process.pid);
  }
  return children;
}

// The host's web and network processes outlive it for a moment; as the
// subreaper this process inherits them and waits until they have gone, so
// the folder is removed from under nobody.
void reap_descendants() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kReapLimitSeconds);
  for (;;) {
    // Collects every child that has already exited, without blocking, since an unreaped zombie
    // would still show up in own_children as a child.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    const std::vector<pid_t> left = own_children();
    if (left.empty()) return;
    // Past the limit, each remaining child is killed and then waited for with a blocking waitpid,
    // so none is left as a zombie.
    if (std::chrono::steady_clock::now() > end) {
      for (const pid_t pid : left) kill(pid, SIGKILL);
      for (const pid_t pid : left) waitpid(pid, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Tries remove_all up to three times and stops at the first attempt that reports no error; after
// three failures it prints the last error and leaves the folder in place.
void remove_folder(const std::string& folder) {
  std::error_code error;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::filesystem::remove_all(folder, error);
    if (!error) return;
  }
  std::fprintf(stderr, "host_page_bench: could not remove %s: %s\n", folder.c_str(),
               error.message().c_str());
}

// Runs one host session in a fresh temporary home: seeds the store, spawns HOST_PAGE_RUN with its
// stdout on a pipe, and relays that output line by line. Each "figure" line goes into figures, and
// every other line is printed with a [pages, mode] prefix. Returns true only if the child exited
// with 0 before the deadline.
bool run_session(const std::string& mode, int pages, const std::string& identifier, Figures& figures) {
  char pattern[] = "/tmp/quorvane-host-page-bench.XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("host_page_bench: mkdtemp");
    return false;
  }
  const std::string home = pattern;
  // Under home/share, which is the XDG_DATA_HOME given to the child below, so the seeded database
  // sits in the folder named by the config's identifier.
  const std::string data_folder = home + "/share/" + identifier;
  std::error_code error;
  std::filesystem::create_directories(data_folder, error);
  std::filesystem::create_directories(home + "/runtime", error);
  // The XDG base directory rules require the runtime directory to be private to its owner, with
  // mode 0700.
  chmod((home + "/runtime").c_str(), 0700);

  std::printf("[%d pages, %s] writing the notebook\n", pages, mode.c_str());
  std::fflush(stdout);
  // Mode "long" gets the notebook with long pages; main only lets "main" reach here otherwise.
  const std::string notebook = mode == "long" ? host_page::notebook_with_long_pages(pages, kLongRunBytes)
                                              : host_page::generated_notebook(pages);
  const bool seeded = write_store(data_folder + "/" + std::string(quorvane::kDatabaseFileName),
                                  {{"zephyrlume_data_v1", notebook},
                                   {"zephyrlume_onboarding_seen", "true"},
                                   {"zephyrlume_newpage_tour_seen", "true"}});
  if (!seeded) {
    remove_folder(home);
    return false;
  }
  std::printf("[%d pages, %s] notebook of %.1f MB stored\n", pages, mode.c_str(), static_cast<double>(notebook.size()) / 1e6);

  std::vector<std::string> variables = {"HOME=" + home,
                                        "XDG_DATA_HOME=" + home + "/share",
                                        "XDG_STATE_HOME=" + home + "/state",
                                        "XDG_CONFIG_HOME=" + home + "/config",
                                        "XDG_CACHE_HOME=" + home + "/cache",
                                        "XDG_RUNTIME_DIR=" + home + "/runtime",
                                        "NO_AT_BRIDGE=1"};
  // Software rendering under Xvfb can leave an accelerated web view blank.
  if (!std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")) variables.push_back("WEBKIT_DISABLE_COMPOSITING_MODE=1");
  // Keeps every inherited entry except HOME, any XDG_ variable and NO_AT_BRIDGE, whose values come
  // from variables instead. The pointers refer to strings in variables and environ, so both must
  // stay alive until posix_spawn returns.
  std::vector<char*> environment;
  for (char** each = environ; *each; ++each) {
    const std::string entry = *each;
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "NO_AT_BRIDGE") continue;
    environment.push_back(*each);
  }
  for (auto& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  int channel[2];
  if (pipe(channel) != 0) {
    remove_folder(home);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
  // Closing the read end in the child leaves this process as the only reader.
  posix_spawn_file_actions_addclose(&actions, channel[0]);
  const std::string page_count = std::to_string(pages);
  char* arguments[] = {const_cast<char*>(HOST_PAGE_RUN), const_cast<char*>(mode.c_str()),
                       const_cast<char*>(page_count.c_str()), nullptr};
  pid_t child = 0;
  const int spawned = posix_spawn(&child, HOST_PAGE_RUN, &actions, nullptr, arguments, environment.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end straight away, so read reports end of file once the child and
  // whatever inherited its stdout have closed it.
  close(channel[1]);
  if (spawned != 0) {
    std::fprintf(stderr, "host_page_bench: cannot start %s\n", HOST_PAGE_RUN);
    close(channel[0]);
    remove_folder(home);
    return false;
  }

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kSessionLimitSeconds);
  std::string pending;
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd wanted{channel[0], POLLIN, 0};
    // Each poll waits at most 1 s, so the deadline is checked again; a timeout or an interrupted
    // poll just goes round the loop.
    if (poll(&wanted, 1, static_cast<int>(std::min<long>(left.count(), 1000))) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(channel[0], buffer, sizeof buffer);
    // A read of 0 means every writer has closed the pipe, which ends the session; -1 ends it too.
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    // A partial line stays in pending until its newline arrives; text left without a newline when
    // the pipe closes is dropped.
    for (std::size_t newline; (newline = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (line.rfind("info ", 0) == 0) {
        std::printf("[%d pages, %s] %s\n", pages, mode.c_str(), line.c_str() + 5);
      } else if (line.rfind("figure ", 0) == 0) {
        // The name runs from offset 7 to the next space and the rest is parsed by atof. For
        // example, "figure search_broad_ms 42.000" gives figures["search_broad_ms"] = 42.0. A
        // repeated name overwrites the earlier value, and a line with no second space is ignored.
        const auto space = line.find(' ', 7);
        if (space != std::string::npos) figures[line.substr(7, space - 7)] = std::atof(line.c_str() + space + 1);
      } else {
        std::printf("[%d pages, %s] %s\n", pages, mode.c_str(), line.c_str());
      }
      std::fflush(stdout);
    }
  }
  close(channel[0]);
  if (timed_out) {
    std::fprintf(stderr, "host_page_bench: the %s session on %d pages did not end within %d s\n",
                 mode.c_str(), pages, kSessionLimitSeconds);
    // The waitpid below collects the killed child.
    kill(child, SIGKILL);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // The host's web processes are waited out before the folder is removed, so none is still using
  // it.
  reap_descendants();
  remove_folder(home);
  // A timeout was already reported above, so only other failures print a status. A death by signal
  // shows as 128 plus the signal number, so SIGKILL shows as 137.
  const bool succeeded = !timed_out && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!succeeded && !timed_out) {
    std::fprintf(stderr, "host_page_bench: the %s session on %d pages failed (status %d)\n", mode.c_str(),
                 pages, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return succeeded;
}

// Examples: 10000 gives "", 1000 gives "_1k", 20000 gives "_20k", and 2500 gives "_2500".
std::string suffix_of(int pages) {
  if (pages == 10000) return "";
  if (pages % 1000 == 0) return "_" + std::to_string(pages / 1000) + "k";
  return "_" + std::to_string(pages);
}

// ratio prints figure over budget: for example, search_broad_ms of 250 against 500 prints 0.500.
// between prints one figure over another only when both exist and the baseline is positive. A
// missing figure, from a skipped or failed session, prints no line.
void print_ratios(const Figures& figures, const std::string& suffix) {
  const auto ratio = [&](const char* name, const char* figure, double budget) {
    auto found = figures.find(figure);
    if (found != figures.end()) std::printf("ratio %s%s %.3f\n", name, suffix.c_str(), found->second / budget);
  };
  const auto between = [&](const char* name, const char* ours, const char* baseline) {
    auto top = figures.find(ours), bottom = figures.find(baseline);
    if (top != figures.end() && bottom != figures.end() && bottom->second > 0) {
      std::printf("ratio %s%s %.3f\n", name, suffix.c_str(), top->second / bottom->second);
    }
  };
  ratio("host_search_broad_ms_over_budget_500ms", "search_broad_ms", 500);
  ratio("host_search_narrow_ms_over_budget_100ms", "search_narrow_ms", 100);
  ratio("host_autosave_main_block_ms_over_budget_100ms", "autosave_main_block_ms", 100);
  ratio("host_typing_worst_key_ms_over_budget_100ms", "typing_worst_key_ms", 100);
  ratio("host_long_word_ready_ms_over_budget_1000ms", "long_word_ready_ms", 1000);
  between("host_long_word_ready_over_words", "long_word_ready_ms", "long_words_ready_ms");
  between("host_render_quoted_ids_over_plain", "render_quoted_ms", "render_plain_ms");
  ratio("host_web_process_mb_after_search_over_budget_400mb", "web_process_mb_after_search", 400);
}

}  // namespace

// Every argument must give at least 2 pages; atoi returns 0 for text that is not a number, so that
// case is refused too, with exit code 64.
int main(int argc, char** argv) {
  std::vector<int> page_counts;
  for (int i = 1; i < argc; ++i) {
    const int pages = std::atoi(argv[i]);
    if (pages < 2) {
      std::fprintf(stderr, "usage: host_page_bench [PAGES...]   (default: 1000 10000)\n");
      return 64;
    }
    page_counts.push_back(pages);
  }
  if (page_counts.empty()) page_counts = {1000, 10000};
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "host_page_bench: no DISPLAY; run it under tests/with_display.sh\n");
    return 1;
  }
  // Only the identifier is used, to find the data folder in each session.
  auto config = quorvane::build_config();
  if (!config) {
    std::fprintf(stderr, "host_page_bench: %s\n", config.error().c_str());
    return 1;
  }
  // The host's web processes become this process's own once the host ends.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  // Printed so the figures can be read against the machine they came from.
  std::printf("cores: %u\n", std::thread::hardware_concurrency());

  std::vector<std::string> modes = {"main", "long"};
  if (const char* only = std::getenv("HOST_PAGE_BENCH_ONLY"); only && *only) {
    if (std::string(only) != "main" && std::string(only) != "long") {
      std::fprintf(stderr, "host_page_bench: HOST_PAGE_BENCH_ONLY must be main or long, not %s\n", only);
      return 64;
    }
    modes = {only};
  }
  bool all = true;
  std::map<int, Figures> measured;
  for (const int pages : page_counts) {
    for (const std::string& mode : modes) {
      // run_session comes before && all, so every session still runs after one has failed;
      // measured[pages] exists even when a session gives no figures.
      all = run_session(mode, pages, config.value().identifier(), measured[pages]) && all;
    }
  }
  // The maps keep ascending order, so the other page counts print first and the 10,000-page
  // figures print last; the ratios then put 10,000 first.
  for (const auto& [pages, figures] : measured) {
    if (pages == 10000) continue;
    for (const auto& [name, value] : figures) std::printf("%d pages: %s %.1f\n", pages, name.c_str(), value);
  }
  if (measured.count(10000)) {
    for (const auto& [name, value] : measured[10000]) std::printf("10000 pages: %s %.1f\n", name.c_str(), value);
  }
  if (measured.count(10000)) print_ratios(measured[10000], "");
  for (const auto& [pages, figures] : measured) {
    if (pages != 10000) print_ratios(figures, suffix_of(pages));
  }
  // Figures from the sessions that succeeded are still printed when another fails; only the exit
  // status shows the failure.
  return all ? 0 : 1;
}
