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
// page addresses are allowed, blob: addresses of the page origin are
// downloaded, everything else (other origins, file: addresses of dropped
// files, javascript:, data:, and the empty documents about:blank and
// about:srcdoc) is refused. WebKit asks the same question for the window and
// for its frames without saying which one asks, and an empty document in
// the window would unload the page for good; the page has no frames of its
// own that need one.
NavigationVerdict judge_navigation(std::string_view uri);

}  // namespace quorvane
