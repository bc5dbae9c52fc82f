/*
 * Writes JSON text whose strings can sit inside a script element. append_json walks a value
 * recursively, sending every string and object key through append_json_string and leaving null,
 * booleans and numbers to the library's dump. append_json_string copies runs of bytes marked plain
 * in kPlain in one go and handles each other byte, or UTF-8 sequence, on its own.
 */
#include "shell/reply_json.h"

#include <array>
#include <cstdint>

#include "main/utf8.h"

namespace quorvane {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void append_unicode_escape(std::string& out, std::uint32_t unit) {
  out += "\\u";
  out.push_back(kHex[(unit >> 12) & 0xF]);
  out.push_back(kHex[(unit >> 8) & 0xF]);
  out.push_back(kHex[(unit >> 4) & 0xF]);
  out.push_back(kHex[unit & 0xF]);
}

// Bytes that can be copied as they are; everything else needs a look.
constexpr std::array<bool, 256> plain_bytes() {
  // Printable ASCII from 0x20 to 0x7F is plain except quote, backslash and "<"; every byte from
  // 0x80 up takes the UTF-8 path.
  std::array<bool, 256> table{};
  for (int b = 0x20; b < 0x80; ++b) table[static_cast<std::size_t>(b)] = true;
  table['"'] = false;
  table['\\'] = false;
  table['<'] = false;
  return table;
}
constexpr auto kPlain = plain_bytes();

void append_json(std::string& out, const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::string:
      append_json_string(out, value.get_ref<const std::string&>());
      return;
    case nlohmann::json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        append_json(out, element);
      }
      out.push_back(']');
      return;
    }
    case nlohmann::json::value_t::object: {
      out.push_back('{');
      bool first = true;
      // Members are written in the order items() yields them, each key escaped like any string.
      for (const auto& [name, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        append_json_string(out, name);
        out.push_back(':');
        append_json(out, member);
      }
      out.push_back('}');
      return;
    }
    // A discarded value, as left by a failed parse, is written as null.
    case nlohmann::json::value_t::discarded:
      out += "null";
      return;
    default:
      // null, booleans and numbers hold no text of their own.
      out += value.dump();
      return;
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  // Room for the quotes and an unescaped copy; escapes may grow it further.
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20 || c == '<') {
      switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: append_unicode_escape(out, c); break;
      }
      ++i;
    } else {
      const std::size_t length = well_formed_sequence_length(text.substr(i));
      // A zero length counts as one bad byte: it becomes one U+FFFD and scanning resumes at the
      // next byte, so "\xFF\xFE" gives two.
      if (length == 0) {
        append_unicode_escape(out, 0xFFFD);
        ++i;
      } else if (length == 3 && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
        // Line and paragraph separators end a line in older script parsers.
        append_unicode_escape(out, static_cast<unsigned char>(text[i + 2]) == 0xA8 ? 0x2028 : 0x2029);
        i += 3;
      } else {
        // Any other well-formed sequence is copied unchanged.
        out.append(text.data() + i, length);
        i += length;
      }
    }
  }
  out.push_back('"');
}

std::string encode_json(const nlohmann::json& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace quorvane
