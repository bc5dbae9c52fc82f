/*
 * Rasterises the icon pixel by pixel from signed distances. For each pixel centre the distance to
 * each shape becomes a coverage from 0 to 1; the colour starts as a vertical gradient and is
 * blended toward paper by the sheet's coverage and toward ink by the marks', while the tile's
 * coverage alone becomes alpha. All shape positions and sizes are fractions of size, so every size
 * draws the same design.
 */
#include "main/icon_art.h"

#include <algorithm>
#include <cmath>

namespace quorvane {
namespace {

// Signed distance from (x, y) to a rounded rectangle centred at (cx, cy).
double rounded_box(double x, double y, double cx, double cy, double half_w, double half_h,
                   double radius) {
  // qx and qy measure how far the point lies beyond the box shrunk by the radius. At size 100, the
  // tile centre (50, 50) gives qx = qy = -25, so outside is 0, the second term is -25, and
  // subtracting the radius 22 gives -47: 47 pixels inside the edge.
  const double qx = std::abs(x - cx) - half_w + radius;
  const double qy = std::abs(y - cy) - half_h + radius;
  const double outside = std::hypot(std::max(qx, 0.0), std::max(qy, 0.0));
  return outside + std::min(std::max(qx, qy), 0.0) - radius;
}

double coverage(double distance, double pixel) {
  // Distance 0 gives half coverage, -0.5 gives full and +0.5 none, so each edge fades over one
  // pixel.
  return std::clamp(0.5 - distance / pixel, 0.0, 1.0);
}

struct Colour {
  double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

std::vector<std::uint8_t> draw_icon(int size) {
  // Zero-filled; a size of 0 gives an empty vector and draws nothing.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4, 0);
  const double s = size;
  const double pixel = 1.0;
  const Colour top{0.15, 0.39, 0.92};     // accent blue
  const Colour bottom{0.06, 0.09, 0.16};  // deep slate
  const Colour paper{0.98, 0.98, 0.99};
  const Colour ink{0.15, 0.39, 0.92};
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      // Shapes are sampled at the pixel's centre, not its corner.
      const double x = column + 0.5;
      const double y = row + 0.5;
      // Tile: a rounded square filling the icon with a vertical gradient.
      const double tile = coverage(rounded_box(x, y, s / 2, s / 2, s * 0.47, s * 0.47, s * 0.22), pixel);
      // y / s runs from just above 0 in the top row to just below 1 in the bottom row.
      Colour colour = mix(top, bottom, y / s);
      // A sheet of paper in the middle, with two lines of "text" and a link dot.
      const double sheet = coverage(rounded_box(x, y, s * 0.5, s * 0.52, s * 0.24, s * 0.3, s * 0.05), pixel);
      colour = mix(colour, paper, sheet);
      const double line1 = coverage(rounded_box(x, y, s * 0.47, s * 0.42, s * 0.14, s * 0.035, s * 0.03), pixel);
      const double line2 = coverage(rounded_box(x, y, s * 0.44, s * 0.56, s * 0.11, s * 0.035, s * 0.03), pixel);
      const double dot = coverage(std::hypot(x - s * 0.62, y - s * 0.68) - s * 0.07, pixel);
      // The marks' coverage is scaled by the sheet's, so ink only shows on the paper.
      colour = mix(colour, ink, std::max({line1, line2, dot}) * sheet);
      const std::size_t at = (static_cast<std::size_t>(row) * size + column) * 4;
      pixels[at + 0] = static_cast<std::uint8_t>(std::lround(colour.r * 255));
      pixels[at + 1] = static_cast<std::uint8_t>(std::lround(colour.g * 255));
      pixels[at + 2] = static_cast<std::uint8_t>(std::lround(colour.b * 255));
      // Alpha comes from the tile alone: pixels outside the rounded square are transparent even
      // though their colour samples are filled in.
      pixels[at + 3] = static_cast<std::uint8_t>(std::lround(tile * 255));
    }
  }
  return pixels;
}

}  // namespace quorvane
