// Build-time tool: writes the program's own window picture as the desktop's icons, one PNG per
// size in the hicolor theme's layout: <out>/<n>x<n>/apps/<name>.png.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/image_codec.h"
#include "shell/window_icon.h"

// Sizes are written in ascending order and the first failure ends the run with 1, so icons of
// smaller sizes stay on disk.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTDIR ICON_NAME\n", argv[0]);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::string name = argv[2];
  const tavrin::RgbaImage picture = tavrin::builtin_icon();
  for (const uint32_t size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    // Only the width is compared, so the built-in picture has to be square for its own size to be
    // used unscaled.
    const tavrin::RgbaImage scaled =
        size == picture.width ? picture : tavrin::resize_triangle(picture, size, size);
    const tavrin::Image image{scaled.width, scaled.height, 4, scaled.pixels};
    auto png = tavrin::encode_png(image);
    if (!png) {
      std::fprintf(stderr, "[icons] %u px: %s\n", size, png.error().c_str());
      return 1;
    }
    const std::string side = std::to_string(size);
    const std::filesystem::path folder = out / (side + "x" + side) / "apps";
    // An ofstream creates no folders; ones that already exist are fine, so a rerun replaces the
    // icons in place.
    std::filesystem::create_directories(folder);
    std::ofstream file(folder / (name + ".png"), std::ios::binary | std::ios::trunc);
    file.write(png->data(), static_cast<std::streamsize>(png->size()));
    // A failed open or write leaves the stream failed, and flushing here brings out a late error
    // such as a full disk, which the destructor would swallow.
    if (!file.flush()) {
      std::fprintf(stderr, "[icons] cannot write %s\n", (folder / (name + ".png")).c_str());
      return 1;
    }
  }
  return 0;
}
