// One session of the host page benchmark: the real host (as build/quorvane,
// with the data folders of the environment, which host_page_bench points at
// a prepared temporary notebook), driven from a thread of its own with real
// key events. Prints `info TEXT` and `figure NAME VALUE` lines on stdout.
//
//   host_page_run main PAGES   autosave, typing, search, memory, quoted ids
//   host_page_run long PAGES   a page of one long word against words
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "main/host_main.h"
#include "notebook.h"
#include "page_driver.h"
#include "x_input.h"

namespace {

using host_page::evaluate;
using host_page::wait_until;
using host_page::wall_ms;

// Backstops, long enough for a loaded 2-core machine on a slow page.
constexpr double kStartLimit = 600;
constexpr double kFrameLimit = 300;
constexpr double kSaveLimit = 300;
// How long a long-word page is probed before its figure is a lower bound.
constexpr double kUsableProbeLimitMs = 120000;
constexpr double kUsableFrameMs = 50;

void info(const char* format, auto... values) {
  std::printf("info ");
  std::printf(format, values...);
  std::printf("\n");
  std::fflush(stdout);
}

void figure(const std::string& name, double value) {
  std::printf("figure %s %.3f\n", name.c_str(), value);
  std::fflush(stdout);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double largest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string joined(const std::vector<double>& values) {
  std::string text;
  for (const double value : values) {
    if (!text.empty()) text += ", ";
    text += std::to_string(static_cast<long>(std::lround(value)));
  }
  return text;
}

// Page time minus host time, when the two clocks disagree by more than one
// evaluation's round trip can tell.
double clock_offset = 0;

double host_time(double page_time) { return page_time - clock_offset; }

void calibrate_clock() {
  double best_round_trip = 1e9, offset = 0;
  for (int run = 0; run < 7; ++run) {
    const double before = wall_ms();
    const double page = evaluate("return performance.timeOrigin + performance.now();", 60, "the page's clock").get<double>();
    const double after = wall_ms();
    if (after - before < best_round_trip) {
      best_round_trip = after - before;
      offset = page - (before + after) / 2;
    }
  }
  clock_offset = std::abs(offset) > best_round_trip ? offset : 0;
  info("page clock minus host clock: %.1f ms (round trip %.1f ms)%s", offset, best_round_trip,
       clock_offset != 0 ? ", corrected" : "");
}

std::string quiet_state() {
  return "saveTimer === null && document.getElementById('autosaveStatus').textContent === 'Saved'";
}

void wait_for_notebook(int pages) {
  host_page::wait_loaded(kStartLimit);
  const double began = wall_ms();
  wait_until("return typeof data === 'object' && data !== null && Object.keys(data.pages).length === " +
                 std::to_string(pages) + " && " + quiet_state() + ";",
             kStartLimit, "the notebook of " + std::to_string(pages) + " pages shown and saved once");
  info("notebook of %d pages shown and saved %.0f ms after the page's load", pages, wall_ms() - began);
}

void focus_window(host_page::XInput& keys) {
  unsigned long xid = 0;
  const double end = wall_ms() + 60000;
  while ((xid = host_page::window_xid()) == 0) {
    if (wall_ms() > end) host_page::give_up("no X window for the main window within 60 s");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  keys.focus(xid);
  wait_until("return document.hasFocus();", 60, "the window has the keyboard focus");
}

constexpr const char* kCaretAtEnd =
    "editor.focus();\n"
    "const range = document.createRange();\n"
    "range.selectNodeContents(editor);\n"
    "range.collapse(false);\n"
    "getSelection().removeAllRanges();\n"
    "getSelection().addRange(range);\n";

// Sends one key and waits for the frame after the page handled it; the
// key-to-frame time in ms.
double key_to_frame(host_page::XInput& keys, unsigned long keysym, const std::string& what,
                    host_page::Frame* seen = nullptr) {
  const int index = host_page::frames_seen();
  const double sent = wall_ms();
  keys.tap(keysym);
  const host_page::Frame frame = host_page::wait_frame(index, kFrameLimit, what);
  if (seen) *seen = frame;
  return host_time(frame.frame) - sent;
}

void wait_quiet(const std::string& what) {
  wait_until("return " + quiet_state() + ";", kSaveLimit, "no save pending after " + what);
}

// ---- main session ----

// Letters typed into the body: never the search keys' `p` and `z`, so the
// searches keep matching every page and one page.
constexpr unsigned long kTypedLetters[] = {XK_e, XK_t, XK_a, XK_o, XK_i, XK_n, XK_s, XK_h, XK_r, XK_d, XK_l, XK_u};

void measure_autosave(host_page::XInput& keys) {
  evaluate(std::string(kCaretAtEnd) + "return true;", 60, "the caret at the end of the body");
  std::vector<double> blocks;
  host_page::start_probe();
  for (int run = 0; run < 3; ++run) {
    const double sent = wall_ms();
    host_page::Frame frame;
    key_to_frame(keys, XK_x, "a key typed in the body", &frame);
    if (frame.target != "editor") host_page::give_up("a typed key reached " + frame.target + ", not the body");
    const host_page::StatusChange saved = host_page::wait_status("Saved", frame.input, kSaveLimit, "one autosave");
    blocks.push_back(host_page::longest_block(sent, saved.arrived));
    wait_quiet("one autosave");
  }
  host_page::stop_probe();
  info("autosave: longest main-thread block %s ms (3 autosaves)", joined(blocks).c_str());
  figure("autosave_main_block_ms", median(blocks));
}

void measure_typing(host_page::XInput& keys) {
  evaluate(std::string(kCaretAtEnd) + "return true;", 60, "the caret at the end of the body");
  // Bursts of keys, each pause long enough for an autosave to start, the
  // next burst falling at another point of that save.
  constexpr int kKeysPerBurst = 8;
  constexpr int kKeyGapMs = 80;
  const int pauses[] = {430, 500, 570, 640, 710, 780};
  const int base = host_page::frames_seen();
  std::vector<double> sent;
  auto next = std::chrono::steady_clock::now();
  for (const int pause : pauses) {
    for (int key = 0; key < kKeysPerBurst; ++key) {
      std::this_thread::sleep_until(next);
      sent.push_back(wall_ms());
      keys.tap(kTypedLetters[sent.size() % std::size(kTypedLetters)]);
      next += std::chrono::milliseconds(kKeyGapMs);
    }
    next += std::chrono::milliseconds(pause - kKeyGapMs);
  }
  std::vector<double> latencies;
  double last_input = 0;
  for (std::size_t key = 0; key < sent.size(); ++key) {
    const host_page::Frame frame =
        host_page::wait_frame(base + static_cast<int>(key), kFrameLimit, "a key typed in a burst");
    if (frame.target != "editor") host_page::give_up("a typed key reached " + frame.target + ", not the body");
    latencies.push_back(host_time(frame.frame) - sent[key]);
    last_input = frame.input;
  }
  host_page::wait_status("Saved", last_input, kSaveLimit, "the typing");
  const int saves = host_page::statuses_between("Saved", sent.front() + clock_offset, last_input + 1e9);
  wait_quiet("the typing");
  info("typing: %zu keys in %zu bursts, %d autosaves; key to frame median %.0f ms, worst %.0f ms",
       sent.size(), std::size(pauses), saves, median(latencies), largest(latencies));
  figure("typing_worst_key_ms", largest(latencies));
}

int result_rows() { return evaluate("return searchResults.children.length;", 60, "the result rows").get<int>(); }

// A search whose rows came after the first frame would make key-to-frame say
// nothing about the results: said, so the figure is read with care.
double search_key(host_page::XInput& keys, unsigned long keysym, int rows, const std::string& what) {
  host_page::Frame frame;
  const double latency = key_to_frame(keys, keysym, what, &frame);
  if (frame.result_rows != rows) {
    info("WARNING: the first frame after %s showed %d result rows, not %d", what.c_str(), frame.result_rows, rows);
  }
  return latency;
}

void measure_search(host_page::XInput& keys, int pages) {
  evaluate("document.getElementById('hamburger').click(); searchBox.focus(); return true;", 60,
           "the side panel opened");
  wait_until("return document.getElementById('slidePanel').getBoundingClientRect().left === 0 && "
             "document.activeElement === searchBox && searchBox.value === '';",
             60, "the side panel open with the search box focused");
  info("web process before the searches: %.0f MB", host_page::web_process_rss_mb());
  std::vector<double> broad, narrow, cleared;
  for (int round = 0; round < 5; ++round) {
    broad.push_back(search_key(keys, XK_p, pages, "a search for p"));
    if (const int rows = result_rows(); rows != pages) {
      host_page::give_up("p matched " + std::to_string(rows) + " pages, not every one");
    }
    cleared.push_back(key_to_frame(keys, XK_BackSpace, "the search cleared"));
    narrow.push_back(search_key(keys, XK_z, 1, "a search for z"));
    if (const int rows = result_rows(); rows != 1) {
      host_page::give_up("z matched " + std::to_string(rows) + " pages, not one");
    }
    cleared.push_back(key_to_frame(keys, XK_BackSpace, "the search cleared"));
  }
  const double memory = host_page::web_process_rss_mb();
  info("search matching every page: key to frame %s ms", joined(broad).c_str());
  info("search matching one page: key to frame %s ms", joined(narrow).c_str());
  info("search cleared: key to frame %s ms", joined(cleared).c_str());
  info("web process after ten searches: %.0f MB", memory);
  figure("search_broad_ms", median(broad));
  figure("search_narrow_ms", median(narrow));
  figure("web_process_mb_after_search", memory);
  evaluate("document.getElementById('closeSidebar').click(); return true;", 60, "the side panel closed");
}

// Renders with the page's own render(): the notebook as generated, and the
// same notebook with a quote in every id but home's (the links written with
// the same ids, so every list holds the same pages). The planned autosave of
// each render is cancelled: only drawing is measured.
constexpr const char* kQuotedIdsRender = R"JS(
const frameDone = () => new Promise((resolve) => requestAnimationFrame(() => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => { channel.port1.close(); resolve(); };
  channel.port2.postMessage(0);
}));
const plain = data;
const quote = (id) => (id === 'home' ? id : id.slice(0, 1) + '"' + id.slice(1));
const quoted = { pages: {} };
for (const page of Object.values(plain.pages)) {
  const id = quote(page.id);
  quoted.pages[id] = Object.assign({}, page, {
    id: id,
    content: page.content.replace(/data-id="([^"]*)"/g, (all, linked) => 'data-id="' + quote(linked) + '"'),
  });
}
const keptCurrent = current, keptPath = path;
const lists = () => ['backlinks', 'orphans', 'timeline'].map((id) => document.getElementById(id).children.length).join('/');
const timeRender = async (notebook) => {
  data = notebook; current = 'home'; path = ['home'];
  const began = performance.now();
  render();
  const script = performance.now() - began;
  clearTimeout(saveTimer);
  saveTimer = null;
  await frameDone();
  return { script: script, frame: performance.now() - began, lists: lists() };
};
// Plain renders are short and vary more, so there are more of them.
const plainRuns = [], quotedRuns = [];
for (let run = 0; run < 7; run++) {
  plainRuns.push(await timeRender(plain));
  if (run < 3) quotedRuns.push(await timeRender(quoted));
}
data = plain; current = keptCurrent; path = keptPath;
render();
clearTimeout(saveTimer);
saveTimer = null;
return { plain: plainRuns, quoted: quotedRuns };
)JS";

void measure_quoted_ids() {
  const nlohmann::json runs = evaluate(kQuotedIdsRender, 1800, "renders with plain and quoted ids");
  std::vector<double> plain, quoted;
  for (const auto& run : runs.at("plain")) plain.push_back(run.at("frame").get<double>());
  for (const auto& run : runs.at("quoted")) quoted.push_back(run.at("frame").get<double>());
  const std::string plain_lists = runs.at("plain").at(0).at("lists").get<std::string>();
  const std::string quoted_lists = runs.at("quoted").at(0).at("lists").get<std::string>();
  if (plain_lists != quoted_lists) {
    host_page::give_up("the lists differ with quoted ids: " + quoted_lists + " against " + plain_lists);
  }
  info("render to frame, plain ids: %s ms; quoted ids: %s ms (backlinks/orphans/timeline rows %s)",
       joined(plain).c_str(), joined(quoted).c_str(), plain_lists.c_str());
  figure("render_plain_ms", median(plain));
  figure("render_quoted_ms", median(quoted));
}

void main_session(int pages) {
  host_page::XInput keys;
  if (std::string error; !keys.open(error)) host_page::give_up(error);
  wait_for_notebook(pages);
  calibrate_clock();
  focus_window(keys);
  measure_autosave(keys);
  measure_typing(keys);
  measure_search(keys, pages);
  measure_quoted_ids();
}

// ---- long word session ----

// From the call of the page's own navigation to the first key typed in the
// body that reaches a frame within 50 ms; keys are sent one after another,
// each when the previous one has reached its frame.
double time_until_usable(host_page::XInput& keys, const std::string& id, bool& lower_bound) {
  evaluate("await go('home');\n" + std::string(kCaretAtEnd) + "return true;", kFrameLimit, "back home");
  wait_quiet("the way back home");
  const double began = wall_ms();
  evaluate("await go('" + id + "');\n" + std::string(kCaretAtEnd) + "return current;", kFrameLimit,
           "the page " + id + " opened");
  for (;;) {
    const int index = host_page::frames_seen();
    const double sent = wall_ms();
    keys.tap(XK_a);
    const host_page::Frame frame = host_page::wait_frame(index, kFrameLimit, "a key typed in " + id);
    if (frame.target != "editor") host_page::give_up("a typed key reached " + frame.target + ", not the body");
    if (host_time(frame.frame) - sent <= kUsableFrameMs) {
      lower_bound = false;
      return sent - began;
    }
    if (sent - began > kUsableProbeLimitMs) {
      lower_bound = true;
      return sent - began;
    }
  }
}

void long_session(int pages) {
  host_page::XInput keys;
  if (std::string error; !keys.open(error)) host_page::give_up(error);
  wait_for_notebook(pages + 2);
  calibrate_clock();
  focus_window(keys);
  const std::string word(host_page::kLongWordId), words(host_page::kLongWordsId);
  std::vector<double> word_times, words_times;
  bool any_lower_bound = false;
  for (int round = 0; round < 3; ++round) {
    for (const bool word_first : {round % 2 == 0, round % 2 != 0}) {
      bool lower_bound = false;
      const double time = time_until_usable(keys, word_first ? word : words, lower_bound);
      any_lower_bound = any_lower_bound || lower_bound;
      (word_first ? word_times : words_times).push_back(time);
    }
  }
  info("page of one 1 MB word usable after %s ms%s", joined(word_times).c_str(),
       any_lower_bound ? " (some probes gave up: those are lower bounds)" : "");
  info("page of the same bytes as words usable after %s ms", joined(words_times).c_str());
  figure("long_word_ready_ms", median(word_times));
  figure("long_words_ready_ms", median(words_times));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: host_page_run main|long PAGES\n");
    return 64;
  }
  const std::string mode = argv[1];
  const int pages = std::atoi(argv[2]);
  if ((mode != "main" && mode != "long") || pages < 2) {
    std::fprintf(stderr, "usage: host_page_run main|long PAGES\n");
    return 64;
  }
  host_page::XInput::prepare_threads();
  quorvane::shell::ShellHooks hooks;
  hooks.main_window_created = [mode, pages](GtkWindow* window, WebKitWebView* view) {
    host_page::attach(window, view);
    std::thread([mode, pages] {
      if (mode == "main") {
        main_session(pages);
      } else {
        long_session(pages);
      }
      std::fflush(nullptr);
      _exit(0);
    }).detach();
  };
  quorvane::host_main_with(hooks);
}
