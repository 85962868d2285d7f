// Reading a whole file as bytes, with the operating system's error when that fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "base/io_error.h"
#include "base/result.h"

namespace tavrin {

// The complete content of `path`. A directory fails (EISDIR), as does a missing file (ENOENT).
Result<std::string, IoError> read_file_bytes(const std::filesystem::path& path);

// The complete content of `path` when it holds at most `max_bytes` bytes; a longer file fails
// with EFBIG. The size is looked at before reading and the reading stops one byte past the
// limit, so a file that grows meanwhile (or a device without end) is never read whole. Opened
// without blocking: a FIFO without a writer reads as empty instead of hanging the caller.
Result<std::string, IoError> read_file_bytes_limited(const std::filesystem::path& path, uint64_t max_bytes);

// True when something exists at `path` (symbolic links followed); a failed look-up is false.
bool path_exists(const std::filesystem::path& path);

}  // namespace tavrin
