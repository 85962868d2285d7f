/*
 * Prepares pasted strokes, words the status message after a copy and copies picture files between
 * the asset folders of two notebooks. pasted_strokes works in memory and advances the caller's id
 * counter; carry_pictures_over touches only the disk. Neither puts anything on a page, which is
 * left to the caller.
 */
#include "editing/clipboard.h"

#include "i18n/i18n.h"
#include "model/document.h"
#include "model/page.h"
#include "storage/assets.h"
#include "storage/atomic_write.h"
#include "storage/read_file.h"
#include "storage/stamps.h"

namespace tavrin {

std::string copied_message(uint64_t count, bool with_picture) {
  const std::string_view templ =
      with_picture ? tr("{count} Objekt(e) kopiert – auch als Bild für andere Programme") : tr("{count} Objekt(e) kopiert");
  return format_named(templ, {{"count", count}});
}

std::vector<Stroke> pasted_strokes(std::span<const Stroke> copied, uint64_t& next_id, std::optional<Vec2> at) {
  // Pasting at a point is placing a stamp there.
  if (at) return place_stamp_strokes(copied, next_id, at->x, at->y);
  std::vector<Stroke> out;
  out.reserve(copied.size());
  for (const Stroke& s : copied) {
    Stroke copy = s;
    // With the counter at 7, three strokes take 7, 8 and 9 and leave it at 10.
    copy.id = next_id;
    next_id = id_after(next_id);
    // The shift starts from the buffer's own position, so pasting the same buffer twice puts both
    // sets in the same place.
    translate_stroke(copy, kPasteOffset, kPasteOffset);
    out.push_back(std::move(copy));
  }
  return out;
}

namespace {

std::string not_carried(const std::string& name, const AssetImageError& error) {
  return "[Zwischenablage] Bild '" + name + "' nicht übernommen: " + error.display();
}

}  // namespace

std::vector<std::string> carry_pictures_over(std::span<const Stroke> strokes, const std::filesystem::path& source_dir,
                                             const std::filesystem::path& target_dir) {
  std::vector<std::string> reports;
  const std::filesystem::path source = source_dir / kAssetsFolder;
  const std::filesystem::path target = target_dir / kAssetsFolder;
  for (const Stroke& s : strokes) {
    if (!s.image) continue;
    const std::string& name = *s.image;
    // The name becomes a path: anything but a content name could reach outside the folders.
    if (!is_asset_file_name(name)) {
      reports.push_back(not_carried(name, AssetImageError::InvalidName{name}));
      continue;
    }
    std::error_code ec;
    // With an error code, exists() does not throw; a failed check reads as false and the copy is
    // tried. When several strokes share a picture, the later ones find the file written for the
    // first.
    if (std::filesystem::exists(target / name, ec) || source == target) continue;
    Result<std::string, IoError> bytes = read_file_bytes_limited(source / name, kMaxPictureFileBytes);
    if (!bytes) {
      reports.push_back(not_carried(name, AssetImageError::Io{bytes.error()}));
      continue;
    }
    Status<IoError> written = write_atomic(target / name, *bytes);
    if (!written) reports.push_back(not_carried(name, AssetImageError::Io{written.error()}));
  }
  return reports;
}

}  // namespace tavrin
