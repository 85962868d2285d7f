/*
 * Reads a picture file within a size limit, stores it and places it on the current page as a
 * stroke. insert_image_files does the reading and storing, then hands over to insert_image, which
 * also serves pictures that are stored already. The order there matters: the id is taken first,
 * then the stroke is added and drawn, and after that the manifest is updated and the save queued.
 * Failures come back as message text with the failed flag set.
 */
#include "editing/picture_insert.h"
#include "model/new_ids.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "base/floats.h"
#include "base/io_error.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "model/page.h"
#include "model/page_strokes.h"

namespace tavrin {

namespace {

constexpr std::string_view kReadOnly = "Seite ist schreibgeschützt";

// Closes the file on each way out of read_picture_file, the error returns included.
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

// The whole file, or the error text to show. A file too large for a picture is refused from its
// size alone, so it is never read into memory.
Result<std::string, std::string> read_picture_file(const std::filesystem::path& path) {
  std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
  if (!f) return make_error(IoError::from_errno(errno).display());
  // Where seeking fails, as on a pipe, the early size check is skipped and the limit inside the
  // read loop does the work.
  if (std::fseek(f.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(f.get());
    if (size >= 0 && static_cast<uint64_t>(size) > kMaxPictureFileBytes) {
      return make_error(AssetImageError{AssetImageError::TooLarge{static_cast<uint64_t>(size)}}.display());
    }
  }
  std::rewind(f.get());
  std::string bytes;
  char buf[1 << 16];
  for (;;) {
    const size_t n = std::fread(buf, 1, sizeof buf, f.get());
    bytes.append(buf, n);
    // A file that grew while it was read still stops at the limit (plus one byte to tell).
    if (bytes.size() > kMaxPictureFileBytes) break;
    // A short read means either the end of the file or an error, and ferror tells them apart. EIO
    // steps in when errno is zero, so that the message still describes a failure.
    if (n < sizeof buf) {
      if (std::ferror(f.get())) return make_error(IoError::from_errno(errno ? errno : EIO).display());
      break;
    }
  }
  return bytes;
}

}  // namespace

// On a page of 2000 by 3000 units the box is 1600 by 1800. A picture of 1000 x 500 pixels measures
// about 2646 by 1323 units, so s is about 0.605 and it is placed at 1600 by 800. A pixel count of
// zero is treated as one, which keeps the divisions defined.
Vec2 placed_picture_size(uint32_t width, uint32_t height, PageSize page_size) {
  const Vec2 native{static_cast<float>(std::max(width, 1u)) * kPageUnitsPerPixel,
                    static_cast<float>(std::max(height, 1u)) * kPageUnitsPerPixel};
  // On the endless page pictures fit the box of an A4 page.
  const Vec2 box = page_size == kEndlessPageSize ? Vec2{0.8f * kA4Extent.x, 0.6f * kA4Extent.y}
                                                 : Vec2{0.8f * page_size[0], 0.6f * page_size[1]};
  const float s = fmin_nan(fmin_nan(box.x / native.x, box.y / native.y), 1.0f);
  return Vec2{s * native.x, s * native.y};
}

InsertMessage insert_image_files(const std::filesystem::path& path, const std::filesystem::path& notebook_dir,
                               PictureInsertTarget& target, Vec2 position) {
  // Checked before the file is read, so that no picture is stored for a page that cannot take it.
  if (target.doc.current_page().read_only) return InsertMessage{std::string(tr(kReadOnly)), true};
  std::string error;
  Result<std::string, std::string> bytes = read_picture_file(path);
  if (bytes) {
    Result<StoredPicture, AssetImageError> stored = import_picture(notebook_dir / kAssetsFolder, *bytes);
    if (stored) return insert_image(*stored, target, position);
    error = stored.error().display();
  } else {
    error = std::move(bytes).error();
  }
  const std::string name = path.has_filename() ? utf8_lossy(path.filename().string()) : std::string();
  return InsertMessage{format_named(tr("'{name}' nicht eingefügt: {err}"), {NamedArg("name", name), NamedArg("err", error)}),
                       true};
}

InsertMessage insert_image(const StoredPicture& picture, PictureInsertTarget& target, Vec2 position) {
  Document& doc = target.doc;
  Page& page = doc.current_page();
  // A read-only page is never saved: a picture put there would be lost without a word.
  if (page.read_only) return InsertMessage{std::string(tr(kReadOnly)), true};
  const std::optional<uint64_t> taken = take_stroke_id(doc);
  if (!taken) {
    (void)take_ids_exhausted_notice();  // said here
    return InsertMessage{std::string(tr(kIdsExhaustedText)), true};
  }
  const uint64_t id = *taken;

  const Vec2 d = placed_picture_size(picture.width, picture.height, page.size);
  const Vec2 h{d.x / 2.0f, d.y / 2.0f};
  // Keeps the picture on the page: 1600 wide on a page of 2000, its centre may lie between x = 800
  // and x = 1200, and a drop at 100 moves to 800. The lower bound is applied last and wins if the
  // two conflict.
  const Vec2 c{fmax_nan(h.x, fmin_nan(position.x, page.size[0] - h.x)),
               fmax_nan(h.y, fmin_nan(position.y, page.size[1] - h.y))};
  const Vec2 t{c.x - h.x, c.y - h.y};
  const std::array<Vec2, 4> corners{Vec2{t.x, t.y}, Vec2{t.x + d.x, t.y}, Vec2{t.x + d.x, t.y + d.y},
                                    Vec2{t.x, t.y + d.y}};
  add_stroke(page, stroke_from_points(id, picture.name, corners));
  target.renderer.sync_renderer_page(page);

  // The manifest must have the advanced id counter before it is passed to the save, or the saved
  // counter would still offer the id just used.
  target.manifest.next_stroke_id = doc.next_stroke_id;
  target.autosave.sync_manifest_pages(target.manifest, doc);
  target.autosave.queue_page_save(doc.current_page(), target.manifest);

  target.selection.ids = {id};
  target.tool = Tool::Select;
  return InsertMessage{format_named(tr("Bild eingefügt ({width} × {height} px)"),
                                    {NamedArg("width", picture.width), NamedArg("height", picture.height)}),
                       false};
}

}  // namespace tavrin
