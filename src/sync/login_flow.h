// Connecting a Nextcloud account through the server's browser login (Login Flow v2): the typed
// address is checked and normalised on the UI thread, then a one-shot thread asks status.php
// whether a Nextcloud answers, starts the flow, opens the login page in the desktop's browser,
// polls until the user has granted access there, and asks cloud/user for the user id. The
// account it obtains goes into SyncShared's `login_result` for the idle step to store; every
// other outcome is a status. A cancelled thread reports nothing.
//
// The login page's address comes from the server: it is opened only when its scheme is https,
// or http when the user chose http for the server, and never through a shell. The poll address
// comes from the server too: the flow polls it only on the server's own origin. A login page on
// another host is not opened: the person is told where the server sends them and opens it
// themselves. No poll outlasts the expiry: each is given only the time that is left.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sync/sync_shared.h"

namespace tavrin {

// The address as the login uses it, or the translated reason it is refused.
Result<std::string, std::string> normalize_server_address(std::string_view typed);

// An address returned by the server, rebuilt on the typed server address when it names
// another origin and contains "/login/v2" (a server behind a proxy that names itself otherwise).
std::string normalize_login_url(std::string_view returned, std::string_view server);

// The login page may be shown in the browser: https, or http for a server the user chose http for.
bool login_page_may_open(std::string_view url, std::string_view server);

// The flow's token may be posted to the poll address, and its answer become the account, only
// on the server's own origin (so never over plain http for an https server).
bool poll_address_allowed(std::string_view url, std::string_view server);

// The login page is on another host than the server (the person is sent elsewhere to log in).
bool login_page_elsewhere(std::string_view url, std::string_view server);

using BrowserLauncher = std::function<Status<std::string>(const std::string& url)>;

struct LoginOptions {
  BrowserLauncher open_browser;  // none: "xdg-open" started without a shell
  std::chrono::milliseconds poll_interval{2000};
  std::chrono::seconds expiry{1200};  // no successful poll for longer ends the flow
};

struct LoginInputs {
  std::string server;  // normalised
  std::optional<std::string> pinned;
  std::shared_ptr<SyncShared> shared;
  CancelFlag cancel;
  LoginOptions options;
};

// The body of the login thread.
void login_flow(LoginInputs in);

// Checks the address; when it is accepted, cancels a login under way and starts a new one.
void nextcloud_connect(SyncHandle& handle, std::string_view typed, const std::optional<std::string>& pinned,
                       LoginOptions options = {});

// Ends a login under way without its report; NotConnected when no account is connected.
void cancel_nextcloud_login(SyncHandle& handle);

}  // namespace tavrin
