#include "shell/gtk_bridge.h"

#include <memory>
#include <string_view>
#include <utility>

#include "main/handle.h"
#include "shell/asset_server.h"
#include "shell/bridge_script.h"
#include "shell/reply_script.h"

namespace quorvane::shell {
namespace {

struct Bridge {
  App* app;
  CommandHandler handler;
  std::string token;
};

using JscValuePtr = GObjectPtr<JSCValue>;

void unref_bytes(GBytes* bytes) noexcept { g_bytes_unref(bytes); }
using BytesPtr = Handle<GBytes, unref_bytes>;

void free_names(gchar** names) noexcept { g_strfreev(names); }
using NamesPtr = Handle<gchar*, free_names>;

// Holds a string's bytes without copying them; GLib frees it with the bytes.
GBytes* bytes_taking(std::string text) {
  auto* owner = new std::string(std::move(text));
  return g_bytes_new_with_free_func(owner->data(), owner->size(),
                                    [](gpointer data) { delete static_cast<std::string*>(data); },
                                    owner);
}

std::optional<std::string> string_of(JSCValue* value) {
  if (!value || !jsc_value_is_string(value)) return std::nullopt;
  BytesPtr bytes(jsc_value_to_string_as_bytes(value));
  if (!bytes) return std::string();
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  return std::string(data ? data : "", size);
}

JscValuePtr member(JSCValue* object, const char* name) {
  return JscValuePtr(jsc_value_object_get_property(object, name));
}

// One member's value: a string taken over as it is, anything else as
// JSON.stringify would write it; discarded for functions and the like.
nlohmann::json json_of_value(JSCValue* value) {
  if (auto text = string_of(value)) return nlohmann::json(std::move(*text));
  GcharPtr json(jsc_value_to_json(value, 0));
  if (!json) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(json.get(), nullptr, false);
}

// The arguments object. Strings, which is everything this page sends, are
// taken over as they are: the notebook crosses once, not through a JSON text.
nlohmann::json arguments_of(JSCValue* args) {
  if (!args || !jsc_value_is_object(args) || jsc_value_is_array(args) ||
      jsc_value_is_function(args)) {
    nlohmann::json whole = args ? json_of_value(args) : nlohmann::json();
    return whole.is_discarded() ? nlohmann::json() : whole;
  }
  nlohmann::json object = nlohmann::json::object();
  NamesPtr names(jsc_value_object_enumerate_properties(args));
  if (!names) return object;
  for (gchar** name = names.get(); *name; ++name) {
    JscValuePtr value = member(args, *name);
    if (!value || jsc_value_is_undefined(value.get())) continue;
    nlohmann::json converted = json_of_value(value.get());
    if (converted.is_discarded()) continue;
    object[*name] = std::move(converted);
  }
  return object;
}

JscValuePtr reply_value(JSCContext* context, nlohmann::json& value) {
  if (value.is_string()) {
    BytesPtr bytes(bytes_taking(std::move(value.get_ref<std::string&>())));
    return JscValuePtr(jsc_value_new_string_from_bytes(context, bytes.get()));
  }
  if (value.is_null()) return JscValuePtr(jsc_value_new_null(context));
  const std::string json = encode_json(value);
  return JscValuePtr(jsc_value_new_from_json(context, json.c_str()));
}

// Owns the message's reply until it is settled, exactly once.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  PendingReply(WebKitScriptMessageReply* message_reply, JSCContext* value_context)
      : reply(webkit_script_message_reply_ref(message_reply)),
        context(static_cast<JSCContext*>(g_object_ref(value_context))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  void settle(Reply outcome) {
    JscValuePtr value = reply_value(context, outcome.value);
    JscValuePtr answer(jsc_value_new_array(context, G_TYPE_BOOLEAN, outcome.success ? TRUE : FALSE,
                                           JSC_TYPE_VALUE, value.get(), G_TYPE_NONE));
    webkit_script_message_reply_return_value(reply, answer.get());
  }
};

// A reply that is released unanswered would settle the page's promise with
// undefined; a dropped post must leave it pending, so its reply is kept.
gboolean drop(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  return TRUE;
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto& bridge = *static_cast<Bridge*>(data);
  if (!message || !jsc_value_is_object(message)) return drop(reply);
  const auto token = string_of(member(message, "token").get());
  const auto origin = string_of(member(message, "origin").get());
  const auto name = string_of(member(message, "name").get());
  PostedCall posted;
  if (token) posted.token = *token;
  if (origin) posted.origin = *origin;
  if (name) posted.name = *name;
  switch (judge_call(posted, bridge.token, kPageOrigin)) {
    case CallVerdict::Drop:
      return drop(reply);
    case CallVerdict::RejectOrigin:
      PendingReply(reply, jsc_value_get_context(message))
          .settle(Reply{false, nlohmann::json(foreign_origin_text(*origin))});
      return TRUE;
    case CallVerdict::Accept:
      break;
  }
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  CommandCall call;
  call.name = std::move(*name);
  call.arguments = arguments_of(member(message, "args").get());
  call.reply = [pending](Reply outcome) { pending->settle(std::move(outcome)); };
  bridge.handler(*bridge.app, std::move(call));
  return TRUE;
}

}  // namespace

void attach_bridge(WebKitUserContentManager* manager, App& app, CommandHandler handler,
                   std::string run_token) {
  const std::string script_text = bridge_script(run_token);
  auto* bridge = new Bridge{&app, handler, std::move(run_token)};
  g_object_set_data_full(G_OBJECT(manager), "quorvane-bridge", bridge,
                         [](gpointer data) { delete static_cast<Bridge*>(data); });
  const std::string handler_name(kBridgeHandlerName);
  const std::string signal = "script-message-with-reply-received::" + handler_name;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), bridge);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      manager, handler_name.c_str(), nullptr);
  WebKitUserScript* script = webkit_user_script_new(
      script_text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace quorvane::shell
