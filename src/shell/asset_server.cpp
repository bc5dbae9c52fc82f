/*
 * Serves bundled pages to the web view. A URI under kPageOrigin becomes a decoded relative path,
 * and that path becomes four lookup keys. The first stored asset that Brotli-decompresses cleanly
 * is returned with status 200. HTML bodies also get a Content-Security-Policy header from
 * build_policy, and every response, errors included, allows kPageOrigin.
 */
#include "shell/asset_server.h"

#include <array>
#include <memory>

#include <brotli/decode.h>

#include "main/utf8.h"
#include "shell/policy.h"

namespace quorvane {
namespace {

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// A "%" not followed by two hex digits stays as it is, as browsers keep it.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound keeps both hex digits inside the text: "%41" gives "A", while a trailing "%4" or a
    // "%zz" is copied as it stands.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

struct DecoderRelease {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};

AssetResponse plain_response(int status, std::string body) {
  AssetResponse response;
  response.status = status;
  response.content_type = "text/plain";
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  response.body = std::move(body);
  return response;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::optional<std::string_view> address_after_origin(std::string_view uri) {
  if (uri.substr(0, kPageOrigin.size()) != kPageOrigin) return std::nullopt;
  std::string_view rest = uri.substr(kPageOrigin.size());
  // "zephyrlume://localhost.example/" or "...localhost:8080/" is another origin.
  if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') {
    return std::nullopt;
  }
  return rest;
}

std::string asset_request_path(std::string_view address) {
  // Query and fragment are cut off; find_first_of gives npos when neither is present, and the min
  // then keeps the whole address.
  std::string_view path = address.substr(0, std::min(address.find_first_of("?#"), address.size()));
  // One trailing slash goes, so "/docs/" and "/docs" both end as "docs"; "/" alone ends empty and
  // is answered as index.html.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  // Percent-decoding can produce bytes that are not UTF-8; utf8_lossy turns them into U+FFFD so
  // the path stays UTF-8.
  std::string decoded = utf8_lossy(percent_decode(path));
  if (decoded.empty()) return "index.html";
  if (decoded.front() == '/') decoded.erase(0, 1);
  return decoded;
}

std::vector<std::string> asset_lookup_keys(std::string_view path) {
  const std::string key = "/" + std::string(path);
  // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and last "/index.html", so a
  // path matching nothing falls back to the root page.
  return {key, key + ".html", key + "/index.html", "/index.html"};
}

std::optional<std::string> decompress_asset(std::span<const std::uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, DecoderRelease> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::string output;
  std::array<std::uint8_t, 64 * 1024> chunk;
  std::size_t available_in = stored.size();
  const std::uint8_t* next_in = stored.data();
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // available_out is what the call left unused, so the difference is the number of bytes it
    // wrote into chunk this round.
    output.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the stored asset is not
        // what the build wrote.
        if (available_in != 0) return std::nullopt;
        return output;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

// The lambdas hold config by reference, so the AssetSource must not outlive it.
AssetSource AssetSource::from_config(const AppConfig& config) {
  return AssetSource{
      [&config](std::string_view key) { return config.asset(key); },
      [&config](std::string_view key) { return config.asset_hashes(key); },
      config.global_hashes(),
      config.content_security_policy(),
  };
}

AssetResponse serve_asset(const AppConfig& config, std::string_view uri, NonceSource& nonces) {
  return serve_asset(AssetSource::from_config(config), uri, nonces);
}

AssetResponse serve_asset(const AssetSource& source, std::string_view uri, NonceSource& nonces) {
  const auto address = address_after_origin(uri);
  if (!address) return plain_response(404, "not found");

  const std::string path = asset_request_path(*address);
  std::string key;
  std::optional<std::string> body;
  // A stored asset that fails to decompress does not end the search; the next candidate is tried.
  for (auto& candidate : asset_lookup_keys(path)) {
    const auto stored = source.asset(candidate);
    if (!stored) continue;
    body = decompress_asset(*stored);
    if (body) {
      key = std::move(candidate);
      break;
    }
  }
  if (!body) return plain_response(404, "not found");

  AssetResponse response;
  response.status = 200;
  response.content_type = "text/html";
  // Only keys ending in .html get a policy header, and only when a policy is configured; the
  // asset's own hashes come before the global ones.
  if (ends_with(key, ".html") && !source.policy.empty()) {
    std::vector<HashSource> hashes;
    const auto own = source.asset_hashes(key);
    const auto& global = source.global_hashes;
    hashes.insert(hashes.end(), own.begin(), own.end());
    hashes.insert(hashes.end(), global.begin(), global.end());
    auto header = build_policy(source.policy, *body, hashes, nonces);
    // A policy that cannot be built turns the whole response into a 500 carrying the error text.
    if (!header) return plain_response(500, header.error());
    response.headers.emplace_back("Content-Security-Policy", std::move(header.value()));
  }
  response.headers.emplace_back("Access-Control-Allow-Origin", std::string(kPageOrigin));
  response.body = std::move(*body);
  return response;
}

}  // namespace quorvane
