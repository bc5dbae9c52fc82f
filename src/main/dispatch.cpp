#include "main/dispatch.h"

#include <charconv>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "main/store.h"
#include "shell/app.h"

namespace quorvane {
namespace {

enum class Command { Get, Set, Remove };

constexpr std::string_view kGetName = "get_store";
constexpr std::string_view kSetName = "set_store";
constexpr std::string_view kRemoveName = "remove_store";

std::optional<Command> match_command(std::string_view name) {
  switch (name.size()) {
    case kRemoveName.size():
      if (name == kRemoveName) return Command::Remove;
      return std::nullopt;
    case kGetName.size():
      if (name == kGetName) return Command::Get;
      if (name == kSetName) return Command::Set;
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::string shortest_double(double number) {
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  if (error != std::errc{}) return std::to_string(number);
  return std::string(buffer, end);
}

std::string describe_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null: return "null";
    case Type::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + shortest_double(value.get<double>()) + "`";
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
    case Type::string: return "string";
    case Type::discarded: break;
  }
  return "unit value";
}

// Takes the string member `argument` out of the arguments (which the call
// owns), so that a large value is moved rather than copied.
Result<std::string> take_string_argument(nlohmann::json& arguments, std::string_view command,
                                         std::string_view argument) {
  const std::string argument_text(argument);
  const std::string command_text(command);
  std::string reason;
  auto member = arguments.is_object() ? arguments.find(argument_text) : arguments.end();
  if (!arguments.is_object() || member == arguments.end()) {
    reason = "command " + command_text + " missing required key " + argument_text;
  } else if (member->is_string()) {
    return std::move(member->get_ref<std::string&>());
  } else {
    reason = "invalid type: " + describe_value(*member) + ", expected a string";
  }
  return fail("invalid args `" + argument_text + "` for command `" + command_text + "`: " + reason);
}

Reply run(App& app, Command command, std::string_view name, nlohmann::json& arguments) {
  AppState* state = app.state.get<AppState>();
  if (state == nullptr) {
    return Reply{false, "the store is not open, so command " + std::string(name) + " cannot run"};
  }
  auto key = take_string_argument(arguments, name, "key");
  if (!key) return Reply{false, key.error()};

  switch (command) {
    case Command::Get: {
      auto value = get_store(*state, std::move(key).value());
      if (!value) return Reply{false, value.error()};
      if (!value.value()) return Reply{true, nullptr};
      return Reply{true, std::move(*value.value())};
    }
    case Command::Set: {
      auto value = take_string_argument(arguments, name, "value");
      if (!value) return Reply{false, value.error()};
      auto done = set_store(*state, std::move(key).value(), std::move(value).value());
      if (!done) return Reply{false, done.error()};
      return Reply{true, nullptr};
    }
    case Command::Remove: {
      auto done = remove_store(*state, std::move(key).value());
      if (!done) return Reply{false, done.error()};
      return Reply{true, nullptr};
    }
  }
  return Reply{false, "command " + std::string(name) + " not found"};
}

}  // namespace

void dispatch_command(App& app, CommandCall call) {
  bool settled = false;
  auto settle = [&](Reply reply) {
    if (settled) return;
    settled = true;
    if (call.reply) call.reply(std::move(reply));
  };
  try {
    auto command = match_command(call.name);
    if (!command) {
      settle(Reply{false, "command " + call.name + " not found"});
      return;
    }
    settle(run(app, *command, call.name, call.arguments));
  } catch (const std::exception& error) {
    // Memory running out while a value is copied must still settle the
    // page's promise, not escape into the web view's callback.
    try {
      settle(Reply{false, std::string(error.what())});
    } catch (...) {
    }
  } catch (...) {
    try {
      settle(Reply{false, std::string("unknown failure")});
    } catch (...) {
    }
  }
}

}  // namespace quorvane
