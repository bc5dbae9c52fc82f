#pragma once
// The compiled-in application configuration: built once at start-up,
// read-only afterwards.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/assets.h"
#include "main/result.h"

namespace quorvane {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty when absent
  std::string build;        // empty when absent
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; a failure carries the parser's message.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct WindowDescription {
  std::string label;
  std::string page;  // relative to the page origin
  std::string title;
  double width = 0;   // logical pixels
  double height = 0;  // logical pixels
  std::optional<double> x, y;
  bool center = false;
  std::optional<double> min_width, min_height;
  std::optional<double> max_width, max_height;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> theme;  // none: the frame follows the system
  std::string title_bar_style = "default";
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> user_agent;
  std::optional<std::string> additional_browser_arguments;
  bool file_drop = true;
};

struct Icon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // rows from the top, 4 samples per pixel
};

class AppConfig {
 public:
  const std::string& identifier() const { return identifier_; }
  const std::string& package_name() const { return package_name_; }
  const SemanticVersion& version() const { return version_; }
  const std::vector<WindowDescription>& windows() const { return windows_; }
  // The development policy when one is present, else the policy.
  std::string_view content_security_policy() const;
  bool freeze_prototype() const { return freeze_prototype_; }
  const std::vector<std::string>& remote_origins() const { return remote_origins_; }
  bool bridge_enabled() const { return bridge_enabled_; }
  std::optional<std::span<const std::uint8_t>> asset(std::string_view key) const;
  std::span<const HashSource> asset_hashes(std::string_view key) const;
  std::span<const HashSource> global_hashes() const;
  Icon default_window_icon() const;

 private:
  friend Result<AppConfig> build_config_from(std::string_view version_text);
  std::string identifier_;
  std::string package_name_;
  SemanticVersion version_;
  std::string authors_;
  std::string description_;
  std::vector<WindowDescription> windows_;
  std::string policy_;
  std::optional<std::string> development_policy_;
  bool freeze_prototype_ = false;
  std::vector<std::string> remote_origins_;
  bool bridge_enabled_ = true;
};

// The program's configuration, parsing the compiled-in version "0.1.0".
Result<AppConfig> build_config();
// Same, with another version text: lets tests reach the parse failure.
Result<AppConfig> build_config_from(std::string_view version_text);

}  // namespace quorvane
