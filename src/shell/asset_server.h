#pragma once
// Answers every request under the page origin from the embedded asset table.
//
// WebKit cannot serve https from memory, so the page lives under a custom
// scheme that the shell registers as secure and CORS-enabled
// (webkit_security_manager_register_uri_scheme_as_secure / _as_cors_enabled)
// and answers through webkit_web_context_register_uri_scheme.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "main/config.h"
#include "shell/nonce.h"

namespace quorvane {

inline constexpr std::string_view kPageScheme = "zephyrlume";
inline constexpr std::string_view kPageHost = "localhost";
// Scheme and host, no path: also the Access-Control-Allow-Origin value.
inline constexpr std::string_view kPageOrigin = "zephyrlume://localhost";
// Where the main window navigates to.
inline constexpr std::string_view kPageRootUri = "zephyrlume://localhost/";

struct AssetResponse {
  int status = 200;
  // For webkit_uri_scheme_response_set_content_type ("text/html").
  std::string content_type;
  // For webkit_uri_scheme_response_set_http_headers, in this order:
  // "Content-Security-Policy" (when a policy is configured) and
  // "Access-Control-Allow-Origin".
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// What the asset server reads. from_config gives the program's own table;
// tests can hand in a table of their own.
struct AssetSource {
  std::function<std::optional<std::span<const std::uint8_t>>(std::string_view key)> asset;
  std::function<std::span<const HashSource>(std::string_view key)> asset_hashes;
  std::span<const HashSource> global_hashes;
  std::string_view policy;  // empty: no policy configured

  static AssetSource from_config(const AppConfig& config);
};

// Answers one request. `uri` is the whole request address exactly as
// webkit_uri_scheme_request_get_uri gives it (still percent-encoded, with
// query and fragment), e.g. "zephyrlume://localhost/index.html?x#y".
// Every address under kPageOrigin is answered with status 200 and the page;
// an address of another host gets 404 with a short text/plain body, and 500
// when no nonce could be drawn. Decompresses afresh on every call; a stored
// asset that does not decompress counts as absent (404 only when not even
// "/index.html" does).
AssetResponse serve_asset(const AppConfig& config, std::string_view uri, NonceSource& nonces);
AssetResponse serve_asset(const AssetSource& source, std::string_view uri, NonceSource& nonces);

// The part of `uri` after kPageOrigin (path, query, fragment), or nothing
// when the address is not under the page origin.
std::optional<std::string_view> address_after_origin(std::string_view uri);

// The asset path a request address names: up to the first "?" or "#", one
// trailing "/" removed, percent-decoded (bytes that are not UTF-8 become
// U+FFFD), "index.html" when empty, else without its leading "/".
std::string asset_request_path(std::string_view address);

// Keys tried for a path, in order: "/path", "/path.html", "/path/index.html",
// "/index.html".
std::vector<std::string> asset_lookup_keys(std::string_view path);

// Brotli-decompresses one stored stream with a fresh decoder; nothing when
// the stream is damaged or truncated.
std::optional<std::string> decompress_asset(std::span<const std::uint8_t> stored);

}  // namespace quorvane
