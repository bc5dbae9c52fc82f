#include "shell/nonce.h"

#include <cerrno>
#include <cstring>

#include <sys/random.h>

namespace quorvane {

std::optional<std::uint64_t> SystemNonceSource::next() {
  unsigned char bytes[sizeof(std::uint64_t)];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    // Flags 0: the urandom pool, blocking only until the kernel's generator
    // has been seeded once after boot, so every nonce is unpredictable.
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  std::uint64_t number = 0;
  std::memcpy(&number, bytes, sizeof number);
  return number;
}

std::string nonce_text(std::uint64_t number) { return std::to_string(number); }

}  // namespace quorvane
