#include "format/content_registry.h"

#include <stdlib.h>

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

}  // namespace

std::optional<std::string> own_writes_get(const OwnWritesRegistry& registry, const std::filesystem::path& key) {
  const std::string k = key_string(key);
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto it = registry.entries.find(k);
  if (it == registry.entries.end()) return std::nullopt;
  return it->second;
}

void record_own_write(OwnWritesRegistry& registry, const std::filesystem::path& key, std::string bytes) {
  std::string k = key_string(key);
  std::lock_guard<std::mutex> lock(registry.mutex);
  registry.entries.insert_or_assign(std::move(k), std::move(bytes));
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
