#include "main/store.h"

#include <memory>
#include <utility>

#include "main/utf8.h"
#include "platform/folders.h"
#include "platform/private_files.h"
#include "shell/app.h"

namespace quorvane {

const std::string_view kCreateTableSql =
    "CREATE TABLE IF NOT EXISTS kv (\n"
    "                key TEXT PRIMARY KEY,\n"
    "                value TEXT NOT NULL\n"
    "            )";

namespace {

constexpr std::string_view kGetSql = "SELECT value FROM kv WHERE key = ?1";
constexpr std::string_view kSetSql = "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)";
constexpr std::string_view kRemoveSql = "DELETE FROM kv WHERE key = ?1";

constexpr int kBusyTimeoutMs = 5000;
constexpr int kExtendedCodesByFlagSince = 3037000;

// SQLite's message for a failure code: the connection's own message when it
// is about this very code, else the library's general text for the code.
std::string sqlite_message(sqlite3* db, int code) {
  if (db != nullptr && sqlite3_errcode(db) == code) return sqlite3_errmsg(db);
  return sqlite3_errstr(code);
}

std::string prepare_failure(sqlite3* db, int code, std::string_view sql) {
  std::string message = sqlite_message(db, code);
  if ((code & 0xff) == SQLITE_ERROR) {
    int offset = sqlite3_error_offset(db);
    if (offset >= 0) {
      return message + " in " + std::string(sql) + " at offset " + std::to_string(offset);
    }
  }
  return message;
}

// A build with SQLITE_THREADSAFE=0, or a process that configured SQLite for
// single-thread use, leaves the library's global state without mutexes; our
// own lock would then not be enough. The configuration cannot be read back,
// but a connection that asks for its own mutex only gets one when the
// library's mutexes are in use, and an in-memory one touches no file.
bool sqlite_is_single_threaded() {
  if (sqlite3_threadsafe() == 0) return true;
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(
      ":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_FULLMUTEX, nullptr);
  SqliteDb probe(raw);
  // A probe that cannot even open proves nothing; the real open reports why.
  if (code != SQLITE_OK || !probe) return false;
  return sqlite3_db_mutex(probe.get()) == nullptr;
}

Result<void> create_table(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  int code = sqlite3_prepare_v3(db, kCreateTableSql.data(), static_cast<int>(kCreateTableSql.size()),
                                0, &raw, nullptr);
  SqliteStatement statement(raw);
  if (code != SQLITE_OK) return fail(prepare_failure(db, code, kCreateTableSql));
  code = sqlite3_step(statement.get());
  if (code != SQLITE_DONE) return fail(sqlite_message(db, code));
  code = sqlite3_reset(statement.get());
  if (code != SQLITE_OK) return fail(sqlite_message(db, code));
  return {};
}

Result<SqliteDb> open_connection(const std::string& path) {
  if (sqlite_is_single_threaded()) {
    return fail("SQLite was compiled or configured for single-threaded use only");
  }
  // SQLite would create the file under the umask, readable by everyone.
  // When this fails SQLite's own open says why.
  (void)platform::create_private_file(path);
  const bool flag_gives_extended_codes = sqlite3_libversion_number() >= kExtendedCodesByFlagSince;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  if (flag_gives_extended_codes) flags |= SQLITE_OPEN_EXRESCODE;

  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  SqliteDb db(raw);
  if (code != SQLITE_OK) {
    if (!db) return fail(path);
    std::string message = sqlite_message(db.get(), code);
    if ((code & 0xff) == SQLITE_CANTOPEN) message += ": " + path;
    return fail(std::move(message));
  }
  if (!db) return fail(path);
  if (!flag_gives_extended_codes) sqlite3_extended_result_codes(db.get(), 1);
  code = sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);
  if (code != SQLITE_OK) return fail(sqlite_message(db.get(), code));
  return db;
}

// Binds a text by position, without SQLite's copy: every text bound here is
// owned by the running command and outlives the statement, which is
// finalised before the command returns. An empty text gets a pointer to a
// static empty string, because a null pointer would bind SQL NULL, not ''.
int bind_text(sqlite3_stmt* statement, int position, const std::string& text) {
  const char* bytes = text.empty() ? "" : text.data();
  return sqlite3_bind_text64(statement, position, bytes, text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

struct Prepared {
  SqliteStatement statement;
  std::optional<std::string> failure;
};

Prepared prepare_and_bind(sqlite3* db, std::string_view sql,
                          std::initializer_list<const std::string*> values) {
  sqlite3_stmt* raw = nullptr;
  int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), 0, &raw, nullptr);
  Prepared prepared{SqliteStatement(raw), std::nullopt};
  if (code != SQLITE_OK) {
    prepared.failure = prepare_failure(db, code, sql);
    return prepared;
  }
  int position = 1;
  for (const std::string* value : values) {
    code = bind_text(prepared.statement.get(), position++, *value);
    if (code != SQLITE_OK) {
      prepared.failure = sqlite_message(db, code);
      return prepared;
    }
  }
  return prepared;
}

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "Integer";
    case SQLITE_FLOAT: return "Real";
    case SQLITE_BLOB: return "Blob";
    case SQLITE_NULL: return "Null";
    default: return "Text";
  }
}

// Column 0 of the current row as an owned text, or the error text.
Result<std::string> read_value(sqlite3* db, sqlite3_stmt* statement) {
  const int type = sqlite3_column_type(statement, 0);
  if (type != SQLITE_TEXT) {
    const char* name = sqlite3_column_name(statement, 0);
    if (name == nullptr) return fail(sqlite_message(db, SQLITE_NOMEM));
    return fail(std::string("Invalid column type ") + storage_class_name(type) +
                " at index: 0, name: " + name);
  }
  const unsigned char* bytes = sqlite3_column_text(statement, 0);
  const int length = sqlite3_column_bytes(statement, 0);
  if (bytes == nullptr) {
    // A zero-length text may come back as null; anything longer means the
    // conversion ran out of memory.
    if (sqlite3_errcode(db) == SQLITE_NOMEM) return fail(sqlite_message(db, SQLITE_NOMEM));
    return std::string();
  }
  std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  std::string value;
  if (auto error = append_if_utf8(text, value)) {
    return fail(describe_utf8_error(*error) + " at index 0");
  }
  return value;
}

// The write commands: the outcome of step then reset, first failure first.
Result<void> run_write(AppState& state, std::string_view sql,
                       std::initializer_list<const std::string*> values) {
  std::lock_guard guard(state.db.lock);
  sqlite3* db = state.db.connection.get();
  Prepared prepared = prepare_and_bind(db, sql, values);
  if (prepared.failure) return fail(std::move(*prepared.failure));
  sqlite3_stmt* statement = prepared.statement.get();
  const int step = sqlite3_step(statement);
  // The text is formed before the reset so that it is the step's own message.
  std::optional<std::string> failure;
  if (step != SQLITE_DONE) failure = sqlite_message(db, step);
  const int reset = sqlite3_reset(statement);
  if (!failure && reset != SQLITE_OK) failure = sqlite_message(db, reset);
  prepared.statement.reset();
  if (failure) return fail(std::move(*failure));
  return {};
}

}  // namespace

AppState::~AppState() {
  sqlite3* connection = db.connection.get();
  if (connection == nullptr) return;
  while (sqlite3_stmt* left = sqlite3_next_stmt(connection, nullptr)) sqlite3_finalize(left);
  // SqliteDb closes the connection; a failure to close is of no use to anyone.
}

Result<void> open_store(App& app) {
  auto roaming = platform::roaming_app_data_folder();
  if (!roaming) return fail("Failed to get app data dir");
  return open_store_in(app, platform::join_path(*roaming, app.config.identifier()));
}

Result<void> open_store_in(App& app, const std::string& data_folder) {
  if (auto made = platform::create_private_folder_all(data_folder); !made) {
    return fail(made.error());
  }
  const std::string path = platform::join_path(data_folder, kDatabaseFileName);
  if (!platform::is_valid_utf8(path)) return fail("Invalid path: " + utf8_lossy(path));

  // Each window writes its whole notebook on every save, so a second
  // program on the same file would silently undo the first one's edits.
  const std::string lock_path = platform::join_path(data_folder, kLockFileName);
  auto lock = platform::lock_exclusively(lock_path);
  if (!lock) return fail(lock_path + ": " + lock.error());
  if (lock.value().held_elsewhere) {
    return fail("The notebook " + path + " is already open in another window");
  }
  auto held = std::make_unique<NotebookLock>();
  held->file = std::move(lock.value().file);

  auto db = open_connection(path);
  if (!db) return fail(db.error());
  if (auto created = create_table(db.value().get()); !created) return fail(created.error());

  auto state = std::make_unique<AppState>();
  state->db.connection = std::move(db).value();
  app.state.put(std::move(state));
  app.state.put(std::move(held));
  return {};
}

Result<std::optional<std::string>> get_store(AppState& state, std::string key) {
  std::lock_guard guard(state.db.lock);
  sqlite3* db = state.db.connection.get();
  Prepared prepared = prepare_and_bind(db, kGetSql, {&key});
  if (prepared.failure) return fail(std::move(*prepared.failure));
  sqlite3_stmt* statement = prepared.statement.get();

  const int step = sqlite3_step(statement);
  if (step == SQLITE_ROW) {
    auto value = read_value(db, statement);
    sqlite3_reset(statement);
    if (!value) return fail(value.error());
    return std::optional<std::string>(std::move(value).value());
  }
  if (step == SQLITE_DONE) {
    const int reset = sqlite3_reset(statement);
    if (reset != SQLITE_OK) return fail(sqlite_message(db, reset));
    return std::optional<std::string>();
  }
  std::string failure = sqlite_message(db, step);
  sqlite3_reset(statement);
  return fail(std::move(failure));
}

Result<void> set_store(AppState& state, std::string key, std::string value) {
  return run_write(state, kSetSql, {&key, &value});
}

Result<void> remove_store(AppState& state, std::string key) {
  return run_write(state, kRemoveSql, {&key});
}

}  // namespace quorvane
