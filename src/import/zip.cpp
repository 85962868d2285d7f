/*
 * Finds the members of a ZIP archive in memory and unpacks them on request. open_zip searches
 * backwards for the end record, follows it to the central directory and copies out the entries
 * without unpacking them. read_zip_entry takes one entry, goes to its local header and copies or
 * inflates the data. Reads through one archive object draw on its shared running total.
 */
#include "import/zip.h"

#include <zlib.h>

#include <algorithm>

#include "import/inflate.h"

namespace tavrin {
namespace {

// Low byte first: 34 12 gives 0x1234. The casts through uint8_t stop a signed char from spreading
// its sign bits. The range is not checked here, so callers must know that at + 1 lies inside b.
uint32_t le16(std::string_view b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8;
}
uint32_t le32(std::string_view b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

constexpr size_t kEndRecord = 22;
constexpr size_t kCentralHeader = 46;
constexpr size_t kLocalHeader = 30;

}  // namespace

bool is_zip(std::string_view bytes) { return bytes.size() >= 4 && bytes.substr(0, 4) == std::string_view("PK\3\4", 4); }

Result<ZipArchive, std::string> open_zip(std::string_view bytes) {
  if (bytes.size() < kEndRecord) return make_error(std::string("too short for a ZIP archive"));
  // The end record lies within the last 22 + 65535 bytes (its comment is at most 65535 long).
  const size_t lowest = bytes.size() > kEndRecord + 65535 ? bytes.size() - kEndRecord - 65535 : 0;
  std::optional<size_t> end;
  // The decrement happens in the test, so the body first sees size - 22 and last sees lowest
  // itself; a 22-byte input is tried once, at 0.
  for (size_t at = bytes.size() - kEndRecord + 1; at-- > lowest;) {
    if (le32(bytes, at) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (!end) return make_error(std::string("no end of central directory"));
  const uint32_t count = le16(bytes, *end + 10);
  const uint64_t dir_size = le32(bytes, *end + 12);
  const uint64_t dir_offset = le32(bytes, *end + 16);
  // Testing the offset first keeps the subtraction from wrapping. With the end record at 1000 and
  // an offset of 900, a size of 100 passes and 101 fails.
  if (dir_offset > *end || dir_size > *end - dir_offset) return make_error(std::string("central directory out of range"));
  if (count > kZipMaxEntries) return make_error(std::string("too many members"));
  ZipArchive zip;
  zip.bytes = bytes;
  size_t at = dir_offset;
  const size_t dir_end = dir_offset + dir_size;
  for (uint32_t i = 0; i < count; ++i) {
    // The unsigned subtraction relies on at never passing dir_end, which the length check below
    // ensures before at moves on.
    if (dir_end - at < kCentralHeader || le32(bytes, at) != 0x02014b50) return make_error(std::string("damaged central directory"));
    ZipEntry e;
    const uint32_t flags = le16(bytes, at + 8);
    e.method = static_cast<uint16_t>(le16(bytes, at + 10));
    e.crc = le32(bytes, at + 16);
    e.packed = le32(bytes, at + 20);
    e.unpacked = le32(bytes, at + 24);
    const size_t name_len = le16(bytes, at + 28);
    const size_t extra_len = le16(bytes, at + 30);
    const size_t comment_len = le16(bytes, at + 32);
    e.local_offset = le32(bytes, at + 42);
    if (dir_end - at - kCentralHeader < name_len + extra_len + comment_len) return make_error(std::string("damaged central directory"));
    if (flags & 1) return make_error(std::string("encrypted member"));
    if (e.packed == 0xFFFFFFFF || e.unpacked == 0xFFFFFFFF || e.local_offset == 0xFFFFFFFF) {
      return make_error(std::string("ZIP64 archives are not supported"));
    }
    e.name.assign(bytes.substr(at + kCentralHeader, name_len));
    at += kCentralHeader + name_len + extra_len + comment_len;
    zip.entries.push_back(std::move(e));
  }
  return zip;
}

// Of duplicate names the first in directory order wins. The pointer leads into zip.entries and
// dangles once that vector reallocates.
const ZipEntry* find_zip_entry(const ZipArchive& zip, std::string_view name) {
  for (const ZipEntry& e : zip.entries) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

Result<std::string, std::string> read_zip_entry(ZipArchive& zip, const ZipEntry& e) {
  const std::string_view b = zip.bytes;
  if (e.local_offset > b.size() || b.size() - e.local_offset < kLocalHeader || le32(b, e.local_offset) != 0x04034b50) {
    return make_error(std::string("damaged local header of ") + e.name);
  }
  // The local header's own name and extra lengths place the data, as they can differ from the
  // central ones: offset 100 with lengths 5 and 4 gives 139.
  const size_t data = e.local_offset + kLocalHeader + le16(b, e.local_offset + 26) + le16(b, e.local_offset + 28);
  if (data > b.size() || b.size() - data < e.packed) return make_error(std::string("member out of range: ") + e.name);
  const std::string_view packed = b.substr(data, e.packed);
  // With 400 MiB already read of a 512 MiB total, the 112 MiB left replace the 256 MiB member cap.
  const uint64_t left = zip.total_cap > zip.total_read ? zip.total_cap - zip.total_read : 0;
  const uint64_t cap = std::min(zip.member_cap, left);
  std::string out;
  if (e.method == 0) {
    if (e.packed != e.unpacked) return make_error(std::string("stored member sizes disagree: ") + e.name);
    if (e.packed > cap) return make_error(std::string("member too large: ") + e.name);
    out.assign(packed);
  } else if (e.method == 8) {
    Result<std::string, InflateError> unpacked = inflate_raw_capped(packed, cap);
    if (!unpacked) {
      if (unpacked.error().kind == InflateError::Kind::TooLarge) return make_error(std::string("member too large: ") + e.name);
      return make_error(unpacked.error().message);
    }
    out = std::move(*unpacked);
  } else {
    return make_error(std::string("unsupported compression method in ") + e.name);
  }
  // Counted before the size and CRC checks, so a member that fails them still uses up allowance,
  // as does reading the same member again.
  zip.total_read += out.size();
  if (out.size() != e.unpacked) return make_error(std::string("member size disagrees: ") + e.name);
  const uint32_t crc = static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
  if (crc != e.crc) return make_error(std::string("CRC mismatch in ") + e.name);
  return out;
}

}  // namespace tavrin
