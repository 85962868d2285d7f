#include "interface/sync_view.h"

#include "base/text.h"
#include "i18n/i18n.h"

namespace tavrin {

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
  if (seconds < 60) return std::string(tr("gerade eben"));
  if (seconds < 3600) return format_named(tr("vor {minutes} min"), {{"minutes", uint64_t(seconds / 60)}});
  return format_named(tr("vor {hours} h"), {{"hours", uint64_t(seconds / 3600)}});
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
