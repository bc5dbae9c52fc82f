#include "shell/bridge_script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/asset_server.h"
#include "shell/bridge_wire.h"

namespace quorvane {
namespace {

constexpr std::string_view kToken = "0123456789abcdef0123456789abcdef";

struct VerdictCase {
  const char* name;
  std::optional<std::string_view> token, origin, command;
  CallVerdict expected;
};

TEST(JudgeCall, DecidesByTokenThenOrigin) {
  const std::string_view page(kPageOrigin);
  const VerdictCase cases[] = {
      {"accepted", kToken, page, "get_store", CallVerdict::Accept},
      {"empty command name is still a call", kToken, page, "", CallVerdict::Accept},
      {"no token", std::nullopt, page, "get_store", CallVerdict::Drop},
      {"empty token", "", page, "get_store", CallVerdict::Drop},
      {"wrong token", "0123456789abcdef0123456789abcdee", page, "get_store", CallVerdict::Drop},
      {"token prefix", "0123456789abcdef", page, "get_store", CallVerdict::Drop},
      {"token with more", "0123456789abcdef0123456789abcdef0", page, "get_store", CallVerdict::Drop},
      {"no origin", kToken, std::nullopt, "get_store", CallVerdict::Drop},
      {"no name", kToken, page, std::nullopt, CallVerdict::Drop},
      {"foreign origin", kToken, "https://example.com", "get_store", CallVerdict::RejectOrigin},
      {"opaque origin", kToken, "null", "get_store", CallVerdict::RejectOrigin},
      {"origin with path", kToken, "zephyrlume://localhost/", "get_store", CallVerdict::RejectOrigin},
      {"look-alike host", kToken, "zephyrlume://localhost.evil", "get_store", CallVerdict::RejectOrigin},
      {"forged origin without token", std::nullopt, "https://example.com", "x", CallVerdict::Drop},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_call(PostedCall{c.token, c.origin, c.command}, kToken, page), c.expected) << c.name;
  }
}

TEST(JudgeCall, AnEmptyRunTokenAcceptsNothing) {
  EXPECT_EQ(judge_call(PostedCall{"", std::string_view(kPageOrigin), "get_store"}, "", kPageOrigin),
            CallVerdict::Drop);
}

TEST(ForeignOriginText, NamesTheOrigin) {
  EXPECT_EQ(foreign_origin_text("https://example.com"),
            "origin https://example.com is not allowed to call commands");
}

TEST(BridgeToken, IsFreshHexOfSixteenBytes) {
  std::set<std::string> seen;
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
  EXPECT_NE(script.find("\"" + std::string(kPageOrigin) + std::string(kBridgePath) + "\""),
            std::string::npos);
  EXPECT_NE(script.find("__NATIVE__"), std::string::npos);
  EXPECT_EQ(script.find("@TOKEN@"), std::string::npos);
  EXPECT_EQ(script.find("@ENDPOINT@"), std::string::npos);
  // The page's policy forbids evaluating text, and the bridge must not need it.
  EXPECT_EQ(script.find("eval("), std::string::npos);
  EXPECT_EQ(script.find("Function("), std::string::npos);
  EXPECT_EQ(script.find("setTimeout"), std::string::npos);
}

TEST(BridgeScript, RefusesATokenThatCouldBreakOutOfItsString) {
  const std::string script = bridge_script("\"; stolen = token; \"");
  EXPECT_EQ(script.find("stolen"), std::string::npos);
  EXPECT_NE(script.find("var token = \"\";"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
