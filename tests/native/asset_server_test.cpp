/*
 * Tests the asset server: how a request address becomes a path, which keys are tried for that
 * path, which URIs count as the page origin, how stored brotli assets are unpacked, and what
 * serve_asset answers. The ServeAsset tests use the real configuration from build_config and
 * compare against the page file read from disk. FixtureTable instead builds its own AssetSource
 * over an in-memory map, so that lookup order, fallbacks, damaged entries and the policy can each
 * be set by a test. ListedNonces supplies fixed numbers, so the nonce expected in both the header
 * and the body can be written out in advance.
 */
#include "shell/asset_server.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "main/config.h"
#include "nonce_double.h"

namespace quorvane {
namespace {

using testing_support::ListedNonces;

// Reads the file as raw bytes. If it cannot be opened the result is empty, and the placeholder
// check in the test that uses it fails.
std::string read_page_file() {
  std::ifstream file(QUORVANE_PAGE_PATH, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Returns the first header whose name matches exactly, case included. The "(absent)" marker lets a
// missing header compare unequal to one that is present but empty.
std::string header_of(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return "(absent)";
}

// The buffer is sized to the encoder's worst case plus slack. size goes in as the capacity and
// comes back as the bytes written, which is why the vector is trimmed after the call. A failed
// encode is reported but still returns the buffer.
std::vector<std::uint8_t> brotli(std::string_view text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW,
                                    BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// Together the cases show the rules: the query and fragment are cut at the first "?" or "#", an
// empty path becomes index.html, only one trailing "/" is removed, and escapes are decoded, "%2F"
// included. Decoded bytes that are not valid UTF-8 become U+FFFD. For example, in "/x%C3%28" the
// byte C3 opens a two-byte character but 28 cannot continue it, so C3 becomes one replacement and
// "(" stays.
TEST(AssetRequestPath, FromAddressToPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "index.html"},
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/index.html?q=1#top", "index.html"},
      {"/index.html#a?b", "index.html"},
      {"/index.html/", "index.html"},
      {"/notes/", "notes"},
      {"/notes//", "notes/"},  // only one trailing "/" goes
      {"?only=query", "index.html"},
      {"/a%20b", "a b"},
      {"/%C3%A9t%C3%A9", "\xc3\xa9t\xc3\xa9"},
      {"/a%2Fb", "a/b"},
      {"/index%2Ehtml", "index.html"},
      {"/%zz%4", "%zz%4"},  // not an escape: kept as written
      {"/%FF", "\xef\xbf\xbd"},
      {"/x%C3%28", "x\xef\xbf\xbd("},
      {"/%E2%82", "\xef\xbf\xbd"},  // truncated sequence: one replacement
  };
  // Each failure names the address that produced it.
  for (const auto& [address, path] : cases) {
    EXPECT_EQ(asset_request_path(address), path) << address;
  }
}

// The order is the exact key, the key plus ".html", the key as a folder index, and then the root
// index as the last fallback. No check skips ".html" when the name already ends in it.
TEST(AssetLookupKeys, TriedInOrder) {
  EXPECT_EQ(asset_lookup_keys("notes"),
            (std::vector<std::string>{"/notes", "/notes.html", "/notes/index.html", "/index.html"}));
  EXPECT_EQ(asset_lookup_keys("index.html"),
            (std::vector<std::string>{"/index.html", "/index.html.html", "/index.html/index.html",
                                      "/index.html"}));
}

// Only the exact origin followed by the end, "/" or "?" is accepted. A longer host, a port,
// another host or another scheme gives nullopt. What follows the origin is kept with its query and
// fragment.
TEST(AddressAfterOrigin, OnlyThePageOrigin) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"zephyrlume://localhost/index.html?x#y", "/index.html?x#y"},
      {"zephyrlume://localhost", ""},
      {"zephyrlume://localhost?x", "?x"},
      {"zephyrlume://localhost.example/", std::nullopt},
      {"zephyrlume://localhost:8080/", std::nullopt},
      {"zephyrlume://other/", std::nullopt},
      {"https://localhost/", std::nullopt},
  };
  for (const auto& [uri, rest] : cases) {
    const auto got = address_after_origin(uri);
    // Converts the result to an optional string, so that both sides of the comparison have the
    // same type.
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, rest) << uri;
  }
}

TEST(DecompressAsset, RejectsDamagedStreams) {
  const std::string text = "<!DOCTYPE html><title>x</title>" + std::string(100000, 'y');
  auto stored = brotli(text);
  EXPECT_EQ(decompress_asset(stored), text);

  // Half of a valid stream must be refused rather than yield partial text.
  auto truncated = stored;
  truncated.resize(truncated.size() / 2);
  EXPECT_EQ(decompress_asset(truncated), std::nullopt);

  // One extra byte after a complete stream also makes the whole input count as damaged.
  auto trailing = stored;
  trailing.push_back(0x00);
  EXPECT_EQ(decompress_asset(trailing), std::nullopt);

  const std::vector<std::uint8_t> garbage = {0xff, 0xff, 0xff, 0xff, 0x00, 0x01};
  EXPECT_EQ(decompress_asset(garbage), std::nullopt);
  EXPECT_EQ(decompress_asset({}), std::nullopt);
}

// Every address under the origin gets the real page with both headers.
TEST(ServeAsset, EveryAddressGetsThePage) {
  const auto config = build_config();
  ASSERT_TRUE(config.ok()) << config.error();
  const std::string page = read_page_file();
  // Without the placeholder, find below would return npos and replace would throw.
  ASSERT_NE(page.find("__STYLE_NONCE__"), std::string::npos) << "fixture page changed";
  const std::string uris[] = {
      "zephyrlume://localhost/",
      "zephyrlume://localhost",
      "zephyrlume://localhost/index.html",
      "zephyrlume://localhost/index.html?q=1#frag",
      "zephyrlume://localhost/index.html/",
      "zephyrlume://localhost/no/such/page",
      "zephyrlume://localhost/index",
      "zephyrlume://localhost/%E2%82%AC%20notes",
      "zephyrlume://localhost/%FF%FE",
      "zephyrlume://localhost/%00",
  };
  const std::regex header_nonce("'nonce-([0-9]+)'");
  for (const auto& uri : uris) {
    SCOPED_TRACE(uri);
    // A fresh source for each URI makes every response draw the same number, 987654321.
    ListedNonces nonces({987654321});
    const AssetResponse response = serve_asset(config.value(), uri, nonces);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(header_of(response, "Access-Control-Allow-Origin"), "zephyrlume://localhost");
    const std::string policy = header_of(response, "Content-Security-Policy");
    EXPECT_NE(policy.find("style-src 'self' 'unsafe-inline' 'nonce-987654321'"),
              std::string::npos)
        << policy;
    std::string expected_body = page;
    // 15 is the length of "__STYLE_NONCE__".
    expected_body.replace(expected_body.find("__STYLE_NONCE__"), 15, "987654321");
    EXPECT_EQ(response.body, expected_body);
    // Only the allow-origin and policy headers are sent, nothing else.
    EXPECT_EQ(response.headers.size(), 2u);
  }
}

TEST(ServeAsset, EachResponseHasItsOwnNonce) {
  const auto config = build_config();
  ASSERT_TRUE(config.ok()) << config.error();
  SystemNonceSource nonces;
  // Matches a decimal number of at most 20 digits with no leading zero.
  const std::regex header_nonce("style-src [^;]*'nonce-([1-9][0-9]{0,19}|0)'");
  const std::regex body_nonce("<style nonce=\"([0-9]+)\">");
  std::vector<std::string> seen;
  for (int load = 0; load < 2; ++load) {
    const AssetResponse response = serve_asset(config.value(), "zephyrlume://localhost/", nonces);
    const std::string policy = header_of(response, "Content-Security-Policy");
    std::smatch in_header, in_body;
    ASSERT_TRUE(std::regex_search(policy, in_header, header_nonce)) << policy;
    ASSERT_TRUE(std::regex_search(response.body, in_body, body_nonce));
    // Within one response, the nonce in the policy and the nonce in the style tag must be the
    // same.
    EXPECT_EQ(in_header[1].str(), in_body[1].str());
    EXPECT_EQ(response.body.find("__STYLE_NONCE__"), std::string::npos);
    seen.push_back(in_header[1].str());
  }
  EXPECT_NE(seen[0], seen[1]);
}

TEST(ServeAsset, AnotherHostIsNotServed) {
  const auto config = build_config();
  ASSERT_TRUE(config.ok()) << config.error();
  ListedNonces nonces({1});
  const auto response = serve_asset(config.value(), "zephyrlume://elsewhere/index.html", nonces);
  EXPECT_EQ(response.status, 404);
  EXPECT_EQ(header_of(response, "Content-Security-Policy"), "(absent)");
  // No nonce was drawn, so a foreign host is turned away before any randomness is used.
  EXPECT_EQ(nonces.drawn(), 0);
}

// A small table of its own shows the lookup order and the fallbacks.
class FixtureTable : public testing::Test {
 protected:
  // With std::less<>, find accepts the string_view key directly, without building a string.
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> stored;
  // Only "/index.html" has script hashes; every other key gets an empty list.
  std::vector<HashSource> script_hashes{{HashKind::Script, "'sha256-PAGE'"}};
  std::string policy = "default-src 'self'";

  // The lookup returns spans into stored, so the map must outlive every use of the source and must
  // not change while a response is being built.
  AssetSource source() {
    return AssetSource{
        [this](std::string_view key) -> std::optional<std::span<const std::uint8_t>> {
          const auto found = stored.find(key);
          if (found == stored.end()) return std::nullopt;
          return std::span<const std::uint8_t>(found->second);
        },
        [this](std::string_view key) -> std::span<const HashSource> {
          if (key == "/index.html") return script_hashes;
          return {};
        },
        {},
        policy,
    };
  }
  // A new source on each call means every response gets nonce 11.
  AssetResponse get(std::string_view address) {
    ListedNonces nonces({11, 12, 13});
    return serve_asset(source(), "zephyrlume://localhost" + std::string(address), nonces);
  }
};

TEST_F(FixtureTable, LookupOrderAndDamagedAssets) {
  stored["/index.html"] = brotli("root __STYLE_NONCE__");
  stored["/notes.html"] = brotli("notes page");
  stored["/guide/index.html"] = brotli("guide page");
  stored["/plain"] = brotli("exact __STYLE_NONCE__");
  stored["/broken"] = {0xff, 0xfe, 0xfd};
  stored["/broken.html"] = brotli("fallback for broken");

  // "/notes" resolves through "/notes.html", and "/guide" through "/guide/index.html". "/broken"
  // does not unpack, so lookup moves on to "/broken.html". "/missing" falls through to the root
  // index, where the placeholder becomes 11.
  const std::pair<std::string, std::string> cases[] = {
      {"/", "root 11"},
      {"/notes", "notes page"},
      {"/notes.html", "notes page"},
      {"/guide", "guide page"},
      {"/guide/", "guide page"},
      {"/plain", "exact __STYLE_NONCE__"},  // not HTML: served as stored
      {"/broken", "fallback for broken"},    // damaged: counts as absent
      {"/missing", "root 11"},
  };
  for (const auto& [address, body] : cases) {
    const auto response = get(address);
    EXPECT_EQ(response.status, 200) << address;
    EXPECT_EQ(response.body, body) << address;
  }
  EXPECT_EQ(header_of(get("/plain"), "Content-Security-Policy"), "(absent)");
  // The policy is the configured base, then script-src 'self' with the key's hashes, then
  // style-src 'self' with the nonce, joined by "; ".
  EXPECT_EQ(header_of(get("/"), "Content-Security-Policy"),
            "default-src 'self'; script-src 'self' 'sha256-PAGE'; style-src 'self' 'nonce-11'");
  // "/notes" has no hashes and receives the configured policy unchanged.
  EXPECT_EQ(header_of(get("/notes"), "Content-Security-Policy"), "default-src 'self'");
}

TEST_F(FixtureTable, NoPolicyConfiguredSendsNone) {
  // With an empty policy, no policy header is sent and the placeholder in the body is left as it
  // is. The allow-origin header is still sent.
  policy.clear();
  stored["/index.html"] = brotli("root __STYLE_NONCE__");
  const auto response = get("/");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "root __STYLE_NONCE__");
  EXPECT_EQ(header_of(response, "Content-Security-Policy"), "(absent)");
  EXPECT_EQ(header_of(response, "Access-Control-Allow-Origin"), "zephyrlume://localhost");
}

TEST_F(FixtureTable, NothingDecompressesAnswersNotFound) {
  // Every candidate key falls back to this damaged entry, so nothing can be served.
  stored["/index.html"] = {0x01, 0x02};
  EXPECT_EQ(get("/").status, 404);
}

TEST_F(FixtureTable, NoRandomnessRefusesThePage) {
  stored["/index.html"] = brotli("root __STYLE_NONCE__");
  // An empty list of numbers means no nonce can be drawn, and the page is refused with 500 rather
  // than sent without one.
  ListedNonces none({});
  const auto response = serve_asset(source(), "zephyrlume://localhost/", none);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body.find("root"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
