// What the library lists of a notebook directory's manifest (format/manifest_summary.h), read
// with the same fallback to the backup as the whole manifest (manifest_read.h) and with the same
// errors, without keeping anything per page.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "format/manifest_summary.h"
#include "storage/error.h"

namespace tavrin {

// One manifest file: the errors of parse_manifest.
Result<ManifestSummary, StorageError> parse_manifest_summary(const std::filesystem::path& file);

// {dir}/manifest.json, or its backup, as read_manifest reads them; the id is the name of the
// resolved directory.
Result<ManifestSummary, StorageError> read_manifest_summary(const std::filesystem::path& dir);

}  // namespace tavrin
