#pragma once
// Where a download lands: the user's download folder, under the name the
// page suggested, never over an existing file.
#include <functional>
#include <string>
#include <string_view>

#include "main/result.h"

namespace quorvane {

// The longest file name Linux file systems take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// The suggested name made safe as one file name: path separators and
// control characters become "_", an empty name or one of "." and ".." becomes
// "download"; a name over kMaxFileNameBytes is cut as fit_file_name does.
std::string safe_file_name(std::string_view suggested);

// `stem` + `suffix` + `extension` in at most `limit` bytes: the stem is cut
// on a UTF-8 character boundary so that the extension and the suffix (" (n)")
// stay whole. When they alone leave no room for a stem, the whole joined
// name is cut instead.
std::string fit_file_name(std::string_view stem, std::string_view suffix,
                          std::string_view extension, std::size_t limit = kMaxFileNameBytes);

// "name.ext", then "name (1).ext", "name (2).ext"... : the first candidate
// for which `taken` is false, each at most kMaxFileNameBytes long. The
// extension is what follows the last "." that is not the name's first
// character ("notes.tar.gz" gives "notes.tar (1).gz", ".profile" gives
// ".profile (1)").
std::string free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

// Picks the path in `folder` (created when missing) for `suggested` and
// reserves it by creating it empty, exclusively, so that two downloads never
// pick the same name and nothing existing is ever written over. The caller
// lets the download write the reserved file.
Result<std::string> reserve_download_path(const std::string& folder, std::string_view suggested);

}  // namespace quorvane
