#include "shell/nonce.h"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace quorvane {

bool fill_secure_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    // Flags 0: the urandom pool, blocking only until the kernel's generator
    // has been seeded once after boot, so every draw is unpredictable.
    const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    filled += static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<std::uint64_t> SystemNonceSource::next() {
  std::uint8_t bytes[sizeof(std::uint64_t)];
  if (!fill_secure_random(bytes)) return std::nullopt;
  std::uint64_t number = 0;
  std::memcpy(&number, bytes, sizeof number);
  return number;
}

std::string nonce_text(std::uint64_t number) { return std::to_string(number); }

}  // namespace quorvane
