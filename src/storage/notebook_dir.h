// A notebook is one directory of the storage root: manifest.json, one page_{id}.json per page,
// backups, the lock and side files. This is what happens at the level of that directory:
// naming and creating a new notebook, writing a whole notebook, opening one (stale temporary
// files cleared, the manifest read, only the first and the current page read, the others
// loaded on first use) and moving a damaged page file aside instead of deleting it.
//
// Opening never fails because of a page: a page that cannot be read becomes an empty page,
// read-only unless its file is simply missing, and the failure is recorded in the document's
// page_map for the integrity dialog. Read-only pages are never saved, so neither the file on
// disk nor its quarantined copy is ever overwritten. Only a manifest that cannot be read makes
// opening fail.
//
// Everything here runs on the UI thread. Reading a page may happen elsewhere (the page loader,
// page_loader.h); putting what it read into the document happens here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"
#include "base/wall_clock.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "model/text_layout.h"
#include "model/page.h"
#include "storage/error.h"
#include "storage/manifest_read.h"
#include "storage/page_load.h"

namespace tavrin {

// ---- names ----

// The title as a directory name part: Unicode letters and digits stay (only A-Z lower-cased),
// blank, hyphen and underscore become one underscore each, everything else is dropped, and
// underscores are trimmed from both ends. "Physik 2 - Übung" gives "physik_2___Übung".
std::string notebook_slug(std::string_view title);
// "{slug}_{millis}", or "nb_{millis}" for an empty slug.
std::string notebook_dir_name(std::string_view title, uint64_t millis);

// ---- stray temporary files ----

// A temporary file of an atomic write older than this many whole seconds is stale.
inline constexpr uint64_t kStaleTempAgeSecs = 3599;

// Removes the regular files of `dir` (links followed for the test) whose UTF-8 name contains
// ".tmp." and whose age in whole seconds is above 3599. Unreadable entries, times in the
// future, a directory that cannot be listed and failed removals are left alone.
void remove_stale_temp_files(const std::filesystem::path& dir, const WallClock& clock = system_wall_clock());

// ---- pages ----

// The page-size rule of a stored size: none gives 2100 x 2970; exactly 100000 x 100000 stays;
// finite sides of at least 100 are limited to 20000 each; anything else gives 2100 x 2970.
PageSize page_size_from_stored(const std::optional<PageSize>& size);

// A page whose file has not been read: no content, not loaded, writable, with the background
// (Grid5mm when unknown) and size of its entry in the manifest's page list.
Page placeholder_page(uint64_t id, const NotebookManifest& manifest);

// Moves {dir}/page_{id}.json to page_{id}.json.corrupt-{secs}, or to
// page_{id}.json.corrupt-{secs}-{nanos} when that name is taken, and returns the new path. A
// file that already has the longer name is not replaced either: the rename then fails.
// Errors: NotFound ("Datei existiert nicht") when the file's metadata cannot be read; the
// rename's error.
Result<std::filesystem::path, IoError> quarantine_corrupt_page(const std::filesystem::path& dir, uint64_t page_id,
                                                               const WallClock& clock = system_wall_clock());

// ---- opening ----

// Opening reads the first and the current page only when their files hold at most this many
// bytes (about 25000 samples, a fraction of a second); a larger one stays a placeholder for the
// page loader, so that a huge page cannot hold up the window.
inline constexpr uint64_t kSyncPageLoadBytes = 1024 * 1024;

struct OpenedNotebook {
  Document doc;
  NotebookManifest manifest;  // as read; with pages adopted, listing them and their ids
};

// Opens the notebook in `dir`: stale temporaries removed, the manifest read (with the backup
// as fallback) and recorded as the merge base, the first page read, the others placeholders,
// the current page loaded; a first or current page above kSyncPageLoadBytes stays a placeholder.
// Page files of ids the manifest never handed out (a save ended between a page file and the
// manifest) are adopted: appended in id order, read at once, listed in the returned manifest
// with the counters raised past their ids. The only error is read_manifest's.
Result<OpenedNotebook, StorageError> open_notebook(const std::filesystem::path& dir, const TextLayouter& text,
                                                   const WallClock& clock = system_wall_clock());

// Loads the page at `index` when it is a placeholder; returns at once when it is loaded. A
// missing file gives an empty writable page. Any other failure leaves an empty read-only page,
// records its PageLoadError, prints one line and is returned. A placeholder that was made
// read-only (a notebook opened without its lock) stays read-only once loaded. A page beyond the
// vertex budget of `limits` fails as Io "Die Datei ist zu groß", its file left in place.
// Errors: PageNotFound(index) for an index outside the page list; the load failure.
Status<StorageError> ensure_page_loaded(const std::filesystem::path& dir, Document& doc, size_t index,
                                        const TextLayouter& text, const WallClock& clock = system_wall_clock(),
                                        const PageBuildLimits& limits = {});

// Puts a page read elsewhere (the page loader) into the page with this id, when that page is
// still a placeholder: exactly what ensure_page_loaded does with its own reading, failures
// included (the line on standard error, the PageLoadError, empty and read-only, a damaged file
// quarantined). False, with nothing done, when no page has the id or it is loaded already: a
// late result never replaces content.
bool install_loaded_page(const std::filesystem::path& dir, Document& doc, uint64_t page_id,
                         Result<ReadNotebookPage, StorageError> read, const WallClock& clock = system_wall_clock());

// Gives a loaded page's content back to its file (release_page_record): the page is a
// placeholder again that keeps its history, and the page-content registry keeps only the digest
// of the file's bytes. The caller makes sure nothing of the page is unsaved or held by an edit.
// Loading it again (ensure_page_loaded, install_loaded_page) restores the history when the file
// still holds those bytes; a file that is gone by then makes the page fail to load (empty and
// read-only) rather than come back as a new empty page. False when the page may not be released.
bool release_page_content(const std::filesystem::path& dir, Page& page);

// ---- creating ----

struct CreatedNotebook {
  Document doc;
  NotebookManifest manifest;
  std::filesystem::path dir;
};

// Raises the document's next_stroke_id past the page's largest stroke id.
void raise_stroke_counter(Document& doc, const Page& page);

// Creates a new notebook directory under `parent` (the storage root, created when missing) for
// the title, named from the title and the milliseconds, with _1 ... _99 appended while a name is
// taken, and writes one empty Grid5mm page and its manifest into it.
// Errors: Io (also AlreadyExists after 100 taken names); write_new_notebook's errors.
Result<CreatedNotebook, StorageError> create_notebook_dir(const std::filesystem::path& parent, std::string_view title,
                                                          const WallClock& clock = system_wall_clock());

// Writes an in-memory notebook into `dir` (created when missing, then 0700): the manifest's
// page list is brought in step with the document, every loaded writable page is saved, then
// the manifest. Long notebooks are written by a few threads at once. The first failure in page
// order is returned, and no page is begun after it; what was written stays.
Status<StorageError> write_new_notebook(const std::filesystem::path& dir, const Document& doc,
                                        NotebookManifest& manifest);

}  // namespace tavrin
