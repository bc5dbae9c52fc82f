/*
 * Checks that POSIX locale names become language tags: encoding and modifier suffixes are dropped,
 * underscores become hyphens, C and POSIX map to en-US, and malformed names give an empty string.
 * preferred_language must yield a non-empty tag with no _, . or @.
 */
#include "platform/language.h"

#include <gtest/gtest.h>

namespace quorvane::platform {
namespace {

TEST(Bcp47FromLocaleName, TurnsPosixNamesIntoTags) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"en_US.UTF-8", "en-US"},
      {"de_DE@euro", "de-DE"},
      {"pt_BR.utf8@variant", "pt-BR"},
      {"fr", "fr"},
      {"zh_Hant_TW", "zh-Hant-TW"},
      {"C", "en-US"},
      {"C.UTF-8", "en-US"},
      {"POSIX", "en-US"},
      {"", ""},
      {"_US", ""},
      {"en_", ""},
      {"e n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(bcp47_from_locale_name(c.name), c.expected) << c.name;
}

TEST(PreferredLanguage, IsAlwaysATag) {
  const std::string tag = preferred_language();
  EXPECT_FALSE(tag.empty());
  EXPECT_EQ(tag.find_first_of("_.@"), std::string::npos) << tag;
}

}  // namespace
}  // namespace quorvane::platform
