/*
 * Turns SVG text into straight-alpha RGBA pixels at the size the drawing takes on the page.
 * render_svg_picture gets the pixel sides from svg_pixel_side, parses the text, asks document_size
 * for the drawing's own size and lets librsvg paint it, stretched, on a cairo surface. The
 * premultiplied surface is copied channel by channel and passed through unpremultiply. A failing
 * step gives no picture, after what was made up to then is released.
 */
#include "import/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <cstring>

#include "storage/assets.h"

namespace tavrin {
namespace {

// The size of the drawing in user units: its width and height when they are absolute lengths,
// else its viewBox.
std::optional<std::pair<double, double>> document_size(RsvgHandle* handle) {
  double w = 0.0, h = 0.0;
  // librsvg answers false when a side is relative, such as a percentage; a zero or non-finite side
  // would spoil the scale factors. Both cases go on to the viewBox.
  if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) && w > 0.0 && h > 0.0 && std::isfinite(w) &&
      std::isfinite(h)) {
    return std::pair{w, h};
  }
  gboolean has_w = FALSE, has_h = FALSE, has_box = FALSE;
  RsvgLength lw, lh;
  RsvgRectangle box;
  rsvg_handle_get_intrinsic_dimensions(handle, &has_w, &lw, &has_h, &lh, &has_box, &box);
  if (has_box && box.width > 0.0 && box.height > 0.0 && std::isfinite(box.width) && std::isfinite(box.height)) {
    return std::pair{box.width, box.height};
  }
  return std::nullopt;
}

// Premultiplied to straight alpha, in integers; opaque and clear pixels stay as they are.
void unpremultiply(std::vector<uint8_t>& rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const uint32_t a = rgba[i + 3];
    if (a == 0 || a == 255) continue;
    for (size_t c = 0; c < 3; ++c) {
      // Adding a / 2 rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A colour
      // above its alpha would pass 255 and is capped.
      const uint32_t v = (uint32_t{rgba[i + c]} * 255 + a / 2) / a;
      rgba[i + c] = static_cast<uint8_t>(v > 255 ? 255 : v);
    }
  }
}

}  // namespace

std::optional<uint32_t> svg_pixel_side(float units) {
  if (std::isnan(units)) return std::nullopt;
  // 2540 units, 10 inches, give 2500 pixels. Negative and tiny lengths end at 1 and infinity at
  // 8000, so the cast below stays in range.
  const double px = std::round(static_cast<double>(units) * kSvgPixelsPerUnit);
  if (!(px >= 1.0)) return 1u;
  if (px >= kSvgMaxSide) return kSvgMaxSide;
  return static_cast<uint32_t>(px);
}

std::optional<SvgPicture> render_svg_picture(std::string_view svg, float width_units, float height_units) {
  const std::optional<uint32_t> pw = svg_pixel_side(width_units);
  const std::optional<uint32_t> ph = svg_pixel_side(height_units);
  if (!pw || !ph || svg.size() > kMaxPictureFileBytes) return std::nullopt;
  // From memory and without a base file: librsvg then refuses every reference but data URLs.
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.data()), svg.size(), &error);
  if (!handle) {
    if (error) g_error_free(error);
    return std::nullopt;
  }
  std::optional<SvgPicture> out;
  if (const auto size = document_size(handle)) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(*pw),
                                                          static_cast<int>(*ph));
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      cairo_t* cr = cairo_create(surface);
      // The two factors are independent, which stretches the drawing: 200 x 100 user units on 400
      // x 400 pixels are scaled by 2 and 4.
      cairo_scale(cr, *pw / size->first, *ph / size->second);
      const RsvgRectangle viewport{0.0, 0.0, size->first, size->second};
      const bool drawn = rsvg_handle_render_document(handle, cr, &viewport, &error);
      if (error) g_error_free(error);
      cairo_destroy(cr);
      cairo_surface_flush(surface);
      if (drawn) {
        SvgPicture pic{*pw, *ph, std::vector<uint8_t>(size_t{*pw} * *ph * 4)};
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (uint32_t y = 0; y < *ph; ++y) {
          for (uint32_t x = 0; x < *pw; ++x) {
            uint32_t argb;
            // ARGB32 is one native-endian 32-bit word per pixel, so shifts on the whole word find
            // the channels on either byte order. Rows are stepped by the stride, which may exceed
            // width * 4.
            std::memcpy(&argb, data + static_cast<size_t>(y) * stride + size_t{x} * 4, 4);
            uint8_t* px = &pic.rgba[(size_t{y} * *pw + x) * 4];
            px[0] = static_cast<uint8_t>(argb >> 16);
            px[1] = static_cast<uint8_t>(argb >> 8);
            px[2] = static_cast<uint8_t>(argb);
            px[3] = static_cast<uint8_t>(argb >> 24);
          }
        }
        unpremultiply(pic.rgba);
        out = std::move(pic);
      }
    }
    cairo_surface_destroy(surface);
  }
  g_object_unref(handle);
  return out;
}

}  // namespace tavrin
