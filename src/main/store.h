#pragma once
// The key-value store: one SQLite connection behind a lock, the start-up hook
// that opens it, and the three commands over the table kv.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "main/handle.h"
#include "main/result.h"

namespace quorvane {

struct App;

// The one record of native state. Whoever uses the connection holds the lock.
struct AppState {
  struct Locked {
    std::mutex lock;
    SqliteDb connection;
  };
  Locked db;
  ~AppState();  // finalises leftover statements, then closes the connection
};

// The exact CREATE statement of the table kv (119 bytes).
extern const std::string_view kCreateTableSql;
inline constexpr std::string_view kDatabaseFileName = "zephyrlume.db";

// Start-up hook: finds or creates the data folder and the database, creates
// kv when absent, registers AppState with the application's state registry.
Result<void> open_store(App& app);

// Same, with the data folder given: the part of the hook after the folder
// query, so tests can point it anywhere.
Result<void> open_store_in(App& app, const std::string& data_folder);

Result<std::optional<std::string>> get_store(AppState& state, std::string key);
Result<void> set_store(AppState& state, std::string key, std::string value);
Result<void> remove_store(AppState& state, std::string key);

}  // namespace quorvane
