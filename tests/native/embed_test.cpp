// The embedded page and its script hash, checked against the page file with
// a SHA-256 and a Base64 written here, apart from the ones the build uses.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "main/assets.h"
#include "temp_folder.h"

namespace quorvane {
namespace {

// Reads the whole file as bytes. A missing file gives an empty string, which the tool test relies
// on to see that no output was written.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Computes SHA-256 over the whole message at once: pad, run each 64-byte block through the rounds,
// then write the eight state words out big-endian.
std::array<std::uint8_t, 32> sha256(const std::string& message) {
  // The standard's per-round constants, with its starting state below them.
  static constexpr std::uint32_t k[64] = {
      0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
      0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
      0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
      0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
      0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
      0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
      0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
      0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
      0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
      0xc67178f2};
  std::uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::vector<std::uint8_t> data(message.begin(), message.end());
  const std::uint64_t bit_length = static_cast<std::uint64_t>(message.size()) * 8;
  // Padding is one 0x80 byte, then zeros until the length is 56 modulo 64, then the bit length as
  // 8 big-endian bytes. "abc" is 3 bytes, so it pads to a single 64-byte block whose last byte is
  // 24.
  data.push_back(0x80);
  while (data.size() % 64 != 56) data.push_back(0);
  for (int shift = 56; shift >= 0; shift -= 8) {
    data.push_back(static_cast<std::uint8_t>(bit_length >> shift));
  }
  auto rotr = [](std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); };
  for (std::size_t block = 0; block < data.size(); block += 64) {
    std::uint32_t w[64];
    // The first 16 schedule words are the block's bytes read big-endian. The other 48 are mixed
    // from earlier words.
    for (int i = 0; i < 16; ++i) {
      w[i] = static_cast<std::uint32_t>(data[block + 4 * i]) << 24 |
             static_cast<std::uint32_t>(data[block + 4 * i + 1]) << 16 |
             static_cast<std::uint32_t>(data[block + 4 * i + 2]) << 8 |
             static_cast<std::uint32_t>(data[block + 4 * i + 3]);
    }
    for (int i = 16; i < 64; ++i) {
      std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      std::uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                         k[i] + w[i];
      std::uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Each block's result is added into the state, wrapping modulo 2^32 as unsigned arithmetic
    // does.
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  std::array<std::uint8_t, 32> digest{};
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
  }
  return digest;
}

std::string base64(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full 3-byte group gives four characters, so 30 bytes make 40.
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += alphabet[(n >> s) & 63];
  }
  // 32 bytes leave two over: three characters and one pad.
  std::uint32_t n = bytes[i] << 16 | bytes[i + 1] << 8;
  out += alphabet[(n >> 18) & 63];
  out += alphabet[(n >> 12) & 63];
  out += alphabet[(n >> 6) & 63];
  out += '=';
  return out;
}

std::string decompress(std::span<const std::uint8_t> compressed, std::size_t expected_size) {
  // One spare byte beyond the page size. A decoded output longer than the page would either not
  // fit, failing the decode, or fill the spare byte and fail the comparison.
  std::string out(expected_size + 1, '\0');
  // out_size goes in as the buffer's capacity and comes back as the number of bytes written.
  std::size_t out_size = out.size();
  auto result = BrotliDecoderDecompress(compressed.size(), compressed.data(), &out_size,
                                        reinterpret_cast<std::uint8_t*>(out.data()));
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(out_size);
  return out;
}

TEST(Embed, KnownDigestOfTheTestHash) {
  // Guards the hash written here: the standard's "abc" example.
  EXPECT_EQ(base64(sha256("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
}

TEST(Embed, PageDecompressesByteForByte) {
  const std::string page = read_file(QUORVANE_PAGE_PATH);
  // An empty read could match an empty asset, so it is refused first.
  ASSERT_FALSE(page.empty());
  auto stored = embedded_asset("/index.html");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(decompress(*stored, page.size()), page);
}

TEST(Embed, OnlyTheExactKeyFindsThePage) {
  // Nothing is normalised: a missing or doubled slash, a change of case, a trailing blank, a
  // shorter name, the root and the empty key all miss, for the page and its hashes alike.
  for (const char* key : {"index.html", "/index.htm", "/Index.html", "/index.html ", "//index.html",
                          "/", ""}) {
    EXPECT_FALSE(embedded_asset(key).has_value()) << key;
    EXPECT_TRUE(embedded_asset_hashes(key).empty()) << key;
  }
  EXPECT_TRUE(embedded_global_hashes().empty());
}

TEST(Embed, ScriptHashIsTheDigestOfTheScriptBytes) {
  const std::string page = read_file(QUORVANE_PAGE_PATH);
  // Finds the first "<script", case-sensitively. A page without one must have no hashes.
  const std::size_t open = page.find("<script");
  if (open == std::string::npos) {
    EXPECT_TRUE(embedded_asset_hashes("/index.html").empty());
    return;
  }
  // The script body starts after the opening tag's '>' and runs up to the closing tag.
  const std::size_t body = page.find('>', open) + 1;
  const std::size_t close = page.find("</script", body);
  ASSERT_NE(close, std::string::npos);
  auto hashes = embedded_asset_hashes("/index.html");
  ASSERT_EQ(hashes.size(), 1u);
  EXPECT_EQ(hashes[0].kind, HashKind::Script);
  // 53 = 8 for "'sha256-" + 44 Base64 characters for 32 bytes + 1 for the closing quote.
  EXPECT_EQ(hashes[0].source.size(), 53u);
  EXPECT_EQ(hashes[0].source, "'sha256-" + base64(sha256(page.substr(body, close - body))) + "'");
}

// The build tool on small pages of its own.
struct ToolCase {
  const char* name;
  std::string page;
  bool succeeds;
  std::string script;  // the bytes whose hash is expected; empty: no hash expected
  // expect_hash, not an empty script, decides whether a hash is looked for. EmptyScript expects
  // the digest of zero bytes.
  bool expect_hash;
};

class EmbedTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(EmbedTool, WritesTheTableOrRefuses) {
  const ToolCase& c = GetParam();
  testing::TempFolder folder;
  const std::string page_path = folder / "index.html";
  const std::string out_path = folder / "out.cpp";
  { std::ofstream(page_path, std::ios::binary) << c.page; }
  // Paths are single-quoted for the shell, and stderr goes to err.txt for the failure messages.
  const std::string command = std::string("'") + QUORVANE_EMBED_PAGE_TOOL + "' '" + page_path +
                              "' '" + out_path + "' 2>'" + (folder / "err.txt") + "'";
  const int status = std::system(command.c_str());
  const std::string generated = read_file(out_path);
  if (!c.succeeds) {
    EXPECT_NE(status, 0);
    // A refusal must leave no output file, which reads back as empty.
    EXPECT_TRUE(generated.empty());
    EXPECT_NE(read_file(folder / "err.txt").find("at most one inline script"), std::string::npos);
    return;
  }
  ASSERT_EQ(status, 0) << read_file(folder / "err.txt");
  EXPECT_NE(generated.find("\"/index.html\""), std::string::npos);
  if (c.expect_hash) {
    EXPECT_NE(generated.find("'sha256-" + base64(sha256(c.script)) + "'"), std::string::npos)
        << generated;
  } else {
    // Without a script, the output must hold no hash at all.
    EXPECT_EQ(generated.find("sha256-"), std::string::npos);
  }
}

// The tool finds a script tag in any case and with attributes. It ignores one inside an HTML
// comment and tags that only start the same way. It hashes the body byte for byte even when it
// holds markup, and refuses a page with two scripts.
INSTANTIATE_TEST_SUITE_P(
    Table, EmbedTool,
    ::testing::Values(
        ToolCase{"NoScript", "<!doctype html><p>hi</p>", true, "", false},
        ToolCase{"EmptyPage", "", true, "", false},
        ToolCase{"PlainScript", "<p>a</p><script>let x = 1;\n</script>", true, "let x = 1;\n", true},
        ToolCase{"EmptyScript", "<script></script>", true, "", true},
        ToolCase{"AttributesAndCase", "<SCRIPT type=\"module\">go()</Script >", true, "go()", true},
        ToolCase{"MarkupInsideScript", "<script>a = '<p>x</p>';</script>", true, "a = '<p>x</p>';",
                 true},
        ToolCase{"CommentedOutScriptIgnored", "<!-- <script>old()</script> --><script>new()</script>",
                 true, "new()", true},
        ToolCase{"OtherTagWithSameStart", "<scripts></scripts><script>s()</script>", true, "s()",
                 true},
        ToolCase{"TwoScriptsRefused", "<script>a()</script><script>b()</script>", false, "", false}),
    [](const ::testing::TestParamInfo<ToolCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace quorvane
