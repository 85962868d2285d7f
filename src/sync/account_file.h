// The connected Nextcloud account across runs: nextcloud.json in the configuration directory
// holds the server address, the login name, the user id and the pinned certificate; the app
// password lies in the desktop's secret service under the server address and the login name.
//
// A file written before the password moved to the secret service may still carry it as
// "app_password": reading moves it into the secret service and rewrites the file without it.
// Without a reachable secret service the user is told (the `notice`), and the password stays
// where it was: it is never written to a file by this program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "sync/nextcloud_http.h"
#include "sync/secret_store.h"

namespace tavrin {

inline constexpr const char* kAccountFileName = "nextcloud.json";

// The file's bytes: compact JSON, "server", "login_name", "user_id" and, when pinned,
// "pinned_cert", in this order; never the app password.
std::string account_file_json(const Account& account);

// Creates the configuration directory (0700), stores the app password in the secret service,
// then writes nextcloud.json (0600) through the atomic write. The error is the text to show.
Status<std::string> write_account_file(const std::filesystem::path& config_dir, const Account& account,
                                       SecretStore& secrets);

struct AccountRead {
  std::optional<Account> account;
  // Translated text for the user: the secret service could not be reached for a stored
  // account, or a password found in the file could not be moved out of it.
  std::optional<std::string> notice;
};

// No file, a file that does not read, or no password anywhere: no account.
AccountRead read_account_file(const std::filesystem::path& config_dir, SecretStore& secrets);

}  // namespace tavrin
