// set_store and get_store of 1 KB, 1 MB and 10 MB values, each against the
// same statement run through bare SQLite calls on a connection opened the
// same way, in one run. Ends with one line per figure: "ratio NAME VALUE",
// the store's median time over the bare median.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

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

StoreSide* store_side = nullptr;
BareSide* bare_side = nullptr;

std::string value_of(std::size_t bytes) {
  std::string value(bytes, 'x');
  for (std::size_t i = 0; i < bytes; i += 97) value[i] = static_cast<char>('a' + i % 26);
  return value;
}

void bare_set(benchmark::State& state, std::size_t bytes) {
  const std::string value = value_of(bytes);
  // One write first, so neither side's timing holds the file growing to fit.
  bare_side->set("notebook", value);
  for (auto _ : state) {
    if (!bare_side->set("notebook", value)) state.SkipWithError("bare set failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void store_set(benchmark::State& state, std::size_t bytes) {
  const std::string value = value_of(bytes);
  if (!quorvane::set_store(*store_side->state, "notebook", value).ok()) std::abort();
  for (auto _ : state) {
    // The dispatcher moves its argument texts in; making the copy that
    // stands for that is not the store's cost.
    state.PauseTiming();
    std::string argument = value;
    state.ResumeTiming();
    if (!quorvane::set_store(*store_side->state, "notebook", std::move(argument)).ok()) {
      state.SkipWithError("set_store failed");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void bare_get(benchmark::State& state, std::size_t bytes) {
  bare_side->set("notebook", value_of(bytes));
  for (auto _ : state) {
    std::string value = bare_side->get("notebook");
    if (value.size() != bytes) state.SkipWithError("bare get failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void store_get(benchmark::State& state, std::size_t bytes) {
  if (!quorvane::set_store(*store_side->state, "notebook", value_of(bytes)).ok()) std::abort();
  for (auto _ : state) {
    auto value = quorvane::get_store(*store_side->state, "notebook");
    if (!value.ok() || !value.value() || value.value()->size() != bytes) {
      state.SkipWithError("get_store failed");
    }
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// Keeps the median real time of every benchmark while printing as usual.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  // glibc raises its mmap threshold after the first large free, so whichever
  // side ran first would pay fresh pages for every large value. Fixing the
  // thresholds gives both sides the same allocator behaviour.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
  StoreSide store;
  BareSide bare;
  store_side = &store;
  bare_side = &bare;

  // Baseline and store side by side for each size, so drift in the disk's
  // speed during the run hits both alike.
  for (const Size& size : kSizes) {
    const std::string label = size.label;
    const std::size_t bytes = size.bytes;
    for (const char* operation : {"set", "get"}) {
      const bool is_set = std::string(operation) == "set";
      auto* bare_run = benchmark::RegisterBenchmark(
          ("bare_" + std::string(operation) + "_" + label).c_str(),
          [=](benchmark::State& state) { is_set ? bare_set(state, bytes) : bare_get(state, bytes); });
      auto* store_run = benchmark::RegisterBenchmark(
          (std::string(operation) + "_store_" + label).c_str(), [=](benchmark::State& state) {
            is_set ? store_set(state, bytes) : store_get(state, bytes);
          });
      for (auto* run : {bare_run, store_run}) {
        run->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)->Unit(
            benchmark::kMicrosecond);
      }
    }
  }

  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  for (const Size& size : kSizes) {
    for (const char* operation : {"set", "get"}) {
      const std::string ours = std::string(operation) + "_store_" + size.label;
      const std::string baseline = "bare_" + std::string(operation) + "_" + size.label;
      auto mine = reporter.medians.find(ours);
      auto base = reporter.medians.find(baseline);
      if (mine == reporter.medians.end() || base == reporter.medians.end() || base->second <= 0) {
        continue;
      }
      std::printf("ratio %s %.3f\n", ours.c_str(), mine->second / base->second);
    }
  }
  return 0;
}
