/*
 * Builds the updater's settings from defaults, the build's key and the environment. The token is
 * read ahead of the early return, so it applies in every build.
 */
#include "update/update_settings.h"

#include <cstdlib>

#include "base/text.h"

namespace tavrin {

namespace {

void take(const char* name, std::string& field) {
  const char* v = std::getenv(name);
  // An unset, blank or badly encoded variable leaves the field as it was; an accepted value is
  // stored untrimmed.
  if (v && is_valid_utf8(v) && !trim_unicode_space(v).empty()) field = v;
}

}  // namespace

UpdateServerSettings update_settings_from_environment(const BuildTrust& build) {
  UpdateServerSettings s;
  s.public_key = build.update_public_key;
  if (const char* token = std::getenv("TAVRIN_GITEA_TOKEN"); token && is_valid_utf8(token)) s.token = token;
  // A shipped program trusts only what it was built with.
  if (!build.environment_overrides) return s;
  take("TAVRIN_UPDATE_SERVER", s.server);
  take("TAVRIN_UPDATE_OWNER", s.owner);
  take("TAVRIN_UPDATE_REPO", s.repo);
  take("TAVRIN_UPDATE_PUBLIC_KEY", s.public_key);
  std::string ca;
  take("TAVRIN_UPDATE_CA_FILE", ca);
  // Still empty means take accepted nothing, so ca_file stays unset.
  if (!ca.empty()) s.ca_file = ca;
  return s;
}

bool installs_updates(const UpdateServerSettings& settings) {
  return !trim_unicode_space(utf8_lossy(settings.public_key)).empty();
}

}  // namespace tavrin
