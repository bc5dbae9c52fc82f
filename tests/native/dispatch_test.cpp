/*
 * Exercises dispatch_command against a real store opened in a temporary folder. Each call must
 * settle its reply handle exactly once, with either the command's result or an error text whose
 * exact wording is checked. Table cases cover the three store commands, names that must match
 * exactly, and the order and wording of argument checks. Further tests cover text that is not
 * well-formed, a store failure passed through, and dispatch when no store was opened. After each
 * table case the store lock must be free again.
 */
#include "main/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/store.h"
#include "shell/app.h"
#include "temp_folder.h"

namespace quorvane {
namespace {

using nlohmann::json;

// Built once, on the first call, and shared by every App made in these tests.
const AppConfig& test_config() {
  static const AppConfig built = build_config().value();
  return built;
}

class Dispatch : public ::testing::Test {
 protected:
  // Opens the store for this App in the test's own folder, then seeds key "stored" with "old" so
  // every case starts from a known value.
  void SetUp() override {
    auto opened = open_store_in(app_, folder_.path());
    ASSERT_TRUE(opened.ok()) << opened.error();
    ASSERT_TRUE(set_store(*app_.state.get<AppState>(), "stored", "old").ok());
  }

  // Dispatches one call and answers every reply it was settled with.
  std::vector<Reply> call(const std::string& name, json arguments) {
    // Captured by reference on the stack, so only replies settled before dispatch_command returns
    // are counted. A handle settled twice, or never, shows up as a count other than one.
    std::vector<Reply> replies;
    dispatch_command(app_, CommandCall{name, std::move(arguments),
                                       [&replies](Reply reply) { replies.push_back(reply); }});
    return replies;
  }
  Reply call_once(const std::string& name, json arguments) {
    auto replies = call(name, std::move(arguments));
    EXPECT_EQ(replies.size(), 1u) << name;
    // When nothing came back, a default Reply is returned, so the later checks run instead of
    // reading an empty vector.
    return replies.empty() ? Reply{} : replies.front();
  }
  std::optional<std::string> stored(const std::string& key) {
    // Reads straight from the store rather than through the dispatcher, and takes the read itself
    // to succeed.
    return get_store(*app_.state.get<AppState>(), key).value();
  }

  // folder_ is declared before app_, so the folder exists before the store opens in it. It is
  // removed only after app_ and its store are destroyed.
  testing::TempFolder folder_;
  App app_{test_config()};
};

struct DispatchCase {
  const char* label;
  std::string name;
  std::string arguments;  // JSON text, parsed as the bridge would
  bool success;
  json value;
  std::optional<std::string> stored_after = "old";  // value of "stored" afterwards
};

class DispatchTable : public Dispatch, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(DispatchTable, SettlesOnceWithTheExpectedReply) {
  const DispatchCase& c = GetParam();
  Reply reply = call_once(c.name, json::parse(c.arguments));
  EXPECT_EQ(reply.success, c.success);
  EXPECT_EQ(reply.value, c.value) << reply.value.dump();
  EXPECT_EQ(stored("stored"), c.stored_after);
  AppState& state = *app_.state.get<AppState>();
  // A successful try_lock shows the dispatcher released the database lock on every path, failures
  // included. The lock is released at once, so teardown is unaffected.
  ASSERT_TRUE(state.db.lock.try_lock());
  state.db.lock.unlock();
}

const json null_value = nullptr;

// Builds the exact argument error text: argument and command in backticks, then the reason.
std::string invalid(const std::string& argument, const std::string& command,
                    const std::string& reason) {
  return "invalid args `" + argument + "` for command `" + command + "`: " + reason;
}
std::string missing(const std::string& argument, const std::string& command) {
  // The command name appears twice: once in backticks, and once bare inside the reason.
  return invalid(argument, command, "command " + command + " missing required key " + argument);
}
std::string wrong(const std::string& argument, const std::string& command,
                  const std::string& description) {
  return invalid(argument, command, "invalid type: " + description + ", expected a string");
}

// Get answers the stored text, or null for an absent key, and ignores extra members. Set answers
// null and replaces the value, keeping empty text and an embedded NUL intact. Remove answers null
// whether or not the key existed.
INSTANTIATE_TEST_SUITE_P(
    Commands, DispatchTable,
    ::testing::Values(
        DispatchCase{"GetStored", "get_store", R"({"key":"stored"})", true, "old"},
        DispatchCase{"GetAbsentIsNull", "get_store", R"({"key":"absent"})", true, null_value},
        DispatchCase{"GetIgnoresOtherMembers", "get_store", R"({"key":"stored","value":5,"x":[]})",
                     true, "old"},
        DispatchCase{"SetReplaces", "set_store", R"({"key":"stored","value":"new"})", true,
                     null_value, "new"},
        DispatchCase{"SetEmptyValue", "set_store", R"({"key":"stored","value":""})", true,
                     null_value, ""},
        DispatchCase{"SetNul", "set_store", R"({"key":"stored","value":"a\u0000b"})", true,
                     null_value, std::string("a\0b", 3)},
        DispatchCase{"RemoveStored", "remove_store", R"({"key":"stored"})", true, null_value,
                     std::nullopt},
        DispatchCase{"RemoveAbsent", "remove_store", R"({"key":"absent"})", true, null_value}),
    [](const ::testing::TestParamInfo<DispatchCase>& case_info) {
      // The label becomes the test name, so labels must be unique within a suite and valid as test
      // names.
      return std::string(case_info.param.label);
    });

// Names match exactly, so case, blanks and prefixes all count, and hook names are not commands.
// The name is echoed verbatim: an empty name leaves two spaces. The name is checked before the
// arguments are read, so even arguments of 17 give the not-found text. None of these cases touches
// "stored".
INSTANTIATE_TEST_SUITE_P(
    NotFound, DispatchTable,
    ::testing::Values(
        DispatchCase{"Empty", "", R"({"key":"stored"})", false, "command  not found"},
        DispatchCase{"Case", "Get_store", R"({"key":"stored"})", false, "command Get_store not found"},
        DispatchCase{"Upper", "SET_STORE", R"({"key":"stored","value":"x"})", false,
                     "command SET_STORE not found"},
        DispatchCase{"NoUnderscore", "removestore", R"({"key":"stored"})", false,
                     "command removestore not found"},
        DispatchCase{"TrailingBlank", "get_store ", R"({"key":"stored"})", false,
                     "command get_store  not found"},
        DispatchCase{"LeadingBlank", " remove_store", R"({"key":"stored"})", false,
                     "command  remove_store not found"},
        DispatchCase{"Prefix", "get", R"({"key":"stored"})", false, "command get not found"},
        DispatchCase{"SameLengthOther", "put_store", R"({"key":"stored"})", false,
                     "command put_store not found"},
        DispatchCase{"Hook", "open_store", "{}", false, "command open_store not found"},
        DispatchCase{"Quotes", "a\"b`c'\nd", "{}", false, "command a\"b`c'\nd not found"},
        DispatchCase{"BadArgumentsNotRead", "nope", "17", false, "command nope not found"}),
    [](const ::testing::TestParamInfo<DispatchCase>& case_info) {
      return std::string(case_info.param.label);
    });

// Arguments that are not an object read as a missing key, and key names match case-sensitively.
// The key is checked before the value. A wrong type is named by kind, with its value in backticks
// in shortest form: 5.0 reads `5` and 1e300 reads `1e+300`. One past the unsigned 64-bit maximum
// is described as floating point.
INSTANTIATE_TEST_SUITE_P(
    Arguments, DispatchTable,
    ::testing::Values(
        DispatchCase{"GetEmptyObject", "get_store", "{}", false, missing("key", "get_store")},
        DispatchCase{"KeyCaseMatters", "get_store", R"({"Key":"stored"})", false,
                     missing("key", "get_store")},
        DispatchCase{"NotAnObject", "remove_store", R"(["stored"])", false,
                     missing("key", "remove_store")},
        DispatchCase{"NullArguments", "get_store", "null", false, missing("key", "get_store")},
        DispatchCase{"StringArguments", "get_store", R"("stored")", false,
                     missing("key", "get_store")},
        DispatchCase{"SetMissingValueKeepsStored", "set_store", R"({"key":"stored"})", false,
                     missing("value", "set_store")},
        DispatchCase{"SetNullValue", "set_store", R"({"key":"stored","value":null})", false,
                     wrong("value", "set_store", "null")},
        DispatchCase{"KeyNamedFirst", "set_store", R"({"key":5})", false,
                     wrong("key", "set_store", "integer `5`")},
        DispatchCase{"BothWrongNamesKey", "set_store", R"({"key":null,"value":null})", false,
                     wrong("key", "set_store", "null")},
        DispatchCase{"True", "get_store", R"({"key":true})", false,
                     wrong("key", "get_store", "boolean `true`")},
        DispatchCase{"False", "remove_store", R"({"key":false})", false,
                     wrong("key", "remove_store", "boolean `false`")},
        DispatchCase{"Negative", "get_store", R"({"key":-12})", false,
                     wrong("key", "get_store", "integer `-12`")},
        DispatchCase{"Zero", "get_store", R"({"key":0})", false,
                     wrong("key", "get_store", "integer `0`")},
        DispatchCase{"LargestUnsigned", "get_store", R"({"key":18446744073709551615})", false,
                     wrong("key", "get_store", "integer `18446744073709551615`")},
        DispatchCase{"SmallestSigned", "get_store", R"({"key":-9223372036854775808})", false,
                     wrong("key", "get_store", "integer `-9223372036854775808`")},
        DispatchCase{"BeyondIntegers", "get_store", R"({"key":18446744073709551616})", false,
                     wrong("key", "get_store", "floating point `18446744073709551616`")},
        DispatchCase{"Fraction", "get_store", R"({"key":1.5})", false,
                     wrong("key", "get_store", "floating point `1.5`")},
        DispatchCase{"ShortestForm", "get_store", R"({"key":0.1})", false,
                     wrong("key", "get_store", "floating point `0.1`")},
        DispatchCase{"WholeFloat", "get_store", R"({"key":5.0})", false,
                     wrong("key", "get_store", "floating point `5`")},
        DispatchCase{"NegativeFloat", "get_store", R"({"key":-2.25})", false,
                     wrong("key", "get_store", "floating point `-2.25`")},
        DispatchCase{"Exponent", "get_store", R"({"key":1e300})", false,
                     wrong("key", "get_store", "floating point `1e+300`")},
        DispatchCase{"Array", "get_store", R"({"key":["stored"]})", false,
                     wrong("key", "get_store", "sequence")},
        DispatchCase{"Object", "set_store", R"({"key":"stored","value":{"a":1}})", false,
                     wrong("value", "set_store", "map")}),
    [](const ::testing::TestParamInfo<DispatchCase>& case_info) {
      return std::string(case_info.param.label);
    });

// Texts that did not arrive whole (an unpaired surrogate, which the bridge
// hands over in its three-byte form, or bytes that are not UTF-8) are
// rejected, never stored cut short or changed.
TEST_F(Dispatch, TextsThatAreNotWellFormedAreRejected) {
  const std::string low = "\xED\xBF\xBF";   // U+DFFF on its own
  const std::string high = "\xED\xA0\x80";  // U+D800 on its own
  // Common start of the lone-surrogate error. Each case adds the code point in hex and its
  // position.
  const std::string not_well_formed = "the text is not well-formed UTF-16: unpaired surrogate U+";
  struct Case {
    const char* label;
    std::string name;
    json arguments;
    std::string text;
  };
  // Positions count UTF-16 units, not bytes: "stored" is 6 units, and "get_store" is 9. In the
  // third case the four-byte character takes two units and the two-byte one a single unit, so the
  // lone surrogate sits at 3. The key is checked before the value, for type as well as form. A bad
  // name is reported under the argument label "name", with the surrogate's bytes replaced by the
  // three-byte replacement character.
  const Case cases[] = {
      {"key", "set_store", {{"key", "stored" + low + "-x"}, {"value", "new"}},
       invalid("key", "set_store", not_well_formed + "DFFF at index 6")},
      {"value", "set_store", {{"key", "stored"}, {"value", "a" + high + "b"}},
       invalid("value", "set_store", not_well_formed + "D800 at index 1")},
      {"index counts UTF-16 units", "set_store",
       {{"key", "stored"}, {"value", "\xF0\x9F\x98\x80\xC3\xA9" + high}},
       invalid("value", "set_store", not_well_formed + "D800 at index 3")},
      {"key before value", "set_store", {{"key", high}, {"value", low}},
       invalid("key", "set_store", not_well_formed + "D800 at index 0")},
      {"type of key before value", "set_store", {{"key", 1}, {"value", low}},
       wrong("key", "set_store", "integer `1`")},
      {"get", "get_store", {{"key", "stored" + low}},
       invalid("key", "get_store", not_well_formed + "DFFF at index 6")},
      {"remove", "remove_store", {{"key", "stored" + high}},
       invalid("key", "remove_store", not_well_formed + "D800 at index 6")},
      {"other bytes", "set_store", {{"key", "stored"}, {"value", "a\xFF"}},
       invalid("value", "set_store", "the text is not UTF-8: invalid utf-8 sequence of 1 bytes from index 1")},
      {"name", "get_store" + high, {{"key", "stored"}},
       invalid("name", "get_store\xEF\xBF\xBD", not_well_formed + "D800 at index 9")},
  };
  for (const Case& c : cases) {
    Reply reply = call_once(c.name, c.arguments);
    EXPECT_FALSE(reply.success) << c.label;
    EXPECT_EQ(reply.value, c.text) << c.label;
    EXPECT_EQ(stored("stored"), "old") << c.label;
  }
  // Nothing was written under the rejected key's exact bytes either.
  EXPECT_EQ(stored("stored" + low + "-x"), std::nullopt);
}

TEST_F(Dispatch, CommandFailureTextPassesUnchanged) {
  // Caps SQLite's string and blob length at 100 bytes on this connection, so writing a 200-byte
  // value fails inside the store.
  sqlite3_limit(app_.state.get<AppState>()->db.connection.get(), SQLITE_LIMIT_LENGTH, 100);
  Reply reply = call_once("set_store", {{"key", "stored"}, {"value", std::string(200, 'v')}});
  EXPECT_FALSE(reply.success);
  // SQLite's error message comes back word for word as the reply value, and the old value stays.
  EXPECT_EQ(reply.value, "string or blob too big");
  EXPECT_EQ(stored("stored"), "old");
  // The next call runs normally.
  reply = call_once("set_store", {{"key", "stored"}, {"value", "short"}});
  // Five bytes is under the cap, which is still in force, so the connection remains usable after
  // the failure.
  EXPECT_TRUE(reply.success) << reply.value.dump();
  EXPECT_EQ(stored("stored"), "short");
}

TEST_F(Dispatch, SetThenGetThroughTheDispatcher) {
  // A three-byte UTF-8 value round-trips unchanged through set and get.
  ASSERT_TRUE(call_once("set_store", {{"key", "k"}, {"value", "\xE2\x82\xAC"}}).success);
  Reply reply = call_once("get_store", {{"key", "k"}});
  EXPECT_TRUE(reply.success);
  EXPECT_EQ(reply.value, "\xE2\x82\xAC");
}

TEST(DispatchWithoutStore, SettlesWithAFailureInsteadOfCrashing) {
  // No store was opened for this App. get_store must still settle once, with failure and a string
  // value.
  App app(test_config());
  std::vector<Reply> replies;
  dispatch_command(app, CommandCall{"get_store", {{"key", "k"}},
                                    [&replies](Reply reply) { replies.push_back(reply); }});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].success);
  EXPECT_TRUE(replies[0].value.is_string());
  // An unknown name is still the not-found text, the store never consulted.
  replies.clear();
  dispatch_command(app, CommandCall{"x", {}, [&replies](Reply reply) { replies.push_back(reply); }});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].value, "command x not found");
}

TEST(DispatchWithoutStore, EmptyReplyHandleIsHarmless) {
  App app(test_config());
  // The reply handle is empty; the test passes if dispatch returns without crashing.
  dispatch_command(app, CommandCall{"get_store", {{"key", "k"}}, nullptr});
}

}  // namespace
}  // namespace quorvane
