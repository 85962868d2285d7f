#include "autosave/file_page_store.h"

#include "storage/page_save.h"

namespace tavrin {

Status<StorageError> FilePageStore::save_page(const std::filesystem::path& dir, const PageData& page) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Pages of a notebook that is no longer the one being saved leave the cache here.
  PagePieces& pieces = page_pieces(cache_, dir.native(), page.id);
  Status<StorageError> saved = tavrin::save_page(dir, page, pieces);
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
