// The per-notebook cache of recognised handwriting, ".ocr_cache.json": one entry per page with
// the text read from its ink and the fingerprint of that ink. A page whose present fingerprint
// equals the stored one is not recognised again; the search reads the text whatever the
// fingerprint. Loading never fails (anything wrong reads as an empty cache); the file is always
// written whole, atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "model/page_records.h"
#include "model/stroke.h"

namespace tavrin {

inline constexpr std::string_view kOcrCacheFileName = ".ocr_cache.json";
inline constexpr uint64_t kMaxOcrCacheBytes = 16ull * 1024 * 1024;

struct PageOcrEntry {
  uint64_t fingerprint = 0;  // page_fingerprint when `text` was read; never 0 in a stored entry
  std::string text;          // the recognised lines joined by "\n"; may be empty
  friend bool operator==(const PageOcrEntry&, const PageOcrEntry&) = default;
};

struct OcrCache {
  uint32_t version = 1;
  std::unordered_map<std::string, PageOcrEntry> pages;  // key: the page id in decimal
  friend bool operator==(const OcrCache&, const OcrCache&) = default;
};

// The key of a page: its id in decimal, no padding.
std::string ocr_page_key(uint64_t page_id);

// The cache from its file's text; an error for anything that breaks the file's rules.
Result<OcrCache, std::string> ocr_cache_from_json(std::string_view text);
// The file's text: pretty-printed, `version` then `pages`, no newline at the end.
std::string ocr_cache_to_json(const OcrCache& cache);

// Reads directory/.ocr_cache.json (a regular file of at most 16 MiB); missing, unreadable,
// damaged or of another version: an empty cache.
OcrCache load_ocr_cache(const std::filesystem::path& notebook_dir);
// Writes the whole cache atomically. Error: "OCR-Cache konnte nicht gespeichert werden: {os error}".
Status<std::string> save_ocr_cache(const std::filesystem::path& notebook_dir, const OcrCache& cache);

// The page has an entry whose fingerprint is `fingerprint` (its text plays no part).
bool ocr_cache_is_current(const OcrCache& cache, uint64_t page_id, uint64_t fingerprint);
// The page's stored text, unless there is none or it is empty.
std::optional<std::string> ocr_cache_get(const OcrCache& cache, uint64_t page_id);
// Stores a result in memory: fingerprint 0 removes the page's entry; a text of white space only
// is stored empty, any other exactly as given.
void ocr_cache_insert(OcrCache& cache, uint64_t page_id, uint64_t fingerprint, std::string text);

// FNV-1a over each handwriting stroke's id, point count, end points and box (half-unit steps),
// so the live strokes of an open page and the records of its file give the same value; 0 for a
// page without handwriting, never 0 otherwise.
uint64_t page_fingerprint(std::span<const Stroke> strokes);
uint64_t page_fingerprint(std::span<const StrokeData> strokes);

}  // namespace tavrin
