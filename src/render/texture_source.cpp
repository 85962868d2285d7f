/*
 * Resolves a texture key to mip levels, a pending state or an error. The key's form picks the PDF
 * or the picture branch; each checks the asset name before joining it to the assets directory,
 * then polls its client and passes the outcome on. picture_texture_levels stands apart from the
 * polling and does the blocking work of reading, decoding and scaling a file.
 */
#include "render/texture_source.h"

#include "storage/assets.h"
#include "i18n/i18n.h"
#include "media/image_codec.h"
#include "storage/read_file.h"
#include "render/texture_plan.h"

namespace tavrin {
namespace {

TextureSource failure(std::string message) {
  TextureSource s;
  s.kind = TextureSource::Kind::Error;
  s.message = std::move(message);
  return s;
}

TextureSource failure(AssetImageError error) { return failure(error.display()); }

TextureSource pdf_page(std::string_view key, const TextureSourceContext& ctx) {
  const std::optional<PdfKey> pdf = parse_pdf_key(key);
  // parse_pdf_key leaves the asset name unchecked, so it is tested here, before it becomes part of
  // a path.
  if (!pdf || !is_asset_file_name(pdf->asset)) {
    return failure(format_named(tr("Ungültiger PDF-Verweis '{key}'"), {NamedArg("key", key)}));
  }
  // A fresh TextureSource is pending by default, so returning it untouched means there is nothing
  // to show yet.
  TextureSource s;
  if (ctx.pdf == nullptr) return s;  // pending
  // "a.pdf#2@5120" asks for page 2 at 5120 pixels; "a.pdf#2" falls back to the default target
  // size.
  PdfPoll poll = poll_pdf_renders(*ctx.pdf, std::string(key), ctx.assets_dir / pdf->asset, pdf->page,
                                  pdf->size.value_or(kPdfPageTargetPx));
  switch (poll.kind) {
    case PdfPollKind::Ready:
      s.kind = TextureSource::Kind::Levels;
      s.levels = std::move(poll.levels);
      return s;
    case PdfPollKind::Failed: return failure(std::move(poll.message));
    case PdfPollKind::Pending: return s;
  }
  return s;
}

TextureSource picture(std::string_view name, const TextureSourceContext& ctx) {
  if (!is_asset_file_name(name)) return failure(AssetImageError{AssetImageError::InvalidName{std::string(name)}});
  TextureSource s;
  if (ctx.pictures == nullptr) return s;  // pending
  const std::string key(name);
  PicturePoll poll = poll_picture_decode(*ctx.pictures, key, ctx.assets_dir / key);
  switch (poll.kind) {
    case PicturePollKind::Ready:
      s.kind = TextureSource::Kind::Levels;
      s.levels = std::move(poll.levels);
      return s;
    case PicturePollKind::Failed: return failure(std::move(poll.message));
    case PicturePollKind::Pending: return s;
  }
  return s;
}

}  // namespace

// A "#" anywhere settles it: a key that has one but does not parse ends as an error and is not
// tried as a picture.
TextureSource resolve_pdf_background(std::string_view key, const TextureSourceContext& ctx) {
  if (key.find('#') != std::string_view::npos) return pdf_page(key, ctx);
  return picture(key, ctx);
}

// Each step runs only if the one before succeeded, and either failure is returned as display text,
// so the caller needs no knowledge of the error types.
Result<std::vector<MipLevel>, std::string> picture_texture_levels(const std::filesystem::path& file) {
  Result<std::string, IoError> bytes = read_file_bytes_limited(file, kMaxPictureFileBytes);
  if (!bytes) return make_error(AssetImageError{AssetImageError::Io{std::move(bytes).error()}}.display());
  Result<Image, std::string> decoded = decode_image(*bytes, kDecodeByteLimit);
  if (!decoded) return make_error(AssetImageError{AssetImageError::Decode{std::move(decoded).error()}}.display());
  // The texture of a picture is at most 2048 pixels on a side.
  const auto [fit_w, fit_h] = fit_within(decoded->width, decoded->height, kMaxPictureTextureSide);
  // A picture of 4096 x 1024 becomes 2048 x 512; one that already fits is not resampled. Scaling
  // before the RGBA step leaves fewer pixels to convert.
  if (fit_w != decoded->width || fit_h != decoded->height) *decoded = resize_image(*decoded, fit_w, fit_h);
  // Only the pixel buffer is moved out; width and height stay readable for the mip chain below.
  std::vector<uint8_t> rgba = decoded->channels == 4
                                  ? std::move(decoded->pixels)
                                  : expand_to_rgba(decoded->pixels, decoded->channels, decoded->width, decoded->height);
  return build_mip_chain(MipLevel{std::move(rgba), decoded->width, decoded->height});
}

}  // namespace tavrin
