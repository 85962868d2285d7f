// Which notebook start-up opens, and the manifest of a notebook made from nothing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/manifest_records.h"
#include "storage/library_scan.h"

namespace tavrin {

inline constexpr std::string_view kDefaultNotebookDir = "default";
inline constexpr std::string_view kDefaultNotebookTitle = "Standard-Notizbuch";  // passed through tr

struct NotebookChoice {
  std::string dir_name;
  std::string title;
};

// The first entry that is not damaged; with none, "default" titled tr("Standard-Notizbuch").
NotebookChoice choose_startup_notebook(std::span<const LibraryEntry> newest_first);

// The wall-clock time in whole seconds since the Unix epoch; 0 before it.
uint64_t unix_now_secs();

// The manifest of a fresh notebook: format 9, one Grid5mm page with id 1, layout Continuous,
// created and modified at `now_secs`.
NotebookManifest fresh_manifest(std::string id, std::string title, uint64_t now_secs);

}  // namespace tavrin
