// The bridge's cost for the notebook: invoke('set_store') and
// invoke('get_store') of 1 MB and 10 MB values, timed in the page of the real
// host, against the same INSERT OR REPLACE and SELECT done bare on a SQLite
// file in the same folder, in the same run. Prints the medians and one
// "ratio NAME VALUE" line per figure (round trip / bare write of the bytes).
// Meanwhile a 1 ms timer on the GTK main thread measures the longest time
// the thread went without running it: the longest block of the main loop
// while the calls are handled, over the budget of 100 ms. Last, the host's
// reading of calls with 10,000 and 100,000 unpaired surrogates, per
// surrogate.
//
//   xvfb-run -a dbus-run-session build/bench/bridge/bridge_bench
#include <gtk/gtk.h>
#include <sqlite3.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/config.h"
#include "main/dispatch.h"
#include "main/host_main.h"
#include "main/store.h"
#include "shell/app.h"
#include "shell/bridge_wire.h"

namespace {

constexpr int kRepetitions = 7;
// One notebook record's worth of text, with the quotes, backslashes and
// non-ASCII letters a real notebook holds.
constexpr const char* kUnit =
    "{\"id\":\"p1700000000000\",\"title\":\"T\xC3\xABst \\\"quoted\\\"\",\"content\":\"<p>Some "
    "<b>bold</b> text with a \\\\ backslash and <span class=\\\"link-word pulse\\\" "
    "data-id=\\\"p1\\\">link</span></p>\",\"updated\":1700000000000},";
constexpr std::size_t kSizes[] = {1u << 20, 10u << 20};

std::string folder;

// The main thread's longest stretch without running the 1 ms timer.
struct BlockWatch {
  bool running = false;
  gint64 last = 0;
  gint64 longest = 0;
};
BlockWatch watch;

// The same measure on a thread of its own that does nothing else: what the
// machine's load alone costs a thread that wants to run every millisecond.
std::atomic<bool> control_running{false};
std::atomic<gint64> control_longest{0};
void control_thread() {
  gint64 last = g_get_monotonic_time();
  while (control_running) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const gint64 now = g_get_monotonic_time();
    if (now - last > control_longest) control_longest = now - last;
    last = now;
  }
}

gboolean on_tick(gpointer) {
  const gint64 now = g_get_monotonic_time();
  if (watch.running && watch.last != 0) watch.longest = std::max(watch.longest, now - watch.last);
  watch.last = now;
  return G_SOURCE_CONTINUE;
}

std::size_t unit_count(std::size_t bytes) { return (bytes + std::strlen(kUnit) - 1) / std::strlen(kUnit); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

using Clock = std::chrono::steady_clock;
double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Bare {
  double write_ms;
  double read_ms;
};

void check(int code, sqlite3* db, const char* what) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) {
    std::fprintf(stderr, "bridge_bench: %s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// The store's own statements and connection settings, without the host.
Bare bare_sqlite(std::size_t bytes) {
  std::string value;
  const std::size_t count = unit_count(bytes);
  value.reserve(count * std::strlen(kUnit));
  for (std::size_t i = 0; i < count; ++i) value += kUnit;
  const std::string path = folder + "/bare.db";
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI |
                            SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                        nullptr),
        db, "open");
  sqlite3_busy_timeout(db, 5000);
  check(sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
                     nullptr, nullptr, nullptr),
        db, "create");
  std::vector<double> writes, reads;
  for (int r = 0; r < kRepetitions; ++r) {
    auto start = Clock::now();
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v3(db, "INSERT OR REPLACE INTO kv (key, value) VALUES (?1, ?2)", -1, 0,
                             &statement, nullptr),
          db, "prepare");
    sqlite3_bind_text(statement, 1, "bench", -1, SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
    check(sqlite3_step(statement), db, "step");
    sqlite3_finalize(statement);
    writes.push_back(milliseconds_since(start));

    start = Clock::now();
    check(sqlite3_prepare_v3(db, "SELECT value FROM kv WHERE key = ?1", -1, 0, &statement, nullptr), db,
          "prepare");
    sqlite3_bind_text(statement, 1, "bench", -1, SQLITE_STATIC);
    check(sqlite3_step(statement), db, "step");
    std::string read(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    sqlite3_finalize(statement);
    reads.push_back(milliseconds_since(start));
    if (read.size() != value.size()) std::exit(1);
  }
  sqlite3_close(db);
  return {median(writes), median(reads)};
}

// The host's own share, without the web view: reading a posted call of the
// text out of its body, and the two commands through the dispatcher on a
// store of their own, as the bridge's worker runs them.
struct HostShare {
  double parse_ms;
  double set_ms;
  double get_ms;
};

HostShare host_share(std::size_t bytes) {
  std::string value;
  const std::size_t count = unit_count(bytes);
  for (std::size_t i = 0; i < count; ++i) value += kUnit;
  std::size_t units = 0;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  const std::string body = R"({"origin":"zephyrlume://localhost","args":{},"slots":[[null,9],["key",5],["value",)" +
                           std::to_string(units) + R"(]]})" + "\nset_storebench" + value;
  static const quorvane::AppConfig config = quorvane::build_config().value();
  static quorvane::App app(config);
  static const bool opened = quorvane::open_store_in(app, folder + "/direct").ok();
  if (!opened) std::exit(1);
  std::vector<double> parses, sets, gets;
  for (int r = 0; r < kRepetitions; ++r) {
    std::string received = body;
    auto start = Clock::now();
    auto posted = quorvane::read_posted_body(std::move(received));
    parses.push_back(milliseconds_since(start));
    if (!posted) std::exit(1);
    start = Clock::now();
    quorvane::dispatch_command(app, quorvane::CommandCall{"set_store", std::move(posted.value().arguments),
                                                          [](quorvane::Reply) {}});
    sets.push_back(milliseconds_since(start));
    start = Clock::now();
    std::size_t size = 0;
    quorvane::dispatch_command(
        app, quorvane::CommandCall{"get_store", {{"key", "bench"}}, [&size](quorvane::Reply reply) {
                                     size = quorvane::reply_parts(std::move(reply)).value.size() + 1;
                                   }});
    gets.push_back(milliseconds_since(start));
    if (size != value.size() + 1) std::exit(1);
  }
  return {median(parses), median(sets), median(gets)};
}

// Reading a posted call whose value holds `count` unpaired surrogates, ten
// letters apart, as the page sends them: U+FFFD in the text and each one's
// place in the head. The text grows with the count, as it does when a
// notebook holds many of them.
double surrogate_read_ms(std::size_t count) {
  std::string value;
  std::string list;
  for (std::size_t i = 0; i < count; ++i) {
    value.append(10, static_cast<char>('a' + i % 26));
    list += (i ? ",[" : "[") + std::to_string(value.size() - 2 * i) + ",55296]";
    value += "\xEF\xBF\xBD";
  }
  // Each U+FFFD is three bytes and one code unit.
  const std::size_t units = value.size() - 2 * count;
  const std::string body = R"({"origin":"zephyrlume://localhost","args":{},"slots":[[null,9],["key",5],["value",)" +
                           std::to_string(units) + ",[" + list + "]]]}\nset_storebench" + value;
  std::vector<double> reads;
  for (int r = 0; r < kRepetitions; ++r) {
    std::string received = body;
    const auto start = Clock::now();
    const auto posted = quorvane::read_posted_body(std::move(received));
    reads.push_back(milliseconds_since(start));
    if (!posted) std::exit(1);
  }
  return median(reads);
}

constexpr const char* kPageScript = R"JS(
// Let the page finish its own start-up first.
await new Promise((resolve) => setTimeout(resolve, 1500));
const results = [];
for (const count of [small, large]) {
  const value = unit.repeat(count);
  const sets = [], gets = [];
  for (let r = 0; r < repetitions; r++) {
    let start = performance.now();
    await __NATIVE__.invoke('set_store', { key: 'bench', value });
    sets.push(performance.now() - start);
    start = performance.now();
    const back = await __NATIVE__.invoke('get_store', { key: 'bench' });
    gets.push(performance.now() - start);
    if (back !== value) throw new Error('the value came back changed');
  }
  const median = (list) => list.slice().sort((a, b) => a - b)[list.length >> 1];
  // What the engine itself costs, without the bridge: a POST of the same
  // text to a page path (answered with the page, about 40 KB), a GET of the
  // page, and turning the text's bytes back into a string.
  const posts = [], pages = [], decodes = [];
  const bytes = new TextEncoder().encode(value);
  for (let r = 0; r < repetitions; r++) {
    let start = performance.now();
    await (await fetch('/bench-post', { method: 'POST', body: value })).arrayBuffer();
    posts.push(performance.now() - start);
    start = performance.now();
    await (await fetch('/')).arrayBuffer();
    pages.push(performance.now() - start);
    start = performance.now();
    new TextDecoder().decode(bytes);
    decodes.push(performance.now() - start);
  }
  results.push({ set: median(sets), get: median(gets), post: median(posts), page: median(pages),
                 decode: median(decodes) });
}
return results;
)JS";

void on_done(GObject* view, GAsyncResult* result, gpointer) {
  watch.running = false;
  control_running = false;
  const double longest_block_ms = static_cast<double>(watch.longest) / 1000.0;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "bridge_bench: the page script failed: %s\n", error ? error->message : "?");
    std::exit(1);
  }
  gchar* json = jsc_value_to_json(value, 0);
  const auto page = nlohmann::json::parse(json);
  g_free(json);
  const char* names[] = {"1mb", "10mb"};
  for (std::size_t i = 0; i < std::size(kSizes); ++i) {
    const Bare bare = bare_sqlite(kSizes[i]);
    const double set = page[i]["set"].get<double>();
    const double get = page[i]["get"].get<double>();
    std::printf("%s: invoke set_store %.2f ms, get_store %.2f ms; bare write %.2f ms, read %.2f ms\n",
                names[i], set, get, bare.write_ms, bare.read_ms);
    std::printf("%s: engine alone: POST of the text to a page path %.2f ms, GET of the page %.2f ms, "
                "decoding the text %.2f ms\n",
                names[i], page[i]["post"].get<double>(), page[i]["page"].get<double>(),
                page[i]["decode"].get<double>());
    const HostShare share = host_share(kSizes[i]);
    std::printf("%s: host alone: reading the posted call %.2f ms, set_store %.2f ms, get_store with "
                "its reply %.2f ms through the dispatcher\n",
                names[i], share.parse_ms, share.set_ms, share.get_ms);
    // What no bridge over this engine can go below: the bare write plus the
    // engine carrying the same text to the host and an answer back.
    const double post = page[i]["post"].get<double>();
    std::printf("%s: floor (bare write + engine POST) %.2f ms; the bridge's own share of set_store "
                "%.2f ms\n",
                names[i], bare.write_ms + post, set - bare.write_ms - post);
    std::printf("ratio bridge_set_%s_vs_sqlite_write %.3f\n", names[i], set / bare.write_ms);
    std::printf("ratio bridge_set_%s_engine_floor_vs_sqlite_write %.3f\n", names[i],
                (bare.write_ms + post) / bare.write_ms);
    std::printf("ratio bridge_get_%s_vs_sqlite_write %.3f\n", names[i], get / bare.write_ms);
  }
  // Restoring surrogates costs the same per surrogate however many there
  // are: near 1 when the restore is linear, near 10 when each one counts
  // the text from its start.
  const double few = surrogate_read_ms(10000);
  const double many = surrogate_read_ms(100000);
  std::printf("reading a call with 10,000 unpaired surrogates %.2f ms, with 100,000 %.2f ms\n",
              few, many);
  std::printf("ratio bridge_read_surrogates_100k_vs_10k_per_surrogate %.3f\n",
              (many / 100000.0) / (few / 10000.0));
  std::printf("main thread: longest block %.2f ms while the calls ran (an idle thread: %.2f ms)\n",
              longest_block_ms, static_cast<double>(control_longest.load()) / 1000.0);
  std::printf("ratio bridge_main_thread_block_ms_over_budget_100ms %.3f\n", longest_block_ms / 100.0);
  std::fflush(stdout);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::exit(0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "unit", g_variant_new_string(kUnit));
  g_variant_builder_add(&arguments, "{sv}", "small", g_variant_new_int32(static_cast<gint32>(unit_count(kSizes[0]))));
  g_variant_builder_add(&arguments, "{sv}", "large", g_variant_new_int32(static_cast<gint32>(unit_count(kSizes[1]))));
  g_variant_builder_add(&arguments, "{sv}", "repetitions", g_variant_new_int32(kRepetitions));
  watch.running = true;
  watch.last = 0;
  control_running = true;
  std::thread(control_thread).detach();
  g_timeout_add(1, on_tick, nullptr);
  webkit_web_view_call_async_javascript_function(view, kPageScript, -1,
                                                 g_variant_builder_end(&arguments), nullptr, nullptr,
                                                 nullptr, on_done, nullptr);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/quorvane-bridge-bench.XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  folder = pattern;
  // The host finds its store and web view data here, not in the user's.
  setenv("HOME", folder.c_str(), 1);
  setenv("XDG_DATA_HOME", (folder + "/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (folder + "/state").c_str(), 1);
  quorvane::shell::ShellHooks hooks;
  hooks.main_window_created = [](GtkWindow*, WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  };
  quorvane::host_main_with(hooks);
}
