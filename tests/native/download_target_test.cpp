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
  std::ifstream kept(folder_ / "page.md");
  std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "keep me");
}

TEST_F(ReserveDownloadPath, ReportsAFolderThatCannotBeMade) {
  { std::ofstream(folder_.string()) << "a file, not a folder"; }
  auto path = reserve_download_path(folder_.string() + "/inside", "x.md");
  ASSERT_FALSE(path.ok());
  EXPECT_NE(path.error().find("(os error 20)"), std::string::npos) << path.error();
}

}  // namespace
}  // namespace quorvane
