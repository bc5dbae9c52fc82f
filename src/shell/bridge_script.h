#pragma once
// The page side of the bridge and the rules for what it posts.
//
// The host injects bridge_script() at the start of every document of the
// main window, in the page's own script world, before any script of the
// document runs. It defines __NATIVE__.invoke, which posts one object per
// call to the script message handler kBridgeHandlerName and settles its
// promise from the handler's reply:
//
//   { token: <this run's token>, origin: <location.origin at document start>,
//     name: <command name>, args: <arguments object> }
//
// and settles the promise from the reply [ok, value]. The message and the
// reply cross as script values, not as JSON text: the notebook's text is
// copied on its way, never escaped, parsed or evaluated.
//
// The token lives only in the script's closure: page code can post to the
// handler too, but cannot learn the token, so its posts are dropped. Every
// built-in the bridge calls after the page's script started is captured at
// injection time, so patched prototypes never see the token either.
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr std::string_view kBridgeHandlerName = "quorvaneBridge";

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
