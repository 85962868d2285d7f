/*
 * Takes down a server connection in a fixed order: the login and the sync thread are signalled,
 * the account is moved out of the handle, and a detached thread revokes a copy's password while
 * the calling thread deletes the local traces. Removal failures are gathered as text; a failed
 * revocation reaches only standard error. The shared state is reset last, under its mutex, which
 * is not held here during file or secret work.
 */
#include "sync/disconnect.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "net/http_client.h"
#include "sync/account_file.h"
#include "sync/login_flow.h"

namespace tavrin {
namespace {

void remove_file(const std::filesystem::path& file, std::vector<std::string>& failed) {
  std::error_code ec;
  // The error_code overload reports an I/O failure instead of throwing it, so the removals after
  // this one still run.
  std::filesystem::remove(file, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) failed.push_back(file.string() + ": " + ec.message());
}

void remove_tree(const std::filesystem::path& dir, std::vector<std::string>& failed) {
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) failed.push_back(dir.string() + ": " + ec.message());
}

}  // namespace

Status<NextcloudError> revoke_app_password(const Account& account) {
  NextcloudAgent agent = make_http_agent(account.pinned_cert);
  net::HttpRequest request = new_request(agent, "DELETE", account.server + "/ocs/v2.php/core/apppassword");
  request.headers.emplace_back("OCS-APIRequest", "true");
  request.headers.emplace_back("Authorization", basic_auth_header(account.login_name, account.app_password));
  auto reply = send_request(agent, request);
  std::optional<NextcloudError> error;
  if (!reply) error = check_response(agent, reply.error());
  else if (reply->head.status >= 300) error = check_response(*reply);
  if (!error) return Unit{};
  std::fprintf(stderr, "[Nextcloud] App-Passwort nicht widerrufen: %s\n", nextcloud_error_message(*error).c_str());
  return make_error(std::move(*error));
}

void start_revoking_app_password(const Account& account) {
  net::http_global_init();
  try {
    // The lambda owns a copy because the thread may outlive the caller's account.
    std::thread([a = account] { (void)revoke_app_password(a); }).detach();
  } catch (const std::system_error& e) {
    std::fprintf(stderr, "[Nextcloud] App-Passwort nicht widerrufen: %s\n", e.what());
  }
}

std::vector<std::string> nextcloud_disconnect(SyncHandle& handle, SecretStore& secrets, const DisconnectDirs& dirs) {
  cancel_nextcloud_login(handle);
  stop_sync_thread(handle);

  std::optional<Account> account = std::move(handle.account);
  // A moved-from optional still counts as engaged; without the reset, a test of handle.account
  // would find a hollow account.
  handle.account.reset();
  if (account) start_revoking_app_password(*account);

  std::vector<std::string> failed;
  if (dirs.config) remove_file(*dirs.config / kAccountFileName, failed);
  if (account) {
    // Server and login name together pick the stored password, so both must be spelled as in the
    // account.
    if (auto removed = secrets.remove(account->server, account->login_name); !removed) {
      failed.push_back("App-Passwort (" + account->login_name + "@" + account->server + "): " + removed.error());
    }
  }
  if (dirs.data) {
    remove_file(*dirs.data / kSyncStateFileName, failed);
    remove_tree(*dirs.data / kSharesStateDirName, failed);
  }

  std::lock_guard lock(handle.shared->mutex);
  handle.shared->overview = ShareOverview{};
  handle.shared->status = sync_status::NotConnected{};
  handle.shared->offline_since.reset();
  return failed;
}

}  // namespace tavrin
