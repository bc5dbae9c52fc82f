#pragma once
// Generated notebooks in the page's stored form (the JSON text under
// zephyrlume_data_v1), built the way bench/page builds its notebook: about
// 1 KB of words per page, a bold run and links to two child pages, so that
// nearly every page is linked and about one in a hundred is not.
#include <string>
#include <string_view>

namespace host_page {

// One page holds this word and no other page holds a `z`, so typing `z` into
// the empty search box matches exactly one page.
inline constexpr std::string_view kNarrowWord = "zigzag";

// Ids of the two extra pages of notebook_with_long_pages.
inline constexpr std::string_view kLongWordId = "long-word";
inline constexpr std::string_view kLongWordsId = "long-words";

// `page_count` pages, "home" and ids p1700000000001...; every title starts
// with "Page ", so typing `p` matches every page.
std::string generated_notebook(int page_count);

// The same notebook plus two pages: one whose body is a single run of
// `run_bytes` letters without a space, and one holding the same bytes with
// every eighth replaced by a space.
std::string notebook_with_long_pages(int page_count, std::size_t run_bytes);

}  // namespace host_page
