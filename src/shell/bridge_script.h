#pragma once
// The page side of the bridge and the rules for what it posts.
//
// The host injects bridge_script() at the start of every document of the
// main window, in the page's own script world, before any script of the
// document runs. It defines __NATIVE__.invoke, which sends each call as the
// body of a POST to kBridgePath on the page origin (bridge_wire.h has the
// form) and settles its promise from the response. Calls go one at a time,
// in the order they were made, so replies keep that order.
//
// The token lives only in the script's closure and in the text of each
// body: page code can post to the endpoint too, but cannot learn the token,
// so its posts stay unanswered. Every built-in the bridge calls is captured
// before the page's script starts, and every object it makes has no
// prototype, so nothing the page defines runs while the token is within
// reach. The arguments are copied into plain data first (the page's own
// getters may run then, before the call exists); what cannot cross is left
// out, so every call settles.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A fresh per-run token: 128 bits from the kernel's random source as 32 hex
// digits; nothing when no randomness can be had.
std::optional<std::string> new_bridge_token();

// The user script text for one run. `token` must be hex digits only.
std::string bridge_script(std::string_view token);

// What the host does with one posted message.
enum class CallVerdict {
  Drop,           // unreadable, or lacking this run's token: no reply at all
  RejectOrigin,   // from a document of another origin: rejected with a text
  Accept,         // passed to the dispatcher
};

// The members of a posted message that decide its fate; nothing for a
// member that is absent or not a string.
struct PostedCall {
  std::optional<std::string_view> token;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> name;
};

CallVerdict judge_call(const PostedCall& call, std::string_view run_token,
                       std::string_view page_origin);

// The error text of a call from a document of another origin.
std::string foreign_origin_text(std::string_view origin);

}  // namespace quorvane
