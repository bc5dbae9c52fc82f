#include "main/debug_form.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

struct DebugCase {
  const char* what;
  std::string text;
  std::string expected;
};

TEST(DebugForm, EscapesOnlyWhatCannotBeShown) {
  // Some literals are split, as in "a\xc2\xa0" "b", because a C++ hex escape would otherwise
  // swallow the hex letter that follows.
  const DebugCase cases[] = {
      {"plain text", "Failed to get app data dir", R"("Failed to get app data dir")"},
      {"empty", "", R"("")"},
      {"double quotes", R"(say "hi")", R"("say \"hi\"")"},
      {"single quotes stay", "it's", R"("it's")"},
      {"backslashes of a Windows path doubled", R"(C:\Users\Ann\AppData\Roaming)",
       R"("C:\\Users\\Ann\\AppData\\Roaming")"},
      {"NUL", std::string("a\0b", 3), R"("a\0b")"},
      {"tab, carriage return, line feed", "1\t2\r\n3", R"("1\t2\r\n3")"},
      {"other C0 controls", "\x01\x1b[0m", R"("\u{1}\u{1b}[0m")"},
      {"DEL", "\x7f", R"("\u{7f}")"},
      {"C1 control", "\xc2\x85", R"("\u{85}")"},
      {"no-break space", "a\xc2\xa0" "b", R"("a\u{a0}b")"},
      {"zero-width space", "a\xe2\x80\x8b" "b", R"("a\u{200b}b")"},
      {"byte order mark", "\xef\xbb\xbf", R"("\u{feff}")"},
      {"line separator", "\xe2\x80\xa8", R"("\u{2028}")"},
      {"private use", "\xee\x80\x80", R"("\u{e000}")"},
      {"unassigned", "\xcd\xb8", R"("\u{378}")"},
      {"combining acute accent", "e\xcc\x81", R"("e\u{301}")"},
      {"spacing combining mark", "\xe0\xa4\x95\xe0\xa4\x83", "\"\xe0\xa4\x95\\u{903}\""},
      {"enclosing mark", "1\xe2\x83\x9d", R"("1\u{20dd}")"},
      {"non-ASCII letters stay", "\xc3\xa9t\xc3\xa9 \xc3\x9f \xce\xa9 \xe6\x97\xa5\xe6\x9c\xac",
       "\"\xc3\xa9t\xc3\xa9 \xc3\x9f \xce\xa9 \xe6\x97\xa5\xe6\x9c\xac\""},
      {"emoji stays", "\xf0\x9f\x93\x84 New Page", "\"\xf0\x9f\x93\x84 New Page\""},
      {"bytes that are not UTF-8", "a\xff\xc3" "b", R"("a\xff\xc3b")"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(debug_form(each.text), each.expected) << each.what;
  }
}

}  // namespace
}  // namespace quorvane
