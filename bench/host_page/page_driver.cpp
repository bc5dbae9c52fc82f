/*
 * Lets a driver thread control a WebKit view that belongs to the GTK main thread. attach connects
 * the view's signals and injects an instrumentation script into its own script world. The script's
 * messages reach on_message on the main thread, which records frames and status changes in the
 * mutex-guarded `shared` record and wakes any waiters. Driver-thread calls either wait on that
 * record through wait_shared, or pass work to the main thread through on_main_thread; evaluate
 * does the latter to start a script and then waits for on_evaluated. Between start_probe and
 * stop_probe, a 1 ms high-priority timeout records main-loop gaps, and any timeout or page failure
 * ends the process through give_up.
 */
#include "page_driver.h"

#include "processes.h"

#include <gdk/x11/gdkx.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

namespace host_page {
namespace {

// kWorld names the script world used for both the user script and the message handler. kHandler
// must match the messageHandlers name that the script uses.
constexpr const char* kWorld = "host-page-bench";
constexpr const char* kHandler = "hostPageBench";

// Listens, never acts: a capture listener and a status observer that only
// post what they see.
constexpr const char* kInstrumentation = R"JS((() => {
  const handler = window.webkit.messageHandlers.hostPageBench;
  const now = () => performance.timeOrigin + performance.now();
  let inputs = 0;
  addEventListener('input', (event) => {
    const entry = { kind: 'frame', index: inputs++, target: (event.target && event.target.id) || '',
                    input: now(), raf: 0, frame: 0 };
    requestAnimationFrame(() => {
      entry.raf = now();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        entry.frame = now();
        const results = document.getElementById('searchResults');
        entry.resultRows = results ? results.childElementCount : -1;
        channel.port1.close();
        handler.postMessage(entry);
      };
      channel.port2.postMessage(0);
    });
  }, true);
  const status = document.getElementById('autosaveStatus');
  if (status) {
    new MutationObserver(() => {
      handler.postMessage({ kind: 'status', text: status.textContent, at: now() });
    }).observe(status, { childList: true, characterData: true, subtree: true });
  }
})();)JS";

// Main-thread callbacks write this record and driver-thread calls read it. Every access holds
// `lock`, and each write that a waiter may need ends with changed.notify_all.
struct Shared {
  std::mutex lock;
  std::condition_variable changed;
  bool loaded = false;
  // Frames are keyed by the script's index, so a repeated index overwrites the earlier entry.
  std::map<int, Frame> frames;
  std::vector<StatusChange> statuses;
  // Probe: blocks longer than kProbeFloor as [from, to].
  bool probing = false;
  // This is the wall_ms of the previous probe tick. A gap of more than kProbeFloorMs since then is
  // stored as a block.
  double last_tick = 0;
  std::vector<std::pair<double, double>> blocks;
};

Shared shared;
GtkWindow* main_window = nullptr;
WebKitWebView* main_view = nullptr;

constexpr double kProbeFloorMs = 2;

template <typename Ready>
void wait_shared(Ready ready, double limit_seconds, const std::string& what) {
  // `ready` is evaluated with shared.lock held, both on wake-ups and on spurious wake-ups, so it
  // may read `shared` directly.
  std::unique_lock guard(shared.lock);
  if (!shared.changed.wait_for(guard, std::chrono::duration<double>(limit_seconds), ready)) {
    guard.unlock();
    give_up("no " + what + " within " + std::to_string(static_cast<int>(limit_seconds)) + " s");
  }
}

// ---- main thread ----

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  // Only the finished event sets `loaded`, and nothing clears it, so waits after the first
  // finished load return at once.
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::lock_guard guard(shared.lock);
  shared.loaded = true;
  shared.changed.notify_all();
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  give_up(std::string("the page ") + (uri ? uri : "") + " failed to load: " +
          (error ? error->message : "unknown error"));
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  give_up(std::string("the page's web process ended (") +
          (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated") + ")");
}

std::string string_member(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

double number_member(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  return found != object.end() && found->is_number() ? found->get<double>() : 0;
}

void on_message(WebKitUserContentManager*, JSCValue* value, gpointer) {
  const double arrived = wall_ms();
  gchar* json = jsc_value_to_json(value, 0);
  // The message is parsed with exceptions off, so invalid JSON yields a discarded value, which
  // fails is_object and is dropped. Fields that are missing or of the wrong type become an empty
  // string or 0.
  const nlohmann::json message = nlohmann::json::parse(json ? json : "null", nullptr, false);
  g_free(json);
  if (!message.is_object()) return;
  const std::string kind = string_member(message, "kind");
  std::lock_guard guard(shared.lock);
  if (kind == "frame") {
    Frame frame{string_member(message, "target"), number_member(message, "input"),
                number_member(message, "raf"), number_member(message, "frame"),
                static_cast<int>(number_member(message, "resultRows"))};
    shared.frames[static_cast<int>(number_member(message, "index"))] = frame;
  } else if (kind == "status") {
    shared.statuses.push_back(
        StatusChange{string_member(message, "text"), number_member(message, "at"), arrived});
  }
  shared.changed.notify_all();
}

gboolean probe_tick(gpointer) {
  const double now = wall_ms();
  std::lock_guard guard(shared.lock);
  // Returning G_SOURCE_REMOVE once probing is off removes the timeout, so ticking ends at the
  // first tick after stop_probe.
  if (!shared.probing) return G_SOURCE_REMOVE;
  // Ticks at 100 ms and 107 ms store the block [100, 107], while a 1.5 ms gap is not stored.
  if (now - shared.last_tick > kProbeFloorMs) shared.blocks.emplace_back(shared.last_tick, now);
  shared.last_tick = now;
  return G_SOURCE_CONTINUE;
}

// Runs `work` on the main thread and waits for it.
template <typename Work>
auto on_main_thread(Work work) {
  using Value = decltype(work());
  // Call is shared through a shared_ptr. A heap copy of that pointer travels as the GLib user data
  // and is deleted by the callback, so Call stays alive until the result is stored.
  struct Call {
    std::function<Value()> work;
    Value value{};
    bool done = false;
    std::mutex lock;
    std::condition_variable finished;
  };
  auto call = std::make_shared<Call>();
  call->work = std::move(work);
  auto* held = new std::shared_ptr<Call>(call);
  // With a null context, this targets the default main context. When that context is owned by the
  // calling thread, the work runs at once; otherwise it is queued for the main loop.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto& each = **static_cast<std::shared_ptr<Call>*>(data);
        // The work runs without the lock; only storing the result and setting done take it.
        Value value = each.work();
        std::lock_guard guard(each.lock);
        each.value = std::move(value);
        each.done = true;
        each.finished.notify_all();
        delete static_cast<std::shared_ptr<Call>*>(data);
        return G_SOURCE_REMOVE;
      },
      held);
  std::unique_lock guard(call->lock);
  if (!call->finished.wait_for(guard, std::chrono::seconds(120), [&] { return call->done; })) {
    guard.unlock();
    give_up("the main thread did not take a call within 120 s");
  }
  // Value must be default-constructible and copyable, because it is stored in Call and returned by
  // copy.
  return call->value;
}

struct Evaluation {
  std::string body;
  bool done = false;
  bool succeeded = false;
  std::string text;
  std::mutex lock;
  std::condition_variable finished;
};

// This completes one evaluate call. A successful result becomes JSON text, an undefined result
// becomes "null" and a failure carries the error message. It then frees the heap shared_ptr passed
// as user data.
void on_evaluated(GObject* view, GAsyncResult* result, gpointer data) {
  auto* held = static_cast<std::shared_ptr<Evaluation>*>(data);
  Evaluation& evaluation = **held;
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  std::string text;
  bool succeeded = false;
  if (value) {
    gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
    text = json ? json : "null";
    g_free(json);
    g_object_unref(value);
    succeeded = true;
  } else {
    text = error ? error->message : "unknown error";
  }
  if (error) g_error_free(error);
  {
    std::lock_guard guard(evaluation.lock);
    evaluation.text = std::move(text);
    evaluation.succeeded = succeeded;
    evaluation.done = true;
    evaluation.finished.notify_all();
  }
  delete held;
}

}  // namespace

// Realtime milliseconds with a fractional part; for example, tv_sec 1 and tv_nsec 500000 give
// 1000.5.
double wall_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// _exit skips destructors and atexit handlers, so fflush(nullptr) first flushes every output
// stream to keep the message.
void give_up(const std::string& what) {
  std::fprintf(stderr, "host_page_run: %s\n", what.c_str());
  std::fflush(nullptr);
  _exit(1);
}

// This must run before the page loads, because the script is injected at document end in the top
// frame. At that point getElementById('autosaveStatus') can find the element only if the page
// already has it; if not, no status observer is installed.
void attach(GtkWindow* window, WebKitWebView* view) {
  main_window = window;
  main_view = view;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  const std::string signal = std::string("script-message-received::") + kHandler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), nullptr);
  // Registering in kWorld makes window.webkit.messageHandlers.hostPageBench exist in the world
  // where the instrumentation runs.
  webkit_user_content_manager_register_script_message_handler(content, kHandler, kWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kInstrumentation, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
      kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
}

void wait_loaded(double limit_seconds) {
  wait_shared([] { return shared.loaded; }, limit_seconds, "finished load of the page");
}

nlohmann::json evaluate(const std::string& body, double limit_seconds, const std::string& what) {
  auto evaluation = std::make_shared<Evaluation>();
  evaluation->body = body;
  // on_main_thread returns once the call has started. The answer arrives in on_evaluated and is
  // waited for below. The world name passed is the literal "host-page-bench", which is the same as
  // kWorld.
  on_main_thread([evaluation] {
    webkit_web_view_call_async_javascript_function(
        main_view, evaluation->body.c_str(), -1, nullptr, nullptr, "host-page-bench", nullptr,
        on_evaluated, new std::shared_ptr<Evaluation>(evaluation));
    return true;
  });
  std::unique_lock guard(evaluation->lock);
  if (!evaluation->finished.wait_for(guard, std::chrono::duration<double>(limit_seconds),
                                     [&] { return evaluation->done; })) {
    guard.unlock();
    give_up("no answer from the page within " + std::to_string(static_cast<int>(limit_seconds)) +
            " s to: " + what);
  }
  if (!evaluation->succeeded) give_up("the page's script for " + what + " failed: " + evaluation->text);
  // A result that is not valid JSON comes back as a discarded value instead of throwing.
  return nlohmann::json::parse(evaluation->text, nullptr, false);
}

void wait_until(const std::string& body, double limit_seconds, const std::string& what) {
  const double end = wall_ms() + limit_seconds * 1e3;
  for (;;) {
    // Each evaluate gets only the time still left, so a single hung poll cannot run past the
    // overall deadline.
    const double left = (end - wall_ms()) / 1e3;
    if (left <= 0) give_up("the page did not reach the state \"" + what + "\" within " +
                           std::to_string(static_cast<int>(limit_seconds)) + " s");
    // Only JSON true ends the wait; truthy results such as 1 or "yes" keep it polling.
    if (evaluate(body, left, what) == nlohmann::json(true)) return;
    // Poll interval only; the state itself is what ends the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int frames_seen() {
  std::lock_guard guard(shared.lock);
  // This is the highest index plus one, not a count; if frames 0 and 2 have arrived, it returns 3.
  return shared.frames.empty() ? 0 : shared.frames.rbegin()->first + 1;
}

Frame wait_frame(int index, double limit_seconds, const std::string& what) {
  wait_shared([index] { return shared.frames.count(index) > 0; }, limit_seconds,
              "frame after " + what);
  std::lock_guard guard(shared.lock);
  // at() cannot throw, because the wait guaranteed the entry exists and entries are never erased.
  return shared.frames.at(index);
}

// Statuses are scanned in arrival order. A status starting with "Save failed" at or after `after`
// also ends the wait, and then leads to give_up with its text. `found` is written inside the
// predicate while the lock is held.
StatusChange wait_status(const std::string& text, double after, double limit_seconds,
                   const std::string& what) {
  StatusChange found;
  wait_shared(
      [&] {
        for (const StatusChange& status : shared.statuses) {
          if (status.text == text && status.at >= after) {
            found = status;
            return true;
          }
          if (status.at >= after && status.text.rfind("Save failed", 0) == 0) {
            found = status;
            return true;
          }
        }
        return false;
      },
      limit_seconds, "status \"" + text + "\" after " + what);
  if (found.text != text) give_up("the page said \"" + found.text + "\" after " + what);
  return found;
}

int statuses_between(const std::string& text, double from, double to) {
  std::lock_guard guard(shared.lock);
  int count = 0;
  // Both ends are inclusive and in page time.
  for (const StatusChange& status : shared.statuses) count += status.text == text && status.at >= from && status.at <= to;
  return count;
}

unsigned long window_xid() {
  return on_main_thread([]() -> unsigned long {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(main_window));
    // Returns 0 when the window has no surface yet or is not on X11.
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return 0;
    return gdk_x11_surface_get_xid(surface);
  });
}

void start_probe() {
  on_main_thread([] {
    std::lock_guard guard(shared.lock);
    shared.probing = true;
    shared.blocks.clear();
    shared.last_tick = wall_ms();
    // Above the default priority of GTK's and WebKit's own sources, so the
    // probe runs between any two of their dispatches.
    g_timeout_add_full(G_PRIORITY_HIGH, 1, probe_tick, nullptr, nullptr);
    return true;
  });
}

void stop_probe() {
  on_main_thread([] {
    std::lock_guard guard(shared.lock);
    // Blocks are kept after stopping, so longest_block can still read them.
    shared.probing = false;
    return true;
  });
}

double longest_block(double from, double to) {
  std::lock_guard guard(shared.lock);
  double longest = 0;
  for (const auto& [start, end] : shared.blocks) {
    // A block overlaps the window when it ends at or after `from` and starts at or before `to`.
    // For example, block [5, 12] against [10, 20] counts as 7 ms.
    if (end >= from && start <= to) longest = std::max(longest, end - start);
  }
  return longest;
}

double web_process_rss_mb() {
  // Parent of every process, then the web processes among this one's
  // descendants (a sandbox may sit between them).
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, std::string> names;
  // The parent and name of each listed process are recorded first, so each web process's ancestry
  // can be walked below.
  for (const ProcessEntry& process : list_processes()) {
    parents[process.pid] = process.parent;
    names[process.pid] = process.name;
  }
  const pid_t self = getpid();
  double kilobytes = 0;
  for (const auto& [pid, name] : names) {
    if (name.rfind("WebKitWebProces", 0) != 0) continue;
    pid_t up = pid;
    // The walk climbs at most 16 parents. It stops at this process, at pid 1, or at 0 when a
    // parent is unknown; only chains that end at this process are counted.
    for (int depth = 0; depth < 16 && up > 1 && up != self; ++depth) {
      auto parent = parents.find(up);
      up = parent == parents.end() ? 0 : parent->second;
    }
    if (up != self) continue;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // The VmRSS value is in kB, and stod skips the leading whitespace and stops before " kB".
      // The total is converted to MB below by dividing by 1024.
      if (line.rfind("VmRSS:", 0) == 0) kilobytes += std::stod(line.substr(6));
    }
  }
  return kilobytes / 1024;
}

}  // namespace host_page
