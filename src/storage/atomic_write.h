// The one way the program writes its own data files: a reader sees the complete old or the
// complete new content, and a crash leaves at most a stray temporary file beside the target.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/io_error.h"
#include "base/result.h"

namespace tavrin {

// Whether write_atomic syncs the directory itself, or leaves that to the caller's one sync
// (sync_directory) after a batch of new files in one directory: each file's content is synced
// before its rename all the same, so a crash shows a file whole or not at all.
enum class DirectorySync : uint8_t { Each, Batch };

// Writes `bytes` as the complete new content of `target`: creates missing parent directories,
// sets the parent to 0700, writes and syncs "{name}.tmp.{pid}.{nanos}.{counter}" (created new,
// 0600), renames it over the target, sets the target to 0600 and syncs the directory (unless
// the caller syncs it for a batch). A failed write or rename removes the temporary file. Any
// thread may call it.
Status<IoError> write_atomic(const std::filesystem::path& target, std::string_view bytes,
                             DirectorySync directory = DirectorySync::Each);

// Makes the renames into `dir` durable, for a batch written with DirectorySync::Batch; before
// anything that names those files is written. Like write_atomic's own, it never fails.
void sync_directory(const std::filesystem::path& dir);

// The temporary name write_atomic would use for `target` with the given parts (for tests and
// for the clean-up of stray temporaries).
std::string atomic_temp_name(const std::filesystem::path& target, long pid, uint64_t nanos, uint64_t counter);

}  // namespace tavrin
