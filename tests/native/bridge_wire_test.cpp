#include "shell/bridge_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

using nlohmann::json;
using namespace std::string_literals;

std::string head(const std::string& args, const std::string& slots) {
  return R"({"origin":"zephyrlume://localhost","args":)" + args + R"(,"slots":)" + slots + "}\n";
}

TEST(BridgeWire, PutsTheSlotsBackAsNameAndMembers) {
  const std::string full_value = "\xF0\x9F\x98\x80 \"quoted\" \\ \n\xC3\xA9<\0end"s;
  // U+1F600 counts two code units, U+00E9 one: 21 in all.
  const auto body = head(R"({"other":[1,{"x":null}]})", R"([[null,9],["key",1],["value",21]])") +
                    "set_store" + "k" + full_value;
  const auto posted = read_posted_body(body);
  ASSERT_TRUE(posted.ok()) << posted.error();
  EXPECT_EQ(posted.value().origin, "zephyrlume://localhost");
  EXPECT_EQ(posted.value().name, "set_store");
  EXPECT_EQ(posted.value().arguments["key"], "k");
  EXPECT_EQ(posted.value().arguments["value"], full_value);
  EXPECT_EQ(posted.value().arguments["other"], json::parse(R"([1,{"x":null}])"));
}

TEST(BridgeWire, RestoresUnpairedSurrogatesWhereTheEngineWroteReplacements) {
  const auto body = head("{}", R"([[null,3,[[1,55296]]],["key",2,[[0,57343]]]])") +
                    "a\xEF\xBF\xBD" "b" "\xEF\xBF\xBD" "c";
  const auto posted = read_posted_body(body);
  ASSERT_TRUE(posted.ok()) << posted.error();
  EXPECT_EQ(posted.value().name, "a\xED\xA0\x80" "b");
  EXPECT_EQ(posted.value().arguments["key"].get<std::string>(), "\xED\xBF\xBF" "c");
}

// A large text with many unpaired surrogates among characters of every
// width: each one is put back where it stood, and only there.
TEST(BridgeWire, RestoresHundredsOfThousandsOfSurrogatesInALargeText) {
  const char* characters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"};
  constexpr std::size_t kSurrogates = 300000;
  std::string sent;      // as the engine encodes it: U+FFFD for each surrogate
  std::string expected;  // with the surrogates in their three-byte form
  std::vector<std::string> entries;
  std::size_t units = 0;
  for (std::size_t i = 0; i < kSurrogates; ++i) {
    // Runs of 0 to 6 characters between surrogates, so some stand side by side.
    for (std::size_t j = 0; j < (i * 7 + i / 5) % 7; ++j) {
      const std::string_view piece = characters[(i + j) % 5];
      sent += piece;
      expected += piece;
      units += piece.size() == 4 ? 2 : 1;
    }
    const unsigned unit = 0xD800 + static_cast<unsigned>((i * 37) % 0x800);
    sent += "\xEF\xBF\xBD";
    expected += static_cast<char>(0xE0 | (unit >> 12));
    expected += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    expected += static_cast<char>(0x80 | (unit & 0x3F));
    entries.push_back("[" + std::to_string(units) + "," + std::to_string(unit) + "]");
    ++units;
  }
  const auto body_with = [&](const std::vector<std::string>& list) {
    std::string slots = R"([[null,9],["key",1],["value",)" + std::to_string(units) + ",[";
    for (std::size_t i = 0; i < list.size(); ++i) slots += (i ? "," : "") + list[i];
    return head("{}", slots + "]]]") + "set_store" + "k" + sent;
  };
  const auto posted = read_posted_body(body_with(entries));
  ASSERT_TRUE(posted.ok()) << posted.error();
  const auto& value = posted.value().arguments["value"].get_ref<const std::string&>();
  ASSERT_EQ(value.size(), expected.size());
  EXPECT_TRUE(value == expected);

  // The same list with two surrogates out of their order, or one named
  // twice, does not fit the text.
  auto swapped = entries;
  std::swap(swapped[kSurrogates / 2], swapped[kSurrogates / 2 + 1]);
  EXPECT_FALSE(read_posted_body(body_with(swapped)).ok());
  auto doubled = entries;
  doubled.insert(doubled.begin() + kSurrogates / 2, doubled[kSurrogates / 2]);
  EXPECT_FALSE(read_posted_body(body_with(doubled)).ok());
}

TEST(BridgeWire, RefusesBodiesThatAreNotACall) {
  const std::string cases[] = {
      "",
      "\n",
      "set_store",
      "not json\nset_store",
      head("{}", "[]") + "x",
      head("{}", "[[null,3]]") + "ab",                      // shorter than said
      head("{}", "[[null,1]]") + "ab",                      // longer than said
      head("{}", R"([["name",1]])") + "a",                  // the first slot is the name
      head("{}", R"([[null,1],[null,1]])") + "ab",          // later slots are members
      head(R"({"key":1})", R"([[null,1],["key",1]])") + "ab",  // a member twice
      head("[]", R"([[null,1],["key",1]])") + "ab",         // members of no object
      head("{}", R"([[null,1]])") + "\xF0\x9F\x98\x80",     // a character split
      head("{}", R"([[null,1,[[0,65]]]])") + "\xEF\xBF\xBD",  // not a surrogate
      head("{}", R"([[null,1,[[0,55296]]]])") + "a",        // no replacement there
      head("{}", R"([[null,2,[[1,55296],[0,55296]]]])") + "\xEF\xBF\xBD\xEF\xBF\xBD",  // out of order
      head("{}", R"([[null,2,[[0,55296],[0,55296]]]])") + "\xEF\xBF\xBD\xEF\xBF\xBD",  // twice
      R"({"origin":"x","args":{"\ud800":1},"slots":[[null,1]]})" "\na",  // a lone surrogate escaped
  };
  for (const auto& body : cases) {
    const auto posted = read_posted_body(body);
    ASSERT_FALSE(posted.ok()) << body;
    EXPECT_FALSE(posted.error().empty()) << body;
  }
}

TEST(BridgeWire, CountsUtf16UnitsAcrossWordsAndCharacters) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += i % 7 == 0 ? "\xF0\x9F\x98\x80" : i % 5 == 0 ? "\xC3\xA9" : "a";
  std::size_t units = 0;
  std::size_t bytes = 0;
  for (int i = 0; i < 40; ++i) {
    const std::size_t length = i % 7 == 0 ? 4 : i % 5 == 0 ? 2 : 1;
    EXPECT_EQ(utf8_length_of_utf16_prefix(text, units), bytes) << units;
    if (length == 4) {
      EXPECT_EQ(utf8_length_of_utf16_prefix(text, units + 1), std::nullopt);
    }
    units += length == 4 ? 2 : 1;
    bytes += length;
  }
  EXPECT_EQ(utf8_length_of_utf16_prefix(text, units), text.size());
  EXPECT_EQ(utf8_length_of_utf16_prefix(text, units + 1), std::nullopt);
}

// Long texts are counted many bytes at once; every count must still land
// where a character at a time would, whatever straddles the steps.
TEST(BridgeWire, CountsUtf16UnitsOfLongTextsAsOneCharacterAtATime) {
  const char* characters[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::string text;
  std::vector<std::size_t> starts;  // byte offset where each code unit count is reached
  std::vector<std::size_t> split;   // unit counts that end inside a character
  std::size_t units = 0;
  for (std::size_t i = 0; text.size() < 20000; ++i) {
    const std::string_view piece = characters[(i * 7 + i / 13) % 4];
    starts.resize(units + 1, std::string::npos);
    starts[units] = text.size();
    if (piece.size() == 4) split.push_back(units + 1);
    units += piece.size() == 4 ? 2 : 1;
    text += piece;
  }
  starts.resize(units + 1, std::string::npos);
  starts[units] = text.size();
  for (std::size_t count = 0; count <= units; ++count) {
    const auto expected = starts[count] == std::string::npos ? std::nullopt
                                                             : std::optional<std::size_t>(starts[count]);
    ASSERT_EQ(utf8_length_of_utf16_prefix(text, count), expected) << count;
  }
  EXPECT_EQ(utf8_length_of_utf16_prefix(text, units + 1), std::nullopt);
  EXPECT_FALSE(split.empty());
  // Offsets past the first step, so the chunked count starts mid-text.
  for (const std::size_t shift : {1u, 5u, 2047u, 2049u}) {
    const std::string_view rest = std::string_view(text).substr(shift);
    std::size_t unit = 0;
    while (unit <= units && (starts[unit] == std::string::npos || starts[unit] < shift)) ++unit;
    if (starts[unit] != shift) continue;  // the shift lands inside a character
    for (std::size_t count = unit; count <= units; count += 97) {
      const auto expected = starts[count] == std::string::npos
                                ? std::nullopt
                                : std::optional<std::size_t>(starts[count] - shift);
      ASSERT_EQ(utf8_length_of_utf16_prefix(rest, count - unit), expected) << shift << " " << count;
    }
  }
}

TEST(BridgeWire, ReplyCarriesItsKindInTheLastByte) {
  EXPECT_EQ(reply_body(Reply{true, std::string("v\0x", 3)}), std::string("v\0xs", 4));
  EXPECT_EQ(reply_body(Reply{true, nullptr}), "n");
  EXPECT_EQ(reply_body(Reply{false, "bad"}), "badf");
  EXPECT_EQ(reply_body(Reply{true, json::array({1, "<"})}), "[1,\"\\u003c\"]J");
  EXPECT_EQ(reply_body(Reply{false, json::object()}), "{}F");
}

}  // namespace
}  // namespace quorvane
