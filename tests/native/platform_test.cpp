/*
 * Checks the platform folder helpers and the UTF-8 checks. ScopedEnv sets or removes environment
 * variables and restores them when it is destroyed, which lets the known-folder and
 * download-folder tables try combinations of XDG variables and HOME. A TempFolder serves as the
 * root for the file-system tests. Folder creation is checked for every missing level, for the
 * permission bits it leaves under a fixed umask, and for its error text. The UTF-8 rows go through
 * find_utf8_error, is_valid_utf8 and append_if_utf8, which must agree on each input's error.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "main/utf8.h"
#include "shell/download_target.h"
#include "temp_folder.h"

namespace quorvane {
namespace {

using Env = std::map<std::string, std::optional<std::string>>;

// Sets the variables for one test and puts the old values back afterwards.
class ScopedEnv {
 public:
  // The names come from a map, so each is saved once. Saving before applying makes the saved value
  // the one from outside the test, and an absence is saved as nullopt so the destructor can unset
  // it again.
  explicit ScopedEnv(const Env& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // The getenv text is copied at once, because the setenv or unsetenv that follows may
      // invalidate the returned pointer.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      apply(name, value);
    }
  }
  // Each name appears once in saved_, so the map's order does not affect the restored state.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }

 private:
  // A present value replaces any existing one (overwrite flag 1). An absent one removes the
  // variable rather than setting it empty, and the tables rely on that difference, as the
  // EmptyVariablesIgnored and NothingSet rows show.
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  Env saved_;
};

// name doubles as the gtest parameter name, so it must contain only letters, digits or
// underscores. A nullopt roaming or local means the helper is expected to find no folder.
struct FolderCase {
  const char* name;
  Env env;
  std::optional<std::string> roaming;
  std::optional<std::string> local;
};

class KnownFolders : public ::testing::TestWithParam<FolderCase> {};

// Both helpers run while the row's variables are in force; ScopedEnv restores them at the end of
// this scope.
TEST_P(KnownFolders, FollowTheVariables) {
  ScopedEnv env(GetParam().env);
  EXPECT_EQ(platform::roaming_app_data_folder(), GetParam().roaming);
  EXPECT_EQ(platform::local_app_data_folder(), GetParam().local);
}

// Lets the tables read as a variable being removed. In an Env, nullopt makes ScopedEnv unset the
// name.
const std::nullopt_t unset = std::nullopt;

// The rows show that an absolute XDG variable is used as is, while an unset, empty or relative one
// falls back to HOME plus .local/share or .local/state. A trailing slash on HOME is not doubled,
// so /h/ gives /h/.local/share. With HOME unset, empty or relative, there is no folder at all.
INSTANTIATE_TEST_SUITE_P(
    Table, KnownFolders,
    ::testing::Values(
        FolderCase{"Variables", {{"XDG_DATA_HOME", "/d"}, {"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}},
                   "/d", "/s"},
        FolderCase{"HomeFallback", {{"XDG_DATA_HOME", unset}, {"XDG_STATE_HOME", unset}, {"HOME", "/h"}},
                   "/h/.local/share", "/h/.local/state"},
        FolderCase{"RelativeVariablesIgnored",
                   {{"XDG_DATA_HOME", "rel"}, {"XDG_STATE_HOME", "rel"}, {"HOME", "/h/"}},
                   "/h/.local/share", "/h/.local/state"},
        FolderCase{"EmptyVariablesIgnored",
                   {{"XDG_DATA_HOME", ""}, {"XDG_STATE_HOME", ""}, {"HOME", "/h"}},
                   "/h/.local/share", "/h/.local/state"},
        FolderCase{"NothingSet", {{"XDG_DATA_HOME", unset}, {"XDG_STATE_HOME", unset}, {"HOME", unset}},
                   std::nullopt, std::nullopt},
        FolderCase{"EmptyHome", {{"XDG_DATA_HOME", unset}, {"XDG_STATE_HOME", unset}, {"HOME", ""}},
                   std::nullopt, std::nullopt},
        FolderCase{"RelativeHome",
                   {{"XDG_DATA_HOME", unset}, {"XDG_STATE_HOME", unset}, {"HOME", "home"}},
                   std::nullopt, std::nullopt}),
    [](const ::testing::TestParamInfo<FolderCase>& case_info) {
      // The row's name becomes the test's suffix, e.g.
      // Table/KnownFolders.FollowTheVariables/HomeFallback.
      return std::string(case_info.param.name);
    });

struct DownloadCase {
  const char* name;
  std::optional<std::string> user_dirs;  // contents of user-dirs.dirs; nothing: no file
  std::string expected;                  // with HOME at /home/u
};

class DownloadFolder : public ::testing::TestWithParam<DownloadCase> {};

// XDG_CONFIG_HOME points at the temp folder, so download_folder reads user-dirs.dirs from there.
// The ofstream is a temporary, so the file is closed before the read.
TEST_P(DownloadFolder, ReadsUserDirsOrFallsBack) {
  testing::TempFolder config;
  if (GetParam().user_dirs) {
    std::ofstream(config / "user-dirs.dirs") << *GetParam().user_dirs;
  }
  ScopedEnv env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", config.path()}});
  EXPECT_EQ(platform::download_folder(), GetParam().expected);
}

// The rows show that the value must be double-quoted, that a leading $HOME/ is replaced by HOME,
// and that \" yields a quote, so "$HOME/a \"b\"" gives /home/u/a "b". A relative path, a value of
// only $HOME/, an unquoted value or a different key falls back to HOME/Downloads, # lines are
// skipped, and the later of two lines wins.
INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFolder,
    ::testing::Values(
        DownloadCase{"NoFile", std::nullopt, "/home/u/Downloads"},
        DownloadCase{"HomeRelative", "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                     "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n",
                     "/home/u/Fetched"},
        DownloadCase{"Absolute", "XDG_DOWNLOAD_DIR=\"/data/dl\"\n", "/data/dl"},
        DownloadCase{"EscapedQuote", "XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"\n", "/home/u/a \"b\""},
        DownloadCase{"RelativeIgnored", "XDG_DOWNLOAD_DIR=\"dl\"\n", "/home/u/Downloads"},
        DownloadCase{"DisabledIgnored", "XDG_DOWNLOAD_DIR=\"$HOME/\"\n", "/home/u/Downloads"},
        DownloadCase{"UnquotedIgnored", "XDG_DOWNLOAD_DIR=/x\n", "/home/u/Downloads"},
        DownloadCase{"OtherKeyIgnored", "XDG_DOWNLOAD_DIRS=\"/x\"\n", "/home/u/Downloads"},
        DownloadCase{"LastWins", "XDG_DOWNLOAD_DIR=\"/a\"\nXDG_DOWNLOAD_DIR=\"/b\"\n", "/b"}),
    [](const ::testing::TestParamInfo<DownloadCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST(DownloadFolder, NothingWithoutHomeOrFile) {
  // With both variables removed, the helper is expected to give no folder rather than a relative
  // Downloads path.
  ScopedEnv env({{"HOME", unset}, {"XDG_CONFIG_HOME", unset}});
  EXPECT_EQ(platform::download_folder(), std::nullopt);
}

// False for a missing path and for a plain file alike, since stat must succeed and S_ISDIR must
// hold.
bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One call makes three nested levels. The later calls show that an existing target, a trailing
// slash and the file-system root all count as success.
TEST(CreateFolderAll, MakesEveryMissingLevel) {
  testing::TempFolder root;
  const std::string deep = root / "a/b/c";
  ASSERT_TRUE(platform::create_folder_all(deep).ok());
  EXPECT_TRUE(is_folder(deep));
  // Existing levels count as made, with or without a trailing slash.
  EXPECT_TRUE(platform::create_folder_all(deep).ok());
  EXPECT_TRUE(platform::create_folder_all(deep + "/").ok());
  EXPECT_TRUE(platform::create_folder_all("/").ok());
}

// Keeps only the permission and special bits. The 07777 returned on stat failure matches none of
// the modes expected below, so a missing folder fails those checks.
mode_t mode_of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 07777;
  return info.st_mode & 07777;
}

// Under the usual umask 022: the web view's data folder is private at every
// level the program makes, existing levels keep their modes, and the
// download folder stays an ordinary folder.
TEST(FolderModes, WebViewDataIsPrivateDownloadsAreNot) {
  testing::TempFolder root;
  // mkdir modes are masked by the umask, so with 022 a requested 0777 becomes 0755 and 0700 stays
  // 0700; fixing it keeps the expected modes independent of the caller's umask.
  const mode_t saved = ::umask(022);
  // home already exists at 0755 before the call, to show that an existing level keeps its mode
  // while the levels made under it become 0700.
  ASSERT_EQ(::mkdir((root / "home").c_str(), 0755), 0);
  ScopedEnv env({{"HOME", root / "home"}, {"XDG_STATE_HOME", root / "home/.local/state"},
                 {"XDG_CONFIG_HOME", unset}});
  // Both calls run under the test umask, and their results are asserted only after it is restored,
  // so an early ASSERT return cannot leave the process with umask 022.
  auto folder = platform::web_view_data_folder("com.example.zephyrlume");
  const auto reserved = reserve_download_path(root / "home/Downloads/inner", "notes.md");
  ::umask(saved);
  ASSERT_TRUE(folder.ok()) << folder.error();
  ASSERT_TRUE(folder.value().has_value());
  // The folder is XDG_STATE_HOME joined with the identifier, with no extra level between them.
  EXPECT_EQ(*folder.value(), root / "home/.local/state/com.example.zephyrlume");
  EXPECT_EQ(mode_of(root / "home"), 0755u);
  EXPECT_EQ(mode_of(root / "home/.local"), 0700u);
  EXPECT_EQ(mode_of(root / "home/.local/state"), 0700u);
  EXPECT_EQ(mode_of(*folder.value()), 0700u);
  ASSERT_TRUE(reserved.ok()) << reserved.error();
  // Downloads and inner are made by reserve_download_path and are expected to be ordinary 0755
  // folders, unlike the web view's levels.
  EXPECT_EQ(mode_of(root / "home/Downloads"), 0755u);
  EXPECT_EQ(mode_of(root / "home/Downloads/inner"), 0755u);
}

TEST(FolderModes, UnresolvedWebViewFolderIsLeftToTheWebView) {
  ScopedEnv env({{"HOME", unset}, {"XDG_STATE_HOME", unset}});
  // With HOME and XDG_STATE_HOME both removed, the call still succeeds but holds no path.
  auto folder = platform::web_view_data_folder("com.example.zephyrlume");
  ASSERT_TRUE(folder.ok());
  EXPECT_FALSE(folder.value().has_value());
}

struct BlockedCase {
  const char* name;
  std::string file;    // a plain file made first, relative to the root
  std::string folder;  // the folder asked for, relative to the root
  std::string text;
};

class CreateFolderBlocked : public ::testing::TestWithParam<BlockedCase> {};

// A plain file stands at the target itself in one row and at a parent in the other. The error is
// expected to be the system's text followed by the errno, in the form os_error_text produces.
TEST_P(CreateFolderBlocked, FailsWithTheSystemText) {
  testing::TempFolder root;
  // The temporary ofstream is closed before create_folder_all runs, so the file exists on disk.
  std::ofstream(root / GetParam().file) << "x";
  auto made = platform::create_folder_all(root / GetParam().folder);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CreateFolderBlocked,
    ::testing::Values(BlockedCase{"FileInPlace", "f", "f", "File exists (os error 17)"},
                      BlockedCase{"FileAbove", "f", "f/g/h", "Not a directory (os error 20)"}),
    [](const ::testing::TestParamInfo<BlockedCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST(OsErrorText, MessageAndCode) {
  // The expectations assume ENOENT is 2 and EACCES is 13.
  EXPECT_EQ(platform::os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::os_error_text(EACCES), "Permission denied (os error 13)");
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::optional<std::string> description;  // nothing: valid
};

class Utf8 : public ::testing::TestWithParam<Utf8Case> {};

// is_valid_utf8 must agree with find_utf8_error on every row. For an invalid row, the description
// fixes both the length of the bad part and its starting index.
TEST_P(Utf8, FirstErrorByMaximalSubpart) {
  auto error = find_utf8_error(GetParam().bytes);
  EXPECT_EQ(platform::is_valid_utf8(GetParam().bytes), !GetParam().description.has_value());
  if (!GetParam().description) {
    EXPECT_FALSE(error.has_value());
    return;
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(describe_utf8_error(*error), *GetParam().description);
}

TEST_P(Utf8, CopyingCheckAgrees) {
  // out starts non-empty to show that append_if_utf8 appends rather than replaces. On invalid
  // input its contents are not checked.
  std::string out = "prefix";
  auto error = append_if_utf8(GetParam().bytes, out);
  if (!GetParam().description) {
    EXPECT_FALSE(error.has_value());
    EXPECT_EQ(out, "prefix" + GetParam().bytes);
    return;
  }
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(describe_utf8_error(*error), *GetParam().description);
}

// Long ASCII runs are checked in blocks; a fault or a sequence must be found
// wherever it falls against the block edges.
TEST(Utf8LongText, FindsFaultsAtEveryBlockEdge) {
  // The offsets sit on and beside multiples of 8, 16, 64, 4096 and 16384, plus one away from those
  // edges. For example, at 4095 a two-byte fault covers indices 4095 and 4096 and so straddles a
  // 4096 boundary.
  for (std::size_t at : {0u, 7u, 8u, 15u, 16u, 63u, 64u, 65u, 127u, 4093u, 4094u, 4095u, 4096u,
                         4097u, 8191u, 16383u, 16384u, 16385u, 32767u, 40000u}) {
    // A byte that never appears in UTF-8, then the first two bytes of a three-byte sequence and
    // the first three of a four-byte one, each cut short by the 'a' that follows.
    for (const std::string& bad : {std::string("\xFF"), std::string("\xE2\x82"),
                                   std::string("\xF0\x9F\x98")}) {
      std::string text(50000, 'a');
      text.replace(at, bad.size(), bad);
      // A cut-short sequence reports its own length as the bad part, while the lone byte reports
      // 1. At 4095 with the three-byte fault the text is "invalid utf-8 sequence of 3 bytes from
      // index 4095".
      const bool truncated = bad.size() > 1;
      const std::string expected =
          "invalid utf-8 sequence of " + std::to_string(truncated ? bad.size() : 1) +
          " bytes from index " + std::to_string(at);
      auto found = find_utf8_error(text);
      ASSERT_TRUE(found.has_value()) << at;
      EXPECT_EQ(describe_utf8_error(*found), expected);
      std::string out;
      auto copied = append_if_utf8(text, out);
      ASSERT_TRUE(copied.has_value()) << at;
      EXPECT_EQ(describe_utf8_error(*copied), expected);
    }
    // A valid four-byte sequence across the same place is no fault.
    std::string text(50000, 'a');
    // Replacing four 'a's with four bytes keeps the length at 50000, so the copy can be compared
    // with the whole text.
    text.replace(at, 4, "\xF0\x9F\x98\x80");
    EXPECT_FALSE(find_utf8_error(text).has_value()) << at;
    std::string out;
    EXPECT_FALSE(append_if_utf8(text, out).has_value()) << at;
    EXPECT_EQ(out, text);
  }
  // When the same cut-short sequence ends the input, it is "incomplete" rather than "invalid", and
  // the index is its first byte, 20000, the length of the 'a' run.
  std::string ends_open(20000, 'a');
  ends_open += "\xE2\x82";
  std::string out;
  auto error = append_if_utf8(ends_open, out);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(describe_utf8_error(*error), "incomplete utf-8 byte sequence from index 20000");
}

using namespace std::string_literals;

// The s suffix keeps the embedded NUL in the std::string, and a NUL counts as valid. Overlong
// forms, surrogates, values above the maximum and impossible lead bytes report 1 byte. A correct
// lead with valid continuations before a wrong byte reports the lead plus those continuations. An
// impossible second byte makes even a truncated input "invalid" rather than "incomplete".
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8,
    ::testing::Values(
        Utf8Case{"Empty", "", std::nullopt},
        Utf8Case{"AllWidths", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", std::nullopt},
        Utf8Case{"Nul", "a\0b"s, std::nullopt},
        Utf8Case{"Limits", "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF", std::nullopt},
        Utf8Case{"LoneFF", "abc\xFF", "invalid utf-8 sequence of 1 bytes from index 3"},
        Utf8Case{"ContinuationAlone", "\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        Utf8Case{"OverlongLead", "\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},
        Utf8Case{"OverlongThree", "\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        Utf8Case{"Surrogate", "x\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
        Utf8Case{"AboveMax", "\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        Utf8Case{"F5Lead", "\xF5\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        Utf8Case{"TwoThenAscii", "\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        Utf8Case{"ThreeThenAscii", "ab\xF0\x9F\x98z", "invalid utf-8 sequence of 3 bytes from index 2"},
        Utf8Case{"LeadThenLead", "\xC3\xC3\xA9", "invalid utf-8 sequence of 1 bytes from index 0"},
        Utf8Case{"EndsInsideTwo", "ok\xC3", "incomplete utf-8 byte sequence from index 2"},
        Utf8Case{"EndsInsideFour", "\xF0\x9F\x98", "incomplete utf-8 byte sequence from index 0"},
        Utf8Case{"EndsAfterBadSecond", "\xE0\x80", "invalid utf-8 sequence of 1 bytes from index 0"}),
    [](const ::testing::TestParamInfo<Utf8Case>& case_info) {
      return std::string(case_info.param.name);
    });

TEST(Utf8Lossy, ReplacesEachMaximalSubpart) {
  // The literals are split after each escape so the next letter is not read as more hex digits.
  // Each maximal bad part, including the two-byte ones, becomes one three-byte replacement
  // sequence rather than one per byte.
  EXPECT_EQ(utf8_lossy("a\xFF" "b\xE2\x82" "c\xF0\x9F"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD");
  EXPECT_EQ(utf8_lossy("plain"), "plain");
}

}  // namespace
}  // namespace quorvane
