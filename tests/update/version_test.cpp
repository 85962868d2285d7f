/*
 * Table-driven checks that pin which tag strings parse as versions and when a candidate counts as
 * newer than the current version.
 */
#include "update/version.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(TagVersion, ReadsStrictSemverAfterLeadingVs) {
  // Outer spaces and repeated leading v or V are accepted, but a space after the v is not. The
  // last row is 2^64, one past the largest unsigned 64-bit value, so it must be rejected rather
  // than wrap.
  struct Case {
    const char* tag;
    bool ok;
  } cases[] = {
      {"1.2.3", true},       {"v1.2.3", true},    {"V1.2.3", true},        {"vV1.2.3", true},
      {" v1.2.3 ", true},    {"1.2.3-rc.1", true}, {"1.2.3+build.007", true}, {"1.2.3-0a.1+x", true},
      {"1.2", false},        {"1.2.3.4", false},  {"01.2.3", false},       {"v 1.2.3", false},
      {"word", false},       {"", false},         {"1.2.3-01", false},     {"1.2.3-", false},
      {"1.2.3-a..b", false}, {"1.2.3 x", false},  {"release-0.53.0", false}, {"18446744073709551616.0.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_tag_version(c.tag).has_value(), c.ok) << c.tag;
}

TEST(TagVersion, NewerFollowsPrecedenceWithBuildAsTieBreak) {
  // Build metadata decides only when the rest ties: +1 beats +00 numerically, +00 beats +0 despite
  // equal value, and +a beats +99.
  struct Case {
    const char* candidate;
    const char* current;
    // Gates a pre-release candidate, not a pre-release current version: 1.0.0 still replaces
    // 1.0.0-rc.1 when false.
    bool allow_pre;
    bool newer;
  } cases[] = {
      {"v0.52.1", "0.52.1", false, false},
      {"V0.53.0", "0.52.1", false, true},
      {"vv0.53.0", "0.52.1", false, true},
      {"0.53.0-beta.1", "0.52.1", false, false},
      {"0.53.0-beta.1", "0.52.1", true, true},
      {"0.52.1+build.5", "0.52.1", false, true},
      {"0.52.1-rc.1", "0.52.1", true, false},
      {"0.53", "0.52.1", false, false},
      {"1.0.0-alpha.1", "1.0.0-alpha", true, true},
      {"1.0.0-alpha.beta", "1.0.0-alpha.1", true, true},
      {"1.0.0-rc.11", "1.0.0-rc.2", true, true},
      {"1.0.0", "1.0.0-rc.1", false, true},
      {"0.52.1+00", "0.52.1+0", false, true},
      {"0.52.1+1", "0.52.1+00", false, true},
      {"0.52.1+a", "0.52.1+99", false, true},
      {"0.52.10", "0.52.9", false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_is_newer(c.candidate, c.current, c.allow_pre), c.newer) << c.candidate << " vs " << c.current;
  }
}

}  // namespace
}  // namespace tavrin
