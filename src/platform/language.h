#pragma once
// The user's preferred interface language, as the web view wants it.
#include <string>
#include <string_view>

namespace quorvane::platform {

// A POSIX locale name as a BCP 47 tag: the codeset (".UTF-8") and modifier
// ("@euro") dropped, "_" turned into "-" ("en_US.UTF-8" gives "en-US").
// "C" and "POSIX" name no language and give "en-US", which is what programs
// running under them show. Empty when the name holds nothing usable.
std::string bcp47_from_locale_name(std::string_view locale_name);

// The first of g_get_language_names() as a BCP 47 tag.
std::string preferred_language();

}  // namespace quorvane::platform
