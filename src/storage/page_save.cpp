// Saving a page file without losing a version that someone else wrote in the meantime.

#include "storage/page_save.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/text.h"
#include "format/content_registry.h"
#include "storage/page_conflict.h"
#include "format/page_file.h"
#include "format/page_merge.h"
#include "i18n/i18n.h"
#include "storage/atomic_write.h"
#include "storage/file_turn.h"
#include "storage/fs_ops.h"
#include "storage/page_load.h"
#include "storage/read_file.h"

namespace tavrin {

namespace {

uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Writes the outside version beside the page file before ours replaces it.
Status<StorageError> keep_conflict_copy(const std::filesystem::path& dir, uint64_t page_id, std::string_view disk) {
  const std::filesystem::path copy = page_conflict_copy_path(dir, page_id, unix_seconds_now());
  Status<IoError> written = write_atomic(copy, disk);
  if (!written) return make_error(StorageError(std::move(written).error()));
  const std::string line = "[Storage] Seite " + std::to_string(page_id) +
                           " wurde außerhalb geändert, Konfliktkopie: " + utf8_lossy(copy.native()) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return Unit{};
}

// The format version a page file names as its first member, as the page writer puts it
// ({"format_version":N, ... without white space); none for any other form. Enough to tell our
// own files apart without reading the whole page, whose parse would cost as much as the save.
std::optional<uint32_t> leading_format_version(std::string_view bytes) {
  constexpr std::string_view kHead = "{\"format_version\":";
  if (!bytes.starts_with(kHead)) return std::nullopt;
  uint64_t v = 0;
  size_t i = kHead.size();
  const size_t digits_from = i;
  while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - digits_from < 9) {
    v = v * 10 + static_cast<uint64_t>(bytes[i] - '0');
    ++i;
  }
  if (i == digits_from || i >= bytes.size() || (bytes[i] != ',' && bytes[i] != '}')) return std::nullopt;
  return static_cast<uint32_t>(v);
}

// The files that pages made in this run created, each with the mark of the page whose first
// save found no file there and wrote it. Process-wide like the content registry, since the
// worker's saves and the writing of a new notebook share it; the mutex is held only while one
// entry is looked at or stored.
struct MadeHereFiles {
  std::mutex mutex;
  std::unordered_map<std::string, uint64_t> owner;
};

MadeHereFiles& made_here_files() {
  static MadeHereFiles* files = new MadeHereFiles();  // never destroyed: workers may run at exit
  return *files;
}

std::optional<uint64_t> made_here_owner(const std::filesystem::path& key) {
  MadeHereFiles& files = made_here_files();
  std::lock_guard<std::mutex> lock(files.mutex);
  const auto it = files.owner.find(key.native());
  if (it == files.owner.end()) return std::nullopt;
  return it->second;
}

void record_made_here_owner(const std::filesystem::path& key, uint64_t mark) {
  MadeHereFiles& files = made_here_files();
  std::lock_guard<std::mutex> lock(files.mutex);
  files.owner.insert_or_assign(key.native(), mark);
}

// A page made in this run may write over a file only when its own first save created it; any
// other file at its name (one read for another page with the same id, one another device or
// program put there) belongs to another page and stays as it is.
StorageError not_this_pages_file(const std::filesystem::path& target) {
  return StorageError(IoError::custom(
      IoErrorKind::AlreadyExists,
      format_named(tr("Die Datei {file} gehört zu einer anderen Seite und bleibt unverändert; die neue Seite wurde "
                      "nicht darin gespeichert"),
                   {{"file", utf8_lossy(target.filename().native())}})));
}

}  // namespace

Result<std::optional<std::string>, IoError> read_before_writing(const std::filesystem::path& target,
                                                                uint64_t max_bytes) {
  Result<std::string, IoError> read = read_regular_file(target, max_bytes);
  if (read) return std::optional<std::string>(std::move(read).value());
  if (read.error().kind == IoErrorKind::NotFound) return std::optional<std::string>();
  return make_error(std::move(read).error());
}

void write_backup(const std::filesystem::path& backup, std::string_view bytes) { (void)write_atomic(backup, bytes); }

namespace {

// The save with `ours`, the page's compact serialisation. The writer cannot fail: it keeps
// non-finite numbers and invalid UTF-8 out of the file.
Status<StorageError> save_page_bytes(const std::filesystem::path& dir, const PageData& page, std::string ours,
                                     bool keep_bytes = true, DirectorySync directory = DirectorySync::Each) {
  const std::string id = std::to_string(page.id);
  const std::filesystem::path target = page_file_path(dir, page.id);
  const std::filesystem::path key = normalize_path(target);

  // The look at the file and the write over it are one step for the program's other writers.
  const FileTurn turn = take_file_turn(target);
  Result<std::optional<std::string>, IoError> looked = read_before_writing(target, kMaxPageFileBytes);
  if (!looked) return make_error(StorageError(std::move(looked).error()));
  const std::optional<std::string> disk = std::move(looked).value();
  const uint64_t made_here = page.made_here.value;
  const bool own_made_file = made_here != 0 && made_here_owner(key) == made_here;
  if (disk && made_here != 0 && !own_made_file) return make_error(not_this_pages_file(target));

  const std::string* chosen = &ours;
  std::optional<std::string> merged;
  bool disk_is_version_0 = false;

  if (disk) {
    const bool same_bytes = *disk == ours;
    // Our own write is recognised by its digest; the recorded bytes are needed only to merge
    // an outside version, so they are not taken out (nor inflated) for every save.
    const bool own_file = !same_bytes && own_write_matches(page_content_registry(), key, *disk);
    // The outside version is parsed only when it is not the file we last read or wrote, or
    // when its version cannot be seen at its head: on a full page the parse took longer than
    // the rest of the save.
    std::optional<PageData> parsed;
    const std::optional<uint32_t> head_version = leading_format_version(*disk);
    if ((!own_file && !same_bytes) || !head_version) {
      if (Result<PageData, JsonError> r = page_data_from_json_slice(*disk)) parsed = std::move(r).value();
      disk_is_version_0 = parsed && parsed->format_version == 0;
    } else {
      disk_is_version_0 = *head_version == 0;
    }

    if (!own_file && !same_bytes) {
      const std::optional<std::string> base = own_writes_get(page_content_registry(), key);
      // Unchanged here since our last read or write while the file changed: theirs stays.
      if (base && *base == ours) return Unit{};

      bool equal_page = false;
      if (parsed) {
        parsed->format_version = page.format_version;
        equal_page = page_data_eq(*parsed, page);
      }
      if (!equal_page) {
        merged = merge_page(base ? std::optional<std::string_view>(*base) : std::nullopt, ours, *disk);
        if (merged) {
          chosen = &*merged;
        } else {
          // Whatever the outside version is, a copy keeps it, also when it cannot be read as a
          // page (half synchronised, hand-edited): overwriting it would lose it for good.
          Status<StorageError> kept = keep_conflict_copy(dir, page.id, *disk);
          if (!kept) return kept;
        }
      }
    }
  }

  if (disk_is_version_0) {
    const std::filesystem::path backup = dir / ("page_" + id + ".json.v0.bak");
    if (!path_exists(backup)) write_backup(backup, *disk);
  }

  Status<IoError> written = write_atomic(target, *chosen, directory);
  if (!written) return make_error(StorageError(std::move(written).error()));
  if (made_here != 0 && !own_made_file) record_made_here_owner(key, made_here);
  // Still within the file turn, so the file is the one just written. Its identity lets the
  // disk watch know it without reading it; a merged file is not ours and has none.
  const std::optional<WrittenFile> file = chosen == &ours ? file_identity(target) : std::nullopt;
  if (!keep_bytes && chosen == &ours) {
    record_own_write_digest(page_content_registry(), key, ours, file);
  } else if (file) {
    record_own_write(page_content_registry(), key, std::move(ours), *file);
  } else {
    record_own_write(page_content_registry(), key, std::move(ours));
  }
  return Unit{};
}

}  // namespace

void carry_made_here_file(const std::filesystem::path& old_file, const std::filesystem::path& new_file) {
  if (const std::optional<uint64_t> mark = made_here_owner(normalize_path(old_file))) {
    record_made_here_owner(normalize_path(new_file), *mark);
  }
}

Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page) {
  return save_page_bytes(dir, page, serialize_page(page));
}

Status<StorageError> save_new_page(const std::filesystem::path& dir, const PageData& page) {
  return save_page_bytes(dir, page, serialize_page(page), false, DirectorySync::Batch);
}

Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page, PagePieces& pieces) {
  return save_page_bytes(dir, page, serialize_page(page, pieces));
}

}  // namespace tavrin
