// Decoding pictures as the picture decode thread does: the tiny files found by fuzzing that
// claim pictures of 58 to 115 million pixels (refused from their headers), and a 12-megapixel
// photo-like JPEG and PNG, decoded alone and as texture levels (decoded, scaled to 2048 pixels,
// made RGBA, mip chain).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/image_codec.h"
#include "render/texture_source.h"
#include "support/picture_files.h"

namespace tavrin {
namespace {

const char* const kHostile[] = {"small-file-huge-picture-1.jpg", "small-file-huge-picture-2.gif",
                                "small-file-huge-picture-3.jpg", "small-file-huge-picture-4.gif"};

std::filesystem::path hostile_file(int i) {
  return std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "hostile" / kHostile[i];
}

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// 4000 x 3000 RGB with smooth gradients and some fine texture, like a photo.
Image photo() {
  Image img;
  img.width = 4000;
  img.height = 3000;
  img.channels = 3;
  img.pixels.resize(size_t{img.width} * img.height * 3);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < img.height; ++y) {
    for (uint32_t x = 0; x < img.width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = &img.pixels[(size_t{y} * img.width + x) * 3];
      p[0] = static_cast<uint8_t>(x / 16 + (noise >> 29));
      p[1] = static_cast<uint8_t>(y / 12 + (noise >> 28 & 7));
      p[2] = static_cast<uint8_t>((x + y) / 28);
    }
  }
  return img;
}

std::string photo_jpeg() {
  const Image img = photo();
  return test::jpeg_encode(img.width, img.height, 3, 85, false,
                           [&](uint32_t y) { return &img.pixels[size_t{y} * img.width * 3]; });
}

void BM_HostilePicture(benchmark::State& state) {
  const std::string bytes = read_all(hostile_file(static_cast<int>(state.range(0))));
  if (bytes.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  std::string message;
  for (auto _ : state) {
    auto r = decode_image(bytes);
    if (r) {
      state.SkipWithError("decoded");
      return;
    }
    message = r.error();
    benchmark::DoNotOptimize(message);
  }
  state.SetLabel(kHostile[state.range(0)]);
}
BENCHMARK(BM_HostilePicture)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_DecodePhoto(benchmark::State& state, std::string (*make)()) {
  const std::string bytes = make();
  for (auto _ : state) {
    auto r = decode_image(bytes);
    if (!r) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(r->pixels.data());
  }
  state.SetLabel(std::to_string(bytes.size() / 1024) + " KiB file");
}

std::string photo_png() { return encode_png(photo()).value(); }

BENCHMARK_CAPTURE(BM_DecodePhoto, jpeg_12mp, photo_jpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodePhoto, png_12mp, photo_png)->Unit(benchmark::kMillisecond);

// The whole job of the thread for the photo JPEG: read, decode, scale to 2048, mip chain.
void BM_PhotoTextureLevels(benchmark::State& state) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "tavrin-bench-photo.jpg";
  {
    std::ofstream out(file, std::ios::binary);
    out << photo_jpeg();
  }
  for (auto _ : state) {
    auto levels = picture_texture_levels(file);
    if (!levels) {
      state.SkipWithError(levels.error().c_str());
      break;
    }
    benchmark::DoNotOptimize(levels->data());
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_PhotoTextureLevels)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
