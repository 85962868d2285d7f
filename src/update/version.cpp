/*
 * Parses release tags into SemVer values and orders them. version_is_newer parses both texts,
 * filters pre-releases and asks compare_versions, which goes from the three numbers to the
 * pre-release list and then the build list. The parser refuses leading zeros in pre-release
 * numbers, and compare_pre relies on that.
 */
#include "update/version.h"

#include "base/text.h"

namespace tavrin {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool parse_number(std::string_view s, uint64_t& out) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  out = 0;
  for (char c : s) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests for overflow before multiplying: with 1844674407370955161 read so far, a next digit 5
    // gives exactly UINT64_MAX and passes, while 6 is refused.
    if (out > (UINT64_MAX - d) / 10) return false;
    out = out * 10 + d;
  }
  return true;
}

bool split_identifiers(std::string_view s, bool numeric_without_leading_zero, std::vector<std::string>& out) {
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches an empty list as well as a stray dot, so "1.2.3-" and "1.2.3-rc..1" are both
    // refused.
    if (id.empty()) return false;
    for (char c : id) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (numeric_without_leading_zero && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

int compare_pre(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    // Without leading zeros the longer number is the larger, so "9" ranks below "10" with no
    // conversion that could overflow.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // no leading zeros
    return a.compare(b);
  }
  if (an != bn) return an ? -1 : 1;
  return a.compare(b);
}

// Build numbers may have leading zeros, so these are stripped first: "007" ranks below "8", while
// "01" and "1" tie and the shorter ranks lower.
int compare_build(const std::string& a, const std::string& b) {
  bool an = is_digits(a), bn = is_digits(b);
  if (an && bn) {
    std::string_view av = a, bv = b;
    while (av.size() > 1 && av[0] == '0') av.remove_prefix(1);
    while (bv.size() > 1 && bv[0] == '0') bv.remove_prefix(1);
    if (av.size() != bv.size()) return av.size() < bv.size() ? -1 : 1;
    if (int c = av.compare(bv)) return c;
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;  // fewer leading zeros first
    return 0;
  }
  if (an != bn) return an ? -1 : 1;
  return a.compare(b);
}

template <class Cmp>
int compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b, Cmp cmp) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (int c = cmp(a[i], b[i])) return c < 0 ? -1 : 1;
  }
  // All shared identifiers are equal, so the shorter list ranks lower: "rc" before "rc.1".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

std::optional<SemVer> parse_tag_version(std::string_view tag) {
  std::string_view s = trim_unicode_space(tag);
  while (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
  SemVer v;
  // The build part is cut off first because it may contain dashes: "1.2.3+b-5" has the build "b-5"
  // and no pre-release.
  size_t plus = s.find('+');
  if (plus != std::string_view::npos) {
    if (!split_identifiers(s.substr(plus + 1), false, v.build)) return std::nullopt;
    s = s.substr(0, plus);
  }
  size_t dash = s.find('-');
  if (dash != std::string_view::npos) {
    if (!split_identifiers(s.substr(dash + 1), true, v.pre)) return std::nullopt;
    s = s.substr(0, dash);
  }
  size_t d1 = s.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  size_t d2 = s.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(s.substr(0, d1), v.major) || !parse_number(s.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(s.substr(d2 + 1), v.patch)) {
    return std::nullopt;
  }
  return v;
}

int compare_versions(const SemVer& a, const SemVer& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, std::pair{a.minor, b.minor}, std::pair{a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  // No pre-release ranks higher, so 1.0.0-rc is below 1.0.0; for build data it is the reverse, and
  // 1.0.0+1 is above 1.0.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
  if (int c = compare_lists(a.pre, b.pre, compare_pre)) return c;
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_lists(a.build, b.build, compare_build);
}

bool version_is_newer(std::string_view candidate, std::string_view current, bool allow_prerelease) {
  auto c = parse_tag_version(candidate);
  auto cur = parse_tag_version(current);
  if (!c || !cur) return false;
  if (!c->pre.empty() && !allow_prerelease) return false;
  return compare_versions(*c, *cur) > 0;
}

}  // namespace tavrin
