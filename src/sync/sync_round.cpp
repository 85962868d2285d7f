// Placeholder until the round lands: every round fails before touching anything.
#include "sync/sync_round.h"

namespace tavrin {

std::string report_text(const Report&) { return "Report { }"; }
bool is_held_path(const RoundOptions&, std::string_view) { return true; }
Result<Report, NextcloudError> sync_once(RemoteStore&, const std::filesystem::path&, SyncState&, const RoundOptions&) {
  return make_error(nextcloud_error(NextcloudErrorKind::Other, "sync round not available"));
}

}  // namespace tavrin
