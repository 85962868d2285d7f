/*
 * Keeps the user's stamps, which are named groups of strokes, in one JSON file and turns them into
 * page strokes. Loading runs from bytes to StampFile to StampRecord, where strokes are built with
 * the text layouter; saving runs the other way. A new stamp is made from a selection by copying
 * its strokes and moving them to the origin, and placing one copies them again, centred on a point
 * with fresh ids. The list belongs to the caller: adding or removing a stamp changes only memory
 * until save_stamps is called.
 */
#include "storage/stamps.h"

#include <atomic>
#include <cmath>

#include "base/floats.h"
#include "base/text.h"
#include "model/document.h"  // id_after
#include "i18n/i18n.h"
#include "json/document.h"
#include "json/writer.h"
#include "model/page.h"  // translate_stroke
#include "format/page_file.h"
#include "format/page_record_fields.h"
#include "model/page_title.h"
#include "model/record_build.h"
#include "storage/atomic_write.h"
#include "storage/read_file.h"

namespace tavrin::json {

// The positions in kFields are the field numbers in the switch, so both must change together. The
// serializer below writes its keys by hand and has to match these names.
template <>
struct Record<StoredStamp> {
  static constexpr std::string_view kExpecting = "struct StampRecord";
  static constexpr Field kFields[] = {{"id", Need::Required}, {"name", Need::Required}, {"strokes", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, StoredStamp& out) {
    switch (field) {
      case 0: return src.read_string(out.id);
      case 1: return src.read_string(out.name);
      case 2: return read_record_list(src, out.strokes);
    }
    return false;
  }
};

template <>
struct Record<StampFile> {
  static constexpr std::string_view kExpecting = "struct StampFile";
  static constexpr Field kFields[] = {{"stamps", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, StampFile& out) {
    if (field == 0) return read_record_list(src, out.stamps);
    return false;
  }
};

}  // namespace tavrin::json

namespace tavrin {

namespace {

constexpr const char* kStampFileName = "stamps.json";

// Process-wide, from 0: with the millisecond time it keeps ids of one process distinct.
std::atomic<uint64_t> g_stamp_counter{0};

// An offset that would carry every coordinate to NaN or infinity moves nothing instead.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

Result<StampFile, JsonError> parse_stamp_file(std::string_view bytes) {
  return json::read_json_text<StampFile>(bytes, /*check_utf8=*/true, json::ReadRecord{});
}

std::string serialize_stamp_file(const StampFile& file) {
  JsonWriter w(JsonWriter::Layout::Pretty);
  w.begin_object();
  w.key("stamps");
  w.begin_array();
  for (const StoredStamp& stamp : file.stamps) {
    w.begin_object();
    w.key("id");
    w.write_string(stamp.id);
    w.key("name");
    w.write_string(stamp.name);
    json_pretty_write_strokes(w, stamp.strokes);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

// Rebuilds the strokes from their stored records. Image records are left out, and a stamp with no
// strokes left is dropped entirely.
std::vector<StampRecord> stamps_from_file(const StampFile& file, const TextLayouter& text) {
  std::vector<StampRecord> out;
  for (const StoredStamp& stored : file.stamps) {
    // Counts the stamps kept, not those read, so a dropped stamp takes no place from a later one.
    if (out.size() == kMaxStamps) break;
    StampRecord stamp{stored.id, stored.name, {}};
    for (const StrokeData& record : stored.strokes) {
      if (record.image) continue;
      stamp.strokes.push_back(build_stroke(record, text));
    }
    if (!stamp.strokes.empty()) out.push_back(std::move(stamp));
  }
  return out;
}

// A missing, oversized or malformed file gives an empty list, with no sign to the caller of which
// it was.
std::vector<StampRecord> load_stamps(const std::filesystem::path& storage_root, const TextLayouter& text) {
  Result<std::string, IoError> bytes = read_regular_file(storage_root / kStampFileName, kMaxStampFileBytes);
  if (!bytes) return {};
  Result<StampFile, JsonError> file = parse_stamp_file(*bytes);
  if (!file) return {};
  return stamps_from_file(*file, text);
}

// Replaces the whole file with the given list, so the caller must pass every stamp that is to
// remain.
Status<std::string> save_stamps(const std::filesystem::path& storage_root, std::span<const StampRecord> stamps) {
  StampFile file;
  file.stamps.reserve(stamps.size());
  for (const StampRecord& stamp : stamps) {
    StoredStamp stored{stamp.id, stamp.name, {}};
    stored.strokes.reserve(stamp.strokes.size());
    for (const Stroke& s : stamp.strokes) stored.strokes.push_back(stroke_to_record(s));
    file.stamps.push_back(std::move(stored));
  }
  // The writer cannot fail: it writes every value in a form the readers take.
  Status<IoError> written = write_atomic(storage_root / kStampFileName, serialize_stamp_file(file));
  if (!written) return make_error(written.error().display());
  return Unit{};
}

// Every check that can refuse comes before the list is touched, so on an error `stamps` is as it
// was. The new stamp is appended to the list and also returned as a copy.
Result<StampRecord, std::string> save_selection_as_stamp(std::vector<StampRecord>& stamps,
                                                         std::optional<std::string_view> name,
                                                         std::span<const Stroke> selected, const WallClock& clock) {
  if (stamps.size() >= kMaxStamps) {
    return make_error(
        format_named(tr("Höchstens {max} Stempel möglich – lösche zuerst einen alten Stempel"), {{"max", kMaxStamps}}));
  }
  std::string stamp_name;
  if (name) {
    const std::string valid = utf8_lossy(*name);
    const std::string_view trimmed = trim_unicode_space(valid);
    // Trimmed before it is cut, so leading spaces do not use up the permitted characters. A blank
    // name stays empty and gets the default below.
    if (!trimmed.empty()) stamp_name = take_chars(trimmed, kMaxStampNameChars);
  }
  // The number comes from the list's size, so it can repeat: with stamps 1, 2 and 3, removing the
  // first makes the next one number 3 again. Stamps are told apart by id, not by name.
  if (stamp_name.empty()) stamp_name = format_named(tr("Stempel {number}"), {{"number", stamps.size() + 1}});

  // Works on copies, because the shift below must not move the strokes of the selection itself.
  std::vector<Stroke> copies;
  for (const Stroke& s : selected) {
    if (!s.image) copies.push_back(s);
  }
  if (copies.empty()) return make_error(std::string(tr("Bilder können nicht als Stempel gespeichert werden")));

  // NaN stands for no box seen yet. A 0 here would compete with the real coordinates and win
  // whenever all of them are positive.
  float min_x = NAN;
  float min_y = NAN;
  for (const Stroke& s : copies) {
    min_x = fmin_nan(min_x, s.bbox[0]);
    min_y = fmin_nan(min_y, s.bbox[1]);
  }
  // Brings the top left corner of the common box to the origin: a minimum of (120, 80) gives a
  // shift of (-120, -80). One shift for all strokes keeps their arrangement.
  const float dx = finite_or_zero(-min_x);
  const float dy = finite_or_zero(-min_y);
  for (Stroke& s : copies) translate_stroke(s, dx, dy);

  const uint64_t millis = clock.now().millis();
  // Two stamps made in the same millisecond still get different ids. Relaxed order is enough,
  // since the counter guards no other data.
  const uint64_t counter = g_stamp_counter.fetch_add(1, std::memory_order_relaxed);
  StampRecord stamp{"stamp_" + std::to_string(millis) + "_" + std::to_string(counter), std::move(stamp_name),
                    std::move(copies)};
  stamps.push_back(stamp);
  return stamp;
}

// The pointer refers into the caller's list, so adding or removing a stamp can leave it dangling.
// Null when no id matches.
const StampRecord* find_stamp(std::span<const StampRecord> stamps, std::string_view id) {
  for (const StampRecord& s : stamps) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

std::optional<StampRecord> remove_stamp(std::vector<StampRecord>& stamps, std::string_view id) {
  for (auto it = stamps.begin(); it != stamps.end(); ++it) {
    if (it->id == id) {
      // Moved out before the erase, which destroys the element and ends the use of the iterator.
      // Only the first match is removed.
      StampRecord removed = std::move(*it);
      stamps.erase(it);
      return removed;
    }
  }
  return std::nullopt;
}

// Leaves the stamp's own strokes unchanged, so it can be placed repeatedly. The caller's id
// counter is advanced once for each stroke; an empty stamp leaves it alone.
std::vector<Stroke> place_stamp_strokes(std::span<const Stroke> strokes, uint64_t& next_object_id, float x, float y) {
  std::vector<Stroke> out;
  if (strokes.empty()) return out;
  float left = NAN;
  float top = NAN;
  float right = NAN;
  float bottom = NAN;
  for (const Stroke& s : strokes) {
    left = fmin_nan(left, s.bbox[0]);
    top = fmin_nan(top, s.bbox[1]);
    right = fmax_nan(right, s.bbox[2]);
    bottom = fmax_nan(bottom, s.bbox[3]);
  }
  // Puts the centre of the common box on (x, y): a box from (0, 0) to (40, 20) placed at (100, 50)
  // is shifted by (80, 40).
  const float dx = finite_or_zero(x - (left + right) / 2.0f);
  const float dy = finite_or_zero(y - (top + bottom) / 2.0f);
  out.reserve(strokes.size());
  for (const Stroke& s : strokes) {
    Stroke copy = s;
    // The id copied from the stamp would be the same at each placement, so every copy takes the
    // next one from the caller's counter.
    copy.id = next_object_id;
    next_object_id = id_after(next_object_id);
    translate_stroke(copy, dx, dy);
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace tavrin
