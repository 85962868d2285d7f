// The picture decoders (PNG, JPEG, GIF, WebP, BMP) over any bytes, with the program's memory
// limit: a decoded picture has the pixels its size says, scales down, and a small one survives
// the way through PNG unchanged.
#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "media/image_codec.h"

using namespace tavrin;

namespace {

// Encoding a large picture again only costs time; the small ones find the same faults.
constexpr uint64_t kRoundTripBytes = 1u << 20;

bool holds_its_pixels(const Image& image) {
  return image.width > 0 && image.height > 0 && image.channels >= 1 && image.channels <= 4 &&
         image.pixels.size() == uint64_t{image.width} * image.height * image.channels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  (void)detect_image_format(bytes);
  const Result<Image, std::string> image = decode_image(bytes);
  if (!image) return 0;
  fuzz::require(holds_its_pixels(*image), "a decoded picture holds width x height x channels bytes");

  const auto [w, h] = fit_within(image->width, image->height, 64);
  fuzz::require(w >= 1 && h >= 1 && w <= 64 && h <= 64, "fit_within stays inside the box");
  const Image small = resize_image(*image, w, h);
  fuzz::require(small.width == w && small.height == h && holds_its_pixels(small), "a resized picture has its size");

  if (image->pixels.size() > kRoundTripBytes) return 0;
  const Result<std::string, std::string> png = encode_png(*image);
  fuzz::require(png.ok(), "a decoded picture encodes as PNG", png.ok() ? "" : png.error());
  const Result<Image, std::string> again = decode_image(*png);
  fuzz::require(again.ok(), "the PNG of a decoded picture decodes", again.ok() ? "" : again.error());
  fuzz::require(again->width == image->width && again->height == image->height && again->channels == image->channels &&
                    again->pixels == image->pixels,
                "the PNG of a decoded picture decodes to the same pixels");
  return 0;
}
