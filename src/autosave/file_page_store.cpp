#include "autosave/file_page_store.h"

#include <utility>

#include "storage/page_save.h"

namespace tavrin {

Status<StorageError> FilePageStore::save_page(const std::filesystem::path& dir, const PageData& page) {
  // The page's pieces are taken out for the save, so that the lock is not held across the
  // file's I/O; a save of the same page meanwhile (a worker left running) starts without any.
  PagePieces pieces;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Pages of a notebook that is no longer the one being saved leave the cache here.
    pieces = std::exchange(page_pieces(cache_, dir.native(), page.id), PagePieces{});
  }
  Status<StorageError> saved = tavrin::save_page(dir, page, pieces);
  std::lock_guard<std::mutex> lock(mutex_);
  page_pieces(cache_, dir.native(), page.id) = std::move(pieces);
  trim_page_write_cache(cache_, page.id);
  return saved;
}

Status<StorageError> FilePageStore::save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) {
  return tavrin::save_manifest(dir, manifest);
}

uint64_t FilePageStore::kept_bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return page_write_cache_bytes(cache_);
}

}  // namespace tavrin
