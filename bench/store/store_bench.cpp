// set_store and get_store of 1 KB, 1 MB and 10 MB values, each against the
// same statement run through bare SQLite calls on a connection opened the
// same way, in one run, the two sides taking turns round by round. Ends with
// one line per figure: "ratio NAME VALUE", the store's median time over the
// bare median.
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/store.h"
#include "shell/app.h"

namespace {

using quorvane::App;
using quorvane::AppState;

struct Size {
  const char* label;
  std::size_t bytes;
};
constexpr Size kSizes[] = {{"1KB", 1024}, {"1MB", 1024 * 1024}, {"10MB", 10 * 1024 * 1024}};

std::string make_folder(const char* name) {
  std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// The store, opened by its own start-up hook.
struct StoreSide {
  StoreSide() : app(config) {
    folder = make_folder("quorvane-bench-store");
    if (!quorvane::open_store_in(app, folder).ok()) std::abort();
    state = app.state.get<AppState>();
  }
  ~StoreSide() { std::filesystem::remove_all(folder); }
  static inline const quorvane::AppConfig config = quorvane::build_config().value();
  App app;
  std::string folder;
  AppState* state = nullptr;
};

// The baseline: one connection with the same flags and table, no lock, no
// result types.
struct BareSide {
  BareSide() {
    folder = make_folder("quorvane-bench-bare");
    const std::string path = folder + "/bare.db";
    sqlite3_open_v2(path.c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                        SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                    nullptr);
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, std::string(quorvane::kCreateTableSql).c_str(), nullptr, nullptr, nullptr);
  }
  ~BareSide() {
    sqlite3_close(db);
    std::filesystem::remove_all(folder);
  }
  bool set(const std::string& key, const std::string& value) {
    static constexpr char sql[] = "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v3(db, sql, sizeof sql - 1, 0, &statement, nullptr);
    sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    sqlite3_bind_text64(statement, 2, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    sqlite3_finalize(statement);
    return done;
  }
  std::string get(const std::string& key) {
    static constexpr char sql[] = "SELECT value FROM kv WHERE key = ?1";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v3(db, sql, sizeof sql - 1, 0, &statement, nullptr);
    sqlite3_bind_text64(statement, 1, key.data(), key.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
      value.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_reset(statement);
    sqlite3_finalize(statement);
    return value;
  }
  std::string folder;
  sqlite3* db = nullptr;
};

std::string value_of(std::size_t bytes) {
  std::string value(bytes, 'x');
  for (std::size_t i = 0; i < bytes; i += 97) value[i] = static_cast<char>('a' + i % 26);
  return value;
}

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Timings {
  std::vector<double> bare, store;  // microseconds, one per round
};

// Bare and store one after the other in every round, in turns, so that a
// burst of load from elsewhere on the machine falls on both alike.
template <class Bare, class Store>
Timings interleaved(int rounds, Bare bare, Store store) {
  Timings timings;
  auto time = [](auto& run) {
    const auto started = Clock::now();
    run();
    return std::chrono::duration<double, std::micro>(Clock::now() - started).count();
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      timings.bare.push_back(time(bare));
      timings.store.push_back(time(store));
    } else {
      timings.store.push_back(time(store));
      timings.bare.push_back(time(bare));
    }
  }
  return timings;
}

void report(const std::string& name, const Timings& timings) {
  const auto [bare_min, bare_max] = std::minmax_element(timings.bare.begin(), timings.bare.end());
  const auto [store_min, store_max] =
      std::minmax_element(timings.store.begin(), timings.store.end());
  std::printf("%-16s bare   min %10.1f us  median %10.1f us  max %10.1f us\n", name.c_str(),
              *bare_min, median(timings.bare), *bare_max);
  std::printf("%-16s store  min %10.1f us  median %10.1f us  max %10.1f us\n", name.c_str(),
              *store_min, median(timings.store), *store_max);
}

}  // namespace

int main() {
  // glibc raises its mmap threshold after the first large free, so whichever
  // side ran first would pay fresh pages for every large value. Fixing the
  // thresholds gives both sides the same allocator behaviour.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  StoreSide store;
  BareSide bare;
  AppState& state = *store.state;

  std::vector<std::pair<std::string, double>> ratios;
  for (const Size& size : kSizes) {
    const std::string value = value_of(size.bytes);
    const int rounds = size.bytes >= 10 * 1024 * 1024 ? 40 : size.bytes >= 1024 * 1024 ? 200 : 2000;
    // One write first on each side, so neither times its file growing to fit.
    if (!bare.set("notebook", value) || !quorvane::set_store(state, "notebook", value).ok()) {
      std::fprintf(stderr, "store_bench: the first write failed\n");
      return 1;
    }

    // The dispatcher moves its argument texts in: the copy that stands for
    // that is made before the timed part.
    Timings set_timings;
    for (int round = 0; round < rounds; ++round) {
      std::string fresh = value;
      auto time_bare = [&] {
        const auto started = Clock::now();
        if (!bare.set("notebook", value)) std::abort();
        set_timings.bare.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - started).count());
      };
      auto time_store = [&] {
        const auto started = Clock::now();
        if (!quorvane::set_store(state, "notebook", std::move(fresh)).ok()) std::abort();
        set_timings.store.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - started).count());
      };
      if (round % 2 == 0) {
        time_bare();
        time_store();
      } else {
        time_store();
        time_bare();
      }
    }
    report(std::string("set_") + size.label, set_timings);
    ratios.emplace_back(std::string("set_store_") + size.label,
                        median(set_timings.store) / median(set_timings.bare));

    const Timings gets = interleaved(
        rounds,
        [&] {
          std::string read = bare.get("notebook");
          if (read.size() != size.bytes) std::abort();
        },
        [&] {
          auto read = quorvane::get_store(state, "notebook");
          if (!read.ok() || !read.value() || read.value()->size() != size.bytes) std::abort();
        });
    report(std::string("get_") + size.label, gets);
    ratios.emplace_back(std::string("get_store_") + size.label,
                        median(gets.store) / median(gets.bare));
  }

  for (const auto& [name, ratio] : ratios) std::printf("ratio %s %.3f\n", name.c_str(), ratio);
  return 0;
}
