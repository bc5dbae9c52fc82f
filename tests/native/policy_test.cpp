/*
 * Checks build_policy, which rewrites a Content-Security-Policy text and fills the page's style
 * placeholders in the same call. The tests expect each __STYLE_NONCE__ to be replaced, first to
 * last, by a number drawn from a NonceSource, with a matching 'nonce-N' added to style-src before
 * any style hashes. Script hashes go into script-src. 'self' is added to a directive only when
 * something else is added to it, and missing directives are created at the end. ListedNonces makes
 * the expected text exact, and the last test runs the real configuration over the embedded page.
 */
#include "shell/policy.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "main/config.h"
#include "nonce_double.h"
#include "shell/asset_server.h"

namespace quorvane {
namespace {

using testing_support::ListedNonces;

// Only the HashKind decides which directive a hash joins; its text is copied into the header as
// written.
constexpr HashSource kScriptA{HashKind::Script, "'sha256-AAAA'"};
constexpr HashSource kScriptB{HashKind::Script, "'sha256-BBBB'"};
constexpr HashSource kStyleC{HashKind::Style, "'sha256-CCCC'"};

// what labels the row through SCOPED_TRACE. page is the text before the call and expected_page the
// text after it, since build_policy edits the page in place.
struct PolicyCase {
  const char* what;
  std::string policy;
  std::string page;
  std::vector<HashSource> hashes;
  std::string expected_header;
  std::string expected_page;
};

TEST(BuildPolicy, AddsSelfNoncesAndHashes) {
  const std::string style = R"(<style nonce="__STYLE_NONCE__">)";
  // Row one traced: the single placeholder draws 7, so the page becomes nonce="7" and style-src
  // gains 'nonce-7'. script-src gains the A hash after its own sources, and img-src is copied
  // through unchanged. In the sixth row the two placeholders take 7 and 8, and the C hash follows
  // both nonces.
  const PolicyCase cases[] = {
      {"the program's policy with one script hash and one style placeholder",
       "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline'; "
       "img-src 'self' data:",
       style, {kScriptA},
       "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAAA'; "
       "style-src 'self' 'unsafe-inline' 'nonce-7'; img-src 'self' data:",
       R"(<style nonce="7">)"},
      {"missing script-src and style-src are created at the end", "default-src 'self'", style,
       {kScriptA}, "default-src 'self'; script-src 'self' 'sha256-AAAA'; style-src 'self' 'nonce-7'",
       R"(<style nonce="7">)"},
      {"'self' added after the sources already there", "script-src 'unsafe-inline'", "", {kScriptA},
       "script-src 'unsafe-inline' 'self' 'sha256-AAAA'", ""},
      {"nothing to add leaves both directives as they were",
       "default-src 'self'; script-src 'unsafe-inline'; style-src data:", "<p>no style</p>", {},
       "default-src 'self'; script-src 'unsafe-inline'; style-src data:", "<p>no style</p>"},
      {"script hashes in their stored order, none into style-src", "script-src 'self'", "",
       {kScriptB, kScriptA}, "script-src 'self' 'sha256-BBBB' 'sha256-AAAA'", ""},
      {"every placeholder gets its own nonce, first to last, then style hashes", "style-src 'self'",
       "a __STYLE_NONCE__ b __STYLE_NONCE__ c", {kStyleC},
       "style-src 'self' 'nonce-7' 'nonce-8' 'sha256-CCCC'", "a 7 b 8 c"},
      {"a style hash alone opens style-src", "default-src 'none'", "", {kStyleC},
       "default-src 'none'; style-src 'self' 'sha256-CCCC'", ""},
      {"blanks around pieces and empty pieces vanish",
       "  default-src  'self' ;; img-src data:  ;", "", {}, "default-src 'self'; img-src data:", ""},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.what);
    // A fresh source for each row, so every row's first placeholder draws 7; no row needs the 9.
    ListedNonces nonces({7, 8, 9});
    std::string page = each.page;
    const auto header = build_policy(each.policy, page, each.hashes, nonces);
    ASSERT_TRUE(header.ok()) << header.error();
    EXPECT_EQ(header.value(), each.expected_header);
    EXPECT_EQ(page, each.expected_page);
  }
}

TEST(BuildPolicy, WithoutRandomnessFailsAndLeavesThePage) {
  // The second draw finds nothing. The page still holds both placeholders afterwards, so the first
  // one is not written in before every draw has succeeded.
  ListedNonces nonces({5});  // one number for two placeholders
  std::string page = "__STYLE_NONCE__ __STYLE_NONCE__";
  const auto header = build_policy("style-src 'self'", page, {}, nonces);
  EXPECT_FALSE(header.ok());
  EXPECT_EQ(page, "__STYLE_NONCE__ __STYLE_NONCE__");
}

TEST(NonceText, DecimalWithoutLeadingZeros) {
  // Plain decimal across the whole 64-bit range; the last value is the largest std::uint64_t, at
  // 20 digits.
  EXPECT_EQ(nonce_text(0), "0");
  EXPECT_EQ(nonce_text(42), "42");
  EXPECT_EQ(nonce_text(1000000), "1000000");
  EXPECT_EQ(nonce_text(18446744073709551615ull), "18446744073709551615");
}

TEST(SystemNonces, DrawFreshNumbers) {
  // The draws are only required to succeed and to differ, since their values cannot be predicted.
  SystemNonceSource nonces;
  std::vector<std::uint64_t> drawn;
  for (int i = 0; i < 4; ++i) {
    const auto number = nonces.next();
    ASSERT_TRUE(number.has_value());
    drawn.push_back(*number);
  }
  // Two equal 64-bit draws out of four happen once in about 10^18 runs.
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    for (std::size_t j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]);
  }
}

// The program's own policy over the real embedded page.
TEST(BuildPolicy, ProgramPolicyOverTheEmbeddedPage) {
  const auto config = build_config();
  ASSERT_TRUE(config.ok()) << config.error();
  const auto stored = config.value().asset("/index.html");
  ASSERT_TRUE(stored.has_value());
  auto page = decompress_asset(*stored);
  ASSERT_TRUE(page.has_value());
  // The embedded page is expected to carry exactly one script hash.
  const auto hashes = config.value().asset_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);

  // One number is enough only while the page holds one placeholder; with a second, build_policy
  // would fail as in the test above.
  ListedNonces nonces({123456789});
  const auto header =
      build_policy(config.value().content_security_policy(), *page, hashes, nonces);
  ASSERT_TRUE(header.ok()) << header.error();
  EXPECT_EQ(header.value(),
            "default-src 'self'; script-src 'self' 'unsafe-inline' " +
                std::string(hashes[0].source) +
                "; style-src 'self' 'unsafe-inline' 'nonce-123456789'; img-src 'self' data:");
  EXPECT_EQ(page->find("__STYLE_NONCE__"), std::string::npos);
  EXPECT_NE(page->find(R"(<style nonce="123456789">)"), std::string::npos);

  // script-src: 'self' once, then 'unsafe-inline', then the hash; no nonce.
  const std::string& text = header.value();
  // Cuts script-src out up to the next semicolon and splits it on blanks, so the order of the
  // sources and their duplicates are checked, not just their presence.
  const auto start = text.find("script-src ");
  ASSERT_NE(start, std::string::npos);
  const std::string script_src = text.substr(start, text.find(';', start) - start);
  std::vector<std::string> sources;
  std::istringstream words(script_src.substr(std::string("script-src ").size()));
  for (std::string word; words >> word;) sources.push_back(word);
  EXPECT_EQ(sources, (std::vector<std::string>{"'self'", "'unsafe-inline'",
                                               std::string(hashes[0].source)}));
  EXPECT_EQ(script_src.find("'nonce-"), std::string::npos);
  // A SHA-256 digest in base64 is 43 characters plus one '=', inside the quoted 'sha256-' form.
  EXPECT_TRUE(std::regex_match(std::string(hashes[0].source),
                               std::regex("'sha256-[A-Za-z0-9+/]{43}='")));
}

}  // namespace
}  // namespace quorvane
