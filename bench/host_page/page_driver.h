#pragma once
// The bench's way into the running host: the driver thread asks the main
// thread to evaluate scripts in the page, hears what the page's
// instrumentation reports (one frame per input event, every change of the
// autosave status) and reads the main thread's longest blocks from a probe.
//
// Times are milliseconds of CLOCK_REALTIME, the clock the page's
// performance.timeOrigin + performance.now() follows.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace host_page {

double wall_ms();

// Says what was waited for on stderr and ends the process with status 1:
// a hung page must not hang the bench.
[[noreturn]] void give_up(const std::string& what);

// An input event the page handled and the end of the first frame after it:
// `raf` is the first animation-frame callback after the handling, `frame` the
// task right after that rendering update (layout and paint done).
struct Frame {
  std::string target;
  double input = 0, raf = 0, frame = 0;
  int result_rows = 0;  // rows of the search results when that frame was done
};

struct StatusChange {
  std::string text;
  double at = 0;       // page time of the change
  double arrived = 0;  // when the host's main thread heard of it
};

// On the main thread, from the shell's main_window_created hook: adds the
// instrumentation (in a script world of its own, so the page's globals are
// untouched) and the handlers for load, messages and a dying web process.
void attach(GtkWindow* window, WebKitWebView* view);

// ---- driver thread ----
void wait_loaded(double limit_seconds);
// Runs `body` in the page's own world as the body of an async function and
// returns the JSON form of its result (null for undefined).
nlohmann::json evaluate(const std::string& body, double limit_seconds, const std::string& what);
// Polls `body` (as for evaluate) until its result is true.
void wait_until(const std::string& body, double limit_seconds, const std::string& what);
int frames_seen();
Frame wait_frame(int index, double limit_seconds, const std::string& what);
// The first status change to `text` at or after page time `after`.
StatusChange wait_status(const std::string& text, double after, double limit_seconds,
                   const std::string& what);
int statuses_between(const std::string& text, double from, double to);
unsigned long window_xid();

// The longest time the main thread went without reaching its main loop,
// among the blocks overlapping [from, to]; the probe runs between start and
// stop only.
void start_probe();
void stop_probe();
double longest_block(double from, double to);

// The resident memory of the web processes this process started, in MB.
double web_process_rss_mb();

}  // namespace host_page
