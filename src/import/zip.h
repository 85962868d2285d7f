// Reading members of a ZIP archive held in memory (stored and deflated members, no ZIP64, no
// encryption). The central directory is the index; every member's local header is checked
// against it. Limits keep hostile archives small: each member's unpacked bytes and the sum of
// all members read through one ZipArchive count against caps, using the lengths really
// produced, not the sizes the archive claims.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tavrin {

inline constexpr uint64_t kZipMemberCap = 256ull * 1024 * 1024;
inline constexpr uint64_t kZipTotalCap = 512ull * 1024 * 1024;
inline constexpr size_t kZipMaxEntries = 65536;

struct ZipEntry {
  std::string name;
  uint16_t method = 0;  // 0 stored, 8 deflated
  uint32_t crc = 0;
  uint64_t packed = 0;
  uint64_t unpacked = 0;
  uint64_t local_offset = 0;
};

struct ZipArchive {
  std::string_view bytes;  // the whole archive; must outlive the archive
  std::vector<ZipEntry> entries;
  uint64_t member_cap = kZipMemberCap;
  uint64_t total_cap = kZipTotalCap;
  uint64_t total_read = 0;  // unpacked bytes handed out so far
};

// True when the bytes begin with a local file header signature "PK\3\4".
bool is_zip(std::string_view bytes);

// Reads the central directory. Errors are short English descriptions.
Result<ZipArchive, std::string> open_zip(std::string_view bytes);

// The entry of that exact name, if any.
const ZipEntry* find_zip_entry(const ZipArchive& zip, std::string_view name);

// The unpacked bytes of a member, checked against its CRC-32 and size; counts against caps.
Result<std::string, std::string> read_zip_entry(ZipArchive& zip, const ZipEntry& entry);

}  // namespace tavrin
