// The Nextcloud account as the app tab shows it: the sync subsystem's state copied for one frame
// (`SyncView` of sync/sync_shared.h), which view of the account section that state
// calls for, the "last synchronised" wording, and the check that warns about an address without
// encryption. The section only shows this state and pushes the actions; it never talks to a server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "sync/sync_shared.h"

namespace tavrin {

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

// The warning above a refused certificate's fingerprint, translated: why the certificate was
// refused, and first of all when it is not the one the user trusted before.
std::string certificate_question(const sync_status::UntrustedCertificate& status);

}  // namespace tavrin
