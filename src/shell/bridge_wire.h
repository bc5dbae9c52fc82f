#pragma once
// The bytes that carry one call from the page's bridge to the host and its
// reply back, as the body of a POST to kBridgePath on the page origin. The
// run's token travels in the kBridgeTokenHeader header, so a request
// without it is judged before a byte of its body is read.
//
// Request, UTF-8 (the engine encodes the string the bridge hands to fetch):
//
//   <head JSON> "\n" <slot 0> <slot 1> ...
//
// The head is one line: {"origin": ..., "args": ..., "slots": [...]}. Every
// member name in it is well-formed (the bridge writes a lone surrogate in a
// name as U+FFFD), so any JSON reader takes it. Slot 0 is the command name;
// each further slot is one top-level string member of the arguments object,
// left out of "args" and described in "slots" as [member name, length in
// UTF-16 code units, optional list of [index, code unit] of its unpaired
// surrogates, in the order of the text]. Strings
// travel as raw text, never escaped, so a notebook of many megabytes costs
// one copy, not a JSON round trip. An unpaired surrogate arrives as U+FFFD
// (the engine's own encoding of it) and is put back as its three-byte
// generalised UTF-8 form, so the dispatcher sees the text is not well-formed
// and rejects it instead of storing a changed text.
//
// Reply: the value's bytes followed by one tag byte: 's' success string,
// 'n' success null, 'f' failure string, 'J' success JSON text,
// 'F' failure JSON text.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/dispatch.h"
#include "main/result.h"

namespace quorvane {

inline constexpr std::string_view kBridgePath = "/.bridge/invoke";
inline constexpr char kBridgeTokenHeader[] = "Bridge-Token";

struct PostedBody {
  std::optional<std::string> origin;
  std::string name;
  nlohmann::json arguments;
};

// Fails with the reason when the body is not a call of this form. Time and
// memory grow with the body's length alone, however many surrogates it
// restores.
Result<PostedBody> read_posted_body(std::string body);

std::string reply_body(Reply reply);

// The same reply as its two parts, sent one after the other, so that a
// value of many megabytes is not copied only to append its tag.
struct ReplyParts {
  std::string value;
  char tag = 'n';
};
ReplyParts reply_parts(Reply reply);

// Bytes of `text` that hold its first `units` UTF-16 code units; nothing
// when the text is shorter or a character would be split.
std::optional<std::size_t> utf8_length_of_utf16_prefix(std::string_view text, std::size_t units);

}  // namespace quorvane
