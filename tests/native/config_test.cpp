/*
 * Checks the configuration that build_config produces: identity and version, the single window's
 * settings, the content security policy and bridge flags, asset and hash lookups through the
 * embedded table, and the default window icon. A shared helper builds the configuration once for
 * all tests. A table of version strings pins down what parse_semantic_version accepts and rejects.
 * A last test shows that a version the parser refuses stops the whole build.
 */
#include "main/config.h"

#include <gtest/gtest.h>

#include <string>

#include "main/icon_art.h"

namespace quorvane {
namespace {

// Builds the configuration once, on the first call, and hands every test the same object. A failed
// build is reported against whichever test asked first.
const AppConfig& config() {
  static const AppConfig built = [] {
    auto result = build_config();
    if (!result) ADD_FAILURE() << result.error();
    return std::move(result).value();
  }();
  return built;
}

TEST(Config, Identity) {
  EXPECT_EQ(config().identifier(), "com.example.zephyrlume");
  EXPECT_EQ(config().identifier().size(), 22u);
  EXPECT_EQ(config().package_name(), "zephyrlume");
  const SemanticVersion& version = config().version();
  EXPECT_EQ(version.major, 0u);
  EXPECT_EQ(version.minor, 1u);
  EXPECT_EQ(version.patch, 0u);
  EXPECT_EQ(version.pre_release, "");
  EXPECT_EQ(version.build, "");
}

TEST(Config, OneMainWindowWithEveryField) {
  ASSERT_EQ(config().windows().size(), 1u);
  const WindowDescription& window = config().windows().front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.title, "Quorvane");
  // Width and height compare as exact doubles. The optional position and size limits must be
  // absent, not merely zero.
  EXPECT_EQ(window.width, 1200.0);
  EXPECT_EQ(window.height, 800.0);
  EXPECT_FALSE(window.x.has_value());
  EXPECT_FALSE(window.y.has_value());
  EXPECT_FALSE(window.center);
  EXPECT_FALSE(window.min_width.has_value());
  EXPECT_FALSE(window.min_height.has_value());
  EXPECT_FALSE(window.max_width.has_value());
  EXPECT_FALSE(window.max_height.has_value());
  EXPECT_TRUE(window.resizable);
  EXPECT_TRUE(window.maximizable);
  EXPECT_TRUE(window.minimizable);
  EXPECT_TRUE(window.closable);
  EXPECT_FALSE(window.fullscreen);
  EXPECT_TRUE(window.focus);
  EXPECT_FALSE(window.transparent);
  EXPECT_FALSE(window.maximized);
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.decorations);
  EXPECT_FALSE(window.always_on_top);
  EXPECT_FALSE(window.content_protected);
  EXPECT_FALSE(window.skip_taskbar);
  EXPECT_FALSE(window.theme.has_value());
  EXPECT_EQ(window.title_bar_style, "default");
  EXPECT_FALSE(window.hidden_title);
  EXPECT_FALSE(window.accept_first_mouse);
  EXPECT_FALSE(window.tabbing_identifier.has_value());
  EXPECT_FALSE(window.user_agent.has_value());
  EXPECT_FALSE(window.additional_browser_arguments.has_value());
  EXPECT_TRUE(window.file_drop);
}

TEST(Config, SecurityAndBridge) {
  const std::string_view policy = config().content_security_policy();
  EXPECT_EQ(policy,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
            "'unsafe-inline'; img-src 'self' data:");
  // 109 is the length of the expected text. The policy must end on its last directive, with no
  // trailing separator.
  EXPECT_EQ(policy.size(), 109u);
  EXPECT_NE(policy.back(), ';');
  EXPECT_FALSE(config().freeze_prototype());
  EXPECT_TRUE(config().remote_origins().empty());
  EXPECT_TRUE(config().bridge_enabled());
}

TEST(Config, AssetLookupsGoThroughTheEmbeddedTable) {
  // Asset keys are looked up exactly as given: the leading slash is part of the key, and nothing
  // is normalised.
  EXPECT_TRUE(config().asset("/index.html").has_value());
  EXPECT_FALSE(config().asset("index.html").has_value());
  // The config passes lookups through to the embedded table, so both report the same number of
  // hashes for the page.
  EXPECT_EQ(config().asset_hashes("/index.html").size(), embedded_asset_hashes("/index.html").size());
  EXPECT_TRUE(config().asset_hashes("/other.html").empty());
  EXPECT_TRUE(config().global_hashes().empty());
}

TEST(Config, DefaultWindowIconIs16PixelsWithPartialAlpha) {
  const Icon icon = config().default_window_icon();
  EXPECT_EQ(icon.width, 16);
  EXPECT_EQ(icon.height, 16);
  // 16 x 16 pixels at 4 RGBA bytes each gives 1024 bytes.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  const std::vector<std::uint8_t> drawn = draw_icon(16);
  EXPECT_TRUE(std::equal(icon.rgba.begin(), icon.rgba.end(), drawn.begin(), drawn.end()));
  bool partial = false;
  // Starts at index 3, the alpha byte of the first pixel, and steps one pixel (4 bytes) at a time.
  // At least one pixel must be neither fully clear nor fully opaque.
  for (std::size_t alpha = 3; alpha < icon.rgba.size(); alpha += 4) {
    partial = partial || (icon.rgba[alpha] != 0 && icon.rgba[alpha] != 255);
  }
  EXPECT_TRUE(partial);
  // Handed out as a view: a second call must see the same bytes.
  EXPECT_EQ(config().default_window_icon().rgba.data(), icon.rgba.data());
}

// One row of the version table: the input, whether it parses, and, for those that do, the expected
// parts. The defaults let a rejected case give just its text and false.
struct VersionCase {
  std::string text;
  bool parses;
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release = {}, build = {};
};

class VersionParse : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionParse, Parses) {
  const VersionCase& c = GetParam();
  auto version = parse_semantic_version(c.text);
  ASSERT_EQ(version.ok(), c.parses) << (version.ok() ? "parsed" : version.error());
  if (!c.parses) {
    EXPECT_FALSE(version.error().empty());
    return;
  }
  EXPECT_EQ(version.value().major, c.major);
  EXPECT_EQ(version.value().minor, c.minor);
  EXPECT_EQ(version.value().patch, c.patch);
  EXPECT_EQ(version.value().pre_release, c.pre_release);
  EXPECT_EQ(version.value().build, c.build);
}

// Accepted: exactly three numbers, an optional hyphen-led pre-release, an optional plus-led build
// part, and numbers up to the unsigned 64-bit maximum. Rejected: fewer or more than three numbers,
// leading zeros in a number or a numeric pre-release identifier, empty or underscore-bearing
// identifiers, surrounding blanks, a leading letter or sign, and 18446744073709551616, one past
// the maximum.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionParse,
    ::testing::Values(VersionCase{"0.1.0", true, 0, 1, 0},
                      VersionCase{"10.20.30", true, 10, 20, 30},
                      VersionCase{"1.0.0-alpha.1", true, 1, 0, 0, "alpha.1"},
                      VersionCase{"1.0.0-0.3.7", true, 1, 0, 0, "0.3.7"},
                      VersionCase{"1.0.0+build.5", true, 1, 0, 0, "", "build.5"},
                      VersionCase{"1.0.0-rc-1+001", true, 1, 0, 0, "rc-1", "001"},
                      VersionCase{"18446744073709551615.0.0", true, 18446744073709551615u, 0, 0},
                      VersionCase{"", false}, VersionCase{"1", false}, VersionCase{"1.0", false},
                      VersionCase{"1.0.", false}, VersionCase{"01.0.0", false},
                      VersionCase{"1.0.0-01", false}, VersionCase{"1.0.0-", false},
                      VersionCase{"1.0.0+", false}, VersionCase{"1.0.0-a..b", false},
                      VersionCase{"1.0.0-a_b", false}, VersionCase{"1.0.0 ", false},
                      VersionCase{" 1.0.0", false}, VersionCase{"v1.0.0", false},
                      VersionCase{"1.0.0.0", false}, VersionCase{"-1.0.0", false},
                      VersionCase{"18446744073709551616.0.0", false}));

// The build reports the parser's own error text unchanged.
TEST(Config, UnparsableVersionStopsTheBuild) {
  auto built = build_config_from("0.1");
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error(), parse_semantic_version("0.1").error());
}

}  // namespace
}  // namespace quorvane
