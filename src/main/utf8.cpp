#include "main/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <simdjson.h>

namespace quorvane {
namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// Allowed range of the second byte after a lead byte (Unicode Table 3-7);
// the third and fourth bytes are always 80..BF.
bool second_byte_fits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return in(second, 0xA0, 0xBF);
    case 0xED: return in(second, 0x80, 0x9F);
    case 0xF0: return in(second, 0x90, 0xBF);
    case 0xF4: return in(second, 0x80, 0x8F);
    default: return in(second, 0x80, 0xBF);
  }
}

std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (in(lead, 0xC2, 0xDF)) return 2;
  if (in(lead, 0xE0, 0xEF)) return 3;
  if (in(lead, 0xF0, 0xF4)) return 4;
  return 0;  // 80..C1 and F5..FF never start a sequence
}

// Stored notebooks are mostly ASCII and can be megabytes: skip ASCII in
// blocks, as a byte-wise pass would cost more than the read it checks.
std::size_t skip_ascii_words(const char* data, std::size_t at, std::size_t size) {
  while (at + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, data + at, 8);
    if ((word & 0x8080808080808080ULL) != 0) break;
    at += 8;
  }
  return at;
}

#if defined(__SSE2__)
#define QUORVANE_ASCII_SIMD 1
std::size_t skip_ascii_sse2(const char* data, std::size_t at, std::size_t size) {
  while (at + 64 <= size) {
    const auto* block = reinterpret_cast<const __m128i*>(data + at);
    const __m128i any = _mm_or_si128(
        _mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
        _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
    at += 64;
  }
  return skip_ascii_words(data, at, size);
}
#endif

std::size_t skip_ascii(const char* data, std::size_t at, std::size_t size) {
#if defined(QUORVANE_ASCII_SIMD)
  return skip_ascii_sse2(data, at, size);
#else
  return skip_ascii_words(data, at, size);
#endif
}

struct Scan {
  std::size_t at;
  std::optional<Utf8Error> error;
};

// Checks from `at` until at least `stop` (a sequence begun before `stop` is
// followed to its end), or up to the first error.
Scan scan(std::string_view bytes, std::size_t at, std::size_t stop) {
  const std::size_t size = bytes.size();
  const char* data = bytes.data();
  while (at < stop) {
    at = skip_ascii(data, at, stop);
    if (at >= stop) break;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = sequence_length(lead);
    if (length == 0) return {at, Utf8Error{at, 1}};
    // Count how far the bytes after the lead stay a prefix of a well-formed
    // sequence; that prefix is the maximal subpart.
    std::size_t good = 1;
    while (good < length) {
      if (at + good >= size) return {at, Utf8Error{at, std::nullopt}};
      const auto next = static_cast<unsigned char>(bytes[at + good]);
      const bool fits = good == 1 ? second_byte_fits(lead, next) : in(next, 0x80, 0xBF);
      if (!fits) return {at, Utf8Error{at, good}};
      ++good;
    }
    at += length;
  }
  return {at, std::nullopt};
}

}  // namespace

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) {
  return scan(bytes, 0, bytes.size()).error;
}

bool is_utf8(std::string_view bytes) {
  return simdjson::validate_utf8(bytes.data(), bytes.size());
}

std::optional<Utf8Error> append_if_utf8(std::string_view bytes, std::string& out) {
  // Small blocks, each checked in the copy just written: the check then
  // reads from the nearest cache, and costs a fraction of a separate pass
  // over a large text. Blocks end on a character boundary, so valid text is
  // valid in every block; the exact (and slower) scan runs only to describe
  // a text that is not.
  constexpr std::size_t kBlock = 4 * 1024;
  const std::size_t size = bytes.size();
  out.reserve(out.size() + size);
  std::size_t at = 0;
  while (at < size) {
    std::size_t end = std::min(size, at + kBlock);
    for (int back = 0; back < 3 && end < size && end > at && is_continuation(bytes[end]); ++back) {
      --end;
    }
    const std::size_t copied_from = out.size();
    out.append(bytes.data() + at, end - at);
    if (!is_utf8(std::string_view(out).substr(copied_from))) {
      if (auto error = find_utf8_error(bytes)) return error;
      // The two checks agree on every input; should they not, the exact
      // one decides.
      out.append(bytes.data() + end, size - end);
      return std::nullopt;
    }
    at = end;
  }
  return std::nullopt;
}

std::size_t well_formed_sequence_length(std::string_view rest) {
  if (rest.empty()) return 0;
  const auto lead = static_cast<unsigned char>(rest[0]);
  const std::size_t length = sequence_length(lead);
  if (length == 0 || rest.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(rest[i]);
    if (!(i == 1 ? second_byte_fits(lead, next) : in(next, 0x80, 0xBF))) return 0;
  }
  return length;
}

std::string describe_utf8_error(const Utf8Error& error) {
  if (error.invalid_length) {
    return "invalid utf-8 sequence of " + std::to_string(*error.invalid_length) +
           " bytes from index " + std::to_string(error.valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to);
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (true) {
    auto error = find_utf8_error(bytes);
    if (!error) {
      out.append(bytes);
      return out;
    }
    out.append(bytes.substr(0, error->valid_up_to));
    out.append("\xEF\xBF\xBD");
    if (!error->invalid_length) return out;
    bytes.remove_prefix(error->valid_up_to + *error->invalid_length);
  }
}

}  // namespace quorvane
