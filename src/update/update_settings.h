// Where the updater looks for releases and how it trusts them: the release server, the
// repository, the access token and the key that signs the checksum lists. The defaults live
// here once, the key comes from the build; in a build for the tests the environment may
// replace them at start-up (a test's fake server), and the update centre replaces the server
// and the token for the rest of a run.
#pragma once

#include <optional>
#include <string>

#include "base/build_trust.h"

namespace tavrin {

struct UpdateServerSettings {
  std::string server = "https://git.tavrin.org";
  std::string owner = "tavrin";
  std::string repo = "tavrin";
  std::optional<std::string> token;
  bool allow_http = false;
  bool allow_prerelease = false;
  // The minisign public key (base64) of the release signing key. Blank: no automatic
  // updates, every download is refused.
  std::string public_key;
  // Trust anchors in PEM besides none: the system's certificate store.
  std::optional<std::string> ca_file;
};

// The defaults with the build's key, and TAVRIN_GITEA_TOKEN as the token. Only when the build
// allows environment overrides do TAVRIN_UPDATE_SERVER, TAVRIN_UPDATE_OWNER, TAVRIN_UPDATE_REPO,
// TAVRIN_UPDATE_PUBLIC_KEY and TAVRIN_UPDATE_CA_FILE replace the other fields when they are set
// and not blank.
UpdateServerSettings update_settings_from_environment(const BuildTrust& build);

// The build installs updates: its key is not blank.
bool installs_updates(const UpdateServerSettings& settings);

}  // namespace tavrin
