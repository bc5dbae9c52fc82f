// Build-time tool: writes the program's icon as PNG files for the hicolor
// theme layout, OUTPUT_DIR/NxN/apps/NAME.png, one per size given.
//
//   render_icons OUTPUT_DIR NAME SIZE...
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include "main/icon_art.h"

namespace {

// Creates folder/NxN/apps, draws the icon at that size, wraps the pixels in a pixbuf and saves it
// there as NAME.png. It returns false after printing the reason to stderr.
bool write_icon(const std::string& folder, const char* name, int size) {
  const std::string dimension = std::to_string(size) + "x" + std::to_string(size);
  const std::string apps = folder + "/" + dimension + "/apps";
  if (g_mkdir_with_parents(apps.c_str(), 0755) != 0) {
    std::fprintf(stderr, "render_icons: cannot create %s\n", apps.c_str());
    return false;
  }
  std::vector<std::uint8_t> pixels = quorvane::draw_icon(size);
  // The pixbuf uses the vector's bytes in place, with no destroy function, so pixels must outlive
  // image; both end at return. Rows are size*4 bytes, 8-bit RGBA; 16 gives 64-byte rows. draw_icon
  // must therefore yield size*size*4 bytes.
  GdkPixbuf* image = gdk_pixbuf_new_from_data(pixels.data(), GDK_COLORSPACE_RGB, TRUE, 8, size,
                                              size, size * 4, nullptr, nullptr);
  const std::string path = apps + "/" + name + ".png";
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", &error, nullptr);
  g_object_unref(image);
  if (!saved) {
    std::fprintf(stderr, "render_icons: %s: %s\n", path.c_str(), error->message);
    g_error_free(error);
  }
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: render_icons OUTPUT_DIR NAME SIZE...\n");
    return 2;
  }
  // Sizes are taken from argv[3] on, in order. A size with trailing text such as "48px", or one
  // outside 1..1024, exits with 2 and leaves earlier icons written. A failed write exits with 1.
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "render_icons: bad size %s\n", argv[i]);
      return 2;
    }
    if (!write_icon(argv[1], argv[2], static_cast<int>(size))) return 1;
  }
  return 0;
}
