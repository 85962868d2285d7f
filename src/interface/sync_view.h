// The Nextcloud account as the app tab shows it: the sync subsystem's state copied for one frame
// (`SyncView`, with the `SyncStatus` variants), which view of the account section that state
// calls for, the "last synchronised" wording, and the check that warns about an address without
// encryption. The section only shows this state and pushes the actions; it never talks to a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tavrin {

namespace sync_status {
struct NotConnected {};
struct Connecting {};
struct UntrustedCertificate {
  std::string server;
  std::string fingerprint;
};
struct WaitingForLogin {
  std::string url;
};
struct Idle {
  std::optional<int64_t> last_round;  // Unix seconds of the last finished round
};
struct Syncing {};
struct Offline {
  std::string message;
};
struct Error {
  std::string message;
};
}  // namespace sync_status

using SyncStatus = std::variant<sync_status::NotConnected, sync_status::Connecting, sync_status::UntrustedCertificate,
                                sync_status::WaitingForLogin, sync_status::Idle, sync_status::Syncing,
                                sync_status::Offline, sync_status::Error>;

struct SyncView {
  std::optional<std::string> account;  // the connected account, none without one
  SyncStatus status;
  bool insecure = false;  // the account's server is reached without encryption
};

enum class AccountView : uint8_t {
  ConnectForm,
  ErrorAndConnectForm,  // the error's message above the form
  Connecting,
  Certificate,
  BrowserLogin,
  Account,
};

AccountView account_view_of(const SyncView& view);

// "gerade eben", "vor {minutes} min" or "vor {hours} h", translated and filled, for a round
// `seconds` ago (a clock gone backwards counts as now).
std::string synced_when(int64_t seconds);

// The typed address, trimmed, starts with the unencrypted scheme.
bool address_is_unencrypted(std::string_view typed);

// The form may connect with the typed address: trimmed, it is not empty.
bool address_can_connect(std::string_view typed);

}  // namespace tavrin
