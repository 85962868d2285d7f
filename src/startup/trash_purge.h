// The start-up tidying of the trash: entries of {storage root}/.trash that are 30 days old or
// older are deleted for good. An entry's time is the Unix time its name ends with ("…_{secs}"),
// else its own modification time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace tavrin {

inline constexpr uint64_t kTrashMaxAgeSecs = 30ull * 86400ull;

// The seconds after the last '_' of a name: ASCII digits only, not empty, at most 2^63 - 1.
std::optional<uint64_t> trash_time_from_name(std::string_view name);

// True when an entry of that time is due at `now_secs`: not in the future and at least
// 2,592,000 s old.
bool trash_entry_expired(uint64_t entry_secs, uint64_t now_secs);

// Deletes the expired entries of {storage_root}/.trash (a folder with everything in it, anything
// else by itself; links are removed, never followed). A missing or unlistable trash, unreadable
// entries and failed deletions are passed over in silence.
void purge_trash(const std::filesystem::path& storage_root, uint64_t now_secs);

}  // namespace tavrin
