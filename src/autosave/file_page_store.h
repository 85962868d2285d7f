// The program's page store: the autosave worker's way to the page and manifest writers of a
// notebook directory. Holds no state, so one instance serves every notebook and thread.
#pragma once

#include "autosave/page_store.h"

#include <filesystem>

#include "base/result.h"
#include "model/manifest_records.h"
#include "model/page_records.h"
#include "storage/error.h"

namespace tavrin {

// The autosave worker's storage seam, forwarding to save_page and save_manifest.
class FilePageStore final : public PageStore {
 public:
  // save_page (page_save.h).
  Status<StorageError> save_page(const std::filesystem::path& dir, const PageData& page) override;
  // save_manifest (page_save.h).
  Status<StorageError> save_manifest(const std::filesystem::path& dir, const NotebookManifest& manifest) override;
};

}  // namespace tavrin
