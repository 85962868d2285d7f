// How the autosave worker reaches the storage layer: two operations, so that the worker knows
// nothing of file formats and tests can put a fake in its place.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "model/manifest_records.h"
#include "model/page_records.h"
#include "storage/error.h"

namespace tavrin {

// Called from the autosave worker's thread; an implementation shared with other threads must
// guard its own state.
class PageStore {
 public:
  virtual ~PageStore() = default;
  // Writes page_{id}.json of the notebook in `dir`.
  virtual Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page) = 0;
  // Writes manifest.json of the notebook in `dir`.
  virtual Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) = 0;
};

}  // namespace tavrin
