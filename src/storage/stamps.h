// Stamps: reusable groups of strokes, saved from a selection under a name and placed as copies
// on any page of any notebook. They belong to the library as a whole and live in one file,
// stamps.json in the storage root, as {"stamps": [{"id", "name", "strokes"}, ...]} with the
// strokes written exactly as in a page file.
//
// A stamp's strokes are moved so that the top-left corner of their common box lies at (0, 0).
// Pictures are never part of a stamp: the stamp would name an asset of one notebook only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/wall_clock.h"
#include "json/error.h"
#include "model/text_layout.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

inline constexpr size_t kMaxStamps = 64;
// stamps.json is refused above this size before it is read.
inline constexpr uint64_t kMaxStampFileBytes = 16 * 1024 * 1024;
// A name the user types is cut to this many characters.
inline constexpr size_t kMaxStampNameChars = 40;

// One stamp in memory.
struct StampRecord {
  std::string id;  // "stamp_{millis}_{counter}"
  std::string name;
  std::vector<Stroke> strokes;
  friend bool operator==(const StampRecord&, const StampRecord&) = default;
};

// The stored form of stamps.json.
struct StoredStamp {
  std::string id;
  std::string name;
  std::vector<StrokeData> strokes;
  friend bool operator==(const StoredStamp&, const StoredStamp&) = default;
};
struct StampFile {
  std::vector<StoredStamp> stamps;
  friend bool operator==(const StampFile&, const StampFile&) = default;
};

// ---- the file ----

// Reads stamps.json's bytes: unknown keys skipped, records also as arrays in field order,
// nothing but white space after the value.
Result<StampFile, JsonError> parse_stamp_file(std::string_view bytes);
// The indented form (two blanks per level), no final line break.
std::string serialize_stamp_file(const StampFile& file);

// The stamps of a parsed file: strokes that reference a picture are left out, a stamp with no
// stroke left is dropped, and only the first 64 stamps remain.
std::vector<StampRecord> stamps_from_file(const StampFile& file, const TextLayouter& text);

// The stamp list at start-up from {storage_root}/stamps.json. A missing file, one above 16 MiB,
// one that is not a regular file (a FIFO is never opened for reading in a way that can block),
// one that cannot be read or parsed: no stamps, nothing printed.
std::vector<StampRecord> load_stamps(const std::filesystem::path& storage_root, const TextLayouter& text);

// Writes the list to {storage_root}/stamps.json through write_atomic; the error's text on
// failure. The list is not changed either way.
Status<std::string> save_stamps(const std::filesystem::path& storage_root, std::span<const StampRecord> stamps);

// ---- the list ----

// Appends a stamp made of the selected strokes and returns a copy of it, or the translated
// reason it was refused (64 stamps already; nothing but pictures selected), leaving the list
// unchanged. The name is `name` trimmed and cut to 40 characters, else "Stempel {number}".
Result<StampRecord, std::string> save_selection_as_stamp(std::vector<StampRecord>& stamps,
                                                         std::optional<std::string_view> name,
                                                         std::span<const Stroke> selected,
                                                         const WallClock& clock = system_wall_clock());

// The first stamp with this id, or null.
const StampRecord* find_stamp(std::span<const StampRecord> stamps, std::string_view id);

// Removes the first stamp with this id, keeping the others' order, and returns it.
std::optional<StampRecord> remove_stamp(std::vector<StampRecord>& stamps, std::string_view id);

// Copies of the strokes for a page, centred on (x, y), each with the next object id (the
// counter advances by one per stroke).
std::vector<Stroke> place_stamp_strokes(std::span<const Stroke> strokes, uint64_t& next_object_id, float x, float y);

}  // namespace tavrin
