#include "main/dispatch.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "main/store.h"
#include "main/utf8.h"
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

bool is_surrogate_at(std::string_view text, std::size_t at) {
  return at + 3 <= text.size() && static_cast<unsigned char>(text[at]) == 0xED &&
         (static_cast<unsigned char>(text[at + 1]) & 0xE0) == 0xA0 &&
         (static_cast<unsigned char>(text[at + 2]) & 0xC0) == 0x80;
}

std::size_t utf16_units(std::string_view valid_utf8) {
  std::size_t units = 0;
  for (const char c : valid_utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

// Why a text that the page passed cannot be used as it is. The bridge hands
// over an unpaired surrogate in its three-byte form, so a text that would
// otherwise be cut short or changed on its way is named, not stored.
std::optional<std::string> ill_formed_reason(std::string_view text) {
  // The fast check first: the exact search, a byte at a time, is only
  // needed to say where a bad text goes wrong.
  if (is_utf8(text)) return std::nullopt;
  const auto error = find_utf8_error(text);
  if (!error) return std::nullopt;
  const std::size_t at = error->valid_up_to;
  if (is_surrogate_at(text, at)) {
    const unsigned unit = ((static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[at + 2]) & 0x3Fu) | 0xD000u;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", unit);
    return "the text is not well-formed UTF-16: unpaired surrogate U+" + std::string(hex) +
           " at index " + std::to_string(utf16_units(text.substr(0, at)));
  }
  return "the text is not UTF-8: " + describe_utf8_error(*error);
}

// A text fit to stand inside an error text: each unpaired surrogate and
// each other invalid sequence shows as one U+FFFD.
std::string shown_text(std::string_view text) {
  std::string shown;
  std::size_t i = 0;
  while (i < text.size()) {
    if (is_surrogate_at(text, i)) {
      shown += "\xEF\xBF\xBD";
      i += 3;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && !is_surrogate_at(text, j)) ++j;
    shown += utf8_lossy(text.substr(i, j - i));
    i = j;
  }
  return shown;
}

std::string argument_error(std::string_view argument, std::string_view command,
                           const std::string& reason) {
  return "invalid args `" + std::string(argument) + "` for command `" + std::string(command) +
         "`: " + reason;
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
    std::string& text = member->get_ref<std::string&>();
    if (auto bad = ill_formed_reason(text)) return fail(argument_error(argument, command, *bad));
    return std::move(text);
  } else {
    reason = "invalid type: " + describe_value(*member) + ", expected a string";
  }
  return fail(argument_error(argument, command, reason));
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
    if (auto bad = ill_formed_reason(call.name)) {
      settle(Reply{false, argument_error("name", shown_text(call.name), *bad)});
      return;
    }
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
