// The program's page store: the autosave worker's way to the page and manifest writers of a
// notebook directory. Its one piece of state is what the page writer keeps from one save of a
// page to the next (the serialised samples of its strokes, format/page_write_cache.h), for the
// pages of the notebook saved last and within a byte budget; the result of a save never
// depends on it. Safe to share between threads (a worker left running after a restart).
#pragma once

#include "autosave/page_store.h"

#include <filesystem>
#include <mutex>

#include "base/result.h"
#include "format/page_write_cache.h"
#include "model/manifest_records.h"
#include "model/page_records.h"
#include "storage/error.h"

namespace tavrin {

// The autosave worker's storage seam, forwarding to save_page and save_manifest.
class FilePageStore final : public PageStore {
 public:
  // save_page (page_save.h), with the pieces kept for this page.
  Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page) override;
  // save_manifest (page_save.h).
  Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) override;

  // Bytes held by the kept pieces.
  uint64_t kept_bytes() const;

 private:
  mutable std::mutex mutex_;  // guards the cache, never held across file I/O
  PageWriteCache cache_;
};

}  // namespace tavrin
