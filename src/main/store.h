#pragma once
// The key-value store: one SQLite connection behind a lock, the start-up hook
// that opens it, and the three commands over the table kv.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "main/handle.h"
#include "main/result.h"
#include "platform/private_files.h"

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

// The exclusive lock on kLockFileName in the data folder: one program per
// notebook. Registered beside AppState and, like it, kept until the process
// ends, which releases the lock.
struct NotebookLock {
  platform::FileDescriptor file;
};

// The exact CREATE statement of the table kv (119 bytes).
extern const std::string_view kCreateTableSql;
inline constexpr std::string_view kDatabaseFileName = "zephyrlume.db";
inline constexpr std::string_view kLockFileName = "zephyrlume.db.lock";

// Start-up hook: finds or creates the data folder (0700) and the database
// (0600), creates kv when absent, registers AppState with the application's
// state registry. Fails with "The notebook PATH is already open in another
// window" when another program holds the notebook's lock; it then opens and
// writes nothing.
Result<void> open_store(App& app);

// Same, with the data folder given: the part of the hook after the folder
// query, so tests can point it anywhere.
Result<void> open_store_in(App& app, const std::string& data_folder);

Result<std::optional<std::string>> get_store(AppState& state, std::string key);
Result<void> set_store(AppState& state, std::string key, std::string value);
Result<void> remove_store(AppState& state, std::string key);

}  // namespace quorvane
