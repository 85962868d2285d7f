// What a build was made with that decides whom its downloads trust: the minisign public key
// that signs its updates (a build setting; blank makes a build without automatic updates) and
// whether the environment may replace the updater's server, key and certificate authority and
// the language pack's address and certificate authority. Only the builds made for the tests
// allow that: a shipped program takes none of them from its environment. main() fills the
// record from the build's settings and hands it to the start-up.
#pragma once

#include <string>

namespace tavrin {

struct BuildTrust {
  std::string update_public_key;  // base64 line of the minisign public key; may be blank
  bool environment_overrides = false;
};

}  // namespace tavrin
