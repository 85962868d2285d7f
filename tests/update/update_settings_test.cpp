// The updater's settings at start-up: the key comes from the build; the environment replaces
// the server, the repository, the key and the certificate authority only in a build for the
// tests, while the access token is always read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "update/update_settings.h"

namespace tavrin {
namespace {

// Each test starts with the same six environment variables set and passes
// update_settings_from_environment a BuildTrust with a built-in key and a flag. With the flag
// false the result must match the defaults and the built-in key; with it true the variables win.
// The environment belongs to the whole process, so the variables are removed again after each
// test.
constexpr const char* kBuiltKey = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";

class UpdateSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TAVRIN_UPDATE_SERVER", "https://127.0.0.1:4443", 1);
    ::setenv("TAVRIN_UPDATE_OWNER", "someone", 1);
    ::setenv("TAVRIN_UPDATE_REPO", "other", 1);
    ::setenv("TAVRIN_UPDATE_PUBLIC_KEY", "RWSomeOtherKeyThatWouldTrustAnAttacker", 1);
    ::setenv("TAVRIN_UPDATE_CA_FILE", "/tmp/attacker-ca.pem", 1);
    ::setenv("TAVRIN_GITEA_TOKEN", "tok", 1);
  }
  // This list must match the one in SetUp; a name left out here would stay set for later tests.
  void TearDown() override {
    for (const char* name : {"TAVRIN_UPDATE_SERVER", "TAVRIN_UPDATE_OWNER", "TAVRIN_UPDATE_REPO",
                             "TAVRIN_UPDATE_PUBLIC_KEY", "TAVRIN_UPDATE_CA_FILE", "TAVRIN_GITEA_TOKEN"}) {
      ::unsetenv(name);
    }
  }
};

TEST_F(UpdateSettingsTest, AShippedBuildTakesNoTrustFromTheEnvironment) {
  const UpdateServerSettings s = update_settings_from_environment(BuildTrust{kBuiltKey, false});
  // Comparing with default settings instead of fixed texts keeps the test valid when a default
  // changes.
  const UpdateServerSettings defaults;
  EXPECT_EQ(s.server, defaults.server);
  EXPECT_EQ(s.owner, defaults.owner);
  EXPECT_EQ(s.repo, defaults.repo);
  EXPECT_EQ(s.public_key, kBuiltKey);
  EXPECT_EQ(s.ca_file, std::nullopt);
  EXPECT_EQ(s.token, std::optional<std::string>("tok"));
  EXPECT_TRUE(installs_updates(s));
}

TEST_F(UpdateSettingsTest, ABuildForTheTestsTakesTheEnvironmentsServerKeyAndAuthority) {
  const UpdateServerSettings s = update_settings_from_environment(BuildTrust{kBuiltKey, true});
  EXPECT_EQ(s.server, "https://127.0.0.1:4443");
  EXPECT_EQ(s.owner, "someone");
  EXPECT_EQ(s.repo, "other");
  EXPECT_EQ(s.public_key, "RWSomeOtherKeyThatWouldTrustAnAttacker");
  EXPECT_EQ(s.ca_file, std::optional<std::string>("/tmp/attacker-ca.pem"));
}

TEST_F(UpdateSettingsTest, ABuildWithoutAKeyInstallsNoUpdates) {
  ::unsetenv("TAVRIN_UPDATE_PUBLIC_KEY");
  // The flag is true, so the key variable had to be unset first or it would replace these. An
  // empty key and one of only white space both count as no key.
  for (const char* key : {"", "  \n"}) {
    const UpdateServerSettings s = update_settings_from_environment(BuildTrust{key, true});
    EXPECT_FALSE(installs_updates(s)) << '"' << key << '"';
  }
}

}  // namespace
}  // namespace tavrin
