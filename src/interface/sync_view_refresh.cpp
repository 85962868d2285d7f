/*
 * Decides whether a fresh sync snapshot differs from the one on screen, and swaps it in only then.
 * refresh_sync_view asks same_sync_view, which compares the plain fields itself and leaves the
 * status and the share overview to their own functions. The comparisons are written out field by
 * field, so a field added to one of these types must be added here too, or a change in it alone
 * goes unnoticed.
 */
#include "interface/sync_view_refresh.h"

#include <type_traits>

namespace tavrin {
namespace {

bool same_sharee(const Sharee& a, const Sharee& b) {
  return a.label == b.label && a.share_with == b.share_with && a.share_type == b.share_type;
}

bool same_own_share(const OwnShare& a, const OwnShare& b) {
  return a.share_id == b.share_id && a.label == b.label && a.is_group == b.is_group;
}

// Order counts: the same entries in another order are a difference. The sizes are compared first
// so that b[i] stays in range.
template <typename T, typename Same>
bool same_list(const std::vector<T>& a, const std::vector<T>& b, Same same) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

bool same_search(const std::optional<ShareeSearch>& a, const std::optional<ShareeSearch>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->query == b->query && same_list(a->results, b->results, same_sharee));
}

}  // namespace

bool same_sync_status(const SyncStatus& a, const SyncStatus& b) {
  // std::get<T>(b) below throws unless both hold the same alternative, so this test has to come
  // first.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, sync_status::UntrustedCertificate>) {
          return x.server == y.server && x.fingerprint == y.fingerprint && x.problems == y.problems;
        } else if constexpr (std::is_same_v<T, sync_status::WaitingForLogin>) {
          return x.url == y.url && x.elsewhere == y.elsewhere;
        } else if constexpr (std::is_same_v<T, sync_status::Idle>) {
          return x.last_round == y.last_round;
        } else if constexpr (std::is_same_v<T, sync_status::Offline> || std::is_same_v<T, sync_status::Error>) {
          return x.message == y.message;
        } else {
          // The other statuses count as equal as soon as the alternative matches.
          return true;
        }
      },
      a);
}

bool same_share_overview(const ShareOverview& a, const ShareOverview& b) {
  if (!same_search(a.sharee_search, b.sharee_search) || a.share_message != b.share_message ||
      a.display_name != b.display_name || a.incoming_shares != b.incoming_shares ||
      a.shares_loaded != b.shares_loaded || a.own_shares.size() != b.own_shares.size()) {
    return false;
  }
  // The equal sizes tested above let j move along with i without passing its end.
  for (auto i = a.own_shares.begin(), j = b.own_shares.begin(); i != a.own_shares.end(); ++i, ++j) {
    if (i->first != j->first || !same_list(i->second, j->second, same_own_share)) return false;
  }
  return true;
}

bool same_sync_view(const SyncView& a, const SyncView& b) {
  return a.account_label == b.account_label && a.insecure == b.insecure && same_sync_status(a.status, b.status) &&
         same_share_overview(a.overview, b.overview) && a.offline_since == b.offline_since;
}

bool refresh_sync_view(SyncView& shown, SyncView fresh) {
  if (same_sync_view(shown, fresh)) return false;
  shown = std::move(fresh);
  return true;
}

}  // namespace tavrin
