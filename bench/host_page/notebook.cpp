/*
 * Builds notebooks as JSON text of the form {"pages": {id: page}}. generated_pages fills an
 * insertion-ordered object with one page per index, drawing words and times from a fixed-seed
 * generator so repeated calls give the same text. Each page's content is two divs: the first holds
 * the first 450 bytes of words, a bold word and links to the pages at 2i+1 and 2i+2, and the
 * second holds the rest. notebook_with_long_pages appends two pages after the generated ones, and
 * dump wraps the pages object before serialising.
 */
#include "notebook.h"

#include <array>
#include <cmath>
#include <nlohmann/json.hpp>

namespace host_page {
namespace {

constexpr std::array<std::string_view, 19> kWords = {
    "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
    "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua"};

// The page benchmark's generator works in doubles; doing the same here gives
// the very same notebook.
struct Random {
  double seed = 12345;
  double next() {
    // fmod keeps seed in [0, 2^31), so next() returns a value in [0, 1).
    seed = std::fmod(seed * 1103515245.0 + 12345.0, 2147483648.0);
    return seed / 2147483648.0;
  }
};

std::string id_of(int index) {
  // Index 0 becomes "home" and index 3 becomes "p1700000000003".
  return index == 0 ? std::string("home") : "p" + std::to_string(1700000000000LL + index);
}

std::string link_to(int index) {
  return "<span class=\"link-word pulse\" data-id=\"" + id_of(index) +
         "\" contenteditable=\"false\">" + std::string(kWords[index % kWords.size()]) + "</span>";
}

nlohmann::ordered_json generated_pages(int page_count) {
  Random random;
  constexpr double kStart = 1700000000000.0;
  nlohmann::ordered_json pages = nlohmann::ordered_json::object();
  for (int index = 0; index < page_count; ++index) {
    std::string body;
    // Words are appended until there are at least 900 bytes, so body.substr(450) below stays in
    // range.
    while (body.size() < 900) {
      // Because next() is below 1, the floor lands in 0..18, a valid kWords index.
      body += kWords[static_cast<std::size_t>(std::floor(random.next() * kWords.size()))];
      body += ' ';
    }
    // The middle page gets kNarrowWord in front; with 10 pages, that is index 5.
    if (index == page_count / 2) body = std::string(kNarrowWord) + " " + body;
    std::string links;
    for (const int child : {2 * index + 1, 2 * index + 2}) {
      // Children past the last page are skipped, and so are those ending in 37 modulo 100, such as
      // 37 and 137. Those pages are left without any link to them.
      if (child >= page_count || child % 100 == 37) continue;
      if (!links.empty()) links += ' ';
      links += link_to(child);
    }
    const std::string word(kWords[index % kWords.size()]);
    const std::string content = "<div>" + body.substr(0, 450) + "<b>" + word + "</b> " + links +
                                "</div><div>" + body.substr(450) + "</div>";
    const std::string id = id_of(index);
    pages[id] = {{"id", id},
                 {"title", "Page " + std::to_string(index) + " " + word},
                 {"content", content},
                 {"updated", kStart + std::floor(random.next() * 1000000.0)}};
  }
  return pages;
}

std::string dump(nlohmann::ordered_json pages) {
  nlohmann::ordered_json notebook = nlohmann::ordered_json::object();
  notebook["pages"] = std::move(pages);
  return notebook.dump();
}

}  // namespace

std::string generated_notebook(int page_count) { return dump(generated_pages(page_count)); }

std::string notebook_with_long_pages(int page_count, std::size_t run_bytes) {
  nlohmann::ordered_json pages = generated_pages(page_count);
  std::string run(run_bytes, 'a');
  // The letters cycle through a to z, so 30 bytes give "abc…z" followed by "abcd".
  for (std::size_t at = 0; at < run_bytes; ++at) run[at] = static_cast<char>('a' + at % 26);
  std::string words = run;
  // Positions 7, 15, 23 and so on become spaces, which leaves words of seven letters.
  for (std::size_t at = 7; at < run_bytes; at += 8) words[at] = ' ';
  pages[std::string(kLongWordId)] = {{"id", kLongWordId},
                                     {"title", "One long word"},
                                     {"content", "<div>" + run + "</div>"},
                                     {"updated", 1700000000000.0}};
  pages[std::string(kLongWordsId)] = {{"id", kLongWordsId},
                                      {"title", "The same bytes as words"},
                                      {"content", "<div>" + words + "</div>"},
                                      {"updated", 1700000000000.0}};
  return dump(std::move(pages));
}

}  // namespace host_page
