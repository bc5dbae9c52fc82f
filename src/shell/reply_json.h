#pragma once
// What the host sends back to the page for one command call.
//
// A reply never travels as code: it is the body of the response to the
// call's request (bridge_wire.h). Strings, the only values the store's
// commands produce, go across as they are; any other JSON value goes as
// JSON text, written here, that the receiving side parses as data.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvane {

// Appends `text` as a JSON string literal that is also safe inside a script
// element and in any JavaScript source: besides JSON's own escapes, "<"
// (so no "</script>" or "<!--" can appear), U+2028 and U+2029 are written as
// \u escapes, and bytes that are not UTF-8 become U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// The JSON text of a value, strings written as append_json_string does.
std::string encode_json(const nlohmann::json& value);

}  // namespace quorvane
