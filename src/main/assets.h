#pragma once
// The asset table fixed at build time: the embedded page, stored
// Brotli-compressed, and the hash sources of its inline script. The build
// step in tools/ generates the definitions from dist/index.html.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quorvane {

enum class HashKind { Script, Style };

struct HashSource {
  HashKind kind;
  std::string_view source;  // e.g. 'sha256-...' (53 characters for SHA-256)
};

// Compressed bytes of the asset under an exact key ("/index.html"), or nothing.
std::optional<std::span<const std::uint8_t>> embedded_asset(std::string_view key);
// Hash sources of the asset under an exact key; empty for any other key.
std::span<const HashSource> embedded_asset_hashes(std::string_view key);
// Hash sources that apply to every asset (none for this program).
std::span<const HashSource> embedded_global_hashes();

}  // namespace quorvane
