#include "storage/file_turn.h"
#include "model/new_ids.h"
#include "storage/conflict_import.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "i18n/i18n.h"
#include "format/content_registry.h"
#include "format/page_file.h"
#include "format/page_merge.h"
#include "model/record_build.h"
#include "storage/atomic_write.h"
#include "storage/fs_ops.h"
#include "storage/page_load.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::optional<uint64_t> decimal_u64(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) {
    const uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<size_t> page_index(const Document& doc, uint64_t id) {
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (doc.pages.id(i) == id) return i;
  }
  return std::nullopt;
}

// Steps of the merge: the page file on disk, the copy, the registry's base; none when any of
// them fails, and then the copy is imported instead.
std::optional<PageData> merge_into_page_file(const fs::path& dir, const std::string& copy_name, uint64_t page_id) {
  const fs::path page_path = page_file_path(dir, page_id);
  const FileTurn turn = take_file_turn(page_path);
  // Regular files only: a FIFO from another device must not stall the watch.
  Result<std::string, IoError> on_disk = read_regular_file(page_path, kMaxPageFileBytes);
  if (!on_disk) return std::nullopt;
  Result<std::string, IoError> copy = read_regular_file(dir / copy_name, kMaxPageFileBytes);
  if (!copy) return std::nullopt;
  const fs::path key = normalize_path(page_path);
  const std::optional<std::string> base = own_writes_get(page_content_registry(), key);
  std::optional<std::string_view> base_view;
  if (base) base_view = *base;
  std::optional<std::string> merged = merge_page(base_view, *on_disk, *copy);
  if (!merged) return std::nullopt;
  Result<PageData, JsonError> record = page_data_from_json_slice(*merged);
  if (!record) return std::nullopt;
  if (!write_atomic(page_path, *merged)) return std::nullopt;
  record_own_write(page_content_registry(), key, std::move(*merged));
  return std::move(record).value();
}

std::string copy_title(const Document& doc, std::optional<size_t> owner, const PageData& copy) {
  const std::optional<std::string>* title = nullptr;
  if (owner && doc.pages[*owner].title) {
    title = &doc.pages[*owner].title;
  } else if (copy.title) {
    title = &copy.title;
  }
  if (!title) return std::string(tr("Konfliktkopie"));
  return format_named(tr("Konfliktkopie: {title}"), {{"title", **title}});
}

// The copy's content as a page of its own, right after the page it belongs to (else at the
// end), with a new page id and new stroke ids. The page on screen stays on screen. None when
// the ids are not there (the frame says so).
std::optional<uint64_t> import_as_page(Document& doc, PageData record, uint64_t owner_id, const TextLayouter& text) {
  const std::optional<size_t> owner = page_index(doc, owner_id);
  record.title = copy_title(doc, owner, record);
  const std::optional<uint64_t> page_id = take_page_id(doc);
  const std::optional<std::vector<uint64_t>> stroke_ids =
      page_id ? take_stroke_ids(doc, record.strokes.size()) : std::nullopt;
  if (!stroke_ids) return std::nullopt;
  record.id = *page_id;
  for (size_t i = 0; i < record.strokes.size(); ++i) record.strokes[i].id = (*stroke_ids)[i];
  Page page = page_from_record(record, text);
  page.loaded = true;
  page.read_only = false;
  page.made_here = new_made_here_mark();
  const size_t at = owner ? *owner + 1 : doc.pages.size();
  doc.pages.insert(doc.pages.begin() + static_cast<std::ptrdiff_t>(at), std::move(page));
  if (at <= doc.current) ++doc.current;
  return record.id;
}

}  // namespace

std::optional<uint64_t> parse_page_file_name(std::string_view name) {
  if (name.size() < 11 || !name.starts_with("page_") || !name.ends_with(".json")) return std::nullopt;
  const std::string_view digits = name.substr(5, name.size() - 10);
  if (!std::all_of(digits.begin(), digits.end(), is_ascii_digit)) return std::nullopt;
  return decimal_u64(digits);
}

std::optional<uint64_t> parse_page_copy_name(std::string_view name) {
  if (parse_page_file_name(name)) return std::nullopt;
  if (name.size() < 10 || !name.starts_with("page_") || !name.ends_with(".json")) return std::nullopt;
  const std::string_view middle = name.substr(5, name.size() - 10);
  size_t n = 0;
  while (n < middle.size() && is_ascii_digit(middle[n])) ++n;
  const std::string_view digits = middle.substr(0, n);
  const std::string_view rest = middle.substr(n);
  if (digits.empty() || rest.empty()) return std::nullopt;
  if (!rest.starts_with(" (") && !rest.starts_with(".sync-conflict") && !rest.starts_with("_")) return std::nullopt;
  return decimal_u64(digits);
}

void import_conflict_copies(DiskWatch& watch, Document& doc, const DirSnapshot& snapshot, DiskChanges& outcome,
                            const TextLayouter& text) {
  // The snapshot is a map ordered by bytes: candidates come in ascending order of their names.
  for (const auto& [name, stamp] : snapshot) {
    if (watch.handled_copies.count(name) != 0) continue;
    const std::optional<uint64_t> owner_id = parse_page_copy_name(name);
    if (!owner_id) continue;

    const fs::path copy_path = watch.dir / name;
    Result<std::string, IoError> bytes = read_regular_file(copy_path, kMaxPageFileBytes);
    if (!bytes) {
      watch.handled_copies.insert(name);
      continue;
    }
    Result<PageData, JsonError> record = page_data_from_json_slice(*bytes);
    if (!record) {
      watch.handled_copies.insert(name);
      continue;
    }

    const std::optional<size_t> owner = page_index(doc, *owner_id);
    std::optional<PageData> merged;
    if (owner && doc.pages.loaded(*owner)) merged = merge_into_page_file(watch.dir, name, *owner_id);
    if (merged) {
      replace_page_from_disk(doc, *owner, *merged, text);
      ++outcome.changed_pages;
    } else {
      std::optional<uint64_t> imported = import_as_page(doc, std::move(record).value(), *owner_id, text);
      if (!imported) {
        // Left as it is, and not tried again while this watch lives.
        watch.handled_copies.insert(name);
        continue;
      }
      outcome.imported_pages.push_back(*imported);
    }

    // Never over an existing name (an earlier copy of the same name), and a copy that cannot be
    // moved is not taken again while this watch lives: it would add a page at every check.
    fs::path imported = copy_path;
    imported += ".imported";
    if (!rename_no_replace(copy_path, imported)) watch.handled_copies.insert(name);
  }
}

}  // namespace tavrin
