#pragma once
// The debug form of a text, as the fatal report shows error texts.
#include <string>
#include <string_view>

namespace quorvane {

// The text between double quotes: \" and \\ escaped; NUL, tab, CR and LF as
// \0 \t \r \n; every other unprintable character (controls, format
// characters, separators other than the space, private-use and unassigned
// code points) and every combining mark as \u{hex} (lower-case, no leading
// zeros). Single quotes and all other printable characters, non-ASCII
// letters included, stay. Bytes that are not UTF-8 are written as \xNN.
std::string debug_form(std::string_view text);

}  // namespace quorvane
