#include "storage/disk_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <system_error>
#include <utility>

#include "model/snapshot.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "format/content_registry.h"
#include "storage/page_conflict.h"
#include "model/record_build.h"
#include "storage/conflict_import.h"
#include "storage/fs_ops.h"
#include "storage/manifest_reload.h"
#include "storage/notebook_dir.h"
#include "storage/page_load.h"
#include "storage/read_file.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerName = ".opened_by.json";
// The marker names a device and a time; anything larger is not one and is not read.
constexpr uint64_t kMaxMarkerFileBytes = 1024 * 1024;
constexpr std::string_view kManifestName = "manifest.json";

uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void sip_round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
  v0 += v1;
  v1 = rotl(v1, 13);
  v1 ^= v0;
  v0 = rotl(v0, 32);
  v2 += v3;
  v3 = rotl(v3, 16);
  v3 ^= v2;
  v0 += v3;
  v3 = rotl(v3, 21);
  v3 ^= v0;
  v2 += v1;
  v1 = rotl(v1, 17);
  v1 ^= v2;
  v2 = rotl(v2, 32);
}

// SipHash-1-3, keys 0, of the message `first` (8 bytes, little-endian) followed by `m`. The
// first word is compressed on its own, so the bytes need no copy behind it.
uint64_t siphash13(uint64_t first, std::string_view m) {
  uint64_t v0 = 0x736f6d6570736575ULL;
  uint64_t v1 = 0x646f72616e646f6dULL;
  uint64_t v2 = 0x6c7967656e657261ULL;
  uint64_t v3 = 0x7465646279746573ULL;
  const auto compress = [&](uint64_t w) {
    v3 ^= w;
    sip_round(v0, v1, v2, v3);
    v0 ^= w;
  };
  compress(first);
  const size_t full = m.size() / 8 * 8;
  for (size_t i = 0; i < full; i += 8) {
    uint64_t w = 0;
    for (int k = 7; k >= 0; --k) w = (w << 8) | static_cast<unsigned char>(m[i + static_cast<size_t>(k)]);
    compress(w);
  }
  uint64_t last = static_cast<uint64_t>((8 + m.size()) & 0xff) << 56;
  for (size_t i = full; i < m.size(); ++i) {
    last |= static_cast<uint64_t>(static_cast<unsigned char>(m[i])) << (8 * (i - full));
  }
  compress(last);
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) sip_round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

bool is_watched_name(std::string_view name) {
  return name.ends_with(".json");
}

std::optional<FileStamp> stamp_of(const fs::path& path) {
  const std::optional<struct stat> st = lstat_path(path);
  if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
  FileStamp stamp;
  stamp.len = static_cast<uint64_t>(st->st_size);
  if (st->st_mtim.tv_nsec >= 0 && st->st_mtim.tv_nsec < 1000000000) {
    stamp.modified = FileTime{static_cast<int64_t>(st->st_mtim.tv_sec), static_cast<uint32_t>(st->st_mtim.tv_nsec)};
  }
  if (stamp.len <= kDiskWatchHashLimit) {
    // Bounded: a file that grew since the size was taken is not read whole; one replaced by a
    // FIFO since the lstat is not waited for.
    Result<std::string, IoError> bytes = read_regular_file(path, kDiskWatchHashLimit);
    if (bytes) stamp.hash = file_content_hash(*bytes);
  }
  return stamp;
}

// Step 3: the open marker, when it changed and names another device.
std::optional<OpenMarker> changed_marker(const fs::path& dir, const std::string& device) {
  Result<std::string, IoError> bytes = read_regular_file(dir / kMarkerName, kMaxMarkerFileBytes);
  if (!bytes) return std::nullopt;
  Result<OpenMarker, JsonError> marker = read_open_marker(*bytes);
  if (!marker || marker->device == device) return std::nullopt;
  return std::move(marker).value();
}

// The file is the one this process last wrote (same identity), or holds the bytes it last
// read or wrote (same length and digest), so it equals the saved page.
bool is_own_page_file(const fs::path& path) {
  const fs::path key = normalize_path(path);
  const std::optional<WrittenFile> file = file_identity(path);
  if (file && own_write_is_file(page_content_registry(), key, *file)) return true;
  Result<std::string, IoError> bytes = read_regular_file(path, kMaxPageFileBytes);
  return bytes && own_write_matches(page_content_registry(), key, *bytes);
}

// The manifest as this process last wrote it, unread since: memory is what was saved.
bool is_own_manifest_file(const fs::path& path) {
  const std::optional<WrittenFile> file = file_identity(path);
  return file && own_write_is_file(manifest_content_registry(), normalize_path(path), *file);
}

// Step 5: the page files of loaded pages whose stamps changed.
void reload_changed_pages(const fs::path& dir, const DirSnapshot& old_snap, const DirSnapshot& new_snap, Document& doc,
                          const std::set<uint64_t>& placeholders, std::set<std::string>& deferred,
                          DiskChanges& outcome, const TextLayouter& text) {
  for (const auto& [name, stamp] : new_snap) {
    if (!file_changed(old_snap, new_snap, name)) continue;
    const std::optional<uint64_t> id = parse_page_file_name(name);
    if (!id || doc.pages.empty() || placeholders.count(*id) != 0) continue;
    size_t index = 0;
    while (index < doc.pages.size() && doc.pages.id(index) != *id) ++index;
    if (index == doc.pages.size() || !doc.pages.loaded(index)) continue;

    // The program's own last write (or the file as last read, rewritten unchanged) is known
    // without parsing: on a full page the parse alone held the window for a tenth of a second
    // after every save. The memory it is compared with is what was last saved.
    if (is_own_page_file(dir / name)) continue;
    ++outcome.parsed_pages;
    Result<PageData, StorageError> record = load_page_file_tracked(dir, *id);
    if (!record) {
      deferred.insert(name);
      continue;
    }
    // Equal after our own save, or after a rewrite that changed nothing.
    if (page_data_eq(snapshot_page(doc.pages[index]), *record)) continue;
    if (page_ink_vertex_bound(*record) > kMaxPageVertices) {
      // Rewritten into a page too large to build: the page keeps what it shows and becomes
      // read-only, so that our next save does not overwrite the other program's file.
      std::fprintf(stderr, "[Storage] I/O-Fehler beim Lazy Loading von Seite %llu: %s\n",
                   static_cast<unsigned long long>(*id), std::string(tr("Die Datei ist zu groß")).c_str());
      doc.pages[index].read_only = true;
      continue;
    }
    replace_page_from_disk(doc, index, *record, text);
    ++outcome.changed_pages;
  }
}

// Step 8: a deferred file keeps its old stamp (or stays unknown), so the next check sees it again.
void keep_deferred(const DirSnapshot& old_snap, DirSnapshot& new_snap, const std::set<std::string>& deferred) {
  for (const std::string& name : deferred) {
    auto old_it = old_snap.find(name);
    if (old_it != old_snap.end()) {
      new_snap.insert_or_assign(name, old_it->second);
    } else {
      new_snap.erase(name);
    }
  }
}

}  // namespace

uint64_t file_content_hash(std::string_view bytes) { return siphash13(bytes.size(), bytes); }

DirSnapshot snapshot_dir(const fs::path& dir) {
  DirSnapshot out;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    std::string name = utf8_lossy(path.filename().native());
    if (!is_watched_name(name)) continue;
    std::optional<FileStamp> stamp = stamp_of(path);
    if (!stamp) continue;
    out.insert_or_assign(std::move(name), *stamp);
  }
  return out;
}

bool file_changed(const DirSnapshot& old_snapshot, const DirSnapshot& new_snapshot, const std::string& name) {
  auto a = old_snapshot.find(name);
  auto b = new_snapshot.find(name);
  const bool in_old = a != old_snapshot.end();
  const bool in_new = b != new_snapshot.end();
  if (in_old != in_new) return true;
  return in_old && !(a->second == b->second);
}

void replace_page_from_disk(Document& doc, size_t index, const PageData& record, const TextLayouter& text) {
  Page fresh = page_from_record(record, text);
  const Page& old = doc.pages[index];
  fresh.id = old.id;  // the file's own id is not trusted over its name
  if (!record.title) fresh.title = old.title;
  // A page that may not be saved (its file failed to load, or the notebook is open elsewhere)
  // stays so: the new content does not make it writable.
  fresh.read_only = fresh.read_only || old.read_only;
  if (fresh.size != old.size) ++doc.layout_revision;  // the page stack is laid out anew
  doc.pages[index] = std::move(fresh);
  raise_stroke_counter(doc, doc.pages[index]);
}

DiskWatch DiskWatch::create(const fs::path& dir, Instant now) {
  DiskWatch watch;
  watch.dir = dir;
  watch.next_check = now + kDiskWatchInterval;
  watch.snapshot = snapshot_dir(dir);
  return watch;
}

DiskChanges DiskWatch::check(Document& doc, NotebookManifest& manifest, Instant now, const DiskCheckEnv& env) {
  next_check = now + kDiskWatchInterval;
  DirSnapshot fresh = snapshot_dir(dir);
  std::set<std::string> deferred;
  DiskChanges outcome;

  if (file_changed(snapshot, fresh, std::string(kMarkerName))) {
    outcome.opened_elsewhere = changed_marker(dir, env.device);
  }

  std::set<uint64_t> placeholders;
  if (file_changed(snapshot, fresh, std::string(kManifestName)) && !is_own_manifest_file(dir / kManifestName)) {
    ManifestReload reload = apply_disk_manifest(dir, doc, manifest, deferred, env.text);
    if (reload.applied) {
      outcome.manifest_reloaded = true;
      placeholders = std::move(reload.new_placeholders);
    }
  }

  reload_changed_pages(dir, snapshot, fresh, doc, placeholders, deferred, outcome, env.text);

  if (env.may_write) import_conflict_copies(*this, doc, fresh, outcome, env.text);
  if (!outcome.imported_pages.empty()) sync_manifest_pages(manifest, doc);
  // Ids found in pages merged or taken from disk are never handed out again: the manifest's
  // counters stay above them, as the document's do.
  manifest.next_stroke_id = std::max(manifest.next_stroke_id, doc.next_stroke_id);
  manifest.next_page_id = std::max(manifest.next_page_id, doc.next_page_id);

  keep_deferred(snapshot, fresh, deferred);
  snapshot = std::move(fresh);
  return outcome;
}

}  // namespace tavrin
