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

// Since when changes stay on this device only because the server cannot be reached: the
// record's `offline_since` while the status is offline or a round retries; none otherwise.
std::optional<int64_t> unsynced_since(const SyncView& view);

// A moment (Unix seconds) as the person reads it on this device: "14:32" on the day of `now`,
// "17.12. 14:32" on another day.
std::string local_clock_text(int64_t unix_seconds, int64_t now);

// The note of the tool bar's menu button and the status corner for changes not synchronised,
// translated: "Nicht synchronisiert – Server nicht erreichbar seit {time}".
std::string unsynced_note(int64_t since, int64_t now);

// The typed address, trimmed, starts with the unencrypted scheme.
bool address_is_unencrypted(std::string_view typed);

// The form may connect with the typed address: trimmed, it is not empty.
bool address_can_connect(std::string_view typed);

// The warning above a refused certificate's fingerprint, translated: why the certificate was
// refused, and first of all when it is not the one the user trusted before.
std::string certificate_question(const sync_status::UntrustedCertificate& status);

}  // namespace tavrin
