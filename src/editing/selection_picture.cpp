/*
 * Builds an RGBA picture of the selected strokes by writing them to a one-page PDF and rasterising
 * that page. The frame computed from the strokes' boxes drives both later steps: it cuts the page
 * and, converted to pixels, sets the rendering size. Work happens on a clone, so the caller's page
 * is only read. A missing frame ends early as a success without a picture, while a PDF or
 * rasterising failure passes its error text on.
 */
#include "editing/selection_picture.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"
#include "export/page_image.h"
#include "i18n/i18n.h"
#include "media/pdf_doc.h"

namespace tavrin {
namespace {

bool selected(std::span<const uint64_t> ids, uint64_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }


}  // namespace

std::optional<PictureFrame> selection_picture_frame(const Page& page, std::span<const uint64_t> ids) {
  bool any = false;
  // fmin and fmax return the other operand when one is NaN, so the first box replaces these
  // starting values and a NaN edge never displaces a number.
  float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN, widest = 0.0f;
  for (const Stroke& s : page.strokes) {
    if (!selected(ids, s.id)) continue;
    any = true;
    min_x = std::fmin(min_x, s.bbox[0]);
    min_y = std::fmin(min_y, s.bbox[1]);
    max_x = std::fmax(max_x, s.bbox[2]);
    max_y = std::fmax(max_y, s.bbox[3]);
    widest = std::fmax(widest, s.width);
  }
  if (!any) return std::nullopt;
  // A widest line of 6 gives a pad of 7, so the frame is 14 units wider and higher than the box.
  const float pad = 0.5f * widest + 4.0f;
  const Vec2 origin{min_x - pad, min_y - pad};
  const Vec2 size{max_x + pad - origin.x, max_y + pad - origin.y};
  // Written as a negation so that it also rejects a frame whose two sides are both NaN.
  if (!(std::fmin(size.x, size.y) >= 1.0f)) return std::nullopt;
  return PictureFrame{origin, size};
}

std::pair<uint32_t, uint32_t> selection_picture_pixels(Vec2 frame_size) {
  // Pixels per unit: 150 per inch of 254 units.
  const double per_unit = double(kCopyPictureDpi) / 254.0;
  // Rounds up so that a partial pixel still counts: 100 units give 59.06, hence 60 pixels.
  double w = std::max(1.0, std::ceil(double(frame_size.x) * per_unit));
  double h = std::max(1.0, std::ceil(double(frame_size.y) * per_unit));
  if (w * h > double(kCopyPictureMaxPixels)) {
    // Both sides shrink by k, so the area shrinks by its square: 8192 by 8192 is four times the
    // budget, k is 0.5 and each side becomes 4096.
    const double k = std::sqrt(double(kCopyPictureMaxPixels) / (w * h));
    w = std::max(1.0, std::floor(w * k));
    h = std::max(1.0, std::floor(h * k));
    // A side held at 1 pixel leaves the whole budget to the other.
    w = std::min(w, std::floor(double(kCopyPictureMaxPixels) / h));
    h = std::min(h, std::floor(double(kCopyPictureMaxPixels) / w));
  }
  return {saturating_cast<uint32_t>(w), saturating_cast<uint32_t>(h)};
}

Result<std::optional<Image>, std::string> render_selection_picture(const Page& page, std::span<const uint64_t> ids,
                                                                   const std::filesystem::path& assets_dir) {
  const std::optional<PictureFrame> frame = selection_picture_frame(page, ids);
  if (!frame) return std::optional<Image>();
  // Only the selected strokes, without paper pattern or PDF page behind them.
  Page only = page.clone();
  std::erase_if(only.strokes, [&](const Stroke& s) { return !selected(ids, s.id); });
  only.background = Background::Blank;
  only.pdf_background.reset();
  const Page framed = only.translated_copy(frame->origin.x, frame->origin.y, frame->size.x, frame->size.y);
  Result<std::string, std::string> pdf = page_to_pdf_document(framed, assets_dir, Rgba{0, 0, 0, 0});
  if (!pdf) return make_error(pdf.error());
  Result<PdfDocument, std::string> doc = open_pdf(*pdf);
  if (!doc) return make_error(doc.error());
  const auto [w, h] = selection_picture_pixels(frame->size);
  Result<MipLevel, std::string> pixels = render_pdf_page_fit_transparent(*doc, 0, std::max(w, h));
  if (!pixels) return make_error(pixels.error());
  MipLevel& level = *pixels;
  // Widening the first factor makes the whole product size_t arithmetic instead of 32-bit.
  if (level.pixels.size() != size_t{level.width} * level.height * 4) {
    return make_error(std::string(tr("Pixeldaten passen nicht zur Bildgröße")));
  }
  return std::optional<Image>(Image{level.width, level.height, 4, std::move(level.pixels)});
}

}  // namespace tavrin
