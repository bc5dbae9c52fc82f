/*
 * Sorts a navigation target into allow, download or refuse, using only whether the address, or its
 * part after a blob: prefix, is a page address.
 */
#include "shell/navigation.h"

#include "shell/asset_server.h"

namespace quorvane {

bool is_page_address(std::string_view uri) { return address_after_origin(uri).has_value(); }

NavigationVerdict judge_navigation(std::string_view uri) {
  if (is_page_address(uri)) return NavigationVerdict::Allow;
  constexpr std::string_view kBlob = "blob:";
  // The prefix test is case-sensitive, so "BLOB:" before a page address is refused.
  if (uri.substr(0, kBlob.size()) == kBlob && is_page_address(uri.substr(kBlob.size()))) {
    return NavigationVerdict::Download;
  }
  return NavigationVerdict::Refuse;
}

}  // namespace quorvane
