// The program under Xvfb with a session bus and a keyring of the test's own, for the tests of
// the Nextcloud account: the bus and gnome-keyring's secret service started before the program
// and stopped after it, and the environment that points the program at them. Fails, with the
// reason, when dbus-daemon, dbus-send or gnome-keyring-daemon are missing.
#pragma once

#include <memory>

// Before the harness, whose X11 headers define Status as a macro.
#include "support/session_keyring.h"

#include "gui/notebook_session.h"

namespace tavrin::gui_test {

class KeyringSession : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    if (HasFatalFailure()) return;
    for (const char* tool : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
      if (find_program(tool).empty()) GTEST_FAIL() << tool << " is not installed";
    }
    keyring = std::make_unique<test::SessionKeyring>(dir / "keyring");
    ASSERT_FALSE(keyring->address().empty()) << keyring->failure();
  }

  // The program first: it may still talk to the bus while it ends.
  void TearDown() override {
    NotebookSession::TearDown();
    keyring.reset();
  }

  // The X11 environment with the test's session bus.
  std::map<std::string, std::string> keyring_env() const {
    auto e = x11_env();
    e["DBUS_SESSION_BUS_ADDRESS"] = keyring->address();
    return e;
  }

  std::unique_ptr<test::SessionKeyring> keyring;
};

}  // namespace tavrin::gui_test
