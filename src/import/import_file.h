// The single entry for importing a whole file as a new notebook in the storage root: Xournal++,
// Rnote and Saber files go to their readers, and every other file is read as a PDF whose pages
// become the pages. The file is read and parsed completely before anything is created on disk; a failure
// leaves no folder behind and comes back as one translated line.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "import/imported.h"
#include "model/text_layout.h"

namespace tavrin {

Result<ImportedNotebook, std::string> import_file(const std::filesystem::path& root, std::string_view title,
                                                  const std::filesystem::path& path, const TextLayouter& layouter);

// A PDF's bytes as a new notebook of its pages.
Result<ImportedNotebook, std::string> import_pdf_bytes(const std::filesystem::path& root, std::string_view title,
                                                       const std::string& bytes, const TextLayouter& layouter);

// The title of an imported notebook: the file name without its last extension, or "Import".
std::string import_title(const std::filesystem::path& path);

}  // namespace tavrin
