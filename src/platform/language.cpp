/*
 * Turns the first locale name GLib reports into a BCP 47 tag, answering en-US when that list is
 * empty or the name gives no usable tag.
 */
#include "platform/language.h"

#include <glib.h>

namespace quorvane::platform {

std::string bcp47_from_locale_name(std::string_view locale_name) {
  // find_first_of gives npos when there is no codeset or modifier, and substr then keeps the whole
  // name, so "sr_RS@latin" yields "sr-RS".
  const auto end = locale_name.find_first_of(".@");
  std::string_view language = locale_name.substr(0, end);
  if (language == "C" || language == "POSIX") return "en-US";
  std::string tag;
  tag.reserve(language.size());
  for (const char c : language) {
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (c == '_' || c == '-') {
      tag.push_back('-');
    } else if (letter_or_digit) {
      tag.push_back(c);
    } else {
      return {};
    }
  }
  if (tag.empty() || tag.front() == '-' || tag.back() == '-') return {};
  return tag;
}

std::string preferred_language() {
  const gchar* const* names = g_get_language_names();
  if (names && names[0]) {
    std::string tag = bcp47_from_locale_name(names[0]);
    if (!tag.empty()) return tag;
  }
  return "en-US";
}

}  // namespace quorvane::platform
