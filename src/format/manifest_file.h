// manifest.json of a notebook directory: its compact JSON form, the readers of its layout, and
// reading it from disk with the fallback to manifest.json.bak. The record readers themselves
// are declared with the records (manifest_records.h); the writer that keeps backups and merges
// outside changes is save_manifest (page_save.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/writer.h"
#include "model/manifest_records.h"

namespace tavrin {

struct JsonValue;

// The manifest format the program writes; reading refuses a newer one.
inline constexpr uint32_t kManifestFormatVersion = 9;

inline constexpr std::string_view kManifestFileName = "manifest.json";
inline constexpr std::string_view kManifestBackupName = "manifest.json.bak";
inline constexpr std::string_view kManifestV0BackupName = "manifest.json.v0.bak";

// ---- the layout ----

std::string_view layout_name(Layout v);
// The optional layout: null (none), "Name" or {"Name": null}.
Result<std::optional<Layout>, JsonError> layout_from_json_str(std::string_view text);
Result<std::optional<Layout>, JsonError> layout_from_json_slice(std::string_view bytes);
Result<std::optional<Layout>, JsonError> layout_from_json_value(const JsonValue& value);

// ---- writing ----
// Keys in declaration order, `layout` left out when none. A page entry writes `id` and
// `background` (null when none) always, `title` and `size` when present, `bookmarked` when
// true and `outline_level` when not 0.

void serialize_manifest(JsonWriter& w, const NotebookManifest& manifest);
// The bytes of manifest.json: one compact JSON object, no white space, no final newline.
std::string serialize_manifest(const NotebookManifest& manifest);

// ---- reading ----

// One page entry per id, in order, with every other field at its default.
std::vector<PageMeta> page_metas_from_ids(std::span<const uint64_t> ids);


// The readers of the records, each in three forms that accept the same documents and give the
// same records: from JSON text (already known to be valid UTF-8) and from bytes (invalid UTF-8
// in a string refused), both with line and column in their errors, and from a parsed value
// (errors without position).
Result<PageMeta, JsonError> page_meta_from_json_str(std::string_view text);
Result<PageMeta, JsonError> page_meta_from_json_slice(std::string_view bytes);
Result<PageMeta, JsonError> page_meta_from_json_value(const JsonValue& value);

Result<NotebookManifest, JsonError> manifest_from_json_str(std::string_view text);
Result<NotebookManifest, JsonError> manifest_from_json_slice(std::string_view bytes);
Result<NotebookManifest, JsonError> manifest_from_json_value(const JsonValue& value);

}  // namespace tavrin
