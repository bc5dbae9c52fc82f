#pragma once
// Where a download lands: the user's download folder, under the name the
// page suggested, never over an existing file.
#include <functional>
#include <string>
#include <string_view>

#include "main/result.h"

namespace quorvane {

// The suggested name made safe as one file name: path separators and
// control characters become "_", an empty name or one of "." and ".." becomes
// "download".
std::string safe_file_name(std::string_view suggested);

// "name.ext", then "name (1).ext", "name (2).ext"... : the first candidate
// for which `taken` is false. The extension is what follows the last "." that
// is not the name's first character ("notes.tar.gz" gives "notes.tar (1).gz",
// ".profile" gives ".profile (1)").
std::string free_file_name(std::string_view name, const std::function<bool(const std::string&)>& taken);

// Picks the path in `folder` (created when missing) for `suggested` and
// reserves it by creating it empty, exclusively, so that two downloads never
// pick the same name and nothing existing is ever written over. The caller
// lets the download write the reserved file.
Result<std::string> reserve_download_path(const std::string& folder, std::string_view suggested);

}  // namespace quorvane
