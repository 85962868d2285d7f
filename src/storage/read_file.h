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

// The complete content of `path` when it is a regular file of at most `max_bytes` bytes; a
// longer file fails with EFBIG, a directory with EISDIR and anything else that is not a regular
// file (a FIFO, a device, a socket) with InvalidInput "Keine reguläre Datei". Opened without
// blocking and checked after opening, so a FIFO put where a notebook file belongs can neither
// stall the open nor feed the caller; nothing is read from such a file.
Result<std::string, IoError> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes);

// True when something exists at `path` (symbolic links followed); a failed look-up is false.
bool path_exists(const std::filesystem::path& path);

// Whether something exists at `path` (symbolic links followed): false only when the look-up
// says there is nothing (no such entry, or a component that is not a folder); any other
// failure (no permission to look into a folder, a loop of links) is the error, since the
// entry may well be there.
Result<bool, IoError> look_up_path(const std::filesystem::path& path);

// The manifest of the notebook folder `dir` looked up: whether it exists, or, when the folder
// cannot be looked into, the error saying so: "Der Ordner '{dir}' kann nicht gelesen werden:
// {e}" with the system's error (io_error_text), of the system error's kind.
Result<bool, IoError> look_up_manifest(const std::filesystem::path& dir);

}  // namespace tavrin
