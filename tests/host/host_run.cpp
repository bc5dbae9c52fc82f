// host-run: the real host with the real page, driven by one script.
//
//   host-run [--console] FILE.js
//
// Starts the program as build/quorvane would (same configuration, same data
// folders from HOME and the XDG variables, same page, bridge and store),
// waits until the page has finished loading, then runs the text of FILE.js
// in the page as the body of an async function and prints the JSON form of
// what it returns on stdout (undefined prints as null). The exit status is 0
// when the script's promise resolved, 1 when it threw or rejected (the error
// goes to stderr), 2 when the page failed to load or its web process died,
// 3 when the page did not load or the script did not finish within
// HOST_RUN_TIMEOUT seconds (default 60), 4 when the script holds the line
// "// host-run: no-navigation" and the main frame began another load after
// the script started. --console copies the page's console
// to stdout as well, for debugging by hand, and logs each script dialog as
// "HOST-RUN script-dialog KIND" as the web view puts it up.
//
// The script runs in the page's own script world with these helpers in
// scope (locals of the function, so they never clash with the page):
//   sleep(ms)                        a promise that resolves after ms
//   waitFor(predicate, ms = 5000)    resolves with the first truthy value
//                                    of predicate(), polled every 20 ms; it
//                                    throws after ms times
//                                    QUORVANE_TIME_SCALE (default 1)
//   assert(condition, message)       throws Error(message) when falsy
//   assertEqual(actual, expected, message)
//                                    compares JSON forms, throws with both
//
// A test is a file tests/host/NAME.host.js: ctest runs it through host-run
// in a fresh temporary HOME under xvfb-run; it passes when the script
// resolves. Example:
//
//   await __NATIVE__.invoke('set_store', { key: 'k', value: 'v' });
//   assertEqual(await __NATIVE__.invoke('get_store', { key: 'k' }), 'v');
//   return 'ok';
//
// Tests that need more (the program itself, a window manager, xdotool) are
// tests/host/NAME.test.sh shell scripts; see run_host_test.sh.
#include <unistd.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "main/host_main.h"

namespace {

constexpr const char* kPrelude = R"JS(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const assert = (condition, message) => {
  if (!condition) throw new Error(message || 'assertion failed');
};
const assertEqual = (actual, expected, message) => {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error((message ? message + ': ' : '') + 'expected ' + e + ', got ' + a);
};
const waitFor = async (predicate, ms = 5000) => {
  const limit = ms * timeScale;
  const end = Date.now() + limit;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > end) throw new Error('waitFor: condition not met within ' + limit + ' ms: ' + predicate);
    await sleep(20);
  }
};
)JS";

// Waits are backstops: QUORVANE_TIME_SCALE stretches every waitFor limit, so
// that a loaded machine does not turn a slow step into a failure.
long time_scale() {
  if (const char* text = std::getenv("QUORVANE_TIME_SCALE")) {
    const long value = std::strtol(text, nullptr, 10);
    if (value > 0) return value;
  }
  return 1;
}

struct Run {
  std::string body;
  bool started = false;
  // Set by the line "// host-run: no-navigation" in the script: a new load of
  // the main frame after the script began ends the run with status 4.
  bool no_navigation = false;
  guint timeout_seconds = 60;
};

Run run;

[[noreturn]] void finish(int status) {
  std::fflush(nullptr);
  // As the program itself ends: without static destructors, which the
  // bridge's worker thread could still meet while it settles a call.
  _exit(status);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::cerr << "host-run: the script failed: " << (error ? error->message : "unknown error") << "\n";
    finish(1);
  }
  gchar* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  std::cout << (json ? json : "null") << "\n";
  g_free(json);
  finish(0);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED && run.started && run.no_navigation) {
    std::cerr << "host-run: the page started to load " << webkit_web_view_get_uri(view)
              << " after the script began\n";
    finish(4);
  }
  if (event != WEBKIT_LOAD_FINISHED || run.started) return;
  run.started = true;
  const std::string function_body =
      "const timeScale = " + std::to_string(time_scale()) + ";\n" + std::string(kPrelude) + run.body;
  webkit_web_view_call_async_javascript_function(view, function_body.c_str(), -1, nullptr, nullptr,
                                                 "host-run", nullptr, on_script_done, nullptr);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer) {
  std::cerr << "host-run: the page " << (uri ? uri : "") << " failed to load: "
            << (error ? error->message : "unknown error") << "\n";
  finish(2);
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  std::cerr << "host-run: the page's web process ended ("
            << (reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated") << ")\n";
  finish(2);
}

// Logged before the web view puts the dialog up (in this same turn of the
// event loop), so a test that sees the line and then sends keys reaches it.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  static const char* const kinds[] = {"alert", "confirm", "prompt", "before-unload-confirm"};
  const auto kind = static_cast<unsigned>(webkit_script_dialog_get_dialog_type(dialog));
  std::cout << "HOST-RUN script-dialog " << (kind < 4 ? kinds[kind] : "other") << std::endl;
  return FALSE;
}

gboolean on_timeout(gpointer) {
  if (!run.started) {
    std::cerr << "host-run: the page did not finish loading within " << run.timeout_seconds
              << " s (is the display working? under Xvfb try WEBKIT_DISABLE_COMPOSITING_MODE=1)\n";
  } else {
    std::cerr << "host-run: the script did not finish within " << run.timeout_seconds << " s\n";
  }
  finish(3);
}

}  // namespace

int main(int argc, char** argv) {
  bool console = false;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--console") {
      console = true;
    } else if (!file) {
      file = argv[i];
    } else {
      file = nullptr;
      break;
    }
  }
  if (!file) {
    std::cerr << "usage: host-run [--console] FILE.js\n";
    return 64;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "host-run: cannot read " << file << "\n";
    return 66;
  }
  std::ostringstream text;
  text << in.rdbuf();
  run.body = text.str();
  run.no_navigation = run.body.find("// host-run: no-navigation") != std::string::npos;
  if (const char* seconds = std::getenv("HOST_RUN_TIMEOUT")) {
    const long value = std::strtol(seconds, nullptr, 10);
    if (value > 0) run.timeout_seconds = static_cast<guint>(value);
  }

  quorvane::shell::ShellHooks hooks;
  hooks.main_window_created = [console](GtkWindow*, WebKitWebView* view) {
    if (console) {
      webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view),
                                                                  TRUE);
      g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    }
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    g_timeout_add_seconds(run.timeout_seconds, on_timeout, nullptr);
  };
  quorvane::host_main_with(hooks);
}
