#pragma once
// The program's icon, drawn in code at any size: one design for the window
// icon and for the installed icon theme.
#include <cstdint>
#include <vector>

namespace quorvane {

// size x size pixels, 4 samples per pixel (red, green, blue, alpha, not
// premultiplied), rows from the top. Edges are anti-aliased, so alpha is
// partial there.
std::vector<std::uint8_t> draw_icon(int size);

}  // namespace quorvane
