// Capped decompression over zlib: gzip streams of one or more members and raw deflate data.
// The output never grows past the cap given by the caller, so a small bomb costs at most the
// cap plus one byte of memory before it is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrin {

struct InflateError {
  enum class Kind : uint8_t { Damaged, TooLarge };
  Kind kind = Kind::Damaged;
  std::string message;  // zlib's own description for Damaged
};

// True when the bytes begin with the two gzip magic bytes 1F 8B.
bool is_gzip(std::string_view bytes);

// Unpacks a gzip stream; when a member ends and input remains, the rest must be another member
// and the outputs are joined. Trailers (CRC-32, length) are checked by zlib. More than `cap`
// output bytes gives TooLarge.
Result<std::string, InflateError> gunzip_capped(std::string_view bytes, uint64_t cap);

// Unpacks raw deflate data (no header) that must end within the input; more than `cap` output
// bytes gives TooLarge.
Result<std::string, InflateError> inflate_raw_capped(std::string_view bytes, uint64_t cap);

}  // namespace tavrin
