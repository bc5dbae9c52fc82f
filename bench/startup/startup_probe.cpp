#include "startup_probe.h"

#include <unistd.h>

#include <cstdio>

namespace {

void on_probe(WebKitUserContentManager*, JSCValue*, gpointer) {
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  _exit(0);
}

}  // namespace

void add_startup_probe(WebKitUserContentManager* manager) {
  g_signal_connect(manager, "script-message-received::startupProbe", G_CALLBACK(on_probe), nullptr);
  webkit_user_content_manager_register_script_message_handler(manager, "startupProbe", nullptr);
  // At the end of the document the page's one script, at the end of its
  // body, has run.
  WebKitUserScript* script = webkit_user_script_new(
      "window.webkit.messageHandlers.startupProbe.postMessage(1);",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr,
      nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}
