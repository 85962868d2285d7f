// Small builders of notebook directories on disk for the storage tests: a clock fixed by hand,
// manifests and page files written directly, and file ages set by hand.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/wall_clock.h"
#include "format/manifest_file.h"
#include "model/manifest_records.h"
#include "format/page_file.h"
#include "model/page_records.h"
#include "support/temp_dir.h"

namespace tavrin::test {

struct FixedWallClock : WallClock {
  WallTime t{1700000000, 250000000};
  WallTime now() const override { return t; }
};

// A stored page with a title and `strokes` short ink strokes with ids first_stroke_id, ...
inline PageData page_record(uint64_t id, std::optional<std::string> title = std::nullopt, int strokes = 0,
                            uint64_t first_stroke_id = 1) {
  PageData p;
  p.format_version = 9;
  p.id = id;
  p.background = Background::Lined;
  p.title = std::move(title);
  for (int i = 0; i < strokes; ++i) {
    StrokeData s;
    s.id = first_stroke_id + static_cast<uint64_t>(i);
    s.color = {0.1f, 0.2f, 0.3f, 1.0f};
    s.samples = {SampleData{10.0f, 10.0f, 0.5f, 0.0}, SampleData{20.0f + static_cast<float>(i), 30.0f, 0.5f, 0.01}};
    p.strokes.push_back(s);
  }
  return p;
}

inline void write_page(const std::filesystem::path& dir, const PageData& page) {
  std::filesystem::create_directories(dir);
  write_file(dir / ("page_" + std::to_string(page.id) + ".json"), serialize_page(page));
}

// A manifest whose page list holds the given entries (id = the directory's name).
inline NotebookManifest manifest_with(const std::filesystem::path& dir, std::vector<PageMeta> pages,
                                      uint64_t current = 0, std::string title = "Notizen") {
  NotebookManifest m;
  m.format_version = 9;
  m.id = dir.filename().string();
  m.title = std::move(title);
  m.created_at = 100;
  m.modified_at = 200;
  m.current_page_index = current;
  for (const PageMeta& p : pages) m.page_ids.push_back(p.id);
  m.pages = std::move(pages);
  m.next_stroke_id = 1;
  m.next_page_id = 1;
  m.layout = Layout::Paged;
  return m;
}

inline PageMeta meta(uint64_t id) { return PageMeta{id, Background::Lined, std::nullopt, false, 0, std::nullopt}; }

inline void write_manifest(const std::filesystem::path& dir, const NotebookManifest& m) {
  std::filesystem::create_directories(dir);
  write_file(dir / "manifest.json", serialize_manifest(m));
}

// Sets the modification time of a file (not following a link) to `secs` after the epoch.
inline void set_mtime(const std::filesystem::path& p, int64_t secs) {
  struct timespec times[2] = {{secs, 0}, {secs, 0}};
  ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline int64_t unix_now_secs() { return static_cast<int64_t>(system_wall_clock().now().secs); }

inline mode_t mode_of(const std::filesystem::path& p) {
  struct stat st{};
  if (::lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace tavrin::test
