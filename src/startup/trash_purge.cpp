/*
 * Deletes what has lain in the trash folder too long. purge_trash goes through the folder once,
 * takes an entry's time from its name or else from lstat, and lets trash_entry_expired decide. The
 * caller supplies the current time, so one run judges its entries against the same moment. An
 * entry with no usable time stays.
 */
#include "startup/trash_purge.h"

#include <sys/stat.h>

#include <limits>
#include <string>
#include <system_error>

#include "base/text.h"

namespace tavrin {

std::optional<uint64_t> trash_time_from_name(std::string_view name) {
  const size_t cut = name.rfind('_');
  if (cut == std::string_view::npos) return std::nullopt;
  const std::string_view digits = name.substr(cut + 1);
  if (digits.empty()) return std::nullopt;
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<uint64_t>(c - '0');
    // Checked before multiplying, so the value cannot pass 2^63 - 1: after 922337203685477580 a 7
    // still fits, while an 8 gives none.
    if (value > (kMax - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

bool trash_entry_expired(uint64_t entry_secs, uint64_t now_secs) {
  // Keeps the unsigned subtraction below from wrapping round to a huge age.
  if (entry_secs > now_secs) return false;
  return now_secs - entry_secs >= kTrashMaxAgeSecs;
}

namespace {

// The entry's own modification time in whole seconds (a link's own, not its target's).
std::optional<uint64_t> own_mtime(const std::filesystem::path& p) {
  struct stat st {};
  if (lstat(p.c_str(), &st) != 0) return std::nullopt;
  // A time before 1970 counts as 0 instead of wrapping to a far future one.
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace

void purge_trash(const std::filesystem::path& storage_root, uint64_t now_secs) {
  namespace fs = std::filesystem;
  const fs::path trash = storage_root / ".trash";
  std::error_code ec;
  fs::directory_iterator it(trash, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path entry = it->path();
    const std::string name = entry.filename().string();
    std::optional<uint64_t> secs;
    if (is_valid_utf8(name)) secs = trash_time_from_name(name);
    if (!secs) secs = own_mtime(entry);
    if (!secs || !trash_entry_expired(*secs, now_secs)) continue;
    std::error_code rm;
    // symlink_status: a link is removed itself; remove_all does not follow links inside either.
    const fs::file_status st = fs::symlink_status(entry, rm);
    // If the status cannot be read, the plain remove is tried, which does not empty a folder.
    if (!rm && fs::is_directory(st)) {
      fs::remove_all(entry, rm);
    } else {
      fs::remove(entry, rm);
    }
  }
}

}  // namespace tavrin
