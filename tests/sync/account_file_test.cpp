/*
 * Checks how an account is kept as nextcloud.json in a config folder while its password sits in a
 * separate secret store. The tests pair a temporary folder with an in-memory store, then either
 * write an account or plant a file by hand and read it back, comparing the text on disk, the file
 * modes and the store's items. Items are keyed by server and login name, so a planted file and a
 * planted item have to agree on both before a password is found. Setting `reachable` to false
 * plays a secret service that does not answer.
 */
#include "sync/account_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/memory_secret_store.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Login name and user id differ on purpose: mixing them up would show in the expected file text
// and in the store's key.
const Account kAnna{"https://cloud.example", "anna", "anna-id", "app-secret", std::nullopt};

unsigned mode_of(const std::filesystem::path& p) {
  // Zeroed because the result of stat is not looked at: a path that does not exist gives mode 0,
  // which fails the comparisons with 0700 and 0600.
  struct stat st {};
  ::stat(p.c_str(), &st);
  // Drops the file type bits, so a regular file of st_mode 0100600 compares as 0600.
  return st.st_mode & 0777;
}

TEST(AccountFile, WritesTheMembersInOrderWithoutThePasswordAndReadsBack) {
  test::TempDir dir;
  test::MemorySecretStore secrets;
  // Neither of the two folder levels exists yet, so the write has to create both.
  const std::filesystem::path config = dir / "missing" / "tavrin";
  Account pinned = kAnna;
  pinned.pinned_cert = "AB:CD";

  ASSERT_TRUE(write_account_file(config, kAnna, secrets));
  EXPECT_EQ(test::read_file(config / "nextcloud.json"),
            R"({"server":"https://cloud.example","login_name":"anna","user_id":"anna-id"})");
  EXPECT_EQ(mode_of(config), 0700u);
  EXPECT_EQ(mode_of(config / "nextcloud.json"), 0600u);
  EXPECT_EQ(secrets.items.at({"https://cloud.example", "anna"}), "app-secret");

  // The second write replaces the existing file. The pin now appears as a last member, whereas
  // without one the member was left out rather than written as null.
  ASSERT_TRUE(write_account_file(config, pinned, secrets));
  EXPECT_EQ(test::read_file(config / "nextcloud.json"),
            R"({"server":"https://cloud.example","login_name":"anna","user_id":"anna-id","pinned_cert":"AB:CD"})");
  AccountRead read = read_account_file(config, secrets);
  ASSERT_TRUE(read.account);
  EXPECT_EQ(read.account->app_password, "app-secret");
  EXPECT_EQ(read.account->pinned_cert, std::optional<std::string>("AB:CD"));
  EXPECT_FALSE(read.notice);
}

TEST(AccountFile, WithoutASecretServiceNothingIsWrittenAndTheReasonIsReturned) {
  test::TempDir dir;
  test::MemorySecretStore secrets;
  secrets.reachable = false;
  auto written = write_account_file(dir.path(), kAnna, secrets);
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("org.freedesktop.secrets"), std::string::npos);
  // No file may stay behind when the password could not be stored, as it would describe an account
  // without its password.
  EXPECT_FALSE(std::filesystem::exists(dir / "nextcloud.json"));
}

TEST(AccountFile, FilesThatGiveNoAccount) {
  const char* files[] = {
      R"({"server":"https://cloud.example","server":"https://x","login_name":"anna","user_id":"a"})",  // twice
      R"({"server":"https://cloud.example","user_id":"a"})",                                         // missing
      R"({"server":"https://cloud.example","login_name":7,"user_id":"a"})",                           // wrong type
      R"({"server":"https://cloud.example","login_name":"anna","user_id":"a"} x)",                    // trailing
      "\xEF\xBB\xBF{}",
  };
  for (const char* text : files) {
    test::TempDir dir;
    test::MemorySecretStore secrets;
    // The store holds anna's password for this server, so the refusal has to come from the file's
    // text.
    secrets.items[{"https://cloud.example", "anna"}] = "pw";
    test::write_file(dir / "nextcloud.json", text);
    EXPECT_FALSE(read_account_file(dir.path(), secrets).account) << text;
  }
  test::TempDir empty;
  test::MemorySecretStore secrets;
  secrets.items[{"https://cloud.example", "anna"}] = "pw";  // an item without a file
  EXPECT_FALSE(read_account_file(empty.path(), secrets).account);
}

TEST(AccountFile, UnknownMembersAndNullPinAreRead) {
  test::TempDir dir;
  test::MemorySecretStore secrets;
  secrets.items[{"https://cloud.example", "anna"}] = "pw";
  test::write_file(dir / "nextcloud.json",
                   R"({"server":"https://cloud.example","login_name":"anna","user_id":"a","pinned_cert":null,"x":[1]})");
  AccountRead read = read_account_file(dir.path(), secrets);
  ASSERT_TRUE(read.account);
  EXPECT_FALSE(read.account->pinned_cert);
  EXPECT_EQ(read.account->app_password, "pw");
}

TEST(AccountFile, ALegacyPasswordMovesIntoTheSecretServiceAndOutOfTheFile) {
  test::TempDir dir;
  test::MemorySecretStore secrets;
  test::write_file(dir / "nextcloud.json",
                   R"({"server":"https://cloud.example","login_name":"anna","user_id":"a","app_password":"old"})");
  // Reading has a side effect here: the password goes into the store and the file is rewritten
  // without it, while the caller still gets it in the same call.
  AccountRead read = read_account_file(dir.path(), secrets);
  ASSERT_TRUE(read.account);
  EXPECT_EQ(read.account->app_password, "old");
  EXPECT_FALSE(read.notice);
  EXPECT_EQ(secrets.items.at({"https://cloud.example", "anna"}), "old");
  EXPECT_EQ(test::read_file(dir / "nextcloud.json"),
            R"({"server":"https://cloud.example","login_name":"anna","user_id":"a"})");
  EXPECT_EQ(mode_of(dir / "nextcloud.json"), 0600u);
}

TEST(AccountFile, ALegacyPasswordWithoutASecretServiceStaysAndTheUserIsTold) {
  test::TempDir dir;
  test::MemorySecretStore secrets;
  secrets.reachable = false;
  const std::string legacy =
      R"({"server":"https://cloud.example","login_name":"anna","user_id":"a","app_password":"old"})";
  test::write_file(dir / "nextcloud.json", legacy);
  AccountRead read = read_account_file(dir.path(), secrets);
  ASSERT_TRUE(read.account);
  EXPECT_EQ(read.account->app_password, "old");
  ASSERT_TRUE(read.notice);
  EXPECT_NE(read.notice->find("nextcloud.json"), std::string::npos);
  EXPECT_EQ(read.notice->find("old"), std::string::npos);  // never the password itself
  // The file must stay byte for byte as it was, since it holds the only copy of the password.
  EXPECT_EQ(test::read_file(dir / "nextcloud.json"), legacy);
}

TEST(AccountFile, AStoredAccountWhoseSecretServiceIsUnreachableIsNotReadAndTheUserIsTold) {
  test::TempDir dir;
  test::MemorySecretStore secrets;
  secrets.reachable = false;
  test::write_file(dir / "nextcloud.json", R"({"server":"https://cloud.example","login_name":"anna","user_id":"a"})");
  AccountRead read = read_account_file(dir.path(), secrets);
  EXPECT_FALSE(read.account);
  ASSERT_TRUE(read.notice);
  EXPECT_NE(read.notice->find("org.freedesktop.secrets"), std::string::npos);
  // Reachable but without an item: no account, and nothing to tell.
  secrets.reachable = true;
  // The same file as before, so the notice depends on the store being unreachable and not on the
  // password being absent.
  read = read_account_file(dir.path(), secrets);
  EXPECT_FALSE(read.account);
  EXPECT_FALSE(read.notice);
}

}  // namespace
}  // namespace tavrin
