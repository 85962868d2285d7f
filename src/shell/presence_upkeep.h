// The idle step's upkeep of presence files: this device's own file in a shared notebook
// (written when something changed or every 120 s, removed when the notebook is switched or
// stops being shared), and the list of the other devices shown by the interface.
//
// The decisions take plain inputs (shared or not, the name, the page, both clocks' readings),
// so they do not depend on how the synchronisation reports an account or a share.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "storage/presence.h"

namespace tavrin {

// Unchanged presence is written again after this long, well within the readers' 600 s.
inline constexpr std::chrono::seconds kPresenceRewriteAfter{120};

// A notebook counts as shared while an account is connected and the notebook is a received
// share (its manifest id begins with "@share-") or one the account shares with others.
bool notebook_counts_as_shared(bool account_connected, std::string_view manifest_id, bool shared_by_account);

// The name written: the account's display name when known, else the device name.
std::string presence_name(const std::optional<std::string>& account_display_name, std::string_view device);

struct OwnPresenceInputs {
  bool shared = false;
  // The rest matters only while shared.
  std::string name;
  std::string device;
  std::filesystem::path notebook_dir;
  uint64_t page_id = 0;
  uint64_t unix_secs = 0;  // 0 when the clock lies before 1970
  Instant now{};           // monotonic
};

struct OwnPresencePlan {
  bool remove_old = false;         // remove the file the remembered location names, forget it
  std::optional<Presence> write;   // then write this record into the open notebook's folder
};

// What this idle step does with this device's file, given where it was last written.
OwnPresencePlan plan_own_presence(const std::optional<PresenceLocation>& location, const OwnPresenceInputs& in);

// The plan as a job for the writer, with the location updated as keep_own_presence updates
// it; none when there is nothing to do.
std::optional<PresenceJob> own_presence_job(std::optional<PresenceLocation>& location, const OwnPresenceInputs& in,
                                            std::string_view own_file_name);

// Carries out the plan at once. The location afterwards names the new write whether or not it
// succeeded, so a failed write is tried again 120 s later or at the next change. Returns true
// when a file was written or an old one removed: the synchronisation should then carry the
// change within 2 s. `own_file_name` is this device's file name (presence_file_name()).
bool keep_own_presence(std::optional<PresenceLocation>& location, const OwnPresenceInputs& in,
                       std::string_view own_file_name);

// The other devices' presence to show: read and sorted while shared, else empty.
std::vector<Presence> current_presence_list(bool shared, const std::filesystem::path& notebook_dir,
                                            std::string_view own_file_name, uint64_t unix_secs);

struct PresenceListChange {
  bool changed = false;              // the shown list was replaced: redraw
  std::optional<std::string> toast;  // translated, for the last device that is new in the list
};

// Replaces the shown list when the fresh one differs; a device that was not in the old list is
// greeted with "👥 {name} ist jetzt auch in diesem Notizbuch".
PresenceListChange replace_presence_list(std::vector<Presence>& shown, std::vector<Presence> fresh);

}  // namespace tavrin
