// Loading a page file from a notebook directory.

#include "storage/page_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <future>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/text.h"
#include "format/content_registry.h"
#include "format/page_file.h"
#include "i18n/i18n.h"
#include "storage/read_file.h"

namespace tavrin {

namespace {

// A page file that could be read but is not a page: the warning line and the error, both with
// the reader's words (the error's display puts the interface's before them).
StorageError damaged_page(const std::filesystem::path& path, uint64_t page_id, std::string message) {
  const std::string line = "[Storage-Warnung] Seite " + std::to_string(page_id) + " in '" +
                           utf8_lossy(path.string()) + "' ist beschädigt: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return StorageError(StorageError::CorruptedPage{page_id, std::move(message)});
}

// The file read whole, as valid UTF-8.
Result<std::string, StorageError> read_page_text(const std::filesystem::path& path, uint64_t page_id) {
  // Only a file that does not exist is a missing page: callers treat that as an empty page
  // that a save may create. Any other failure (permissions, a loop of symbolic links, a
  // component that is not a directory, an I/O error) must not pass for a missing page, or a
  // later save would overwrite a file that is merely unreadable right now.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    const int err = errno;
    if (err == ENOENT) return make_error(StorageError(StorageError::PageNotFound{page_id}));
    return make_error(StorageError(IoError::from_errno(err)));
  }

  // A FIFO, a device or an oversized file is an Io error, not a damaged page: that path leaves
  // the file where it is, while a damaged page would be renamed into quarantine.
  Result<std::string, IoError> content = read_regular_file(path, kMaxPageFileBytes);
  if (!content) return make_error(StorageError(std::move(content).error()));
  std::string text = std::move(content).value();
  // Bytes that are not even text (a file cut short by a disk error, garbage written by another
  // program) are a damaged page like broken JSON: set aside, not taken for an access error.
  if (!is_valid_utf8(text)) {
    return make_error(damaged_page(path, page_id, "stream did not contain valid UTF-8"));
  }
  return text;
}

Result<PageData, StorageError> parse_page_text(std::string_view text, const std::filesystem::path& path,
                                               uint64_t page_id) {
  Result<PageData, JsonError> page = page_data_from_json_str(text);
  if (!page) return make_error(damaged_page(path, page_id, page.error().display()));
  if (page->format_version > kSupportedPageFormatVersion) {
    return make_error(
        StorageError(StorageError::UnsupportedVersion{page->format_version, kSupportedPageFormatVersion}));
  }
  return std::move(page).value();
}

Result<Page, StorageError> parse_and_build(std::string_view text, const std::filesystem::path& path, uint64_t page_id,
                                           const TextLayouter& layouter, const PageBuildLimits& limits) {
  Result<PageData, StorageError> record = parse_page_text(text, path, page_id);
  if (!record) return make_error(std::move(record).error());
  Result<Page, PageBuildRefusal> built = build_page(*record, layouter, limits);
  if (!built) {
    if (built.error() == PageBuildRefusal::Stopped) {
      return make_error(StorageError(IoError::custom(IoErrorKind::Interrupted, "page load stopped")));
    }
    return make_error(StorageError(IoError::custom(IoErrorKind::InvalidData, std::string(tr("Die Datei ist zu groß")))));
  }
  return std::move(built).value();
}

// Deflates and hashes `text` on a thread of its own; no future when none could be started.
std::future<std::optional<PackedBytes>> start_packing(const std::string& text) {
  try {
    return std::async(std::launch::async, [&text]() -> std::optional<PackedBytes> {
      try {
        return pack_bytes(text);
      } catch (const std::bad_alloc&) {
        return std::nullopt;  // kept plain, as a smaller page is
      }
    });
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace

Result<LoadedPageFile, StorageError> load_page_file(const std::filesystem::path& notebook_dir, uint64_t page_id) {
  const std::filesystem::path path = page_file_path(notebook_dir, page_id);
  Result<std::string, StorageError> text = read_page_text(path, page_id);
  if (!text) return make_error(std::move(text).error());
  Result<PageData, StorageError> page = parse_page_text(*text, path, page_id);
  if (!page) return make_error(std::move(page).error());
  return LoadedPageFile{std::move(page).value(), std::move(text).value()};
}

Result<PageData, StorageError> load_page_file_tracked(const std::filesystem::path& notebook_dir, uint64_t page_id) {
  Result<LoadedPageFile, StorageError> loaded = load_page_file(notebook_dir, page_id);
  if (!loaded) return make_error(std::move(loaded).error());
  LoadedPageFile file = std::move(loaded).value();
  record_page_read(notebook_dir, page_id, std::move(file.text));
  return std::move(file.page);
}

void record_page_read(const std::filesystem::path& notebook_dir, uint64_t page_id, std::string text) {
  const std::filesystem::path target = page_file_path(notebook_dir, page_id);
  record_own_write(page_content_registry(), normalize_path(target), std::move(text));
}

bool page_bytes_recorded(const std::filesystem::path& notebook_dir, uint64_t page_id, std::string_view text) {
  return own_write_matches(page_content_registry(), normalize_path(page_file_path(notebook_dir, page_id)), text);
}

Result<ReadNotebookPage, StorageError> read_notebook_page(const std::filesystem::path& notebook_dir, uint64_t page_id,
                                                          const TextLayouter& text, const PageBuildLimits& limits) {
  const std::filesystem::path path = page_file_path(notebook_dir, page_id);
  Result<std::string, StorageError> read = read_page_text(path, page_id);
  if (!read) return make_error(std::move(read).error());
  std::string file_text = std::move(read).value();
  // Deflating takes a sixth of the parse and build and runs beside them (both only read the
  // text), so that the page arrives no later; only the deflated form then waits for the UI
  // thread.
  std::future<std::optional<PackedBytes>> packing;
  if (file_text.size() > kPackedPageTextBytes) packing = start_packing(file_text);
  Result<Page, StorageError> page = parse_and_build(file_text, path, page_id, text, limits);
  std::optional<PackedBytes> packed;
  if (packing.valid()) packed = packing.get();  // joined before the text may go
  if (!page) return make_error(std::move(page).error());
  if (packed) return ReadNotebookPage{std::move(page).value(), std::move(*packed)};
  return ReadNotebookPage{std::move(page).value(), std::move(file_text)};
}

void record_page_read(const std::filesystem::path& notebook_dir, uint64_t page_id, PackedBytes text) {
  const std::filesystem::path target = page_file_path(notebook_dir, page_id);
  record_own_write(page_content_registry(), normalize_path(target), std::move(text));
}

bool page_bytes_recorded(const std::filesystem::path& notebook_dir, uint64_t page_id, const PackedBytes& text) {
  return own_write_matches(page_content_registry(), normalize_path(page_file_path(notebook_dir, page_id)), text.size,
                           text.digest);
}

}  // namespace tavrin
