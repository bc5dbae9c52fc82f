/*
 * Exercises the notebook store. open_store_in and open_store make the data folder and the SQLite
 * file, hold a flock on a sibling .lock file, and register an AppState and a NotebookLock in the
 * App's state. set_store, get_store and remove_store then each run one fixed statement against the
 * kv table. OtherConnection acts as a second program on the same file to plant foreign tables,
 * values and locks. open_descriptors_of counts this process's descriptors on a path, to show that
 * every failure closes what it opened.
 */
#include "main/store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/app.h"
#include "temp_folder.h"

namespace quorvane {
namespace {

using namespace std::string_literals;

// Built on the first call and then reused by the fixture and by every extra App the tests create.
const AppConfig& test_config() {
  static const AppConfig built = build_config().value();
  return built;
}

// Another program's connection to the same file, to set up what the store
// must cope with: foreign rows, odd tables, a held lock.
class OtherConnection {
 public:
  // db_ takes the handle whether or not the open succeeded, so the failure is recorded and the
  // object is still destroyed normally.
  explicit OtherConnection(const std::string& path) {
    sqlite3* raw = nullptr;
    if (sqlite3_open(path.c_str(), &raw) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
    db_.reset(raw);
  }
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << (message ? message : "?");
    }
    // sqlite3_free accepts null, so this runs whether or not an error message was set.
    sqlite3_free(message);
  }
  // Every row of a query, each row's columns joined by '|'.
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db_.get());
      return out;
    }
    SqliteStatement statement(raw);
    while (sqlite3_step(raw) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(raw); ++i) {
        if (i) row += '|';
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
        // The byte count gives the length, so embedded NUL bytes survive; a SQL NULL is written as
        // the word NULL, which a text value "NULL" would also produce.
        row += text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(raw, i)))
                    : "NULL";
      }
      out.push_back(row);
    }
    return out;
  }

 private:
  SqliteDb db_;
};

// How many of this process's open files are the given one.
int open_descriptors_of(const std::string& path) {
  int count = 0;
  // Each open descriptor appears here as a symlink to its file; -1 marks a listing that could not
  // be read, which fails any expected count.
  DIR* folder = ::opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  while (dirent* entry = ::readdir(folder)) {
    char target[4096];
    const std::string link = std::string("/proc/self/fd/") + entry->d_name;
    // readlink does not terminate the buffer, so only length bytes are compared; the . and ..
    // entries are not links, and the length check skips them.
    ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
    if (length > 0 && std::string(target, static_cast<std::size_t>(length)) == path) ++count;
  }
  ::closedir(folder);
  return count;
}

// Each test gets a fresh temporary root and its own App; the helpers reach paths inside that root
// and the AppState that open() registers.
class Store : public ::testing::Test {
 protected:
  std::string folder() const { return root_ / "com.example.zephyrlume"; }
  std::string db_path() const { return folder() + "/zephyrlume.db"; }
  Result<void> open() { return open_store_in(app_, folder()); }
  AppState& state() {
    // A missing AppState aborts the whole binary, since every caller would otherwise dereference
    // null.
    AppState* found = app_.state.get<AppState>();
    if (found == nullptr) {
      ADD_FAILURE() << "no AppState";
      std::abort();
    }
    return *found;
  }
  void open_or_fail() {
    auto opened = open();
    ASSERT_TRUE(opened.ok()) << opened.error();
  }
  void expect_lock_free() {
    // Taking the lock from this thread shows that the last command returned without leaving it
    // held, on failure as well as on success.
    ASSERT_TRUE(state().db.lock.try_lock()) << "the lock was left held";
    state().db.lock.unlock();
  }
  // Same folder layout as a real start, with the table made by the store.
  void make_folder() { std::filesystem::create_directories(folder()); }

  // root_ is declared before app_, so it is built first and destroyed last, after app_ has let go
  // of the files inside it.
  testing::TempFolder root_;
  App app_{test_config()};
};

TEST(CreateStatement, IsExactly119Bytes) {
  // The exact bytes, indentation and LF line ends included, are fixed because SQLite keeps this
  // text in sqlite_schema, as the next test checks.
  EXPECT_EQ(kCreateTableSql.size(), 119u);
  EXPECT_EQ(kCreateTableSql,
            "CREATE TABLE IF NOT EXISTS kv (\n"
            "                key TEXT PRIMARY KEY,\n"
            "                value TEXT NOT NULL\n"
            "            )");
  EXPECT_EQ(kCreateTableSql.find('\r'), std::string_view::npos);
}

TEST_F(Store, FirstStartCreatesFolderFileAndEmptyTable) {
  open_or_fail();
  struct stat info {};
  ASSERT_EQ(::stat(db_path().c_str(), &info), 0);
  OtherConnection other(db_path());
  EXPECT_EQ(other.rows("SELECT count(*) FROM kv"), std::vector<std::string>{"0"});
  // SQLite keeps the statement's text from the table name on.
  EXPECT_EQ(other.rows("SELECT sql FROM sqlite_schema WHERE name = 'kv'"),
            std::vector<std::string>{"CREATE TABLE kv " +
                                     std::string(kCreateTableSql.substr(kCreateTableSql.find("("))) });
  // No PRAGMA of ours: the journal mode is SQLite's default.
  EXPECT_EQ(other.rows("PRAGMA journal_mode"), std::vector<std::string>{"delete"});
}

TEST_F(Store, ConnectionHasExtendedCodesAndNoMutexOfItsOwn) {
  // The table is made beforehand with a CHECK that rejects 'no', so writing that value yields a
  // constraint error whose code can be read from the store's own connection.
  make_folder();
  OtherConnection(db_path()).exec(
      "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL CHECK (value <> 'no'))");
  open_or_fail();
  sqlite3* db = state().db.connection.get();
  // A null mutex means the connection does its own serialisation nowhere, leaving the store's lock
  // as the only guard around it.
  EXPECT_EQ(sqlite3_db_mutex(db), nullptr);
  ASSERT_FALSE(set_store(state(), "k", "no").ok());
  // The plain code would be SQLITE_CONSTRAINT.
  EXPECT_EQ(sqlite3_errcode(db), SQLITE_CONSTRAINT_CHECK);
}

TEST_F(Store, SecondStartKeepsRowsAndAnyKvTable) {
  make_folder();
  {
    OtherConnection other(db_path());
    // The foreign table has an extra column and two rows; opening must leave both as they are, as
    // the schema text and row check below show.
    other.exec("CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, extra INTEGER);"
               "INSERT INTO kv VALUES ('a', 'one', 1), ('b', '', 2);");
  }
  open_or_fail();
  OtherConnection other(db_path());
  EXPECT_EQ(other.rows("SELECT key, value, extra FROM kv ORDER BY key"),
            (std::vector<std::string>{"a|one|1", "b||2"}));
  EXPECT_EQ(other.rows("SELECT sql FROM sqlite_schema WHERE name = 'kv'"),
            std::vector<std::string>{
                "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL, extra INTEGER)"});
}

TEST_F(Store, ReopeningFindsWhatWasStored) {
  {
    // The program that wrote has ended, and its lock with it.
    App first(test_config());
    // first lives in an inner scope, so its connection and lock are gone before the fixture's App
    // opens the same folder.
    ASSERT_TRUE(open_store_in(first, folder()).ok());
    ASSERT_TRUE(set_store(*first.state.get<AppState>(), "k", "v").ok());
  }
  open_or_fail();
  auto value = get_store(state(), "k");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value.value(), "v");
}

TEST_F(Store, SecondProgramOnTheNotebookIsRefusedAndWritesNothing) {
  open_or_fail();
  ASSERT_TRUE(set_store(state(), "k", "first").ok());
  struct stat before {};
  // Size and modification time are recorded before the second attempt; any write by the refused
  // start would change one of them.
  ASSERT_EQ(::stat(db_path().c_str(), &before), 0);

  App second(test_config());
  auto opened = open_store_in(second, folder());
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(),
            "The notebook " + db_path() + " is already open in another window");
  // Neither record is registered on refusal, so nothing from the refused start stays in the second
  // App.
  EXPECT_EQ(second.state.get<AppState>(), nullptr);
  EXPECT_EQ(second.state.get<NotebookLock>(), nullptr);
  EXPECT_EQ(open_descriptors_of(db_path()), 1) << "only the first program's connection";
  struct stat after {};
  ASSERT_EQ(::stat(db_path().c_str(), &after), 0);
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  // The first program goes on as before.
  ASSERT_TRUE(set_store(state(), "k", "still mine").ok());
  // This is read through a separate connection, so the value must be in the file and not only in
  // the store's connection.
  EXPECT_EQ(OtherConnection(db_path()).rows("SELECT value FROM kv"),
            std::vector<std::string>{"still mine"});
}

TEST_F(Store, LockIsHeldByTheRunAndNotInheritedByProgramsItStarts) {
  open_or_fail();
  const NotebookLock* lock = app_.state.get<NotebookLock>();
  ASSERT_NE(lock, nullptr);
  EXPECT_EQ(open_descriptors_of(folder() + "/zephyrlume.db.lock"), 1);
  // FD_CLOEXEC closes the lock descriptor in any program this process execs, so such a program
  // cannot keep holding the flock.
  const int flags = ::fcntl(lock->file.get(), F_GETFD);
  ASSERT_GE(flags, 0);
  EXPECT_NE(flags & FD_CLOEXEC, 0);
  // Another open file of this process is another holder to flock.
  const int other = ::open((folder() + "/zephyrlume.db.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // LOCK_NB makes the attempt fail at once instead of waiting behind the store's lock.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(other);
}

TEST_F(Store, FailedStartReleasesTheLock) {
  make_folder();
  std::filesystem::create_directories(db_path());  // SQLite cannot open a folder
  ASSERT_FALSE(open().ok());
  // Zero descriptors on the lock file show that the failed start released it, and the successful
  // open below confirms that the lock can be taken again.
  EXPECT_EQ(open_descriptors_of(folder() + "/zephyrlume.db.lock"), 0);
  // Removing the blocking folder lets the same fixture open normally.
  std::filesystem::remove(db_path());
  open_or_fail();
}

// Modes of what the store creates, under the usual umask: only the user
// may enter the folders it makes or read the files it makes; what was
// there before keeps its mode.
class StoreModes : public Store {
 protected:
  // Under 022, a default mkdir gives 0755 and a new file 0644, so the 0700 and 0600 checked below
  // can only come from modes the store asks for.
  void SetUp() override { saved_umask_ = ::umask(022); }
  void TearDown() override { ::umask(saved_umask_); }
  static mode_t mode_of(const std::string& path) {
    struct stat info {};
    // A path that cannot be stat'ed yields 07777, which no expectation uses, so it shows up as a
    // mismatch.
    if (::stat(path.c_str(), &info) != 0) return 07777;
    return info.st_mode & 07777;
  }
  mode_t saved_umask_ = 022;
};

TEST_F(StoreModes, CreatedFoldersAndFilesArePrivate) {
  App app(test_config());
  // Three levels are missing, so each level created, not only the last, must get 0700.
  const std::string data = root_ / "share/deeper/com.example.zephyrlume";
  auto opened = open_store_in(app, data);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(mode_of(root_ / "share"), 0700u);
  EXPECT_EQ(mode_of(root_ / "share/deeper"), 0700u);
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(data + "/zephyrlume.db"), 0600u);
  EXPECT_EQ(mode_of(data + "/zephyrlume.db.lock"), 0600u);
  // SQLite gives its journal the database file's mode.
  ASSERT_TRUE(set_store(*app.state.get<AppState>(), "k", "v").ok());
}

TEST_F(StoreModes, ExistingFoldersAndFilesKeepTheirModes) {
  ASSERT_EQ(::mkdir((root_ / "share").c_str(), 0755), 0);
  // chmod follows mkdir because mkdir's mode is filtered by the umask; 0751 is not a mode the
  // store would pick, so finding it unchanged shows the folder was left alone.
  ASSERT_EQ(::chmod((root_ / "share").c_str(), 0751), 0);
  const std::string data = root_ / "share/com.example.zephyrlume";
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  {
    OtherConnection(data + "/zephyrlume.db").exec("CREATE TABLE t (x)");
  }
  // 0640 differs from the 0600 a fresh file gets, so it shows whether the store changed the mode
  // of a file it found.
  ASSERT_EQ(::chmod((data + "/zephyrlume.db").c_str(), 0640), 0);
  App app(test_config());
  auto opened = open_store_in(app, data);
  ASSERT_TRUE(opened.ok()) << opened.error();
  EXPECT_EQ(mode_of(root_ / "share"), 0751u);
  EXPECT_EQ(mode_of(data), 0755u);
  EXPECT_EQ(mode_of(data + "/zephyrlume.db"), 0640u);
}

struct OpenFailureCase {
  const char* name;
  // Puts an obstacle in place, given the data folder.
  std::function<void(const std::string& folder)> prepare;
  // The expected text, given the data folder.
  std::function<std::string(const std::string& folder)> text;
};

class OpenFailure : public Store, public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OpenFailure, FailsWithItsTextAndLeavesNothingOpen) {
  GetParam().prepare(folder());
  auto opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), GetParam().text(folder()));
  EXPECT_EQ(app_.state.get<AppState>(), nullptr);
  // A count of 0 also covers the cases where SQLite got as far as opening the file before failing.
  EXPECT_EQ(open_descriptors_of(db_path()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailure,
    ::testing::Values(
        OpenFailureCase{"FileWhereTheFolderGoes",
                        [](const std::string& folder) { std::ofstream(folder) << "x"; },
                        [](const std::string&) { return "File exists (os error 17)"s; }},
        OpenFailureCase{"NotADatabase",
                        [](const std::string& folder) {
                          std::filesystem::create_directories(folder);
                          // The file is neither empty nor headed like a SQLite database, so SQLite
                          // reports that it is not one.
                          std::ofstream(folder + "/zephyrlume.db")
                              << std::string(4096, 'Z') << "this is not a database";
                        },
                        [](const std::string&) { return "file is not a database"s; }},
        OpenFailureCase{"FolderAtTheDatabasePath",
                        [](const std::string& folder) {
                          std::filesystem::create_directories(folder + "/zephyrlume.db");
                        },
                        [](const std::string& folder) {
                          // Only this case names the path, unlike the os-error texts of the folder
                          // cases.
                          return "unable to open database file: " + folder + "/zephyrlume.db";
                        }},
        // The CREATE statement itself fails to prepare, with no byte offset
        // from SQLite, so its message stands alone.
        OpenFailureCase{"IndexNamedKv",
                        [](const std::string& folder) {
                          std::filesystem::create_directories(folder);
                          // Tables and indexes share one namespace in SQLite, so an index named kv
                          // makes the store's CREATE TABLE IF NOT EXISTS kv conflict.
                          OtherConnection(folder + "/zephyrlume.db")
                              .exec("CREATE TABLE t (x); CREATE INDEX kv ON t (x);");
                        },
                        [](const std::string&) { return "there is already an index named kv"s; }}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST_F(Store, FileInsideAPathLevelFails) {
  std::ofstream(root_ / "blocker") << "x";
  App app(test_config());
  // One level of the path is a regular file, so making the folders fails with ENOTDIR, reported in
  // the os-error form.
  auto opened = open_store_in(app, root_ / "blocker/com.example.zephyrlume");
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Not a directory (os error 20)");
}

TEST_F(Store, PathThatIsNotUtf8IsRefusedAfterTheFolderIsMade) {
  App app(test_config());
  const std::string odd = root_ / "bad\xFFname";
  auto opened = open_store_in(app, odd);
  ASSERT_FALSE(opened.ok());
  // The message shows the path with the bad byte replaced; the folder exists while the database
  // file does not, so the check falls between making the folder and opening SQLite.
  EXPECT_EQ(opened.error(), "Invalid path: " + root_.path() + "/bad\xEF\xBF\xBDname/zephyrlume.db");
  struct stat info {};
  EXPECT_EQ(::stat(odd.c_str(), &info), 0);
  EXPECT_NE(::stat((odd + "/zephyrlume.db").c_str(), &info), 0);
}

TEST_F(Store, LockedDatabaseFailsAfterTheBusyTimeout) {
  make_folder();
  OtherConnection other(db_path());
  // BEGIN EXCLUSIVE keeps other connections from even reading the schema, so the store's CREATE
  // statement cannot prepare and waits out its busy timeout.
  other.exec("CREATE TABLE t (x); BEGIN EXCLUSIVE; INSERT INTO t VALUES (1);");
  const auto started = std::chrono::steady_clock::now();
  auto opened = open();
  const auto waited = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "database is locked");
  // The wait shows the busy timeout is set; without it the failure is at once.
  EXPECT_GE(waited, std::chrono::milliseconds(4500));
  EXPECT_EQ(app_.state.get<AppState>(), nullptr);
  other.exec("COMMIT");
  // SQLite holds back closing a file of a closed connection while another
  // connection of the process has it locked; once that lock goes, only the
  // other connection may still have it open.
  EXPECT_EQ(open_descriptors_of(db_path()), 1);
  // The same folder opens once the other program commits, so the failure left no state behind.
  open_or_fail();
}

// A write lock held elsewhere lets the CREATE statement prepare (the schema
// is still readable) and stops its step: the prepared statement must be
// finalised, or closing the connection would fail and leave it open.
TEST_F(Store, LockHeldAtTheCreateStepFailsAndClosesEverything) {
  make_folder();
  OtherConnection other(db_path());
  // BEGIN IMMEDIATE takes a write lock while still letting others read, which is what lets the
  // prepare through and stops the step.
  other.exec("CREATE TABLE t (x); BEGIN IMMEDIATE; INSERT INTO t VALUES (1);");
  auto opened = open();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "database is locked");
  EXPECT_EQ(app_.state.get<AppState>(), nullptr);
  other.exec("COMMIT");
  // The one descriptor left belongs to the other program, so the store closed its connection after
  // the failed step.
  EXPECT_EQ(open_descriptors_of(db_path()), 1);
  open_or_fail();
}

TEST_F(Store, SingleThreadedSqliteIsRefused) {
  // SQLite's threading mode can only change while the library is shut down, so it is shut down,
  // switched to single-thread and started again.
  ASSERT_EQ(sqlite3_shutdown(), SQLITE_OK);
  ASSERT_EQ(sqlite3_config(SQLITE_CONFIG_SINGLETHREAD), SQLITE_OK);
  ASSERT_EQ(sqlite3_initialize(), SQLITE_OK);
  auto opened = open();
  // The default mode is restored before any assertion, so an early return cannot leave later tests
  // with single-threaded SQLite.
  sqlite3_shutdown();
  sqlite3_config(SQLITE_CONFIG_SERIALIZED);
  sqlite3_initialize();
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "SQLite was compiled or configured for single-threaded use only");
  struct stat info {};
  EXPECT_NE(::stat(db_path().c_str(), &info), 0) << "nothing may be opened before the check";
  open_or_fail();
}

TEST_F(Store, OpenStoreUsesTheRoamingFolderAndIdentifier) {
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", root_.path().c_str(), 1);
  auto opened = open_store(app_);
  // The environment is restored before the assertion, so a failure does not carry the override
  // into later tests.
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1); else ::unsetenv("XDG_DATA_HOME");
  ASSERT_TRUE(opened.ok()) << opened.error();
  struct stat info {};
  EXPECT_EQ(::stat(db_path().c_str(), &info), 0);
}

TEST_F(Store, NoRoamingFolderFails) {
  const char* old_data = std::getenv("XDG_DATA_HOME");
  const char* old_home = std::getenv("HOME");
  const std::string saved_data = old_data ? old_data : "", saved_home = old_home ? old_home : "";
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("HOME");
  // With neither XDG_DATA_HOME nor HOME set, there is no base for the data folder, and open_store
  // must report that.
  auto opened = open_store(app_);
  // Each variable is put back only if it was set before; both stay unset otherwise.
  if (old_data) ::setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
  if (old_home) ::setenv("HOME", saved_home.c_str(), 1);
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error(), "Failed to get app data dir");
}

TEST_F(Store, SecondRegistrationIsRefusedAndDropped) {
  open_or_fail();
  AppState* first = &state();
  auto second = std::make_unique<AppState>();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &raw), SQLITE_OK);
  // The second AppState owns a live connection, so its destruction shows up as a drop in the
  // descriptor count.
  second->db.connection.reset(raw);
  EXPECT_EQ(open_descriptors_of(db_path()), 2);
  // put returns false when a record of this type is already present, and keeps the first record.
  EXPECT_FALSE(app_.state.put(std::move(second)));
  EXPECT_EQ(app_.state.get<AppState>(), first);
  // The refused record went at once, closing its connection.
  EXPECT_EQ(open_descriptors_of(db_path()), 1);
}

TEST_F(Store, DroppingTheStateFinalisesLeftoverStatementsAndCloses) {
  open_or_fail();
  auto state = std::make_unique<AppState>();
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open(db_path().c_str(), &raw), SQLITE_OK);
  state->db.connection.reset(raw);
  sqlite3_stmt* left = nullptr;
  // The statement is left unfinalised on purpose: sqlite3_close refuses a connection with open
  // statements, so the drop must finalise it first or the count would stay at 2.
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT 1 FROM kv", -1, &left, nullptr), SQLITE_OK);
  ASSERT_EQ(open_descriptors_of(db_path()), 2);
  state.reset();
  EXPECT_EQ(open_descriptors_of(db_path()), 1);
}

// ---- the three commands ----

struct RoundTripCase {
  const char* name;
  std::string key;
  std::string value;
};

class RoundTrip : public Store, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(RoundTrip, ValueComesBackByteForByte) {
  open_or_fail();
  const RoundTripCase& c = GetParam();
  ASSERT_TRUE(set_store(state(), c.key, c.value).ok());
  auto value = get_store(state(), c.key);
  ASSERT_TRUE(value.ok()) << value.error();
  ASSERT_TRUE(value.value().has_value());
  EXPECT_EQ(*value.value(), c.value);
  OtherConnection other(db_path());
  // One row whose value has type text shows that the value was bound as text, even when it is
  // empty or holds NUL bytes, and not as a blob or NULL.
  EXPECT_EQ(other.rows("SELECT count(*), typeof(value) FROM kv"),
            std::vector<std::string>{"1|text"});
  ASSERT_TRUE(remove_store(state(), c.key).ok());
  value = get_store(state(), c.key);
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_FALSE(value.value().has_value());
  expect_lock_free();
}

// The cases cover empty strings, embedded and lone NUL bytes, multibyte text, a 3,000,000-byte
// value, and text that looks like SQL or parameter markers; each must pass through bound
// parameters unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, RoundTrip,
    ::testing::Values(RoundTripCase{"Plain", "zephyrlume_theme", "dark"},
                      RoundTripCase{"EmptyValueIsNotNull", "k", ""},
                      RoundTripCase{"EmptyKey", "", "v"},
                      RoundTripCase{"BothEmpty", "", ""},
                      RoundTripCase{"NulInside", "a\0b"s, "x\0y\0"s},
                      RoundTripCase{"OnlyNul", "\0"s, "\0"s},
                      RoundTripCase{"Unicode", "\xE2\x82\xAC", "\xF0\x9F\x98\x80 \xC3\xA9"},
                      RoundTripCase{"Large", "notebook", std::string(3'000'000, 'q')},
                      RoundTripCase{"SqlLooking", "'; DROP TABLE kv; --", "?1 ?2"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST_F(Store, NeverWrittenKeyIsNull) {
  open_or_fail();
  // Another row exists, so the missing key is looked up in a table that is not empty; the result
  // is ok but holds no value, rather than an error.
  ASSERT_TRUE(set_store(state(), "other", "").ok());
  auto value = get_store(state(), "missing");
  ASSERT_TRUE(value.ok()) << value.error();
  EXPECT_EQ(value.value(), std::nullopt);
}

TEST_F(Store, KeysDifferingInCaseOrBlanksAreDifferent) {
  open_or_fail();
  // Keys differ only in case or blanks; key is TEXT with SQLite's default binary collation, so
  // each one is its own row.
  const std::vector<std::string> keys = {"key", "Key", "KEY", " key", "key ", "key\t", "ke y"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(set_store(state(), keys[i], std::to_string(i)).ok());
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto value = get_store(state(), keys[i]);
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(value.value(), std::to_string(i)) << "[" << keys[i] << "]";
  }
  // Removing "Key" leaves "key", so remove matches keys exactly as well.
  ASSERT_TRUE(remove_store(state(), "Key").ok());
  EXPECT_EQ(get_store(state(), "key").value(), "0");
}

TEST_F(Store, SecondSetReplacesAndRemoveOfAbsentKeySucceeds) {
  open_or_fail();
  ASSERT_TRUE(set_store(state(), "k", "first").ok());
  ASSERT_TRUE(set_store(state(), "k", "second").ok());
  OtherConnection other(db_path());
  EXPECT_EQ(other.rows("SELECT key, value FROM kv"), std::vector<std::string>{"k|second"});
  // Deleting a key that was never set succeeds and changes nothing.
  ASSERT_TRUE(remove_store(state(), "never").ok());
  EXPECT_EQ(other.rows("SELECT key, value FROM kv"), std::vector<std::string>{"k|second"});
}

struct ForeignValueCase {
  const char* name;
  std::string table;   // how the other program made kv
  std::string insert;  // the value expression it wrote under key 'k'
  std::string text;
};

class ForeignValue : public Store, public ::testing::WithParamInterface<ForeignValueCase> {};

TEST_P(ForeignValue, GetFailsWithItsTextAndSetStillReplaces) {
  make_folder();
  {
    OtherConnection other(db_path());
    other.exec(GetParam().table);
    // The value expression is pasted into the SQL, so a case can write a blob, a number, NULL, or
    // raw bytes cast to text.
    other.exec("INSERT INTO kv (key, value) VALUES ('k', " + GetParam().insert + ")");
  }
  open_or_fail();
  auto value = get_store(state(), "k");
  ASSERT_FALSE(value.ok());
  EXPECT_EQ(value.error(), GetParam().text);
  // A failed read must still free the lock, and set must still be able to replace the unreadable
  // row.
  expect_lock_free();
  ASSERT_TRUE(set_store(state(), "k", "fixed").ok());
  EXPECT_EQ(get_store(state(), "k").value(), "fixed");
}

// kPlainTable declares value TEXT NOT NULL, so numbers would become text and NULL is refused;
// kLooseTable gives value no type, so integers, reals and NULL stay as written.
const std::string kPlainTable = std::string(kCreateTableSql);
const std::string kLooseTable = "CREATE TABLE kv (key TEXT PRIMARY KEY, value)";

// Non-text values fail on their column type; text that is not valid UTF-8 fails with a message
// giving the length of the bad sequence and the index it starts from.
INSTANTIATE_TEST_SUITE_P(
    Table, ForeignValue,
    ::testing::Values(
        ForeignValueCase{"Blob", kPlainTable, "X'00FF'", "Invalid column type Blob at index: 0, name: value"},
        ForeignValueCase{"EmptyBlob", kPlainTable, "X''", "Invalid column type Blob at index: 0, name: value"},
        ForeignValueCase{"Integer", kLooseTable, "42", "Invalid column type Integer at index: 0, name: value"},
        ForeignValueCase{"Real", kLooseTable, "1.5", "Invalid column type Real at index: 0, name: value"},
        ForeignValueCase{"Null", kLooseTable, "NULL", "Invalid column type Null at index: 0, name: value"},
        ForeignValueCase{"TrailingFF", kPlainTable, "CAST(X'616263FF' AS TEXT)",
                         "invalid utf-8 sequence of 1 bytes from index 3 at index 0"},
        ForeignValueCase{"TwoByteSubpart", kPlainTable, "CAST(X'41E28241' AS TEXT)",
                         "invalid utf-8 sequence of 2 bytes from index 1 at index 0"},
        ForeignValueCase{"ThreeByteSubpart", kPlainTable, "CAST(X'F09F9841' AS TEXT)",
                         "invalid utf-8 sequence of 3 bytes from index 0 at index 0"},
        ForeignValueCase{"Surrogate", kPlainTable, "CAST(X'EDA080' AS TEXT)",
                         "invalid utf-8 sequence of 1 bytes from index 0 at index 0"},
        ForeignValueCase{"Incomplete", kPlainTable, "CAST(X'6161F09F98' AS TEXT)",
                         "incomplete utf-8 byte sequence from index 2 at index 0"}),
    [](const ::testing::TestParamInfo<ForeignValueCase>& case_info) {
      return std::string(case_info.param.name);
    });

struct SchemaCase {
  const char* name;
  std::string setup;  // run by the other program after the store has opened
  std::string get_text, set_text, remove_text;  // empty: the command succeeds
};

class ForeignSchema : public Store, public ::testing::WithParamInterface<SchemaCase> {};

TEST_P(ForeignSchema, CommandsReportSqliteTexts) {
  make_folder();
  {
    OtherConnection other(db_path());
    other.exec(GetParam().setup);
  }
  open_or_fail();
  // Each command's result is checked against the case's text, an empty text meaning success, and
  // the lock must be free afterwards whether the command failed or not.
  auto check = [&](const Result<void>& result, const std::string& text, const char* what) {
    if (text.empty()) {
      EXPECT_TRUE(result.ok()) << what << ": " << result.error();
    } else {
      ASSERT_FALSE(result.ok()) << what;
      EXPECT_EQ(result.error(), text) << what;
    }
    expect_lock_free();
  };
  auto got = get_store(state(), "k");
  // get returns a value rather than Result<void>, so its outcome is folded into a Result<void>
  // carrying the same error, to share check.
  check(got.ok() ? Result<void>() : Result<void>(fail(got.error())), GetParam().get_text, "get");
  check(set_store(state(), "k", "long value"), GetParam().set_text, "set");
  check(remove_store(state(), "k"), GetParam().remove_text, "remove");
}

// Where SQLite gives an offset, the error names the statement and offset; otherwise SQLite's
// message stands alone. In OtherColumns, remove succeeds because DELETE uses only key.
INSTANTIATE_TEST_SUITE_P(
    Table, ForeignSchema,
    ::testing::Values(
        SchemaCase{"OtherColumns", "CREATE TABLE kv (key TEXT PRIMARY KEY, data TEXT)",
                   "no such column: value in SELECT value FROM kv WHERE key = ?1 at offset 7",
                   // This message of SQLite's carries no offset.
                   "table kv has no column named value",
                   ""},
        SchemaCase{"NoKeyColumn", "CREATE TABLE kv (id INTEGER, value TEXT)",
                   "no such column: key in SELECT value FROM kv WHERE key = ?1 at offset 27",
                   "table kv has no column named key",
                   "no such column: key in DELETE FROM kv WHERE key = ?1 at offset 21"},
        SchemaCase{"CheckConstraint",
                   "CREATE TABLE kv (key TEXT PRIMARY KEY, value TEXT NOT NULL "
                   "CHECK (length(value) < 4))",
                   "", "CHECK constraint failed: length(value) < 4", ""},
        SchemaCase{"ViewInsteadOfTable", "CREATE TABLE t (key, value); CREATE VIEW kv AS SELECT * FROM t",
                   "", "cannot modify kv because it is a view", "cannot modify kv because it is a view"}),
    [](const ::testing::TestParamInfo<SchemaCase>& case_info) {
      return std::string(case_info.param.name);
    });

// Every call prepares its own fixed statement and leaves none behind, on
// the paths that fail as well as on those that succeed.
TEST_F(Store, EachCallRunsItsStatementAndLeavesNoneBehind) {
  open_or_fail();
  sqlite3* db = state().db.connection.get();
  std::vector<std::string> traced;
  // SQLITE_TRACE_STMT fires as each statement starts running, so traced lists the statements each
  // call stepped, re-prepares included.
  sqlite3_trace_v2(
      db, SQLITE_TRACE_STMT,
      [](unsigned, void* context, void* statement, void*) {
        static_cast<std::vector<std::string>*>(context)->push_back(
            sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
        return 0;
      },
      &traced);
  const std::string set_sql = "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)";
  const std::string get_sql = "SELECT value FROM kv WHERE key = ?1";
  const std::string remove_sql = "DELETE FROM kv WHERE key = ?1";
  const auto ok = [](const auto& result) { return result.ok(); };
  struct Call {
    const char* what;
    std::function<bool()> succeeds;
    bool expected;
    // What was stepped (several times over when SQLite re-prepares after
    // another program changed the schema); empty after a failed bind.
    std::string stepped;
  };
  const Call calls[] = {
      {"set", [&] { return ok(set_store(state(), "k", "v")); }, true, set_sql},
      {"get of a stored key", [&] { return ok(get_store(state(), "k")); }, true, get_sql},
      {"get of an absent key", [&] { return ok(get_store(state(), "absent")); }, true, get_sql},
      {"remove", [&] { return ok(remove_store(state(), "k")); }, true, remove_sql},
      {"set refused at the bind",
       [&] {
         // A 10-byte length limit makes the bind of the 20-byte value fail before any step, so
         // nothing is traced; sqlite3_limit returns the old limit, which is put back at once.
         const int limit = sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 10);
         const bool done = ok(set_store(state(), "k", std::string(20, 'v')));
         sqlite3_limit(db, SQLITE_LIMIT_LENGTH, limit);
         return done;
       },
       false, ""},
      {"get of a value that is not text",
       [&] {
         // The blob row is written by another program; get steps its statement and then fails on
         // the value's type.
         OtherConnection(db_path()).exec("INSERT INTO kv (key, value) VALUES ('blob', X'00')");
         return ok(get_store(state(), "blob"));
       },
       false, get_sql},
      {"remove refused by a trigger",
       [&] {
         // The trigger aborts every delete, so remove steps its statement and fails there.
         OtherConnection(db_path()).exec(
             "CREATE TRIGGER keep BEFORE DELETE ON kv BEGIN SELECT RAISE(ABORT, 'kept'); END");
         return ok(remove_store(state(), "blob"));
       },
       false, remove_sql},
      {"get with the table gone",
       [&] {
         // The table is dropped from outside, yet the trace still expects the get statement, so
         // the failure comes when the step meets the changed schema.
         OtherConnection(db_path()).exec("DROP TABLE kv");
         return ok(get_store(state(), "k"));
       },
       false, get_sql},
  };
  // The calls run in order and build on each other: the blob row and the trigger stay in place for
  // the entries that follow.
  for (const Call& call : calls) {
    SCOPED_TRACE(call.what);
    traced.clear();
    EXPECT_EQ(call.succeeds(), call.expected);
    EXPECT_EQ(traced.empty(), call.stepped.empty());
    for (const std::string& text : traced) EXPECT_EQ(text, call.stepped);
    // Called with null, sqlite3_next_stmt returns the connection's first unfinalised statement, so
    // null means none outlived the call.
    EXPECT_EQ(sqlite3_next_stmt(db, nullptr), nullptr) << "a statement outlived its call";
    expect_lock_free();
  }
}

TEST_F(Store, TableDroppedByAnotherProgram) {
  open_or_fail();
  OtherConnection(db_path()).exec("DROP TABLE kv");
  auto value = get_store(state(), "k");
  ASSERT_FALSE(value.ok());
  // SQLite gives no offset for this one, so the statement is not added.
  EXPECT_EQ(value.error(), "no such table: kv");
  expect_lock_free();
}

TEST_F(Store, TooBigIsRefusedAndNothingStored) {
  open_or_fail();
  // The same path as a text over SQLite's 1,000,000,000-byte default, at a
  // size a test can afford.
  sqlite3_limit(state().db.connection.get(), SQLITE_LIMIT_LENGTH, 1000);
  // The limit here is 1000: one case has a 1001-byte value and one a 1001-byte key, and 600 plus
  // 600 exceeds the limit only together, so the check is on the whole row.
  struct {
    std::string key, value;
  } cases[] = {{"k", std::string(1001, 'v')}, {std::string(1001, 'k'), "v"},
               {std::string(600, 'k'), std::string(600, 'v')}};
  for (const auto& c : cases) {
    auto done = set_store(state(), c.key, c.value);
    ASSERT_FALSE(done.ok()) << c.key.size() << "+" << c.value.size();
    EXPECT_EQ(done.error(), "string or blob too big");
    expect_lock_free();
  }
  // A get with an oversized key also fails at the bind, rather than finding nothing.
  auto got = get_store(state(), std::string(1001, 'k'));
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "string or blob too big");
  OtherConnection other(db_path());
  EXPECT_EQ(other.rows("SELECT count(*) FROM kv"), std::vector<std::string>{"0"});
  // A small value still fits afterwards, so the refusals left the connection usable.
  ASSERT_TRUE(set_store(state(), "k", "fits").ok());
}

TEST_F(Store, CommandsWaitOutALockThenWorkOnceItIsReleased) {
  open_or_fail();
  ASSERT_TRUE(set_store(state(), "k", "before").ok());
  OtherConnection other(db_path());
  // An exclusive lock with an uncommitted insert keeps the store's connection from reading or
  // writing until COMMIT.
  other.exec("BEGIN EXCLUSIVE; INSERT INTO kv VALUES ('other', 'x');");
  auto got = get_store(state(), "k");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), "database is locked");
  expect_lock_free();
  auto done = set_store(state(), "k", "during");
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "database is locked");
  expect_lock_free();
  other.exec("COMMIT");
  ASSERT_TRUE(set_store(state(), "k", "after").ok());
  EXPECT_EQ(get_store(state(), "k").value(), "after");
  // The row written by the other program is visible once it commits, and can be removed.
  ASSERT_TRUE(remove_store(state(), "other").ok());
}

}  // namespace
}  // namespace quorvane
