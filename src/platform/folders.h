#pragma once
// Our stand-ins for the system's known folders and folder creation.
#include <optional>
#include <string>
#include <string_view>

#include "main/result.h"

namespace quorvane::platform {

// The per-user roaming application-data folder ($XDG_DATA_HOME, else
// ~/.local/share); nothing when neither can be determined.
std::optional<std::string> roaming_app_data_folder();
// The per-user local application-data folder ($XDG_STATE_HOME, else
// ~/.local/state); nothing when unresolved.
std::optional<std::string> local_app_data_folder();
// The web view's data folder: the local application-data folder joined with
// `identifier`, created private (0700) level by level. Nothing when that
// folder cannot be resolved: the web view then picks its own place.
Result<std::optional<std::string>> web_view_data_folder(const std::string& identifier);
// The user's download folder (XDG user dirs, else ~/Downloads).
std::optional<std::string> download_folder();

// Creates the folder and each missing one above it, top-most first. An
// existing folder counts as created; a file in its place does not. A failure
// reads as the system's message followed by " (os error N)".
Result<void> create_folder_all(const std::string& path);
// The same, each level it makes readable by its owner only (0700), as the
// base-directory conventions ask of data folders; existing levels keep
// their modes.
Result<void> create_private_folder_all(const std::string& path);

// The text for an errno value: the system's message and " (os error N)".
std::string os_error_text(int error_number);

// `folder` and one more path component, with exactly one "/" between them.
std::string join_path(std::string folder, std::string_view component);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace quorvane::platform
