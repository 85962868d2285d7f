// The door of the import: which files, by name alone, are pictures or importable notes, and the
// reading of an import file's bytes (a size check before and during reading, gzip unpacked
// within the same limit). Nothing here writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrin {

// Neither a file nor its unpacked content may be larger: 512 MiB.
inline constexpr uint64_t kImportSizeLimit = 536'870'912;

bool is_picture_file(const std::filesystem::path& path);
bool is_pdf_file(const std::filesystem::path& path);
bool is_xournal_file(const std::filesystem::path& path);
bool is_rnote_file(const std::filesystem::path& path);
bool is_saber_file(const std::filesystem::path& path);
bool is_importable_file(const std::filesystem::path& path);

// The document bytes inside an import file's content: gzip is unpacked (all members), anything
// else copied. Errors (translated): "Die Datei ist zu groß", "Datei nicht lesbar: {err}".
Result<std::string, std::string> read_import_file(std::string_view bytes, uint64_t limit = kImportSizeLimit);

// The whole file at `path` after a size check; the operating system's error text on failure.
Result<std::string, std::string> read_whole_import_file(const std::filesystem::path& path,
                                                        uint64_t limit = kImportSizeLimit);

// Standard base64 with required padding and zero trailing bits; none on any fault.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace tavrin
