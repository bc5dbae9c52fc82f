#pragma once
// A nonce source for tests: hands out the numbers it was given, in order,
// then nothing.
#include <cstdint>
#include <deque>
#include <optional>

#include "shell/nonce.h"

namespace quorvane::testing_support {

class ListedNonces final : public NonceSource {
 public:
  explicit ListedNonces(std::deque<std::uint64_t> numbers) : numbers_(std::move(numbers)) {}
  std::optional<std::uint64_t> next() override {
    if (numbers_.empty()) return std::nullopt;
    const auto number = numbers_.front();
    numbers_.pop_front();
    ++drawn_;
    return number;
  }
  int drawn() const { return drawn_; }

 private:
  std::deque<std::uint64_t> numbers_;
  int drawn_ = 0;
};

}  // namespace quorvane::testing_support
