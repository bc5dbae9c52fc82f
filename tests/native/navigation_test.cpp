/*
 * Checks judge_navigation, which sorts a URI into Allow, Refuse or Download. Only the
 * custom-scheme origin with host localhost is allowed, with any path, query or fragment after it,
 * and a blob URI nested on that same origin becomes a download. Other hosts, an added port, an
 * uppercase scheme, other schemes, about: pages and the empty string are refused.
 */
#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// The lookalike rows need the host to end right after localhost, both directly and inside a blob
// URI, so a plain prefix match on the origin would fail them.
TEST(JudgeNavigation, KeepsTheWebViewOnThePageOrigin) {
  const struct {
    const char* uri;
    NavigationVerdict expected;
  } cases[] = {
      {"zephyrlume://localhost", NavigationVerdict::Allow},
      {"zephyrlume://localhost/", NavigationVerdict::Allow},
      {"zephyrlume://localhost/index.html?x=1#top", NavigationVerdict::Allow},
      {"zephyrlume://localhost?x", NavigationVerdict::Allow},
      {"zephyrlume://localhost#x", NavigationVerdict::Allow},
      {"about:blank", NavigationVerdict::Refuse},
      {"about:srcdoc", NavigationVerdict::Refuse},
      {"about:blank#top", NavigationVerdict::Refuse},
      {"blob:zephyrlume://localhost/4f1c0c5e-2a8e-4a8e-9d3e-0c1d2e3f4a5b", NavigationVerdict::Download},
      {"blob:https://example.com/4f1c0c5e", NavigationVerdict::Refuse},
      {"blob:zephyrlume://localhost.evil/4f1c", NavigationVerdict::Refuse},
      {"zephyrlume://localhost.evil/", NavigationVerdict::Refuse},
      {"zephyrlume://localhost:8080/", NavigationVerdict::Refuse},
      {"zephyrlume://other/", NavigationVerdict::Refuse},
      {"ZEPHYRLUME://localhost/", NavigationVerdict::Refuse},
      {"https://localhost/", NavigationVerdict::Refuse},
      {"https://example.com/", NavigationVerdict::Refuse},
      {"file:///home/user/notes.json", NavigationVerdict::Refuse},
      {"data:text/html,<p>x</p>", NavigationVerdict::Refuse},
      {"javascript:alert(1)", NavigationVerdict::Refuse},
      {"about:config", NavigationVerdict::Refuse},
      {"", NavigationVerdict::Refuse},
  };
  // The URI is streamed into each failure because the whole table runs as a single test.
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.uri), c.expected) << c.uri;
}

}  // namespace
}  // namespace quorvane
