/*
 * Keeps, for each key, the last recorded content as plain text, as zlib data with a digest, or as
 * a digest alone. Recording stores the new entry as plain and picks the oldest plain entries over
 * the budget in one locked step, then deflates them unlocked and locks again to put the result in.
 * Lookups follow the same pattern: take what is needed under the mutex, then copy, hash or inflate
 * without it. Because an entry can change between two locked steps, the second step goes on only
 * if the entry still holds the very same shared string.
 */
#include "format/content_registry.h"

#include <stdlib.h>
#include <zlib.h>

#include <utility>
#include <vector>

#include "base/sha256.h"

#include "format/page_file.h"

namespace tavrin {

namespace {

// The comparison form of a key: its components joined by '/', without empty and "." ones.
std::string key_string(const std::filesystem::path& key) {
  // "/a//b/./c/" and "/a/b/c" both give "/a/b/c". ".." is kept as a component and links are not
  // followed, so "a/../b" and "b" stay different keys.
  std::string out;
  for (const std::filesystem::path& part : key) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    // The root already ends in the separator, so the next component is appended without another
    // one.
    if (s == "/") {
      out.assign(1, '/');
      continue;
    }
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out += s;
  }
  return out;
}

}  // namespace

// Level 1: the entry is made on every page read and write, and speed matters more there than
// the last few per cent.
std::optional<PackedBytes> pack_bytes(std::string_view bytes) {
  PackedBytes out;
  out.digest = sha256(bytes);
  out.size = bytes.size();
  // The bound covers the worst case, so compress2 cannot run out of output space.
  uLongf room = compressBound(static_cast<uLong>(bytes.size()));
  // Left uninitialised: of the bound, about the size of the input, only what zlib writes is
  // ever touched.
  std::unique_ptr<Bytef[]> buffer(new Bytef[room]);
  if (compress2(buffer.get(), &room, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                1) != Z_OK) {
    return std::nullopt;
  }
  // compress2 has changed `room` from the capacity to the length written; copying just that much
  // lets the large buffer go.
  out.deflated.assign(reinterpret_cast<const char*>(buffer.get()), room);
  return out;
}

namespace {

std::optional<std::string> inflate_bytes(const std::string& deflated, uint64_t size) {
  // The caller must supply the exact original length: it sizes the output here, and a stream that
  // yields fewer bytes is refused below.
  std::string out(size, '\0');
  uLongf length = static_cast<uLongf>(size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(deflated.data()),
                 static_cast<uLong>(deflated.size())) != Z_OK ||
      length != size) {
    return std::nullopt;
  }
  return out;
}

// Under the lock: the oldest entries holding plain bytes, other than `keep`, leave the budget;
// their bytes are returned for deflating outside the lock.
std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> take_over_budget(OwnWritesRegistry& registry,
                                                                                         const std::string& keep) {
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> out;
  // With a budget of 16 MB and three entries of 6 MB, 18 exceeds 16, so the oldest is taken and 12
  // remain. Each round scans all entries for the lowest record count.
  while (registry.plain_bytes > registry.plain_budget) {
    RecordedBytes* oldest = nullptr;
    const std::string* oldest_key = nullptr;
    for (auto& [k, e] : registry.entries) {
      if (!e.plain || e.deflating || k == keep) continue;
      if (oldest == nullptr || e.recorded < oldest->recorded) {
        oldest = &e;
        oldest_key = &k;
      }
    }
    // Nothing is left but `keep` and entries already taken, so a single text larger than the
    // budget stays plain.
    if (oldest == nullptr) break;
    // The mark stops this loop and other threads from choosing the entry again. Its size leaves
    // the count now, before the memory is freed, so that the same excess is not made up twice.
    oldest->deflating = true;
    registry.plain_bytes -= oldest->size;
    out.emplace_back(*oldest_key, oldest->plain);
  }
  return out;
}

void deflate_taken(OwnWritesRegistry& registry,
                   std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> taken) {
  for (auto& [k, plain] : taken) {
    std::optional<PackedBytes> packed = pack_bytes(*plain);
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(k);
    // Pointers are compared, not contents. `taken` still owns the old string, so a newer record
    // cannot have the same address.
    if (it == registry.entries.end() || it->second.plain != plain) continue;  // replaced meanwhile
    if (!packed) {
      // Out of memory in zlib: no base is better than a wrong one (the writers then take the
      // file as new).
      registry.entries.erase(it);
      continue;
    }
    // Digest, deflated bytes and the loss of `plain` change under one lock, so a reader finds
    // either the plain bytes or a complete deflated form. The plain count was lowered when the
    // entry was taken.
    it->second.digest = packed->digest;
    it->second.deflated = std::move(packed->deflated);
    it->second.plain.reset();
    it->second.deflating = false;
  }
}

}  // namespace

std::optional<std::string> own_writes_get(const OwnWritesRegistry& registry, const std::filesystem::path& key) {
  const std::string k = key_string(key);
  std::shared_ptr<const std::string> plain;
  std::string deflated;
  uint64_t size = 0;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(k);
    if (it == registry.entries.end() || it->second.digest_only) return std::nullopt;
    plain = it->second.plain;
    // The deflated string belongs to the entry and must be copied under the lock; plain bytes need
    // only a shared reference, which outlives a replacement.
    if (!plain) deflated = it->second.deflated;
    size = it->second.size;
  }
  if (plain) return *plain;
  return inflate_bytes(deflated, size);
}

bool own_write_matches(const OwnWritesRegistry& registry, const std::filesystem::path& key, std::string_view bytes) {
  const std::string k = key_string(key);
  std::shared_ptr<const std::string> plain;
  std::array<uint8_t, 32> digest{};
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(k);
    if (it == registry.entries.end() || it->second.size != bytes.size()) return false;
    plain = it->second.plain;
    digest = it->second.digest;
  }
  // The plain bytes must be tried first: until an entry is deflated or given up, its digest is
  // still all zeros.
  if (plain) return *plain == bytes;
  return sha256(bytes) == digest;
}

bool own_write_matches(const OwnWritesRegistry& registry, const std::filesystem::path& key, uint64_t size,
                       const std::array<uint8_t, 32>& digest) {
  const std::string k = key_string(key);
  std::shared_ptr<const std::string> plain;
  std::array<uint8_t, 32> recorded{};
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(k);
    if (it == registry.entries.end() || it->second.size != size) return false;
    plain = it->second.plain;
    recorded = it->second.digest;
  }
  // A plain entry has no digest to compare yet, so it is computed for this call and not stored.
  if (plain) return sha256(*plain) == digest;
  return recorded == digest;
}

namespace {

// Under the lock: `entry` replaces the one for `k` as the newest record, the plain bytes
// counted as they change.
void store_entry(OwnWritesRegistry& registry, const std::string& k, RecordedBytes entry) {
  entry.recorded = ++registry.records;
  auto it = registry.entries.find(k);
  // An entry being deflated has already left the count; subtracting it again would wrap the
  // unsigned total.
  if (it != registry.entries.end() && it->second.plain && !it->second.deflating) {
    registry.plain_bytes -= it->second.size;
  }
  if (entry.plain) registry.plain_bytes += entry.size;
  registry.entries.insert_or_assign(k, std::move(entry));
}

void record_entry(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes,
                  std::optional<WrittenFile> written) {
  std::string k = key_string(key);
  // No digest yet: while the bytes are kept plain they are compared as they are; it is taken
  // when they are deflated.
  RecordedBytes entry;
  entry.size = bytes.size();
  entry.plain = std::make_shared<const std::string>(std::move(bytes));
  entry.written = written;
  std::vector<std::pair<std::string, std::shared_ptr<const std::string>>> taken;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    store_entry(registry, k, std::move(entry));
    // Storing and choosing share one lock, and `k` is spared so that the newest text stays plain.
    taken = take_over_budget(registry, k);
  }
  // Must come after the lock is released, since deflate_taken locks the same non-recursive mutex.
  deflate_taken(registry, std::move(taken));
}

}  // namespace

void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes) {
  record_entry(registry, key, std::move(bytes), std::nullopt);
}

void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes,
                      const WrittenFile& written) {
  record_entry(registry, key, std::move(bytes), written);
}

void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, PackedBytes packed) {
  const std::string k = key_string(key);
  RecordedBytes entry;
  entry.size = packed.size;
  // Needed from the start: without plain bytes, the matching tests rely on the digest.
  entry.digest = packed.digest;
  entry.deflated = std::move(packed.deflated);
  // Adds no plain bytes, so nothing else leaves the budget.
  std::lock_guard<std::mutex> lock(registry.mutex);
  store_entry(registry, k, std::move(entry));
}

void record_own_write_digest(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string_view bytes,
                             const std::optional<WrittenFile>& written) {
  const std::string k = key_string(key);
  RecordedBytes entry;
  entry.size = bytes.size();
  entry.digest = sha256(bytes);  // outside the lock
  entry.digest_only = true;
  entry.written = written;
  std::lock_guard<std::mutex> lock(registry.mutex);
  store_entry(registry, k, std::move(entry));
}

bool own_write_is_file(const OwnWritesRegistry& registry, const std::filesystem::path& key, const WrittenFile& file) {
  const std::string k = key_string(key);
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.entries.find(k);
  // An entry recorded without an identity never matches, so recording a read after a write ends
  // the match.
  return it != registry.entries.end() && it->second.written && *it->second.written == file;
}

void forget_recorded_bytes(OwnWritesRegistry& registry, const std::filesystem::path& key) {
  const std::string k = key_string(key);
  std::shared_ptr<const std::string> plain;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(k);
    if (it == registry.entries.end() || it->second.digest_only) return;
    RecordedBytes& e = it->second;
    // Swapping with an empty string releases the buffer, which clear() need not do.
    if (!e.plain) {
      // Deflated: the digest is there already.
      std::string().swap(e.deflated);
      e.digest_only = true;
      return;
    }
    plain = e.plain;
  }
  // The digest is taken outside the lock, as deflating is.
  const std::array<uint8_t, 32> digest = sha256(*plain);
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.entries.find(k);
  if (it == registry.entries.end() || it->second.plain != plain) return;  // replaced meanwhile
  RecordedBytes& e = it->second;
  // Counted only if take_over_budget has not already subtracted it.
  if (!e.deflating) registry.plain_bytes -= e.size;
  // A thread still deflating this string will find the pointer changed and drop its result.
  e.plain.reset();
  e.deflating = false;
  e.digest = digest;
  e.digest_only = true;
}

OwnWritesRegistry& page_content_registry() {
  // Initialised once even if threads race here; the heap object has no destructor run at exit.
  static OwnWritesRegistry* const registry = new OwnWritesRegistry();
  return *registry;
}

OwnWritesRegistry& manifest_content_registry() {
  static OwnWritesRegistry* const registry = new OwnWritesRegistry();
  return *registry;
}

std::filesystem::path normalize_path(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  const std::filesystem::path parent = path.parent_path();
  // A bare name such as "page.json" has an empty parent and comes back as given.
  if (name.empty() || name == "." || name == ".." || parent.empty()) return path;
  // With a null buffer realpath allocates the result, which is freed once copied into `key`. If
  // "/tmp/link" points to "/data/nb", "/tmp/link/a.json" becomes "/data/nb/a.json"; a link in the
  // last component is not followed.
  char* resolved = ::realpath(parent.c_str(), nullptr);
  if (!resolved) return path;
  std::filesystem::path key = std::filesystem::path(resolved) / name;
  ::free(resolved);
  return key;
}

void record_manifest_read(const std::filesystem::path& key, std::string text) {
  // The key is not resolved here, so callers pass it through normalize_path first if links may
  // differ.
  record_own_write(manifest_content_registry(), key, std::move(text));
}


}  // namespace tavrin
