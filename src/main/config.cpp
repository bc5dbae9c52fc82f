/*
 * Builds the program's fixed AppConfig and forwards its asset and icon queries to the embedded
 * table and the icon drawing. build_config parses the built-in version text as a semantic version,
 * then fills in the identifier, package name, one main window, the policy and two flags. The
 * parser consumes a string_view from the front. take_number reads major, minor and patch, then an
 * optional '-' pre-release and '+' build part go through check_identifiers. Anything left over is
 * an error. Every failure comes back as a message in Result.
 */
#include "main/config.h"

#include <charconv>
#include <utility>

#include "main/icon_art.h"

namespace quorvane {
namespace {

constexpr std::string_view kVersionText = "0.1.0";
constexpr std::string_view kPolicy =
    "default-src 'self'; script-src 'self' 'unsafe-inline'; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data:";
// Pins the policy's length; any edit to the text must update this count.
static_assert(kPolicy.size() == 109);

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Only ASCII letters, digits and '-' are allowed in identifiers.
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Reads one numeric field (major, minor or patch) at the front of `rest`.
Result<std::uint64_t> take_number(std::string_view& rest, std::string_view what) {
  std::size_t length = 0;
  while (length < rest.size() && is_digit(rest[length])) ++length;
  // Tells end of input from a stray character: "1." fails on end of input and "1.x.0" on 'x', both
  // while parsing minor.
  if (length == 0) {
    if (rest.empty()) return fail("unexpected end of input while parsing " + std::string(what));
    return fail("unexpected character '" + std::string(1, rest[0]) + "' while parsing " +
                std::string(what));
  }
  // "0" is accepted but "01" is rejected.
  if (length > 1 && rest[0] == '0') {
    return fail("invalid leading zero in " + std::string(what));
  }
  std::uint64_t number = 0;
  // Only overflow can fail here: twenty digits such as "18446744073709551616" exceed u64.
  auto [end, error] = std::from_chars(rest.data(), rest.data() + length, number);
  if (error != std::errc{} || end != rest.data() + length) {
    return fail("value of " + std::string(what) + " exceeds u64::MAX");
  }
  rest.remove_prefix(length);
  return number;
}

// Checks a dot-separated list of identifiers (pre-release or build part).
Result<void> check_identifiers(std::string_view part, std::string_view what,
                               bool numeric_without_leading_zero) {
  if (part.empty()) return fail("empty identifier segment in " + std::string(what));
  std::size_t start = 0;
  while (true) {
    std::size_t dot = part.find('.', start);
    std::string_view identifier =
        part.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Rejects empty pieces such as "1.0.0-a..b" or a trailing dot.
    if (identifier.empty()) return fail("empty identifier segment in " + std::string(what));
    bool all_digits = true;
    for (char c : identifier) {
      if (!is_identifier_char(c)) {
        return fail("unexpected character '" + std::string(1, c) + "' in " + std::string(what));
      }
      all_digits = all_digits && is_digit(c);
    }
    // A pre-release "01" fails, while "0a" passes because it is not all digits. Build metadata
    // skips this check, so "+001" is fine.
    if (numeric_without_leading_zero && all_digits && identifier.size() > 1 &&
        identifier[0] == '0') {
      return fail("invalid leading zero in " + std::string(what) + " identifier");
    }
    if (dot == std::string_view::npos) return {};
    start = dot + 1;
  }
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemanticVersion version;
  std::string_view rest = text;
  const std::pair<std::uint64_t*, std::string_view> fields[] = {
      {&version.major, "major version number"},
      {&version.minor, "minor version number"},
      {&version.patch, "patch version number"}};
  // Major and minor must each be followed by '.'; what follows patch is handled below.
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = take_number(rest, fields[i].second);
    if (!number) return fail(number.error());
    *fields[i].first = number.value();
    if (i < 2) {
      if (rest.empty()) {
        return fail("unexpected end of input while parsing " + std::string(fields[i + 1].second));
      }
      if (rest[0] != '.') {
        return fail("unexpected character '" + std::string(1, rest[0]) + "' after " +
                    std::string(fields[i].second));
      }
      rest.remove_prefix(1);
    }
  }
  if (!rest.empty() && rest[0] == '-') {
    rest.remove_prefix(1);
    // The pre-release runs to the first '+' or the end. For "1.2.3-rc.1+b5" pre is "rc.1" and rest
    // keeps "+b5".
    std::size_t end = rest.find('+');
    std::string_view pre = rest.substr(0, end);
    if (auto checked = check_identifiers(pre, "pre-release version", true); !checked) {
      return fail(checked.error());
    }
    version.pre_release = std::string(pre);
    rest.remove_prefix(pre.size());
  }
  if (!rest.empty() && rest[0] == '+') {
    rest.remove_prefix(1);
    // The build part is everything after the first '+', so a second '+' fails as an unexpected
    // character.
    if (auto checked = check_identifiers(rest, "build metadata", false); !checked) {
      return fail(checked.error());
    }
    version.build = std::string(rest);
    rest = {};
  }
  // Reached with text left only when patch is followed by something other than '-' or '+', as in
  // "1.2.3x".
  if (!rest.empty()) {
    return fail("unexpected character '" + std::string(1, rest[0]) + "' after patch version number");
  }
  return version;
}

std::string_view AppConfig::content_security_policy() const {
  // A development policy, when present, replaces the built-in one.
  return development_policy_ ? std::string_view(*development_policy_) : std::string_view(policy_);
}

std::optional<std::span<const std::uint8_t>> AppConfig::asset(std::string_view key) const {
  return embedded_asset(key);
}

std::span<const HashSource> AppConfig::asset_hashes(std::string_view key) const {
  return embedded_asset_hashes(key);
}

std::span<const HashSource> AppConfig::global_hashes() const { return embedded_global_hashes(); }

Icon AppConfig::default_window_icon() const {
  // Drawn once and kept for the life of the process, as the icon's bytes are
  // handed out as a view.
  static const std::vector<std::uint8_t> pixels = draw_icon(16);
  return Icon{16, 16, std::span<const std::uint8_t>(pixels)};
}

// Fails only when the version text does not parse; every other field is fixed.
Result<AppConfig> build_config_from(std::string_view version_text) {
  auto version = parse_semantic_version(version_text);
  if (!version) return fail(version.error());

  AppConfig config;
  config.identifier_ = "com.example.zephyrlume";
  config.package_name_ = "zephyrlume";
  config.version_ = std::move(version).value();

  WindowDescription main_window;
  main_window.label = "main";
  main_window.page = "index.html";
  main_window.title = "Quorvane";
  main_window.width = 1200;
  main_window.height = 800;
  config.windows_.push_back(std::move(main_window));

  config.policy_ = std::string(kPolicy);
  config.freeze_prototype_ = false;
  config.bridge_enabled_ = true;
  return config;
}

Result<AppConfig> build_config() { return build_config_from(kVersionText); }

}  // namespace quorvane
