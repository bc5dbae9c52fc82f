/*
 * Builds the page-side bridge script and judges the requests that script posts. bridge_script
 * fills the template's three markers with the endpoint, the token header name and a run token from
 * new_bridge_token. The script turns each __NATIVE__.invoke into one POST body and sends queued
 * calls one at a time. On the host side, carries_run_token is checked against the request's header
 * first, and only a request that passes reaches answer_call. answer_call parses the body, settles
 * which origin speaks for it, and hands the command to the dispatcher, whose reply it returns.
 */
#include "shell/bridge_script.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "shell/asset_server.h"
#include "shell/bridge_wire.h"
#include "shell/nonce.h"

namespace quorvane {
namespace {

// Written once, with the token and handler name spliced in at the two
// markers. Strict mode keeps `invoke.caller` and `arguments.callee` closed.
constexpr std::string_view kScriptTemplate = R"JS((function () {
  "use strict";
  var token = @TOKEN@;
  var endpoint = @ENDPOINT@;
  var tokenHeader = @TOKEN_HEADER@;
  var origin = String(window.location.origin);
  // Everything the bridge calls once the page's script has started is taken
  // here, before it runs, so a patched built-in never sees a call.
  var nativeFetch = window.fetch;
  var arrayBuffer = Response.prototype.arrayBuffer;
  var decoder = new TextDecoder();
  var decode = TextDecoder.prototype.decode;
  var Bytes = Uint8Array;
  var clone = window.structuredClone;
  var apply = Reflect.apply;
  var then = Promise.prototype.then;
  var NativePromise = Promise;
  var NativeString = String;
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var keys = Object.keys;
  var isArray = Array.isArray;
  var setPrototypeOf = Object.setPrototypeOf;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var isWellFormed = String.prototype.isWellFormed;
  var toWellFormed = String.prototype.toWellFormed;
  var charCodeAt = String.prototype.charCodeAt;
  var maxDepth = 64;
  var maxMembers = 1 << 16;
  var left = {};

  // What crosses of a value: plain data only, in objects without a
  // prototype, so that nothing the page defines runs once the call is
  // formed. Functions, symbols, BigInts, Proxies, an object inside itself,
  // anything nested deeper than maxDepth and the objects past the first
  // maxMembers of one call are left out, as JSON leaves out what it cannot
  // write; so a call always settles, and soon. A value that is already a clone is plain data
  // all through and is not cloned again.
  var omitted = 0;
  var budget = 0;
  var path = setPrototypeOf([], null);
  function cross(value, depth, cloned) {
    switch (typeof value) {
      case "string":
        return depth <= 1 || apply(isWellFormed, value, []) ? value : apply(toWellFormed, value, []);
      case "number":
      case "boolean":
        return value;
      case "object":
        if (value === null) return null;
        if (depth > maxDepth || --budget < 0) break;
        for (var i = 0; i < path.length; i++) if (path[i] === value) return omit();
        if (cloned) return copyMembers(value, depth, false, true);
        var copy;
        try {
          copy = clone(value);
        } catch (error) {
          // Something in it cannot be cloned: a member, or the object itself.
          return copyMembers(value, depth, true, false);
        }
        return copyMembers(copy, depth, false, true);
    }
    return omit();
  }
  function omit() {
    omitted++;
    return left;
  }
  function copyMembers(object, depth, uncloneable, cloned) {
    var before = omitted;
    var array;
    var names;
    try {
      array = isArray(object);
      names = keys(object);
    } catch (error) {
      return omit();
    }
    var copy = setPrototypeOf(array ? [] : {}, null);
    path[path.length] = object;
    for (var i = 0; i < names.length; i++) {
      var member;
      try {
        member = cross(object[names[i]], depth + 1, cloned);
      } catch (error) {
        member = omit();
      }
      // A name is no argument: like a nested text, it crosses well-formed,
      // where the host's JSON reader would refuse the whole call. Names
      // that become one keep the later member, as in JSON.
      var name = names[i];
      if (!apply(isWellFormed, name, [])) name = apply(toWellFormed, name, []);
      if (member !== left) copy[name] = member;
      else if (array) copy[name] = null;
    }
    path.length--;
    // Every member crossed, so the object itself is what cannot.
    if (uncloneable && omitted === before) return omit();
    return copy;
  }

  function loneSurrogates(text) {
    if (apply(isWellFormed, text, [])) return null;
    var found = setPrototypeOf([], null);
    for (var i = 0; i < text.length; i++) {
      var unit = apply(charCodeAt, text, [i]);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        var next = i + 1 < text.length ? apply(charCodeAt, text, [i + 1]) : 0;
        if (next >= 0xDC00 && next <= 0xDFFF) { i++; continue; }
      } else if (unit < 0xDC00 || unit > 0xDFFF) {
        continue;
      }
      found[found.length] = setPrototypeOf([i, unit], null);
    }
    return found;
  }
  function slot(member, text) {
    var bad = loneSurrogates(text);
    var described = setPrototypeOf(bad ? [member, text.length, bad] : [member, text.length], null);
    return described;
  }

  // The body of one call; the token is not in it.
  function body(name, args) {
    var slots = setPrototypeOf([slot(null, name)], null);
    budget = maxMembers;
    path.length = 0;
    var texts = name;
    // The arguments object itself is read as it is, not cloned: a clone
    // would copy every text in it, and the notebook is many megabytes.
    var crossed = args === undefined ? setPrototypeOf({}, null)
      : typeof args === "object" && args !== null ? copyMembers(args, 0, false, false)
      : cross(args, 0, false);
    if (crossed === left) crossed = null;
    if (typeof crossed === "object" && crossed !== null && !isArray(crossed)) {
      var names = keys(crossed);
      for (var i = 0; i < names.length; i++) {
        var member = crossed[names[i]];
        if (typeof member !== "string") continue;
        slots[slots.length] = slot(names[i], member);
        texts += member;
        delete crossed[names[i]];
      }
    } else if (typeof crossed === "string") {
      crossed = apply(toWellFormed, crossed, []);
    } else if (isArray(crossed)) {
      for (var j = 0; j < crossed.length; j++) {
        if (typeof crossed[j] === "string") crossed[j] = apply(toWellFormed, crossed[j], []);
      }
    }
    return '{"origin":' + stringify(origin) + ',"args":' + stringify(crossed) +
      ',"slots":' + stringify(slots) + '}\n' + texts;
  }

  function settle(call, bytes) {
    var size = bytes.length;
    if (size === 0) {
      call.reject("the host sent an empty reply");
      return;
    }
    var tag = bytes[size - 1];
    var text = apply(decode, decoder, [new Bytes(bytes.buffer, 0, size - 1)]);
    if (tag === 0x73) call.resolve(text);
    else if (tag === 0x66) call.reject(text);
    else if (tag === 0x6E) call.resolve(null);
    else if (tag === 0x4A) call.resolve(parse(text));
    else if (tag === 0x46) call.reject(parse(text));
  }

  // One call at a time, in the order of the invoke calls: the host answers
  // each request when its command is done, and requests under way at once
  // would be answered in no fixed order.
  var queue = { __proto__: null };
  var first = 0;
  var next = 0;
  var busy = false;
  function failed(call, error) {
    call.reject(NativeString(error && error.message !== undefined ? error.message : error));
    done();
  }
  function done() {
    busy = false;
    if (first < next) send();
  }
  function send() {
    var call = queue[first];
    delete queue[first];
    first++;
    busy = true;
    if (call.failure !== undefined) {
      failed(call, call.failure);
      return;
    }
    // The token goes only into this header object, made for this request
    // and handed only to the captured fetch.
    var headers = { __proto__: null };
    headers[tokenHeader] = token;
    var options = {
      __proto__: null, method: "POST", body: call.body, cache: "no-store", headers: headers
    };
    call.body = null;
    var request;
    try {
      request = apply(nativeFetch, window, [endpoint, options]);
    } catch (error) {
      failed(call, error);
      return;
    }
    apply(then, request, [function (response) {
      apply(then, apply(arrayBuffer, response, []), [function (buffer) {
        settle(call, new Bytes(buffer));
        done();
      }, function (error) { failed(call, error); }]);
    }, function (error) { failed(call, error); }]);
  }

  function invoke(name, args) {
    var call = { __proto__: null, body: undefined, failure: undefined, resolve: null, reject: null };
    try {
      call.body = body(typeof name === "string" ? name : NativeString(name), args);
    } catch (error) {
      call.failure = error;
    }
    var promise = new NativePromise(function (resolve, reject) {
      call.resolve = resolve;
      call.reject = reject;
    });
    queue[next++] = call;
    if (!busy) send();
    return promise;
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

// Only the first occurrence is replaced, and a missing marker leaves the text as it was. "@TOKEN@"
// never matches inside "@TOKEN_HEADER@", because the character after "TOKEN" differs, so the three
// replacements can run in any order.
void replace_marker(std::string& text, std::string_view marker, std::string_view value) {
  const auto where = text.find(marker);
  if (where != std::string::npos) text.replace(where, marker.size(), value);
}

// Accepts digits in either case, so "0aF9" passes. The empty string fails on purpose, so an empty
// token is treated like any other non-hex token.
bool is_hex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return !text.empty();
}

}  // namespace

// Each byte becomes two lowercase digits, high nibble first. For example, 0xA7 gives "a7", so 16
// bytes give 32 characters. When fill_secure_random fails, no token is made at all; there is no
// fallback to a weaker source.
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

// The template is copied and filled in place, so each call returns a new string and the template
// itself is never changed.
std::string bridge_script(std::string_view token) {
  std::string script(kScriptTemplate);
  // Both values are plain ASCII names, so quoting them is all they need.
  replace_marker(script, "@ENDPOINT@",
                 "\"" + std::string(kPageOrigin) + std::string(kBridgePath) + "\"");
  // Splices in "\"Bridge-Token\"", so the script puts the token under the same header name that
  // the host reads.
  replace_marker(script, "@TOKEN_HEADER@", "\"" + std::string(kBridgeTokenHeader) + "\"");
  // Only hex digits ever land between the quotes, so no quote or script text can come from the
  // token. Any other input, including an empty string, is written as "" instead.
  replace_marker(script, "@TOKEN@", is_hex(token) ? "\"" + std::string(token) + "\"" : "\"\"");
  return script;
}

// Fails at once when the header is absent, when this run has no token, or when the lengths differ.
// The length check also keeps the loop's indexing into `token` in range. Because an empty run
// token is refused, a run without a token accepts no request.
bool carries_run_token(std::optional<std::string_view> token, std::string_view run_token) {
  if (!token || run_token.empty() || token->size() != run_token.size()) return false;
  // Constant-time, so timing tells a caller nothing about how much it guessed.
  unsigned char difference = 0;
  // Every byte pair is XORed into one accumulator, so the loop always runs the full length. For
  // example, "ab" against "ac" gives 'b'^'c' = 1, and the result is false.
  for (std::size_t i = 0; i < run_token.size(); ++i) {
    difference |= static_cast<unsigned char>((*token)[i] ^ run_token[i]);
  }
  return difference == 0;
}

// Failures that come before dispatch carry an empty allow_origin, and so does every dispatched
// reply. Only the rejection of a foreign origin names that origin.
CallAnswer answer_call(std::string body, const std::optional<std::string>& sender_origin,
                       std::string_view page_origin,
                       const std::function<void(CommandCall)>& dispatch) {
  // The body is moved in, so read_posted_body can keep the last text's buffer without a copy.
  auto posted = read_posted_body(std::move(body));
  // The parser's reason is appended after a fixed prefix, so the page sees why its call was
  // refused.
  if (!posted) return {Reply{false, "the call cannot be read: " + posted.error()}, {}};
  // The engine's own Origin header, where there is one, speaks for the
  // document better than what the document says of itself.
  const std::optional<std::string>& origin = sender_origin ? sender_origin : posted.value().origin;
  // An origin is required: a request where neither the engine nor the body names one is rejected
  // rather than treated as the page's own.
  if (!origin) return {Reply{false, std::string("the call cannot be read: it names no origin")}, {}};
  if (*origin != page_origin) return {Reply{false, foreign_origin_text(*origin)}, *origin};
  std::optional<Reply> outcome;
  CommandCall command;
  command.name = std::move(posted.value().name);
  command.arguments = std::move(posted.value().arguments);
  // Only the first reply is kept, and any later call is ignored, so a command that replies twice
  // still gets one answer. The reply counts only when it is given before dispatch returns.
  command.reply = [&outcome](Reply reply) {
    if (!outcome) outcome = std::move(reply);
  };
  dispatch(std::move(command));
  // A command that returns without replying still settles the page's promise, here with a failure.
  if (!outcome) outcome = Reply{false, "the command gave no reply"};
  return {std::move(*outcome), {}};
}

// For example, a document at origin "null" gets "origin null is not allowed to call commands". The
// origin is inserted as it is, with no quoting.
std::string foreign_origin_text(std::string_view origin) {
  return "origin " + std::string(origin) + " is not allowed to call commands";
}

}  // namespace quorvane
