#pragma once
// UTF-8 validation that reports where and how a text stops being UTF-8, in
// the terms of the Unicode standard's maximal subparts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

struct Utf8Error {
  std::size_t valid_up_to = 0;  // index of the first byte of the bad sequence
  // Length of the maximal subpart (1 to 3 bytes) that is invalid; nothing when
  // the text ends inside a sequence that more bytes could still complete.
  std::optional<std::size_t> invalid_length;
};

// The first place where the bytes are not UTF-8, or nothing when they all are.
std::optional<Utf8Error> find_utf8_error(std::string_view bytes);

// True when the bytes are all UTF-8: the fast (SIMD) check, which says
// nothing of where a text goes wrong.
bool is_utf8(std::string_view bytes);

// Appends the bytes to `out` when they are all UTF-8; otherwise answers the
// first error, as find_utf8_error does, and what `out` holds is of no use.
// Valid text costs one fast check and one copy, block by block.
std::optional<Utf8Error> append_if_utf8(std::string_view bytes, std::string& out);

// Length of the well-formed sequence at the front of `rest` (1 to 4 bytes),
// or 0 when the bytes there are not one (or `rest` is empty).
std::size_t well_formed_sequence_length(std::string_view rest);

// "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
std::string describe_utf8_error(const Utf8Error& error);

// The bytes with every maximal invalid subpart replaced by U+FFFD, for
// showing a text that must itself stay UTF-8.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quorvane
