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
// The token lives only in the script's closure and in the kBridgeTokenHeader
// header of each request: page code can post to the endpoint too, but
// cannot learn the token, so its posts stay unanswered. Every built-in the
// bridge calls is captured before the page's script starts, and every object
// it makes has no prototype, so nothing the page defines runs while the
// token is within reach. The arguments are copied into plain data first (the
// page's own getters may run then, before the call exists); what cannot
// cross is left out, and member names with a lone surrogate cross with
// U+FFFD in its place, as nested texts do, so every call settles.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "main/dispatch.h"

namespace quorvane {

// A fresh per-run token: 128 bits from the kernel's random source as 32 hex
// digits; nothing when no randomness can be had.
std::optional<std::string> new_bridge_token();

// The user script text for one run. `token` must be hex digits only.
std::string bridge_script(std::string_view token);

// True when `token`, the request's kBridgeTokenHeader (nothing when it has
// none), is this run's. A request without it gets no answer at all, and
// its body is never read.
bool carries_run_token(std::optional<std::string_view> token, std::string_view run_token);

// The answer to a request that carries this run's token. Every such request
// is answered: a body that is not a call is rejected with the reason, a call
// from a document of another origin is rejected with foreign_origin_text,
// and any other call goes to `dispatch`, whose reply it is.
struct CallAnswer {
  Reply reply;
  std::string allow_origin;  // the other origin, for the engine to let the rejection through
};
CallAnswer answer_call(std::string body, const std::optional<std::string>& sender_origin,
                       std::string_view page_origin,
                       const std::function<void(CommandCall)>& dispatch);

// The error text of a call from a document of another origin.
std::string foreign_origin_text(std::string_view origin);

}  // namespace quorvane
