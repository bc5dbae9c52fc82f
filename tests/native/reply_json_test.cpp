/*
 * Checks append_json_string and encode_json against a table of texts. Each case must encode to an
 * exact literal. The literal must parse back with nlohmann::json to the same text whenever the
 * input is valid UTF-8. It must also hold nothing that would end or upset an HTML script block.
 * encode_json applies the same escaping to object keys and nested strings as to a lone string.
 */
#include "shell/reply_json.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/folders.h"

namespace quorvane {
namespace {

// One row of the table: text holds the raw input bytes and expected the exact literal, quotes
// included; name is rewritten by the generator below to form the test's suffix.
struct EncodeCase {
  const char* name;
  std::string text;
  std::string expected;
};

class JsonStringEncoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(JsonStringEncoding, WritesTheExpectedLiteral) {
  std::string out;
  append_json_string(out, GetParam().text);
  EXPECT_EQ(out, GetParam().expected);
}

TEST_P(JsonStringEncoding, ReadsBackAsTheSameTextWhenValid) {
  std::string out;
  append_json_string(out, GetParam().text);
  // With exceptions turned off, parse returns a discarded value instead of throwing, so a
  // malformed literal fails the is_string check below rather than ending the test.
  const auto parsed = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(parsed.is_string()) << out;
  if (platform::is_valid_utf8(GetParam().text)) {
    EXPECT_EQ(parsed.get<std::string>(), GetParam().text);
  }
}

TEST_P(JsonStringEncoding, LeavesNothingAScriptParserWouldEndOn) {
  std::string out;
  append_json_string(out, GetParam().text);
  EXPECT_EQ(out.find("</"), std::string::npos);
  EXPECT_EQ(out.find("<!--"), std::string::npos);
  EXPECT_EQ(out.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(out.find("\xE2\x80\xA9"), std::string::npos);
  // Every byte below 0x20 must have been escaped, while bytes from 0x80 up pass this check, which
  // is why the two multibyte separators are searched for separately above.
  for (const char c : out) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringEncoding,
    testing::Values(
        EncodeCase{"empty", "", R"("")"},
        EncodeCase{"plain", "hello", R"("hello")"},
        EncodeCase{"quotes", R"(say "hi" 'there')", R"("say \"hi\" 'there'")"},
        EncodeCase{"backslashes", R"(a\b\\c\")", R"("a\\b\\\\c\\\"")"},
        EncodeCase{"script end", "</script><script>x()</script>",
                   R"("\u003c/script>\u003cscript>x()\u003c/script>")"},
        EncodeCase{"comment open", "<!-- x", R"("\u003c!-- x")"},
        EncodeCase{"line separator", "a\xE2\x80\xA8" "b", R"("a\u2028b")"},
        EncodeCase{"paragraph separator", "a\xE2\x80\xA9" "b", R"("a\u2029b")"},
        EncodeCase{"controls", std::string("\n\r\t\b\f\x01\x1f", 7), R"("\n\r\t\b\f\u0001\u001f")"},
        EncodeCase{"nul", std::string("a\0b", 3), R"("a\u0000b")"},
        EncodeCase{"non-ASCII stays", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\""},
        EncodeCase{"invalid byte", "a\xFF" "b", R"("a\ufffdb")"},
        EncodeCase{"truncated sequence", "a\xE4\xB8", R"("a\ufffd\ufffd")"},
        EncodeCase{"encoded surrogate", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        EncodeCase{"overlong slash", "\xC0\xAF", R"("\ufffd\ufffd")"},
        EncodeCase{"code injection", R"("); alert(1); (")", R"("\"); alert(1); (\"")"}),
    [](const testing::TestParamInfo<EncodeCase>& case_info) {
      // Test names may hold only letters, digits and underscores, so "script end" becomes
      // script_end and "non-ASCII stays" becomes non_ASCII_stays.
      std::string name = case_info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(EncodeJson, WritesEveryKindOfValue) {
  EXPECT_EQ(encode_json(nullptr), "null");
  EXPECT_EQ(encode_json(true), "true");
  EXPECT_EQ(encode_json(-12), "-12");
  EXPECT_EQ(encode_json(1.5), "1.5");
  EXPECT_EQ(encode_json("</x>"), R"("\u003c/x>")");
  EXPECT_EQ(encode_json(nlohmann::json::array({"a", nullptr, 1})), R"(["a",null,1])");
  EXPECT_EQ(encode_json(nlohmann::json{{"k<", "v\xE2\x80\xA8"}}), R"({"k\u003c":"v\u2028"})");
}

TEST(EncodeJson, LargeTextsRoundTrip) {
  std::string text;
  // Each of the 100000 lines carries two quotes, a backslash and a newline, so nearly every line
  // needs several escapes and the encoded text is far longer than the input.
  for (int i = 0; i < 100000; ++i) text += "line \"" + std::to_string(i) + "\"\\\n";
  const auto parsed = nlohmann::json::parse(encode_json(text));
  EXPECT_EQ(parsed.get<std::string>(), text);
}

}  // namespace
}  // namespace quorvane
