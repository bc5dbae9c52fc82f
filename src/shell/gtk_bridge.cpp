#include "shell/gtk_bridge.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "main/handle.h"
#include "shell/asset_server.h"
#include "shell/bridge_script.h"
#include "shell/bridge_wire.h"

namespace quorvane::shell {
namespace {

// Runs tasks one after the other on its own thread, in the order given.
class Worker {
 public:
  Worker() : thread_([this] { run(); }) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() {
    {
      std::lock_guard guard(lock_);
      stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void post(std::function<void()> task) {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stopping_ || !tasks_.empty(); });
      // Tasks still queued at the end run too: each one settles a call.
      if (tasks_.empty()) return;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      guard.unlock();
      task();
      guard.lock();
    }
  }
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once the rest exists
};

// Hands `task` to the main thread. Tasks handed over at one priority run in
// the order they were handed over, so replies keep the order of the calls.
void on_main_thread(std::function<void()> task) {
  auto* owned = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void unref_request(WebKitURISchemeRequest* request) noexcept { g_object_unref(request); }
using RequestPtr = Handle<WebKitURISchemeRequest, unref_request>;
void unref_stream(GInputStream* stream) noexcept { g_object_unref(stream); }
using StreamPtr = Handle<GInputStream, unref_stream>;

// Holds a string's bytes without copying them; GLib frees it with the bytes.
GBytes* bytes_taking(std::string text) {
  auto* owner = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owner->data(), owner->size(),
                                    [](gpointer data) { delete static_cast<std::string*>(data); },
                                    owner);
}

std::string read_all(GInputStream* stream) {
  std::string body;
  if (!stream) return body;
  // Grows by doubling: a notebook of many megabytes is copied a few times
  // at most, not once per chunk.
  std::size_t used = 0;
  body.resize(1u << 16);
  for (;;) {
    if (used == body.size()) body.resize(body.size() * 2);
    gsize got = 0;
    const gboolean read = g_input_stream_read_all(stream, body.data() + used, body.size() - used,
                                                  &got, nullptr, nullptr);
    used += got;
    if (!read || used < body.size()) break;
  }
  body.resize(used);
  return body;
}

// The answer to one request, formed on the worker and sent on the main
// thread, where WebKit may be called.
struct Answer {
  ReplyParts reply;
  std::string allow_origin;
};

void send_answer(WebKitURISchemeRequest* request, Answer answer) {
  const gint64 size = static_cast<gint64>(answer.reply.value.size()) + 1;
  GBytes* tag = g_bytes_new(&answer.reply.tag, 1);
  GInputStream* stream = g_memory_input_stream_new();
  if (!answer.reply.value.empty()) {
    GBytes* bytes = bytes_taking(std::move(answer.reply.value));
    g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), bytes);
    g_bytes_unref(bytes);
  }
  g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(stream), tag);
  g_bytes_unref(tag);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, "application/octet-stream");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (!answer.allow_origin.empty()) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", answer.allow_origin.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

struct Bridge {
  App* app;
  CommandHandler handler;
  std::string token;
  // Requests without this run's token are never answered, and nothing of
  // them is read; they are kept only because WebKit answers a request that
  // is let go with an error.
  std::vector<RequestPtr> unanswered;
  Worker worker;  // last: stopped (after its queue) before the rest goes
};

namespace {

// On the worker: what a request that carries the token asks, and what it gets.
Answer handle_call(Bridge& bridge, GInputStream* stream, const std::optional<std::string>& sender) {
  CallAnswer answer = answer_call(read_all(stream), sender, kPageOrigin, [&bridge](CommandCall call) {
    bridge.handler(*bridge.app, std::move(call));
  });
  return Answer{reply_parts(std::move(answer.reply)), std::move(answer.allow_origin)};
}

}  // namespace

Bridge* attach_bridge(WebKitUserContentManager* manager, App& app, CommandHandler handler,
                      std::string run_token) {
  const std::string script_text = bridge_script(run_token);
  auto* bridge = new Bridge{&app, handler, std::move(run_token), {}, {}};
  g_object_set_data_full(G_OBJECT(manager), "quorvane-bridge", bridge,
                         [](gpointer data) { delete static_cast<Bridge*>(data); });
  WebKitUserScript* script = webkit_user_script_new(
      script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  return bridge;
}

bool take_bridge_request(Bridge& bridge, WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!method || !path || std::string_view(method) != "POST" ||
      std::string_view(path) != kBridgePath) {
    return false;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* token = headers ? soup_message_headers_get_one(headers, kBridgeTokenHeader) : nullptr;
  if (!carries_run_token(token ? std::optional<std::string_view>(token) : std::nullopt, bridge.token)) {
    bridge.unanswered.emplace_back(static_cast<WebKitURISchemeRequest*>(g_object_ref(request)));
    return true;
  }
  std::optional<std::string> sender;
  if (const char* origin = soup_message_headers_get_one(headers, "Origin")) sender = origin;
  // WebKit's objects are let go on the main thread only; the worker only
  // reads the body stream.
  auto held = std::make_shared<RequestPtr>(
      RequestPtr(static_cast<WebKitURISchemeRequest*>(g_object_ref(request))));
  auto stream =
      std::make_shared<StreamPtr>(StreamPtr(webkit_uri_scheme_request_get_http_body(request)));
  // The worker stops (after its queue) before the rest of the bridge goes,
  // so the task may use it; the reply, sent later, may not.
  Bridge* owner = &bridge;
  bridge.worker.post([owner, held, stream, sender] {
    Answer answer = handle_call(*owner, stream->get(), sender);
    on_main_thread([held, stream, answer = std::move(answer)]() mutable {
      // Both are let go here, whichever copy of the pointers goes last.
      stream->reset();
      send_answer(held->get(), std::move(answer));
      held->reset();
    });
  });
  return true;
}

void after_taken_calls(Bridge& bridge, std::function<void()> done) {
  bridge.worker.post([done = std::move(done)]() mutable { on_main_thread(std::move(done)); });
}

}  // namespace quorvane::shell
