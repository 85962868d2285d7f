// The watch over the open notebook's directory: every 3 s the idle step lets it compare the
// directory with what it saw last, and it brings what other devices, the sync or other programs
// changed into the open document: a changed page file replaces its page, a changed manifest is
// applied to the page list, conflict copies of page files are merged or become pages, and a
// new open marker of another device is reported.
//
// The watch keeps no files. It tells its own writes from outside ones by content: a file the
// program saved itself has a new stamp and is still the file the save recorded (same identity),
// or holds the bytes recorded as last read or written, so it equals what is in memory without
// being parsed; any other changed page file is parsed and compared with memory. The caller runs
// a check only while nothing is unsaved and no edit is under way, so memory is what was last
// saved. A check never fails; whatever it cannot process now it sees again at the next one.
//
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "storage/lock.h"

namespace tavrin {

inline constexpr std::chrono::seconds kDiskWatchInterval{3};
// Files up to this size are hashed; larger ones are compared by time and size alone.
inline constexpr uint64_t kDiskWatchHashLimit = 65536;

// A modification time as the file system reports it.
struct FileTime {
  int64_t secs = 0;
  uint32_t nanos = 0;
  friend bool operator==(const FileTime&, const FileTime&) = default;
};

// What the watch remembers of one file.
struct FileStamp {
  std::optional<FileTime> modified;  // none when the file system gives none (or a bad one)
  uint64_t len = 0;
  std::optional<uint64_t> hash;  // of the whole content; only for readable files up to the limit
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// File name (lossy UTF-8) to stamp.
using DirSnapshot = std::map<std::string, FileStamp>;

// The stamps of the regular files of `dir` whose names have at least 5 bytes and end in
// ".json"; links and directories are left out. A directory that cannot be listed gives an
// empty map, an entry whose metadata cannot be read is left out.
DirSnapshot snapshot_dir(const std::filesystem::path& dir);

// The name is in exactly one of the maps, or in both with unequal stamps.
bool file_changed(const DirSnapshot& old_snapshot, const DirSnapshot& new_snapshot, const std::string& name);

// SipHash-1-3 with both keys 0 of the content's length (8 bytes, little-endian) and its bytes.
uint64_t file_content_hash(std::string_view bytes);

// The outcome of one check.
struct DiskChanges {
  std::vector<uint64_t> imported_pages;  // pages made from conflict copies, in creation order
  std::optional<OpenMarker> opened_elsewhere;  // .opened_by.json changed and names another device
  uint64_t changed_pages = 0;  // pages replaced from disk: reloaded or merged with a copy
  bool manifest_reloaded = false;
  // Changed page files of loaded pages that were read and parsed: not the program's own last
  // writes, which are known without parsing.
  uint64_t parsed_pages = 0;

  bool content_changed() const { return manifest_reloaded || changed_pages != 0 || !imported_pages.empty(); }
  bool any() const { return content_changed() || opened_elsewhere.has_value(); }
};

// What a check needs besides the document.
struct DiskCheckEnv {
  const TextLayouter& text;
  std::string device;  // this device's name (device_name())
  // False while the notebook is not locked here: another instance owns its files, so the
  // conflict copies are left for it (this one could neither save the pages it would make nor
  // leave the copies for the owner once renamed).
  bool may_write = true;
};

// Replaces the page at `index` by the page of `record` with an empty history, keeping the old
// title when the record has none and staying read-only when the old page was; raises the
// document's stroke counter past the new page's strokes. Shared by the watch's steps.
void replace_page_from_disk(Document& doc, size_t index, const PageData& record, const TextLayouter& text);

struct DiskWatch {
  std::filesystem::path dir;
  Instant next_check{};
  DirSnapshot snapshot;
  std::set<std::string> handled_copies;  // conflict copies that could not be read or parsed

  // The files present now are the baseline: only later changes count (conflict copies are
  // taken whenever they are present). The first check falls due 3 s later.
  static DiskWatch create(const std::filesystem::path& dir, Instant now);

  // Brings the outside changes since the last check into the document and the manifest, in
  // this order: open marker, manifest, page files, conflict copies. The next check falls due
  // 3 s after `now`.
  DiskChanges check(Document& doc, NotebookManifest& manifest, Instant now, const DiskCheckEnv& env);
};

}  // namespace tavrin
