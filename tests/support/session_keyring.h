// A private D-Bus session bus on a socket in a temporary folder, with or without a
// gnome-keyring secret service on it (unlocked with a password fed on stdin), started by a
// test and stopped when the object goes. The bus activates nothing: without the keyring there
// is no secret service at all.
//
// A process that has talked to a bus through GLib ends when that bus goes away, so the test's
// own use of the secret service runs in a child process (`in_child`).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tavrin::test {

class SessionKeyring {
 public:
  SessionKeyring(const std::filesystem::path& dir, bool with_secret_service = true);
  ~SessionKeyring();
  SessionKeyring(const SessionKeyring&) = delete;
  SessionKeyring& operator=(const SessionKeyring&) = delete;

  // Empty when the bus or the keyring did not come up; `failure` says why.
  const std::string& address() const { return address_; }
  const std::string& failure() const { return failure_; }

 private:
  pid_t bus_ = -1;
  pid_t keyring_ = -1;
  std::string address_;
  std::string failure_;
};

// Runs `body` in a forked child with DBUS_SESSION_BUS_ADDRESS set to `address`; the child's
// exit code (body's result), or -1 when it did not end normally.
int in_child(const std::string& address, const std::function<int()>& body);

}  // namespace tavrin::test
