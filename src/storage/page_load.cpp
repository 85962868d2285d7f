// Loading a page file from a notebook directory.

#include "storage/page_load.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "base/text.h"
#include "format/content_registry.h"
#include "format/page_file.h"
#include "i18n/i18n.h"
#include "storage/read_file.h"

namespace tavrin {

Result<LoadedPageFile, StorageError> load_page_file(const std::filesystem::path& notebook_dir, uint64_t page_id) {
  const std::filesystem::path path = page_file_path(notebook_dir, page_id);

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
  if (!is_valid_utf8(text)) {
    return make_error(
        StorageError(IoError::custom(IoErrorKind::InvalidData, "stream did not contain valid UTF-8")));
  }

  Result<PageData, JsonError> page = page_data_from_json_str(text);
  if (!page) {
    const std::string message = page.error().display();
    const std::string line = "[Storage-Warnung] Seite " + std::to_string(page_id) + " in '" +
                             utf8_lossy(path.string()) + "' ist beschädigt: " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return make_error(StorageError(StorageError::CorruptedPage{page_id, message}));
  }
  if (page->format_version > kSupportedPageFormatVersion) {
    return make_error(
        StorageError(StorageError::UnsupportedVersion{page->format_version, kSupportedPageFormatVersion}));
  }
  return LoadedPageFile{std::move(page).value(), std::move(text)};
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
  Result<LoadedPageFile, StorageError> loaded = load_page_file(notebook_dir, page_id);
  if (!loaded) return make_error(std::move(loaded).error());
  LoadedPageFile file = std::move(loaded).value();
  Result<Page, PageBuildRefusal> built = build_page(file.page, text, limits);
  if (!built) {
    if (built.error() == PageBuildRefusal::Stopped) {
      return make_error(StorageError(IoError::custom(IoErrorKind::Interrupted, "page load stopped")));
    }
    return make_error(StorageError(IoError::custom(IoErrorKind::InvalidData, std::string(tr("Die Datei ist zu groß")))));
  }
  return ReadNotebookPage{std::move(built).value(), std::move(file.text)};
}

}  // namespace tavrin
