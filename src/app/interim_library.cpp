/*
 * Lists, opens and creates notebook directories, and writes page snapshots to a recovery folder. A
 * notebook is a manifest plus page files: open_notebook reads the manifest first, because its page
 * ids tell which files to load, and write_new_notebook saves the pages before the manifest.
 * create_notebook_dir makes a new document and a fresh manifest and passes both through
 * write_new_notebook. Failures come back as results, except in scan_library, which lists what it
 * can read.
 */
#include "app/interim_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#include "autosave/snapshot.h"
#include "manifest_file.h"
#include "own_writes.h"
#include "page_save.h"
#include "record_build.h"
#include "startup/notebook_choice.h"

namespace tavrin::interim {
namespace fs = std::filesystem;

std::vector<ScannedNotebook> scan_library(const fs::path& root) {
  struct Found {
    ScannedNotebook entry;
    int64_t mtime = 0;
  };
  std::vector<Found> found;
  std::error_code ec;
  // The error_code overloads report failures without throwing. A root that cannot be opened gives
  // an empty list, and a failed step ends the scan with what was found so far.
  for (fs::directory_iterator it(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.' || !it->is_directory(ec)) continue;
    Found f;
    f.entry.dir_name = name;
    auto m = read_manifest(it->path());
    if (m) {
      f.entry.title = m->manifest.title;
    } else {
      f.entry.damaged = true;
    }
    struct stat st {};
    // The directory's own time, which moves when a file in it is added, removed or renamed, not
    // when one is rewritten in place. If stat fails, the 0 sorts the notebook to the end.
    if (stat(it->path().c_str(), &st) == 0) f.mtime = st.st_mtim.tv_sec;
    found.push_back(std::move(f));
  }
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.mtime > b.mtime; });
  std::vector<ScannedNotebook> out;
  for (Found& f : found) out.push_back(std::move(f.entry));
  return out;
}

Result<OpenedNotebook, StorageError> open_notebook(const fs::path& dir, const TextLayouter& text) {
  auto loaded = read_manifest(dir);
  if (!loaded) return make_error(std::move(loaded).error());
  record_manifest_read(loaded->registry_key, loaded->text);
  NotebookManifest manifest = std::move(loaded->manifest);
  std::vector<Page> pages;
  const std::vector<uint64_t> ids = page_id_list(manifest);
  for (size_t i = 0; i < ids.size(); ++i) {
    auto record = load_page_file_tracked(dir, ids[i]);
    if (record) {
      pages.push_back(page_from_record(*record, text));
      // The manifest's id wins over whatever the page file gave.
      pages.back().id = ids[i];
      continue;
    }
    Page empty;
    empty.id = ids[i];
    empty.loaded = true;
    if (i < manifest.pages.size() && manifest.pages[i].background) empty.background = *manifest.pages[i].background;
    const auto* io = record.error().get_if<StorageError::Io>();
    const bool missing = io != nullptr && io->error.kind == IoErrorKind::NotFound;
    if (!missing) {
      // write_new_notebook skips read-only pages, so this placeholder does not replace the
      // unreadable file there. A missing file has nothing to protect, and its page stays writable.
      empty.read_only = true;
      std::fprintf(stderr, "[Storage-Warnung] Seite %llu nicht lesbar: %s\n", static_cast<unsigned long long>(ids[i]),
                   record.error().display().c_str());
    }
    pages.push_back(std::move(empty));
  }
  Document doc = Document::from_pages(std::move(pages), manifest.current_page_index, manifest.next_stroke_id,
                                      manifest.next_page_id);
  return OpenedNotebook{std::move(doc), std::move(manifest)};
}

// The manifest goes in and out: it is brought in line with doc before it is saved. The first
// failed save returns at once and leaves the pages written so far.
Status<StorageError> write_new_notebook(const fs::path& dir, const Document& doc, NotebookManifest& manifest) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return make_error(StorageError(IoError::from_errno(ec.value())));
  fs::permissions(dir, fs::perms::owner_all, ec);
  sync_manifest_pages(manifest, doc);
  for (const Page& page : doc.pages) {
    if (!page.loaded || page.read_only) continue;
    if (auto saved = save_page(dir, snapshot_page(page)); !saved) return saved;
  }
  return save_manifest(dir, manifest);
}

Result<CreatedNotebook, StorageError> create_notebook_dir(const fs::path& parent, std::string_view title) {
  const auto millis = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  fs::path dir = parent / ("nb_" + std::to_string(millis));
  // A second notebook in the same millisecond gets a suffix: if nb_1700000000123 is taken,
  // nb_1700000000123_1 is tried next. The manifest gets whole seconds, here 1700000000.
  for (int n = 1; fs::exists(dir) && n < 100; ++n) dir = parent / ("nb_" + std::to_string(millis) + "_" + std::to_string(n));
  CreatedNotebook created{Document::create(),
                          fresh_manifest(dir.filename().string(), std::string(title), millis / 1000), dir};
  if (auto written = write_new_notebook(dir, created.doc, created.manifest); !written) {
    return make_error(std::move(written).error());
  }
  return created;
}

}  // namespace tavrin::interim

#include <fstream>

#include "page_file.h"
#include "storage/paths.h"

namespace tavrin::interim {

Result<std::vector<fs::path>, std::string> write_recovery_file(const std::map<uint64_t, PageData>& pages) {
  const auto data = data_dir();
  const fs::path folder = data ? *data / "recovery" : fs::path(".recovery");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return make_error(ec.message());
  const uint64_t secs = unix_now_secs();
  std::vector<fs::path> written;
  for (const auto& [id, page] : pages) {
    const fs::path file = folder / ("recovery_" + std::to_string(id) + "_" + std::to_string(secs) + ".json");
    const std::string bytes = serialize_page_pretty(page);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test has to come after it: a full disk may show only
    // here. A failed open is caught by the same test, since writing to a stream that is not open
    // fails.
    out.close();
    if (!out) return make_error("cannot write " + file.string());
    written.push_back(file);
  }
  return written;
}

}  // namespace tavrin::interim
