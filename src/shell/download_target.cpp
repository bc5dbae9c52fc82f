#include "shell/download_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folders.h"

namespace quorvane {

std::string safe_file_name(std::string_view suggested) {
  std::string name;
  name.reserve(suggested.size());
  for (const char c : suggested) {
    const auto byte = static_cast<unsigned char>(c);
    name.push_back(c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F ? '_' : c);
  }
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

std::string free_file_name(std::string_view name,
                           const std::function<bool(const std::string&)>& taken) {
  std::string candidate(name);
  if (!taken(candidate)) return candidate;
  const auto dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view stem = has_extension ? name.substr(0, dot) : name;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
  for (unsigned long number = 1;; ++number) {
    candidate = std::string(stem) + " (" + std::to_string(number) + ")" + std::string(extension);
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
  free_file_name(name, taken);
  if (error_number != 0) return fail(platform::os_error_text(error_number));
  return reserved;
}

}  // namespace quorvane
