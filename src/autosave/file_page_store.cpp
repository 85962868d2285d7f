#include "autosave/file_page_store.h"

#include "storage/page_save.h"

namespace tavrin {

Status<StorageError> FilePageStore::save_page(const std::filesystem::path& dir, const PageData& page) {
  return tavrin::save_page(dir, page);
}

Status<StorageError> FilePageStore::save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) {
  return tavrin::save_manifest(dir, manifest);
}

}  // namespace tavrin
