#include "shell/bridge_script.h"

#include <array>
#include <cstdint>

#include "shell/nonce.h"

namespace quorvane {
namespace {

// Written once, with the token and handler name spliced in at the two
// markers. Strict mode keeps `invoke.caller` and `arguments.callee` closed.
constexpr std::string_view kScriptTemplate = R"JS((function () {
  "use strict";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers[@HANDLER@];
  if (!handler) return;
  var token = @TOKEN@;
  var origin = String(window.location.origin);
  var post = handler.postMessage;
  var apply = Reflect.apply;
  var then = Promise.prototype.then;
  var NativePromise = Promise;
  var NativeString = String;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  // Every object the bridge makes has no prototype: a getter, setter or
  // toJSON that page code puts on Object.prototype or Array.prototype is
  // never consulted for it, so none ever sees the token.
  function message(name, args) {
    return {
      __proto__: null,
      token: token,
      origin: origin,
      name: typeof name === "string" ? name : NativeString(name),
      args: args === undefined ? { __proto__: null } : args
    };
  }
  function settle(resolve, reject, reply) {
    if (!reply) return;
    if (reply[0] === true) resolve(reply[1]);
    else if (reply[0] === false) reject(reply[1]);
  }
  function invoke(name, args) {
    return new NativePromise(function (resolve, reject) {
      var answer;
      try {
        var call = message(name, args);
        answer = apply(post, handler, { __proto__: null, length: 1, 0: call });
      } catch (error) {
        reject(NativeString(error && error.message !== undefined ? error.message : error));
        return;
      }
      apply(then, answer, [function (reply) { settle(resolve, reject, reply); }]);
    });
  }
  defineProperty(window, "__NATIVE__", {
    __proto__: null,
    value: freeze({ invoke: invoke }),
    writable: false,
    enumerable: false,
    configurable: false
  });
})();
)JS";

void replace_marker(std::string& text, std::string_view marker, std::string_view value) {
  const auto where = text.find(marker);
  if (where != std::string::npos) text.replace(where, marker.size(), value);
}

bool is_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return !text.empty();
}

}  // namespace

std::optional<std::string> new_bridge_token() {
  std::array<std::uint8_t, 16> bytes{};
  if (!fill_secure_random(bytes)) return std::nullopt;
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (const auto byte : bytes) {
    token.push_back(kHex[byte >> 4]);
    token.push_back(kHex[byte & 0xF]);
  }
  return token;
}

std::string bridge_script(std::string_view token) {
  std::string script(kScriptTemplate);
  // Both values are plain ASCII names, so quoting them is all they need.
  replace_marker(script, "@HANDLER@", "\"" + std::string(kBridgeHandlerName) + "\"");
  replace_marker(script, "@TOKEN@", is_hex(token) ? "\"" + std::string(token) + "\"" : "\"\"");
  return script;
}

CallVerdict judge_call(const PostedCall& call, std::string_view run_token,
                       std::string_view page_origin) {
  if (!call.token || !call.origin || !call.name || run_token.empty()) return CallVerdict::Drop;
  // Constant-time, so timing tells a caller nothing about how much it guessed.
  if (call.token->size() != run_token.size()) return CallVerdict::Drop;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < run_token.size(); ++i) {
    difference |= static_cast<unsigned char>((*call.token)[i] ^ run_token[i]);
  }
  if (difference != 0) return CallVerdict::Drop;
  if (*call.origin != page_origin) return CallVerdict::RejectOrigin;
  return CallVerdict::Accept;
}

std::string foreign_origin_text(std::string_view origin) {
  return "origin " + std::string(origin) + " is not allowed to call commands";
}

}  // namespace quorvane
