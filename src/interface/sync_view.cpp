/*
 * Picks the account section's view from a copied sync state and words its lines. The functions
 * read no clock themselves: the caller passes in the present moment or an age in seconds.
 * unsynced_since decides whether there is anything to report, and unsynced_note then words that
 * moment through local_clock_text, in the device's time zone. The two address checks trim the
 * typed text first, so spaces around it make no difference.
 */
#include "interface/sync_view.h"

#include <cstdio>
#include <ctime>

#include "base/text.h"
#include "i18n/i18n.h"

namespace tavrin {

// The status picks the view, and for two statuses the account label splits the case: NotConnected
// with a label shows Connecting, and Error with a label keeps the Account view. A status not named
// here ends in the last branch, so a new alternative shows as Account unless it gets a branch of
// its own.
AccountView account_view_of(const SyncView& view) {
  return std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, sync_status::NotConnected>) {
          return view.account_label ? AccountView::Connecting : AccountView::ConnectForm;
        } else if constexpr (std::is_same_v<S, sync_status::Connecting>) {
          return AccountView::Connecting;
        } else if constexpr (std::is_same_v<S, sync_status::UntrustedCertificate>) {
          return AccountView::Certificate;
        } else if constexpr (std::is_same_v<S, sync_status::WaitingForLogin>) {
          return AccountView::BrowserLogin;
        } else if constexpr (std::is_same_v<S, sync_status::Error>) {
          return view.account_label ? AccountView::Account : AccountView::ErrorAndConnectForm;
        } else {
          return AccountView::Account;
        }
      },
      view.status);
}

std::string synced_when(int64_t seconds) {
  // Units are cut, not rounded: 119 seconds give 1 minute and 7199 give 1 hour. This first test
  // also catches negative values before they reach the unsigned conversions below.
  if (seconds < 60) return std::string(tr("gerade eben"));
  if (seconds < 3600) return format_named(tr("vor {minutes} min"), {{"minutes", uint64_t(seconds / 60)}});
  return format_named(tr("vor {hours} h"), {{"hours", uint64_t(seconds / 3600)}});
}

std::optional<int64_t> unsynced_since(const SyncView& view) {
  const bool retrying = std::holds_alternative<sync_status::Offline>(view.status) ||
                        std::holds_alternative<sync_status::Syncing>(view.status);
  if (!retrying) return std::nullopt;
  return view.offline_since;
}

std::string local_clock_text(int64_t unix_seconds, int64_t now) {
  const auto local = [](int64_t t) {
    std::tm out{};
    const std::time_t tt = static_cast<std::time_t>(t);
    localtime_r(&tt, &out);
    return out;
  };
  const std::tm at = local(unix_seconds);
  const std::tm today = local(now);
  char text[32];
  // tm_yday recurs each year, so without the year the same day of another year would read as
  // today.
  if (at.tm_year == today.tm_year && at.tm_yday == today.tm_yday) {
    std::snprintf(text, sizeof text, "%02d:%02d", at.tm_hour, at.tm_min);
  } else {
    // tm_mon counts months from 0.
    std::snprintf(text, sizeof text, "%02d.%02d. %02d:%02d", at.tm_mday, at.tm_mon + 1, at.tm_hour, at.tm_min);
  }
  return text;
}

std::string unsynced_note(int64_t since, int64_t now) {
  return format_named(tr("Nicht synchronisiert – Server nicht erreichbar seit {time}"),
                      {{"time", local_clock_text(since, now)}});
}

bool address_is_unencrypted(std::string_view typed) {
  const std::string_view t = trim_ascii_space(typed);
  return t.size() >= 7 && t.starts_with("http://");
}

bool address_can_connect(std::string_view typed) { return !trim_ascii_space(typed).empty(); }

std::string certificate_question(const sync_status::UntrustedCertificate& status) {
  const net::CertificateProblems& p = status.problems;
  if (p.differs_from_pinned) {
    return format_named(tr("⚠ Das Zertifikat von {server} ist nicht das, dem du vertraut hast – vielleicht fängt jemand "
                           "die Verbindung ab. Nur vertrauen, wenn der Server ein neues Zertifikat hat und dieser "
                           "Fingerabdruck mit dem des Servers übereinstimmt:"),
                        {{"server", status.server}});
  }
  net::CertificateProblems self_signed;
  self_signed.unknown_issuer = true;
  const std::string why = certificate_problems_text(p);
  // An unknown issuer and nothing else gets the plainer wording. So does a set of problems that
  // yields no text, which would otherwise leave empty brackets in the sentence.
  if (p == self_signed || why.empty()) {
    return format_named(tr("⚠ Das Zertifikat von {server} ist von keiner bekannten Stelle signiert. Nur vertrauen, "
                           "wenn dieser Fingerabdruck mit dem des Servers übereinstimmt:"),
                        {{"server", status.server}});
  }
  return format_named(tr("⚠ Das Zertifikat von {server} ist nicht vertrauenswürdig ({why}). Nur vertrauen, wenn "
                         "dieser Fingerabdruck mit dem des Servers übereinstimmt:"),
                      {{"server", status.server}, {"why", why}});
}

}  // namespace tavrin
