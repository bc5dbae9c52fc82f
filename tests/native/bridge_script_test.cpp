/*
 * Tests how bridge requests are checked and answered, and the script that is injected into the
 * page. carries_run_token decides whether a request carries this run's token. answer_call reads a
 * posted body, settles its origin from the Origin header or, when that is absent, the body's own
 * origin member, and then either hands a CommandCall to the dispatcher or builds a rejection with
 * a text and an allow-origin value. new_bridge_token makes the tokens, and bridge_script writes
 * the token, header name and endpoint into the script text.
 */
#include "shell/bridge_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/asset_server.h"
#include "shell/bridge_wire.h"

namespace quorvane {
namespace {

// 32 lowercase hex characters, the same shape new_bridge_token produces.
constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

TEST(RunToken, OnlyThisRunsTokenItselfCounts) {
  // A token is refused when it is absent, empty, differs in one character, is a prefix, is one
  // character longer, or is in uppercase. Only an exact match is accepted.
  const std::optional<std::string_view> refused[] = {
      std::nullopt,
      "",
      "0123456789abcdef0123456789abcdee",
      "0123456789abcdef",
      "0123456789abcdef0123456789abcdef0",
      "0123456789ABCDEF0123456789ABCDEF",
  };
  EXPECT_TRUE(carries_run_token(kToken, kToken));
  for (const auto& token : refused) EXPECT_FALSE(carries_run_token(token, kToken)) << token.value_or("none");
  // An empty expected token matches nothing, not even an empty token.
  EXPECT_FALSE(carries_run_token("", ""));
}

// origin_member is inserted as raw JSON, so a test can pass a quoted string or null. The single
// slot has a null name and the name's byte length, and the name text follows the newline.
std::string call_body(std::string_view origin_member, std::string_view name) {
  return R"({"origin":)" + std::string(origin_member) + R"(,"args":{"key":"k"},"slots":[[null,)" +
         std::to_string(name.size()) + "]]}\n" + std::string(name);
}

struct AnswerCase {
  const char* what;
  std::string body;
  // This is the Origin header, or nullopt when the request has none.
  std::optional<std::string> sender;
  bool dispatched;
  std::string text;          // the rejection's text, or the name the command saw
  std::string allow_origin;
};

// Every request that carries the token is answered: a call from the page
// reaches the dispatcher, anything else is rejected with a text.
TEST(AnswerCall, AnswersEveryRequestThatCarriesTheToken) {
  const std::string page(kPageOrigin);
  const std::string quoted_page = "\"" + page + "\"";
  const std::string unreadable = "the call cannot be read: ";
  // Foreign origins are echoed back in allow_origin. Accepted calls and unreadable bodies leave it
  // empty. With call_body, the name starts at byte 74, so cutting the body to 80 bytes leaves 6 of
  // the 9 bytes of "get_store".
  const AnswerCase cases[] = {
      {"from the page", call_body(quoted_page, "get_store"), page, true, "get_store", ""},
      {"no Origin header: the document's own word", call_body(quoted_page, "get_store"), std::nullopt,
       true, "get_store", ""},
      {"empty command name", call_body(quoted_page, ""), page, true, "", ""},
      {"the header outweighs the document's word", call_body(quoted_page, "get_store"),
       "https://example.com", false, "origin https://example.com is not allowed to call commands",
       "https://example.com"},
      {"opaque origin", call_body(quoted_page, "x"), "null", false,
       "origin null is not allowed to call commands", "null"},
      {"origin with path", call_body("\"zephyrlume://localhost/\"", "x"), std::nullopt, false,
       "origin zephyrlume://localhost/ is not allowed to call commands", "zephyrlume://localhost/"},
      {"look-alike host", call_body(quoted_page, "x"), "zephyrlume://localhost.evil", false,
       "origin zephyrlume://localhost.evil is not allowed to call commands",
       "zephyrlume://localhost.evil"},
      {"no origin at all", call_body("null", "x"), std::nullopt, false, unreadable + "it names no origin", ""},
      {"empty body", "", page, false, unreadable + "no line ends its head", ""},
      {"a head that is not JSON", "not json\nget_store", page, false,
       unreadable + "its head is not a JSON object", ""},
      {"a lone surrogate escaped in a member name",
       R"({"origin":"zephyrlume://localhost","args":{"meta":{"a\ud800":1}},"slots":[[null,1]]})" "\nx",
       page, false, unreadable + "its head is not a JSON object", ""},
      {"a text shorter than its slot says", call_body(quoted_page, "get_store").substr(0, 80), page,
       false, unreadable + "the text of slot 0 is not as long as its length says", ""},
  };
  for (const auto& c : cases) {
    std::optional<std::string> seen_name;
    // The dispatcher records the name it saw and replies with success and null.
    const CallAnswer answer = answer_call(c.body, c.sender, kPageOrigin, [&](CommandCall call) {
      seen_name = call.name;
      call.reply(Reply{true, nullptr});
    });
    EXPECT_EQ(seen_name.has_value(), c.dispatched) << c.what;
    if (c.dispatched) {
      EXPECT_EQ(seen_name.value_or(""), c.text) << c.what;
      EXPECT_TRUE(answer.reply.success) << c.what;
      EXPECT_TRUE(answer.reply.value.is_null()) << c.what;
    } else {
      EXPECT_FALSE(answer.reply.success) << c.what;
      EXPECT_EQ(answer.reply.value, nlohmann::json(c.text)) << c.what;
    }
    EXPECT_EQ(answer.allow_origin, c.allow_origin) << c.what;
  }
}

TEST(AnswerCall, ACommandThatGivesNoReplyIsStillAnswered) {
  // This dispatcher drops the call without replying, and answer_call still returns a failure with
  // a fixed text.
  const CallAnswer answer = answer_call(call_body("\"" + std::string(kPageOrigin) + "\"", "x"),
                                        std::nullopt, kPageOrigin, [](CommandCall) {});
  EXPECT_FALSE(answer.reply.success);
  EXPECT_EQ(answer.reply.value, nlohmann::json("the command gave no reply"));
}

TEST(ForeignOriginText, NamesTheOrigin) {
  EXPECT_EQ(foreign_origin_text("https://example.com"),
            "origin https://example.com is not allowed to call commands");
}

TEST(BridgeToken, IsFreshHexOfSixteenBytes) {
  std::set<std::string> seen;
  // Across 50 draws, every token is 32 lowercase hex characters and no two are alike.
  for (int i = 0; i < 50; ++i) {
    const auto token = new_bridge_token();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->size(), 32u);
    EXPECT_EQ(token->find_first_not_of("0123456789abcdef"), std::string::npos) << *token;
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(BridgeScript, CarriesTheTokenAndEndpointAndNoEvaluation) {
  const std::string script = bridge_script(kToken);
  EXPECT_NE(script.find("\"" + std::string(kToken) + "\""), std::string::npos);
  // The endpoint is the page origin followed by the bridge path, written into the script as a
  // quoted string.
  EXPECT_NE(script.find("\"" + std::string(kPageOrigin) + std::string(kBridgePath) + "\""),
            std::string::npos);
  EXPECT_NE(script.find("\"" + std::string(kBridgeTokenHeader) + "\""), std::string::npos);
  EXPECT_NE(script.find("__NATIVE__"), std::string::npos);
  // Every placeholder must have been replaced.
  EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
  EXPECT_EQ(script.find("@TOKEN_HEADER@"), std::string::npos);
  EXPECT_EQ(script.find("@ENDPOINT@"), std::string::npos);
  // The page's policy forbids evaluating text, and the bridge must not need it.
  EXPECT_EQ(script.find("eval("), std::string::npos);
  EXPECT_EQ(script.find("Function("), std::string::npos);
  EXPECT_EQ(script.find("setTimeout"), std::string::npos);
}

TEST(BridgeScript, RefusesATokenThatCouldBreakOutOfItsString) {
  // The token contains a quote that would end its JavaScript string, so it is not written into the
  // script; an empty token is written instead.
  const std::string script = bridge_script("\"; stolen = token; \"");
  EXPECT_EQ(script.find("stolen"), std::string::npos);
  EXPECT_NE(script.find("var token = \"\";"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
