// The content registries: for each page file and each manifest.json, the bytes this process
// last read or wrote. The writers take the entry as the base of a three-way merge, and as the
// test whether the file on disk is still their own write: compared with the bytes while they
// are kept plain, with their digest once deflated (nothing is inflated for the test).
//
// Two process-wide instances, each behind its own mutex that is held only while one entry is
// looked at or stored (never across file I/O, hashing or compression, never with another lock
// taken). They are created on first use and never destroyed, so that workers still running at
// exit may use them. Entries are replaced, never removed. The most recently recorded entries,
// up to a byte budget, keep their bytes as they are, so that saving the page being written on
// over and over compresses nothing; older ones are deflated (a page file shrinks to a
// fraction), since the registry holds an entry for every page read in the life of the process.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.h"
#include "model/page_records.h"

namespace tavrin {

// The identity of a file as the system reports it right after this process wrote it: a file
// replaced since (by an atomic rename or written over in place) has another inode, size or
// change time. Lets a watcher tell its own last write without reading the file.
struct WrittenFile {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t mtime_secs = 0;
  int64_t mtime_nanos = 0;
  int64_t ctime_secs = 0;
  int64_t ctime_nanos = 0;
  friend bool operator==(const WrittenFile&, const WrittenFile&) = default;
};

// One entry: the length of the bytes and the bytes themselves, either as they are (`plain`,
// while among the most recent) or deflated (zlib) together with their SHA-256. An entry whose
// bytes were given up (forget_recorded_bytes) keeps only the length and the digest.
struct RecordedBytes {
  std::array<uint8_t, 32> digest{};  // set when deflated or given up
  uint64_t size = 0;
  std::shared_ptr<const std::string> plain;
  std::string deflated;
  uint64_t recorded = 0;  // the registry's count of records when this one was made
  bool deflating = false;  // `plain` is being deflated outside the lock
  bool digest_only = false;  // no bytes kept: no merge base, the own-write test still answers
  // The file as it stood right after this process wrote exactly these bytes to it; none when
  // they were read, or the file holds other bytes (a merged write).
  std::optional<WrittenFile> written;
};

// Plain bytes kept by default: a full page being written on (about 10 MB) and its neighbours.
inline constexpr uint64_t kPlainRecordBudget = 16ull << 20;

// Bytes deflated (zlib level 1) before they are recorded, with their length and SHA-256: what a
// reader of a large file hands over in place of its text, so that the plain text never has to
// wait in memory for its entry.
struct PackedBytes {
  uint64_t size = 0;
  std::array<uint8_t, 32> digest{};
  std::string deflated;
};

// Deflates `bytes` and takes their digest, on the caller's thread; none when zlib fails (out of
// memory). Touches no registry.
std::optional<PackedBytes> pack_bytes(std::string_view bytes);

// Touch it only through the functions below, which take the mutex.
struct OwnWritesRegistry {
  mutable std::mutex mutex;
  // Keyed by the path's components joined by '/', without empty and "." components.
  std::unordered_map<std::string, RecordedBytes> entries;
  uint64_t plain_budget = kPlainRecordBudget;
  uint64_t plain_bytes = 0;  // held in `plain` by entries not being deflated
  uint64_t records = 0;
};

OwnWritesRegistry& page_content_registry();
OwnWritesRegistry& manifest_content_registry();

// A copy of the bytes recorded for `key`, or none (also for an entry kept as its digest only). Keys are equal when their components are:
// repeated separators and "." components do not count.
std::optional<std::string> own_writes_get(const OwnWritesRegistry& registry, const std::filesystem::path& key);
// True when an entry for `key` exists and `bytes` are the bytes it recorded (same length and
// SHA-256): nothing is copied or inflated.
bool own_write_matches(const OwnWritesRegistry& registry, const std::filesystem::path& key, std::string_view bytes);
// True when an entry for `key` exists and recorded bytes of length `size` and SHA-256 `digest`:
// for bytes known only by their digest. An entry still plain is hashed, outside the lock.
bool own_write_matches(const OwnWritesRegistry& registry, const std::filesystem::path& key, uint64_t size,
                       const std::array<uint8_t, 32>& digest);
// Stores `bytes` as the entry for `key`, replacing an earlier one; older entries beyond the
// registry's plain budget are deflated here, on the caller's thread.
void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes);
// Stores bytes packed beforehand as the entry for `key`, deflated from the start: they never
// count against the plain budget, and read back, match and are forgotten as any deflated entry.
// An entry of bytes read: no written file's identity.
void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, PackedBytes packed);
// record_own_write of bytes this process has just written to the file, with the file's
// identity after the write.
void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes,
                      const WrittenFile& written);
// record_own_write of bytes just written to a file nobody has read yet (the pages of a notebook
// just made): only their length and digest are kept, with the file's identity, so that a
// long import neither deflates nor holds its pages' text. The own-write tests answer as for any
// entry; a merge then finds no base, as for a page whose bytes were given up.
void record_own_write_digest(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string_view bytes,
                             const std::optional<WrittenFile>& written);
// True when the entry for `key` holds the identity of the file written last and it equals
// `file`: the file is still that write, unread.
bool own_write_is_file(const OwnWritesRegistry& registry, const std::filesystem::path& key, const WrittenFile& file);
// Gives up the bytes of the entry for `key` and keeps their length and digest (and the written
// file's identity), so that the own-write tests still answer while no merge base is held: for
// a page whose content left memory, which is read again (and recorded again) before it can be
// saved. Nothing without an entry.
void forget_recorded_bytes(OwnWritesRegistry& registry, const std::filesystem::path& key);

// The registry key of a file: its parent directory resolved to the canonical absolute path
// (symbolic links, "." and ".." resolved) joined with the file name; the path unchanged when
// it has no file name or its parent cannot be resolved. The file itself need not exist.
std::filesystem::path normalize_path(const std::filesystem::path& path);

// Records the text that read_manifest returned under its registry key.
void record_manifest_read(const std::filesystem::path& key, std::string text);


}  // namespace tavrin
