#include "shell/navigation.h"

#include "shell/asset_server.h"

namespace quorvane {

bool is_page_address(std::string_view uri) {
  if (uri.substr(0, kPageOrigin.size()) != kPageOrigin) return false;
  const std::string_view rest = uri.substr(kPageOrigin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

NavigationVerdict judge_navigation(std::string_view uri) {
  if (is_page_address(uri)) return NavigationVerdict::Allow;
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Allow;
  constexpr std::string_view kBlob = "blob:";
  if (uri.substr(0, kBlob.size()) == kBlob && is_page_address(uri.substr(kBlob.size()))) {
    return NavigationVerdict::Download;
  }
  return NavigationVerdict::Refuse;
}

}  // namespace quorvane
