/*
 * Renders a byte string as a quoted, escaped debug text by walking it with GLib's UTF-8 decoder,
 * one code point or one undecodable byte at a time. printable decides which decoded characters may
 * stay as they are, and the two append helpers write the hex escapes for code points and for stray
 * bytes.
 */
#include "main/debug_form.h"

#include <cstdint>
#include <cstdio>

#include <glib.h>

namespace quorvane {
namespace {

// Printable means graphic or the plain space: the same line a well-known
// debug escaping draws, so reports read the same to anyone used to it.
bool printable(gunichar character) {
  // The space is tested first because its type is a space separator, which the switch below
  // rejects.
  if (character == U' ') return true;
  switch (g_unichar_type(character)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_code_point_escape(std::string& out, gunichar character) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(character));
  out += buffer;
}

void append_byte_escape(std::string& out, unsigned char byte) {
  char buffer[8];
  // Only bytes that fail to decode reach here, and every byte below 0x80 other than NUL decodes,
  // so the byte is always 0x80 or above: 0xff becomes \xff.
  std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned>(byte));
  out += buffer;
}

}  // namespace

std::string debug_form(std::string_view text) {
  std::string out;
  // Two extra bytes cover the quotes when nothing needs escaping; escapes grow the string past
  // this.
  out.reserve(text.size() + 2);
  out += '"';
  const char* position = text.data();
  const char* const end = text.data() + text.size();
  while (position < end) {
    // GLib's decoder reads a NUL byte as the end of the text.
    if (*position == '\0') {
      out += "\\0";
      ++position;
      continue;
    }
    const auto remaining = static_cast<gssize>(end - position);
    const gunichar character = g_utf8_get_char_validated(position, remaining);
    // Both failure values, invalid and cut short by the end, escape only the first byte and resume
    // decoding at the next one, so the bytes C3 41 come out as \xc3 then A.
    if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
      append_byte_escape(out, static_cast<unsigned char>(*position));
      ++position;
      continue;
    }
    const char* const next = g_utf8_next_char(position);
    switch (character) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      default:
        if (g_unichar_ismark(character) || !printable(character)) {
          append_code_point_escape(out, character);
        } else {
          // The character's original bytes are copied, so nothing is re-encoded.
          out.append(position, next);
        }
    }
    position = next;
  }
  out += '"';
  return out;
}

}  // namespace quorvane
