#include "platform/folders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

#include "main/utf8.h"

namespace quorvane::platform {
namespace {

std::optional<std::string> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return std::string(value);
}

std::optional<std::string> home_folder() { return absolute_variable("HOME"); }

// Folder from $VARIABLE when it is absolute, else from $HOME/fallback.
std::optional<std::string> xdg_folder(const char* variable, std::string_view fallback) {
  if (auto value = absolute_variable(variable)) return value;
  if (auto home = home_folder()) return join_path(*home, fallback);
  return std::nullopt;
}

bool is_folder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string parent_of(const std::string& path) {
  std::size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // trailing slashes name the same folder
  std::size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// One folder level; an existing folder, or one another process has just made,
// counts as made.
int make_one(const std::string& path, mode_t mode) {
  if (::mkdir(path.c_str(), mode) == 0) return 0;
  int error = errno;
  if (error != ENOENT && is_folder(path)) return 0;
  return error;
}

int make_all(const std::string& path, mode_t mode) {
  if (path.empty()) return ENOENT;
  int error = make_one(path, mode);
  if (error != ENOENT) return error;
  std::string parent = parent_of(path);
  if (parent.empty() || parent == path) return error;
  if (int parent_error = make_all(parent, mode); parent_error != 0) return parent_error;
  return make_one(path, mode);
}

// The value of one line of user-dirs.dirs: KEY="$HOME/rest" or KEY="/abs".
std::optional<std::string> user_dir_value(std::string_view line, std::string_view key) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return std::nullopt;
  line.remove_prefix(start);
  if (line.substr(0, key.size()) != key) return std::nullopt;
  line.remove_prefix(key.size());
  if (line.empty() || line[0] != '=') return std::nullopt;
  line.remove_prefix(1);
  if (line.size() < 2 || line[0] != '"') return std::nullopt;
  std::size_t close = line.rfind('"');
  if (close == 0) return std::nullopt;
  std::string_view quoted = line.substr(1, close - 1);
  std::string value;
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    if (quoted[i] == '\\' && i + 1 < quoted.size()) ++i;
    value += quoted[i];
  }
  if (value.rfind("$HOME", 0) == 0) {
    std::string_view rest = std::string_view(value).substr(5);
    if (!rest.empty() && rest[0] != '/') return std::nullopt;
    auto home = home_folder();
    if (!home) return std::nullopt;
    // "$HOME" or "$HOME/" alone is how the file says the folder is turned off.
    if (rest.find_first_not_of('/') == std::string_view::npos) return std::nullopt;
    return *home + std::string(rest);
  }
  if (value.empty() || value[0] != '/') return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::string> roaming_app_data_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::string> local_app_data_folder() {
  return xdg_folder("XDG_STATE_HOME", ".local/state");
}

Result<std::optional<std::string>> web_view_data_folder(const std::string& identifier) {
  const auto local = local_app_data_folder();
  if (!local) return std::optional<std::string>{};
  std::string folder = join_path(*local, identifier);
  if (auto created = create_private_folder_all(folder); !created) return fail(created.error());
  return std::optional<std::string>(std::move(folder));
}

std::optional<std::string> download_folder() {
  if (auto config = xdg_folder("XDG_CONFIG_HOME", ".config")) {
    std::ifstream file(join_path(*config, "user-dirs.dirs"));
    std::string line;
    std::optional<std::string> found;
    while (std::getline(file, line)) {
      if (!line.empty() && line[0] == '#') continue;
      // The last assignment wins, as when the file is sourced by a shell.
      if (auto value = user_dir_value(line, "XDG_DOWNLOAD_DIR")) found = std::move(value);
    }
    if (found) return found;
  }
  if (auto home = home_folder()) return join_path(*home, "Downloads");
  return std::nullopt;
}

std::string join_path(std::string folder, std::string_view component) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += component;
  return folder;
}

Result<void> create_folder_all(const std::string& path) {
  if (int error = make_all(path, 0777); error != 0) return fail(os_error_text(error));
  return {};
}

Result<void> create_private_folder_all(const std::string& path) {
  // mkdir's mode is only narrowed by the umask, so 0700 stays 0700 without
  // touching the process-wide umask that other threads read.
  if (int error = make_all(path, 0700); error != 0) return fail(os_error_text(error));
  return {};
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // GNU strerror_r: may return a static text instead of filling the buffer.
  const char* message = ::strerror_r(error_number, buffer, sizeof buffer);
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(error_number) + ")";
}

bool is_valid_utf8(std::string_view bytes) { return is_utf8(bytes); }

}  // namespace quorvane::platform
