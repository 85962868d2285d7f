/*
 * Keeps the recognised text of a notebook's pages in a JSON file, each entry with a fingerprint of
 * the handwriting it was read from. page_fingerprint condenses a page's strokes into a number,
 * ocr_cache_insert files it with the text, and ocr_cache_is_current compares it later to tell
 * whether the text still fits the page. A fingerprint of 0 means a page without handwriting, which
 * gets no entry on insert. A file that cannot be read or parsed loads as an empty cache.
 */
#include "ocr/ocr_cache.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/text.h"
#include "json/reader.h"
#include "json/writer.h"
#include "ocr/line_recognition.h"
#include "storage/atomic_write.h"
#include "storage/read_file.h"

namespace tavrin {
namespace {

// A member given twice in one object makes the whole file invalid; the reader's maps leave that
// to the caller.
bool first_time(bool& seen) {
  if (seen) return false;
  seen = true;
  return true;
}

bool skip_value(json::Reader& src) {
  JsonValue ignored;
  return src.parse_value(ignored);
}

// Both members must be present, in either order; unknown ones are skipped.
bool read_entry(json::Reader& src, PageOcrEntry& out) {
  bool have_fingerprint = false;
  bool have_text = false;
  bool duplicate = false;
  const bool ok = src.read_map([&](json::Reader& s, const std::string& key) {
    if (key == "fingerprint") {
      // The assignment yields true, so this notes the duplicate and returns false to the reader in
      // one step.
      if (!first_time(have_fingerprint)) return !(duplicate = true);
      return s.read_u64(out.fingerprint);
    }
    if (key == "text") {
      if (!first_time(have_text)) return !(duplicate = true);
      return s.read_string(out.text);
    }
    return skip_value(s);
  });
  return ok && !duplicate && have_fingerprint && have_text;
}

bool read_cache(json::Reader& src, OcrCache& out, std::string& error) {
  bool have_version = false;
  bool have_pages = false;
  bool bad = false;
  const bool ok = src.read_map([&](json::Reader& s, const std::string& key) {
    if (key == "version") {
      if (!first_time(have_version)) return !(bad = true);
      return s.read_u32(out.version);
    }
    if (key == "pages") {
      if (!first_time(have_pages)) return !(bad = true);
      return s.read_map([&](json::Reader& p, const std::string& page_key) {
        PageOcrEntry entry;
        // A syntax error inside an entry also sets bad, so it is reported with the general message
        // below and not with the reader's own.
        if (!read_entry(p, entry)) return !(bad = true);
        out.pages[page_key] = std::move(entry);  // a key given twice: the later entry wins
        return true;
      });
    }
    return skip_value(s);
  });
  if (!ok || bad || !src.finish()) {
    error = bad ? "invalid OCR cache entry or duplicate member" : src.error().display();
    return false;
  }
  return true;
}

// Half-unit steps of a page coordinate, rounded half away from zero, saturated; NaN is 0.
int64_t quantise(float v) {
  // Small shifts vanish in the rounding: 10.3 and 10.6 double to 20.6 and 21.2, and both give 21.
  const float doubled = v * 2.0f;
  if (std::isnan(doubled)) return 0;
  const float r = std::round(doubled);
  // The bound is 2^63, one past the largest int64_t; casting a float that large would be undefined
  // behaviour.
  if (r >= 9.2233720368547758e18f) return std::numeric_limits<int64_t>::max();
  if (r <= -9.2233720368547758e18f) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

// Hashes byte by byte, XOR and then multiply as in FNV-1a. Shifting takes the low byte first on
// any machine, so stored fingerprints do not depend on byte order.
struct Fnv {
  uint64_t h = 0xcbf29ce484222325ull;
  void feed(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xffu;
      h *= 0x100000001b3ull;
    }
  }
  void feed_q(float v) { feed(static_cast<uint64_t>(quantise(v))); }
};

// These overloads let fingerprint_of treat strokes in memory and stroke records of a page file
// alike.
bool is_handwriting(const Stroke& s) { return is_handwriting_stroke(s); }
bool is_handwriting(const StrokeData& s) { return is_handwriting_record(s); }
const auto& points_of(const Stroke& s) { return s.points; }
const auto& points_of(const StrokeData& s) { return s.samples; }

template <class S>
uint64_t fingerprint_of(std::span<const S> strokes) {
  Fnv f;
  uint64_t n = 0;
  for (const S& s : strokes) {
    // Other strokes leave the fingerprint as it is, so adding a picture does not make the text
    // outdated. This test also ensures that pts[0] exists.
    if (!is_handwriting(s)) continue;
    ++n;
    const auto& pts = points_of(s);
    float min_x = pts[0].x, min_y = pts[0].y, max_x = pts[0].x, max_y = pts[0].y;
    for (const auto& p : pts) {
      min_x = std::min(min_x, p.x);
      min_y = std::min(min_y, p.y);
      max_x = std::max(max_x, p.x);
      max_y = std::max(max_y, p.y);
    }
    // Ten values stand for a stroke: id, point count, both end points and the box. Changing them
    // or their order would make the fingerprints in existing files stop matching.
    f.feed(s.id);
    f.feed(pts.size());
    f.feed_q(pts.front().x);
    f.feed_q(pts.front().y);
    f.feed_q(pts.back().x);
    f.feed_q(pts.back().y);
    f.feed_q(min_x);
    f.feed_q(min_y);
    f.feed_q(max_x);
    f.feed_q(max_y);
  }
  if (n == 0) return 0;
  f.feed(n);
  // 0 is kept for pages without handwriting, so a hash that happens to be 0 becomes 1.
  return f.h == 0 ? 1 : f.h;
}

}  // namespace

std::string ocr_page_key(uint64_t page_id) {
  // The largest uint64_t has 20 digits, so to_chars cannot run out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, page_id);
  return std::string(buf, r.ptr);
}

Result<OcrCache, std::string> ocr_cache_from_json(std::string_view text) {
  json::Reader reader(text, true);
  OcrCache cache;
  std::string error;
  if (!read_cache(reader, cache, error)) return make_error(std::move(error));
  if (cache.version != 1) return make_error(std::string("unsupported OCR cache version"));
  return cache;
}

std::string ocr_cache_to_json(const OcrCache& cache) {
  JsonWriter w(JsonWriter::Layout::Pretty);
  w.begin_object();
  w.key("version");
  w.write_u64(cache.version);
  w.key("pages");
  w.begin_object();
  for (const auto& [key, entry] : cache.pages) {
    w.key(key);
    w.begin_object();
    w.key("fingerprint");
    w.write_u64(entry.fingerprint);
    w.key("text");
    w.write_string(entry.text);
    w.end_object();
  }
  w.end_object();
  w.end_object();
  return w.take();
}

OcrCache load_ocr_cache(const std::filesystem::path& notebook_dir) {
  auto bytes = read_regular_file(notebook_dir / kOcrCacheFileName, kMaxOcrCacheBytes);
  if (!bytes) return OcrCache{};
  auto cache = ocr_cache_from_json(*bytes);
  return cache ? std::move(*cache) : OcrCache{};
}

Status<std::string> save_ocr_cache(const std::filesystem::path& notebook_dir, const OcrCache& cache) {
  auto written = write_atomic(notebook_dir / kOcrCacheFileName, ocr_cache_to_json(cache));
  if (!written) return make_error("OCR-Cache konnte nicht gespeichert werden: " + written.error().display());
  return Unit{};
}

bool ocr_cache_is_current(const OcrCache& cache, uint64_t page_id, uint64_t fingerprint) {
  const auto it = cache.pages.find(ocr_page_key(page_id));
  return it != cache.pages.end() && it->second.fingerprint == fingerprint;
}

std::optional<std::string> ocr_cache_get(const OcrCache& cache, uint64_t page_id) {
  const auto it = cache.pages.find(ocr_page_key(page_id));
  // An entry with empty text reads like no entry here, although ocr_cache_is_current can still
  // find it current.
  if (it == cache.pages.end() || it->second.text.empty()) return std::nullopt;
  return it->second.text;
}

void ocr_cache_insert(OcrCache& cache, uint64_t page_id, uint64_t fingerprint, std::string text) {
  std::string key = ocr_page_key(page_id);
  // A page whose handwriting is gone loses its old entry too.
  if (fingerprint == 0) {
    cache.pages.erase(key);
    return;
  }
  // Blank text is stored as empty and not dropped, so a page where nothing was read still counts
  // as current.
  if (trim_unicode_space(text).empty()) text.clear();
  cache.pages[std::move(key)] = PageOcrEntry{fingerprint, std::move(text)};
}

uint64_t page_fingerprint(std::span<const Stroke> strokes) { return fingerprint_of(strokes); }
uint64_t page_fingerprint(std::span<const StrokeData> strokes) { return fingerprint_of(strokes); }

}  // namespace tavrin
