#include "main/utf8.h"

#include <cstdint>
#include <cstring>

namespace quorvane {
namespace {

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

}  // namespace

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  const char* data = bytes.data();
  while (at < size) {
    // Stored notebooks are mostly ASCII: skip it a word pair at a time, as a
    // byte-wise pass alone would cost more than the read it checks.
    while (at + 16 <= size) {
      std::uint64_t first, second;
      std::memcpy(&first, data + at, 8);
      std::memcpy(&second, data + at + 8, 8);
      if (((first | second) & 0x8080808080808080ULL) != 0) break;
      at += 16;
    }
    if (at >= size) break;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const std::size_t length = sequence_length(lead);
    if (length == 0) return Utf8Error{at, 1};
    // Count how far the bytes after the lead stay a prefix of a well-formed
    // sequence; that prefix is the maximal subpart.
    std::size_t good = 1;
    while (good < length) {
      if (at + good >= size) return Utf8Error{at, std::nullopt};
      const auto next = static_cast<unsigned char>(bytes[at + good]);
      const bool fits = good == 1 ? second_byte_fits(lead, next) : in(next, 0x80, 0xBF);
      if (!fits) return Utf8Error{at, good};
      ++good;
    }
    at += length;
  }
  return std::nullopt;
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
