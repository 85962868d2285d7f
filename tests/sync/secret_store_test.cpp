// The desktop's secret service for real: a private session bus with gnome-keyring on it. The
// store's calls run in a child process (see support/session_keyring.h).
#include "sync/secret_store.h"

#include <gtest/gtest.h>

#include "support/session_keyring.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

TEST(SecretStore, StoresFindsReplacesAndRemovesInTheKeyring) {
  test::TempDir dir;
  test::SessionKeyring keyring(dir.path());
  ASSERT_FALSE(keyring.address().empty()) << keyring.failure();
  const int code = test::in_child(keyring.address(), [] {
    auto store = make_secret_service_store();
    if (!store->store("https://cloud.example", "anna", "first")) return 1;
    if (!store->store("https://cloud.example", "bert", "other")) return 2;
    if (!store->store("https://cloud.example", "anna", "second")) return 3;  // replaces
    auto found = store->find("https://cloud.example", "anna");
    if (!found || *found != std::optional<std::string>("second")) return 4;
    auto elsewhere = store->find("https://other.example", "anna");
    if (!elsewhere || elsewhere->has_value()) return 5;
    if (!store->remove("https://cloud.example", "anna")) return 6;
    if (!store->remove("https://cloud.example", "anna")) return 7;  // nothing there: still fine
    auto gone = store->find("https://cloud.example", "anna");
    if (!gone || gone->has_value()) return 8;
    auto kept = store->find("https://cloud.example", "bert");
    if (!kept || *kept != std::optional<std::string>("other")) return 9;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST(SecretStore, WithoutASecretServiceEveryCallFailsWithAText) {
  test::TempDir dir;
  test::SessionKeyring bus(dir.path(), false);
  ASSERT_FALSE(bus.address().empty()) << bus.failure();
  const int code = test::in_child(bus.address(), [] {
    auto store = make_secret_service_store();
    auto stored = store->store("https://cloud.example", "anna", "pw");
    if (stored || stored.error().empty()) return 1;
    auto found = store->find("https://cloud.example", "anna");
    if (found || found.error().empty()) return 2;  // an error, not "no item"
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// Where no secret service exists nothing can be stored, so a removal there has nothing to do and
// succeeds: on a bus without the service, and with no bus to reach at all. Storing still fails.
TEST(SecretStore, RemovingWhereNoSecretServiceExistsSucceeds) {
  test::TempDir dir;
  test::SessionKeyring bus(dir.path(), false);
  ASSERT_FALSE(bus.address().empty()) << bus.failure();
  for (const std::string& address : {bus.address(), "unix:path=" + (dir.path() / "no-bus").string()}) {
    SCOPED_TRACE(address);
    const int code = test::in_child(address, [] {
      auto store = make_secret_service_store();
      if (!store->remove("https://cloud.example", "anna")) return 1;
      if (store->store("https://cloud.example", "anna", "pw")) return 2;
      return 0;
    });
    EXPECT_EQ(code, 0);
  }
}

}  // namespace
}  // namespace tavrin
