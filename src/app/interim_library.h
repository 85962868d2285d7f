// Opening, creating and listing notebooks for start-up until the library's own operations are
// in: the manifest with its backup fallback, every page read at once, a missing page file as an
// empty page and any other unreadable one as an empty read-only page.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "document.h"
#include "manifest_records.h"
#include "page_records.h"
#include "model_services.h"
#include "startup/notebook_choice.h"
#include "storage/error.h"

namespace tavrin::interim {

std::vector<ScannedNotebook> scan_library(const std::filesystem::path& root);

struct OpenedNotebook {
  Document doc;
  NotebookManifest manifest;
};
Result<OpenedNotebook, StorageError> open_notebook(const std::filesystem::path& dir, const TextLayouter& text);

Status<StorageError> write_new_notebook(const std::filesystem::path& dir, const Document& doc,
                                        NotebookManifest& manifest);

struct CreatedNotebook {
  Document doc;
  NotebookManifest manifest;
  std::filesystem::path dir;
};
Result<CreatedNotebook, StorageError> create_notebook_dir(const std::filesystem::path& parent, std::string_view title);

}  // namespace tavrin::interim

namespace tavrin::interim {

// Writes each snapshot as recovery_{id}_{secs}.json (indented) into {data_dir}/recovery, or
// ./.recovery without a data directory; the paths written, or the first failure's text.
Result<std::vector<std::filesystem::path>, std::string> write_recovery_file(const std::map<uint64_t, PageData>& pages);

}  // namespace tavrin::interim
