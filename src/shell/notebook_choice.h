// Which notebook start-up opens, opening it (or making it), and the manifest of a notebook made
// from nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "shell/app_error.h"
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

struct StartupNotebook {
  std::filesystem::path dir;
  Document doc;
  NotebookManifest manifest;
  std::optional<std::string> notice;  // the error toast: a notebook was left alone, and why
  bool created = false;  // written now: the scan taken before does not list it
};

// Opens the chosen notebook, or writes a fresh one where there is no manifest; a notebook that
// cannot be opened stays as it is and a new one is made beside it. `newest_first` is the scan
// the choice was made from: when it held notebooks but none could be read, the notice names
// the newest of them and why it was left alone.
Result<StartupNotebook, AppError> open_startup_notebook(const std::filesystem::path& root, const NotebookChoice& choice,
                                                        std::span<const LibraryEntry> newest_first,
                                                        const TextLayouter& layouter);

// The wall-clock time in whole seconds since the Unix epoch; 0 before it.
uint64_t unix_now_secs();

// The manifest of a fresh notebook: format 9, one Grid5mm page with id 1, layout Continuous,
// created and modified at `now_secs`.
NotebookManifest fresh_manifest(std::string id, std::string title, uint64_t now_secs);

}  // namespace tavrin
