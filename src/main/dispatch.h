#pragma once
// The command dispatcher: the native side's one entry for the page's commands.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace quorvane {

struct App;

struct Reply {
  bool success = false;
  nlohmann::json value;  // success: a string or null; failure: the error text
};

// Settled exactly once; carries what the bridge needs to settle the promise.
using ReplyHandle = std::function<void(Reply)>;

struct CommandCall {
  std::string name;
  nlohmann::json arguments;
  ReplyHandle reply;
};

// Settles the call's reply before it returns; never throws.
void dispatch_command(App& app, CommandCall call);

}  // namespace quorvane
