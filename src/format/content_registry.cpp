#include "format/content_registry.h"

#include <stdlib.h>
#include <zlib.h>

#include "format/page_file.h"

namespace tavrin {

namespace {

// The comparison form of a key: its components joined by '/', without empty and "." ones.
std::string key_string(const std::filesystem::path& key) {
  std::string out;
  for (const std::filesystem::path& part : key) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    if (s == "/") {
      out.assign(1, '/');
      continue;
    }
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out += s;
  }
  return out;
}

// Level 1: the entry is made on every page read and write, and speed matters more there than
// the last few per cent.
RecordedBytes deflate_bytes(const std::string& bytes) {
  RecordedBytes out;
  out.size = bytes.size();
  uLongf room = compressBound(static_cast<uLong>(bytes.size()));
  out.deflated.resize(room);
  if (compress2(reinterpret_cast<Bytef*>(out.deflated.data()), &room, reinterpret_cast<const Bytef*>(bytes.data()),
                static_cast<uLong>(bytes.size()), 1) != Z_OK) {
    // Out of memory in zlib: keep nothing rather than a wrong base.
    return RecordedBytes{};
  }
  out.deflated.resize(room);
  out.deflated.shrink_to_fit();
  return out;
}

std::optional<std::string> inflate_bytes(const RecordedBytes& entry) {
  std::string out(entry.size, '\0');
  uLongf length = static_cast<uLongf>(entry.size);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(entry.deflated.data()),
                 static_cast<uLong>(entry.deflated.size())) != Z_OK ||
      length != entry.size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> own_writes_get(const OwnWritesRegistry& registry, const std::filesystem::path& key) {
  const std::string k = key_string(key);
  RecordedBytes entry;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(k);
    if (it == registry.entries.end()) return std::nullopt;
    entry = it->second;
  }
  return inflate_bytes(entry);
}

void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes) {
  std::string k = key_string(key);
  RecordedBytes entry = deflate_bytes(bytes);
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (entry.size != bytes.size()) {
    // Not deflated: no base is better than a wrong one (the writers then take the file as new).
    registry.entries.erase(k);
    return;
  }
  registry.entries.insert_or_assign(std::move(k), std::move(entry));
}

OwnWritesRegistry& page_content_registry() {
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
  if (name.empty() || name == "." || name == ".." || parent.empty()) return path;
  char* resolved = ::realpath(parent.c_str(), nullptr);
  if (!resolved) return path;
  std::filesystem::path key = std::filesystem::path(resolved) / name;
  ::free(resolved);
  return key;
}

void record_manifest_read(const std::filesystem::path& key, std::string text) {
  record_own_write(manifest_content_registry(), key, std::move(text));
}


}  // namespace tavrin
