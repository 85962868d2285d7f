// Where the Nextcloud app password is kept: the desktop's secret service (the Secret Service
// interface over D-Bus, through libsecret), one item per account, found by the server address
// and the login name. The interface lets the tests put a fake in its place for the error paths.
//
// A missing item is not an error (`find` gives none); a secret service that cannot be reached
// is, and its text is what the user is shown: the password never falls back to a plain file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tavrin {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Stores the password, replacing an item of the same server and login.
  virtual Status<std::string> store(std::string_view server, std::string_view login, std::string_view password) = 0;
  virtual Result<std::optional<std::string>, std::string> find(std::string_view server, std::string_view login) = 0;
  // Removing an item that is not there succeeds, and so does removing where no secret service
  // exists at all (no session bus, or none on it that holds or can start one).
  virtual Status<std::string> remove(std::string_view server, std::string_view login) = 0;
};

// The desktop's secret service, reached on the session bus of DBUS_SESSION_BUS_ADDRESS.
std::shared_ptr<SecretStore> make_secret_service_store();

}  // namespace tavrin
