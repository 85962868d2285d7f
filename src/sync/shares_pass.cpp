// Placeholder until the shares pass lands.
#include "sync/shares_pass.h"

namespace tavrin {

bool sync_shares(const Account&, const std::filesystem::path&, const RoundOptions&, ShareOverview& overview) {
  overview.shares_loaded = true;
  return false;
}

}  // namespace tavrin
