/*
 * Turns a name a page suggests into one file name that fits kMaxFileNameBytes, picks a numbered
 * variant when that name is taken, and reserves it in the folder. safe_file_name replaces
 * separators and control bytes, and fit_file_name trims only the stem. free_file_name asks its
 * predicate about each candidate in turn, and reserve_download_path's predicate creates the file
 * exclusively, so testing a name and claiming it are one step.
 */
#include "shell/download_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"

namespace quorvane {

namespace {

struct SplitName {
  std::string_view stem;
  std::string_view extension;  // with its ".", or empty
};

SplitName split_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  // A dot at position 0 belongs to the stem, so ".profile" has no extension.
  if (dot == std::string_view::npos || dot == 0) return {name, {}};
  return {name.substr(0, dot), name.substr(dot)};
}

// The longest front of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view cut_on_character(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string fit_file_name(std::string_view stem, std::string_view suffix,
                          std::string_view extension, std::size_t limit) {
  const std::size_t fixed = suffix.size() + extension.size();
  if (stem.size() + fixed <= limit) {
    return std::string(stem) + std::string(suffix) + std::string(extension);
  }
  // When the suffix and extension fill the limit, or the kept stem would be empty, the whole
  // joined name is cut and the extension may be lost.
  if (fixed < limit) {
    const std::string_view kept = cut_on_character(stem, limit - fixed);
    if (!kept.empty()) return std::string(kept) + std::string(suffix) + std::string(extension);
  }
  const std::string whole = std::string(stem) + std::string(suffix) + std::string(extension);
  return std::string(cut_on_character(whole, limit));
}

std::string safe_file_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    name.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c);
  }
  if (name.empty() || name == "." || name == "..") return "download";
  const SplitName parts = split_extension(name);
  return fit_file_name(parts.stem, "", parts.extension);
}

std::string free_file_name(std::string_view name,
                           const std::function<bool(const std::string&)>& taken) {
  const SplitName parts = split_extension(name);
  std::string candidate = fit_file_name(parts.stem, "", parts.extension);
  if (!taken(candidate)) return candidate;
  // Ends only when `taken` answers false for some number.
  for (unsigned long number = 1;; ++number) {
    candidate = fit_file_name(parts.stem, " (" + std::to_string(number) + ")", parts.extension);
    if (!taken(candidate)) return candidate;
  }
}

Result<std::string> reserve_download_path(const std::string& folder, std::string_view suggested) {
  if (auto created = platform::create_folder_all(folder); !created) return fail(created.error());
  const std::string name = safe_file_name(suggested);
  int error_number = 0;
  std::string reserved;
  const auto taken = [&](const std::string& candidate) {
    const std::string path = platform::join_path(folder, candidate);
    // O_EXCL fails with EEXIST on any existing entry, so a file is never opened over.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor >= 0) {
      ::close(descriptor);
      reserved = path;
      return false;
    }
    if (errno == EEXIST) return true;
    // Any other failure ends the search: report it rather than loop.
    error_number = errno;
    return false;
  };
  // The chosen name comes back through `reserved` or `error_number`, both set inside `taken`.
  free_file_name(name, taken);
  if (error_number != 0) return fail(platform::os_error_text(error_number));
  return reserved;
}

}  // namespace quorvane
