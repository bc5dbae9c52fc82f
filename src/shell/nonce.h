#pragma once
// Style nonces: one fresh 64-bit number per placeholder in every response.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvane {

// Where nonces come from. The asset server takes one by reference so that
// tests can hand in a predictable double.
class NonceSource {
 public:
  virtual ~NonceSource() = default;
  // A new number, or nothing when no secure randomness can be had (the
  // caller then refuses to answer rather than send a guessable nonce).
  virtual std::optional<std::uint64_t> next() = 0;
};

// The kernel's random source through getrandom(2): secure from the first
// call, no state kept in the process.
class SystemNonceSource final : public NonceSource {
 public:
  std::optional<std::uint64_t> next() override;
};

// Fills `out` from getrandom(2); false when the kernel gives no randomness.
bool fill_secure_random(std::span<std::uint8_t> out);

// Decimal text without leading zeros: 1 to 20 digits.
std::string nonce_text(std::uint64_t number);

}  // namespace quorvane
