#include "autosave/notebook_removal.h"

#include "autosave/recovery.h"

namespace tavrin {

std::optional<std::string> release_autosave_for_removal(Autosave& autosave, const WallClock& clock) {
  std::optional<std::string> failed;
  if (auto flushed = flush_autosave(autosave); !flushed) {
    std::string joined;
    for (const std::string& m : flushed.error().messages) joined += (joined.empty() ? "" : ", ") + m;
    failed = std::move(joined);
  }
  // A failure to write the copies is reported by the copies themselves; the pages are dropped
  // with the switch-off either way, since their directory is going.
  (void)write_recovery_copies(autosave, clock);
  set_autosave_disabled(autosave, true);
  return failed;
}

}  // namespace tavrin
