#pragma once
// Where the web view may go: only the page origin. A blob: address of the
// page origin (the page's JSON and Markdown exports) becomes a download.
#include <string_view>

namespace quorvane {

enum class NavigationVerdict { Allow, Download, Refuse };

// True for an address on the page origin itself: the origin followed by
// nothing, "/", "?" or "#".
bool is_page_address(std::string_view uri);

// The rule for a navigation to `uri` (in a frame or a new window alike):
// page addresses and the empty documents about:blank and about:srcdoc are
// allowed, blob: addresses of the page origin are downloaded, everything else
// (other origins, file: addresses of dropped files, javascript:, data:) is
// refused.
NavigationVerdict judge_navigation(std::string_view uri);

}  // namespace quorvane
