// Reading a whole file as bytes, with the operating system's error when that fails.
#pragma once

#include <filesystem>
#include <string>

#include "base/io_error.h"
#include "base/result.h"

namespace tavrin {

// The complete content of `path`. A directory fails (EISDIR), as does a missing file (ENOENT).
Result<std::string, IoError> read_file_bytes(const std::filesystem::path& path);

// True when something exists at `path` (symbolic links followed); a failed look-up is false.
bool path_exists(const std::filesystem::path& path);

}  // namespace tavrin
