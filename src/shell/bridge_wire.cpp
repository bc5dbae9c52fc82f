#include "shell/bridge_wire.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "shell/reply_json.h"

namespace quorvane {
namespace {

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
  auto where = object.find(name);
  if (where == object.end() || !where->is_string()) return std::nullopt;
  return where->get<std::string>();
}

// Puts the unpaired surrogates back where the engine wrote U+FFFD, in their
// three-byte form; false when the list does not fit the text. The list is in
// the order of the text, so each count goes on from the last surrogate
// instead of from the start: one pass over the text in all.
bool restore_surrogates(std::string& text, const nlohmann::json& surrogates) {
  if (!surrogates.is_array()) return false;
  std::size_t counted_bytes = 0;  // the text up to here holds `counted_units`
  std::size_t counted_units = 0;
  for (const auto& entry : surrogates) {
    if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number_unsigned() ||
        !entry[1].is_number_unsigned()) {
      return false;
    }
    const auto index = entry[0].get<std::uint64_t>();
    const auto unit = entry[1].get<std::uint64_t>();
    if (unit < 0xD800 || unit > 0xDFFF || index < counted_units) return false;
    const auto step = utf8_length_of_utf16_prefix(std::string_view(text).substr(counted_bytes),
                                                  index - counted_units);
    if (!step) return false;
    const std::size_t at = counted_bytes + *step;
    if (text.compare(at, 3, "\xEF\xBF\xBD") != 0) return false;
    text[at] = static_cast<char>(0xE0 | (unit >> 12));
    text[at + 1] = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
    text[at + 2] = static_cast<char>(0x80 | (unit & 0x3F));
    counted_bytes = at + 3;
    counted_units = index + 1;
  }
  return true;
}

// How many bytes of a word have their top bit set, when no other bit is:
// one multiplication, where a popcount would be a library call on the
// baseline instruction set.
std::size_t marked_bytes(std::uint64_t top_bits) {
  return static_cast<std::size_t>(((top_bits >> 7) * 0x0101010101010101ull) >> 56);
}

#if defined(__SSE2__)
// Sixteen bytes a step, counted in byte lanes that stay below 256.
constexpr std::size_t kChunk = 16 * 128;

// UTF-16 code units of the characters that start in kChunk bytes.
std::size_t units_in_chunk(const unsigned char* bytes) {
  const __m128i below_lead = _mm_set1_epi8(-64);  // 0x80-0xBF compare below it
  const __m128i four_lead = _mm_set1_epi8(static_cast<char>(0xF0));
  __m128i continuation = _mm_setzero_si128();
  __m128i four_byte = _mm_setzero_si128();
  for (std::size_t at = 0; at < kChunk; at += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    // Each lane that matches is all ones, -1: subtracting it counts one.
    continuation = _mm_sub_epi8(continuation, _mm_cmplt_epi8(v, below_lead));
    four_byte = _mm_sub_epi8(four_byte, _mm_cmpeq_epi8(_mm_max_epu8(v, four_lead), v));
  }
  const auto sum = [](__m128i lanes) {
    const __m128i halves = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(halves, 8)));
  };
  return kChunk - sum(continuation) + sum(four_byte);
}
#endif

}  // namespace

std::optional<std::size_t> utf8_length_of_utf16_prefix(std::string_view text, std::size_t units) {
  // A character starts at every byte that is not a continuation byte
  // (10xxxxxx) and takes two code units when it is four bytes long
  // (11110xxx). Whole words are counted at once while they fit.
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  // The notebook's text, megabytes long, goes by in chunks. A chunk holds
  // at least a third of its length in code units, so a count shorter than a
  // quarter of it (the step from one surrogate to the next) never takes one.
  while (units >= kChunk / 4 && i + kChunk <= size) {
    const std::size_t count = units_in_chunk(bytes + i);
    if (count > units) break;
    units -= count;
    i += kChunk;
  }
#endif
  while (i + 8 <= size) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    const std::uint64_t continuation = word & ~(word << 1) & kHigh;
    const std::uint64_t four_byte = word & (word << 1) & (word << 2) & (word << 3) & kHigh;
    const auto count = static_cast<std::size_t>(8 - marked_bytes(continuation) + marked_bytes(four_byte));
    if (count > units) break;
    units -= count;
    i += 8;
  }
  for (; i < size; ++i) {
    const unsigned char byte = bytes[i];
    if ((byte & 0xC0) == 0x80) continue;
    if (units == 0) break;
    const std::size_t width = byte >= 0xF0 ? 2 : 1;
    if (width > units) return std::nullopt;
    units -= width;
  }
  if (units != 0) return std::nullopt;
  return i;
}

Result<PostedBody> read_posted_body(std::string body) {
  const auto line_end = body.find('\n');
  if (line_end == std::string::npos) return fail("no line ends its head");
  nlohmann::json head =
      nlohmann::json::parse(std::string_view(body).substr(0, line_end), nullptr, false);
  if (head.is_discarded() || !head.is_object()) return fail("its head is not a JSON object");
  auto slots = head.find("slots");
  if (slots == head.end() || !slots->is_array() || slots->empty()) {
    return fail("its head has no list of slots");
  }

  PostedBody posted;
  posted.origin = string_member(head, "origin");
  auto args = head.find("args");
  posted.arguments = args == head.end() ? nlohmann::json() : std::move(*args);
  if (slots->size() > 1 && !posted.arguments.is_object()) {
    return fail("it has text members but its arguments are no object");
  }

  std::size_t at = line_end + 1;
  for (std::size_t index = 0; index < slots->size(); ++index) {
    // Named only for a failure: the save path reads a slot or two a call.
    const auto which = [index] { return "slot " + std::to_string(index); };
    const auto& slot = (*slots)[index];
    if (!slot.is_array() || slot.size() < 2 || slot.size() > 3 || !slot[1].is_number_unsigned()) {
      return fail(which() + " is not a name, a length and maybe surrogates");
    }
    const bool first = index == 0;
    if (first != slot[0].is_null() || (!first && !slot[0].is_string())) {
      return fail(which() + (first ? " is not the command name" : " names no member"));
    }
    const auto bytes =
        utf8_length_of_utf16_prefix(std::string_view(body).substr(at), slot[1].get<std::uint64_t>());
    if (!bytes) return fail("the text of " + which() + " is not as long as its length says");
    const bool last = index + 1 == slots->size();
    if (last && at + *bytes != body.size()) return fail("text follows the last slot");
    std::string text;
    if (last) {
      // The last text, the notebook's in a write, keeps the body's buffer.
      body.erase(0, at);
      text = std::move(body);
    } else {
      text = body.substr(at, *bytes);
      at += *bytes;
    }
    if (slot.size() == 3 && !restore_surrogates(text, slot[2])) {
      return fail("the surrogates of " + which() + " do not fit its text");
    }
    if (first) {
      posted.name = std::move(text);
    } else {
      const std::string& member = slot[0].get_ref<const std::string&>();
      if (posted.arguments.contains(member)) return fail("a member comes twice");
      posted.arguments[member] = std::move(text);
    }
  }
  return posted;
}

ReplyParts reply_parts(Reply reply) {
  ReplyParts parts;
  if (reply.value.is_string()) {
    parts.value = std::move(reply.value.get_ref<std::string&>());
    parts.tag = reply.success ? 's' : 'f';
  } else if (reply.value.is_null() && reply.success) {
    parts.tag = 'n';
  } else {
    parts.value = encode_json(reply.value);
    parts.tag = reply.success ? 'J' : 'F';
  }
  return parts;
}

std::string reply_body(Reply reply) {
  ReplyParts parts = reply_parts(std::move(reply));
  parts.value.push_back(parts.tag);
  return std::move(parts.value);
}

}  // namespace quorvane
