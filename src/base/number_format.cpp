/*
 * Turns floats into decimal text without an exponent. plain settles NaN, infinities and zeros
 * itself, and has std::to_chars produce the shortest scientific form of the rest, which
 * plain_from_scientific rewrites by moving the point.
 */
#include "base/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tavrin {

namespace {

// Rewrites the scientific shortest form "d.ddde±x" into positional notation.
std::string plain_from_scientific(const char* s, size_t n) {
  std::string in(s, n);
  bool neg = false;
  size_t i = 0;
  if (in[0] == '-') {
    neg = true;
    i = 1;
  }
  const size_t e = in.find('e');
  std::string digits;
  for (size_t k = i; k < e; ++k)
    if (in[k] != '.') digits.push_back(in[k]);
  const int exp = std::atoi(in.c_str() + e + 1);
  // The value is 0.digits × 10^(exp + 1).
  const int point = exp + 1;
  std::string out;
  if (neg) out.push_back('-');
  // 1e-07 has point -6: six zeros follow "0.", then the digit, giving 0.0000001.
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    // 1.5e+02 has digits 15 and point 3, so one zero is added: 150.
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out.push_back('.');
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

// F stays the caller's type, since the shortest digits differ: 0.1f gives 0.1, but widened to
// double it would give 0.10000000149011612.
template <typename F>
std::string plain(F v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  if (v == 0) return std::signbit(v) ? "-0" : "0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  return plain_from_scientific(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace

std::string format_float_plain(float v) { return plain(v); }
std::string format_float_plain(double v) { return plain(v); }

std::string format_float_with_point(double v) {
  std::string s = plain(v);
  // The isfinite test keeps "inf" and "NaN" from gaining ".0".
  if (std::isfinite(v) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace tavrin
