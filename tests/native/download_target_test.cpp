/*
 * Tests how a suggested download name becomes a file on disk. safe_file_name reduces it to one
 * name with no folder parts. free_file_name numbers that name before its extension until the
 * taken-check reports it free. Both keep every name within kMaxFileNameBytes.
 * reserve_download_path creates the folder and the file itself, so a later call cannot get the
 * same path.
 */
#include "shell/download_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// Slashes, backslashes and control characters become underscores. An empty name, "." or ".."
// becomes "download". Other characters, colons and non-ASCII included, pass through.
TEST(SafeFileName, KeepsOneNameInOneFolder) {
  const struct {
    std::string suggested, expected;
  } cases[] = {
      {"quorvane.json", "quorvane.json"},
      {"My page: draft.md", "My page: draft.md"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a/b\\c.md", "a_b_c.md"},
      {std::string("tab\there\n.md"), "tab_here_.md"},
      {"", "download"},
      {".", "download"},
      {"..", "download"},
      {"caf\xC3\xA9.md", "caf\xC3\xA9.md"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

// The number goes before the last dot, so "notes.tar.gz" becomes "notes.tar (1).gz". A leading dot
// alone is no extension, and a trailing dot keeps an empty one.
TEST(FreeFileName, NumbersBeforeTheExtension) {
  const struct {
    std::string name;
    std::set<std::string> taken;
    std::string expected;
  } cases[] = {
      {"quorvane.json", {}, "quorvane.json"},
      {"quorvane.json", {"quorvane.json"}, "quorvane (1).json"},
      {"quorvane.json", {"quorvane.json", "quorvane (1).json"}, "quorvane (2).json"},
      {"notes.tar.gz", {"notes.tar.gz"}, "notes.tar (1).gz"},
      {"README", {"README"}, "README (1)"},
      {".profile", {".profile"}, ".profile (1)"},
      {"page.", {"page."}, "page (1)."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(free_file_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }),
              c.expected)
        << c.name;
  }
}

// Names over the file system's 255 bytes are cut on a character boundary,
// keeping the extension, and every numbered candidate fits as well.
TEST(LongFileName, CutTo255BytesKeepingTheExtension) {
  const std::string e_acute = "\xC3\xA9";       // 2 bytes
  const std::string check = "\xE2\x9C\x93";     // 3 bytes
  const std::string face = "\xF0\x9F\x98\x80";  // 4 bytes
  auto repeat = [](const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
  };
  // 300 one-byte characters keep 252, plus ".md", for 255 bytes. 126 two-byte ones make 252. 83
  // three-byte ones make 249, plus the five bytes of ".json", for 254; 84 would reach 257. 63
  // four-byte ones make 252. After 251 b's a four-byte character would end at byte 255, leaving no
  // room for ".md", so it is dropped whole.
  const struct {
    const char* what;
    std::string suggested;
    std::string expected;
  } cases[] = {
      {"fits as it is", std::string(251, 'a') + ".md", std::string(251, 'a') + ".md"},
      {"exactly 255", std::string(252, 'a') + ".md", std::string(252, 'a') + ".md"},
      {"ASCII, 300 characters", std::string(300, 'A') + ".md", std::string(252, 'A') + ".md"},
      {"two-byte characters", repeat(e_acute, 200) + ".md", repeat(e_acute, 126) + ".md"},
      {"three-byte characters", repeat(check, 100) + ".json", repeat(check, 83) + ".json"},
      {"four-byte characters", repeat(face, 70) + ".md", repeat(face, 63) + ".md"},
      {"mixed, cut before a split character", std::string(251, 'b') + face + ".md",
       std::string(251, 'b') + ".md"},
      {"no extension", std::string(300, 'n'), std::string(255, 'n')},
      {"an extension that leaves no room is cut with the rest", "a." + std::string(300, 'x'),
       "a." + std::string(253, 'x')},
  };
  for (const auto& c : cases) {
    const std::string name = safe_file_name(c.suggested);
    EXPECT_EQ(name, c.expected) << c.what;
    EXPECT_LE(name.size(), kMaxFileNameBytes) << c.what;
  }

  // Room for " (n)": the numbered names are cut further and stay distinct.
  const std::string long_name = safe_file_name(repeat(check, 100) + ".md");
  std::set<std::string> taken;
  // The first call returns the name itself, then numbers 1 to 11. Each result goes into taken, so
  // a repeat shows up as a failed insert.
  for (int i = 0; i < 12; ++i) {
    const std::string next =
        free_file_name(long_name, [&](const std::string& n) { return taken.count(n) > 0; });
    EXPECT_LE(next.size(), kMaxFileNameBytes) << next;
    EXPECT_TRUE(next.ends_with(i == 0 ? check + ".md" : " (" + std::to_string(i) + ").md")) << next;
    EXPECT_TRUE(taken.insert(next).second) << "a name came twice: " << next;
  }
  EXPECT_EQ(free_file_name(long_name, [&](const std::string& n) { return n == long_name; }),
            repeat(check, 82) + " (1).md");
}

class ReserveDownloadPath : public ::testing::Test {
 protected:
  testing::TempFolder root_;
  // Not made yet: a test makes it, or finds that it cannot be made.
  const fs::path folder_ = root_ / "downloads";
};

TEST_F(ReserveDownloadPath, CreatesTheFolderAndNeverReusesAName) {
  const std::string folder = (folder_ / "Downloads" / "deeper").string();
  auto first = reserve_download_path(folder, "quorvane.json");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), folder + "/quorvane.json");
  // The file itself is created, which is what makes the second call pass over the name.
  EXPECT_TRUE(fs::is_regular_file(first.value()));
  auto second = reserve_download_path(folder, "quorvane.json");
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_EQ(second.value(), folder + "/quorvane (1).json");
}

TEST_F(ReserveDownloadPath, LeavesAnExistingFileAlone) {
  fs::create_directories(folder_);
  { std::ofstream(folder_ / "page.md") << "keep me"; }
  auto path = reserve_download_path(folder_.string(), "page.md");
  ASSERT_TRUE(path.ok()) << path.error();
  EXPECT_EQ(path.value(), (folder_ / "page (1).md").string());
  // The existing file's contents are read back to show it was not overwritten.
  std::ifstream kept(folder_ / "page.md");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep me");
}

TEST_F(ReserveDownloadPath, LongNamesLandOnDisk) {
  const std::string title(300, 'A');
  auto first = reserve_download_path(folder_.string(), title + ".md");
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_EQ(first.value(), (folder_ / (std::string(252, 'A') + ".md")).string());
  EXPECT_TRUE(fs::is_regular_file(first.value()));
  auto second = reserve_download_path(folder_.string(), title + ".md");
  ASSERT_TRUE(second.ok()) << second.error();
  // 248 + 4 for " (1)" + 3 for ".md" = 255 bytes, so the numbered name is cut to fit.
  EXPECT_EQ(second.value(), (folder_ / (std::string(248, 'A') + " (1).md")).string());
  EXPECT_TRUE(fs::is_regular_file(second.value()));
}

TEST_F(ReserveDownloadPath, ReportsAFolderThatCannotBeMade) {
  { std::ofstream(folder_.string()) << "a file, not a folder"; }
  auto path = reserve_download_path(folder_.string() + "/inside", "x.md");
  ASSERT_FALSE(path.ok());
  // A file sits where the folder must go. The error must carry the operating system's code in the
  // "(os error N)" form.
  EXPECT_NE(path.error().find("(os error 20)"), std::string::npos) << path.error();
}

}  // namespace
}  // namespace quorvane
