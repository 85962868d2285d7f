// The program's version and the semantic versions of release tags: reading a tag (leading
// "v"s dropped, strict SemVer 2.0.0 otherwise) and deciding whether a release is newer, with
// build metadata as the last tie-break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

// The running version, which releases are compared with.
inline constexpr std::string_view kProgramVersion = "0.52.1";

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers
  std::vector<std::string> build;  // build metadata identifiers
};

std::optional<SemVer> parse_tag_version(std::string_view tag);

// Below zero when a ranks below b, zero when equal, above zero when above.
int compare_versions(const SemVer& a, const SemVer& b);

// True when candidate is strictly newer than current; a pre-release candidate counts only
// when allow_prerelease is set, and a text that is no version is never newer.
bool version_is_newer(std::string_view candidate, std::string_view current, bool allow_prerelease);

}  // namespace tavrin
