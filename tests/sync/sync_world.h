// A small world for round tests: a local root in a temporary folder, a server folder in memory,
// the state between them, and helpers that put files on either side or on both in step.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "format/page_file.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"
#include "sync/local_scan.h"
#include "sync/sync_round.h"

namespace tavrin::test {

// A page file whose strokes carry their ids; each stroke's width tells it apart from every other
// stroke (1 + uid / 1024, exact in single precision) so that it can be found after renumbering.
inline std::string page_bytes(uint64_t page_id, const std::vector<uint64_t>& stroke_ids, float x = 0.0f) {
  PageData page;
  page.format_version = 9;
  page.id = page_id;
  for (uint64_t id : stroke_ids) {
    StrokeData s;
    s.id = id;
    s.width = 1.0f + static_cast<float>(id) / 1024.0f;
    s.samples = {SampleData{x, 0.0f, 0.5f, 0.0}, SampleData{x + 1.0f, 1.0f, 0.5f, 0.01}};
    page.strokes.push_back(std::move(s));
  }
  return serialize_page(page);
}

// The stroke ids of a page file in ascending order; empty when it is not a page.
inline std::vector<uint64_t> stroke_ids(std::string_view bytes) {
  auto page = page_data_from_json_slice(bytes);
  std::vector<uint64_t> ids;
  if (!page) return ids;
  for (const StrokeData& s : page->strokes) ids.push_back(s.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

struct SyncWorld {
  TempDir dir;
  std::filesystem::path root = dir / "root";
  MemoryStore store;
  SyncState state;
  RoundOptions options;

  SyncWorld() {
    std::filesystem::create_directories(root);
    state.local = root;
    state.remote = "memory";
  }

  Result<Report, NextcloudError> round() { return sync_once(store, root, state, options); }

  std::filesystem::path file(std::string_view path) const { return local_path(root, path); }
  void put_local(std::string_view path, std::string_view bytes) {
    std::filesystem::create_directories(file(path).parent_path());
    write_file(file(path), bytes);
  }
  std::string local(std::string_view path) const { return read_file(file(path)); }
  bool has_local(std::string_view path) const { return std::filesystem::exists(file(path)); }
  // The same bytes on both sides, recorded as in step.
  void put_synced(const std::string& path, std::string_view bytes) {
    put_local(path, bytes);
    const std::string etag = store.write(path, bytes);
    record_file_state(root, state, path, bytes, etag, local_file_meta(file(path)));
  }
  std::string remote(const std::string& path) const {
    const MemoryStore::File* f = store.file(path);
    return f ? f->bytes : std::string();
  }
};

}  // namespace tavrin::test
