#pragma once
// The Content-Security-Policy header of one response: the configured policy
// plus the page's hash sources and a fresh nonce per style placeholder.
#include <span>
#include <string>
#include <string_view>

#include "main/assets.h"
#include "main/result.h"
#include "shell/nonce.h"

namespace quorvane {

// The placeholder the page's style element carries as its nonce.
inline constexpr std::string_view kStyleNoncePlaceholder = "__STYLE_NONCE__";

// Replaces every kStyleNoncePlaceholder in page_text, first to last, with a
// newly drawn nonce, and returns the header value: each directive of
// policy_text ("name source source; name ...") in its order, with
// "script-src" and "style-src" (created at the end when absent) given
// "'self'" unless present, then "'nonce-N'" per replaced placeholder
// (style-src only), then the hash sources of their kind in the given order.
// A directive that gains no nonce and no hash is written as it was.
// Directives are joined by "; ". Fails only when no nonce can be drawn; the
// page text is then left as it was.
Result<std::string> build_policy(std::string_view policy_text, std::string& page_text,
                                 std::span<const HashSource> hashes, NonceSource& nonces);

}  // namespace quorvane
