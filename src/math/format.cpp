/*
 * Turns expression trees, polynomials and doubles into display text. evaluate_expression parses a
 * text, prefers the exact polynomial from eval_node and falls back to an approximation only for
 * trees that contain a root; format_result parses and prints the tree itself. format_expression
 * and format_operand call each other down the tree, and the numbers from precedence decide where
 * brackets go. format_rational prints magnitudes, so format_polynomial adds the signs of its
 * terms.
 */
#include "math/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/text.h"

namespace tavrin {

namespace {

constexpr const char* kMinus = "\xE2\x88\x92";  // U+2212

std::string decimal(Uint128 v) {
  // The loop below would leave zero as an empty string.
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  std::reverse(s.begin(), s.end());
  return s;
}

// Higher numbers bind tighter. format_operand brackets an operand whose number is below the wanted
// minimum, so a minimum of 5 brackets everything except numbers, letters and roots.
int precedence(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Add:
    case ExprKind::Sub: return 1;
    case ExprKind::Mul:
    case ExprKind::Div: return 2;
    case ExprKind::Neg: return 3;
    case ExprKind::Pow: return 4;
    default: return 1000;  // never bracketed
  }
}

bool is_integer_literal(const Expr& e) { return e.kind == ExprKind::Number && e.number.den == 1; }

}  // namespace

std::string superscript_digits(Uint128 v) {
  static const char32_t kDigits[10] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                       0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
  std::string out;
  for (const char d : decimal(v)) utf8_append(out, kDigits[d - '0']);
  return out;
}

std::string normalize_for_compare(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    size_t len = utf8_decode(text, i, c);
    // A byte that does not decode is kept as it is; stepping one byte on keeps the loop moving.
    if (len == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    if (!is_unicode_space(c)) {
      if (c == 0x2212) {
        out.push_back('-');
      } else {
        out.append(text.substr(i, len));
      }
    }
    i += len;
  }
  return out;
}

// Needs a nonzero den and lowest terms: 3/6 would come out as "3/6" because of the factor 3. For
// 1/8, long division yields the digits 1, 2, 5 with remainders 2, 4, 0, hence "0.125".
std::string format_rational(Uint128 num, Uint128 den, bool comma) {
  const Uint128 q = num / den;
  Uint128 r = num % den;
  if (r == 0) return decimal(q);
  const std::string fraction = decimal(num) + "/" + decimal(den);
  // Only a denominator made of twos and fives has a finite decimal, so any other factor left here
  // means printing the fraction.
  Uint128 rest = den;
  while (rest % 2 == 0) rest /= 2;
  while (rest % 5 == 0) rest /= 5;
  if (rest != 1) return fraction;
  std::string digits;
  for (int i = 0; i < 13 && r != 0; ++i) {
    Uint128 shifted = 0;
    if (__builtin_mul_overflow(r, static_cast<Uint128>(10), &shifted)) return fraction;
    digits.push_back(static_cast<char>('0' + static_cast<int>(shifted / den)));
    r = shifted % den;
  }
  // A remainder after 13 digits means the decimal would be cut short, and the exact fraction is
  // printed instead.
  if (r != 0) return fraction;
  return decimal(q) + (comma ? "," : ".") + digits;
}

std::string format_polynomial(const Polynomial& p, bool comma) {
  if (p.empty()) return "0";
  std::vector<std::pair<Monomial, Rational>> terms(p.begin(), p.end());
  std::stable_sort(terms.begin(), terms.end(),
                   [](const auto& a, const auto& b) { return term_order(a.first, b.first); });
  std::string out;
  for (size_t i = 0; i < terms.size(); ++i) {
    const auto& [m, c] = terms[i];
    const bool negative = c.num < 0;
    if (i == 0) {
      if (negative) out += kMinus;
    } else {
      out += negative ? std::string(" ") + kMinus + " " : std::string(" + ");
    }
    const std::string k = format_rational(magnitude(c.num), magnitude(c.den), comma);
    if (m.empty()) {
      out += k;
      continue;
    }
    if (k.find('/') != std::string::npos) {
      out += "(" + k + ")";
    } else if (k != "1") {
      // A coefficient of 1 is dropped before letters; a constant term of 1 was already written
      // above.
      out += k;
    }
    for (const auto& [letter, exp] : m) {
      out.push_back(letter);
      if (exp >= 2) out += superscript_digits(exp);
    }
  }
  return out;
}

std::string format_approximation(double v, bool comma) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9f", std::fabs(v));
  std::string t = buf;
  while (!t.empty() && t.back() == '0') t.pop_back();
  while (!t.empty() && t.back() == '.') t.pop_back();
  // Seven or more decimals left after stripping zeros are cut, not rounded, to six: 1.414213562
  // becomes "1.414213…", while 2.5 stays as it is.
  const size_t dot = t.find('.');
  if (dot != std::string::npos && t.size() - dot - 1 >= 7) {
    const double truncated = std::trunc(std::fabs(v) * 1e6) / 1e6;
    std::snprintf(buf, sizeof buf, "%.6f", truncated);
    t = std::string(buf) + "\xE2\x80\xA6";  // U+2026
  }
  if (comma) std::replace(t.begin(), t.end(), '.', ',');
  // A tiny negative value that printed as zeros gets no minus.
  if (v < 0 && t.find_first_of("123456789") != std::string::npos) t = kMinus + t;
  return t;
}

std::string format_operand(const Expr& e, int minimum, bool comma) {
  const std::string text = format_expression(e, comma);
  if (precedence(e) < minimum) return "(" + text + ")";
  return text;
}

std::string format_expression(const Expr& e, bool comma) {
  switch (e.kind) {
    case ExprKind::Number: return format_rational(magnitude(e.number.num), magnitude(e.number.den), comma);
    case ExprKind::Variable: return std::string(1, e.letter);
    case ExprKind::Neg: return kMinus + format_operand(*e.a, 3, comma);
    case ExprKind::Add: return format_operand(*e.a, 1, comma) + " + " + format_operand(*e.b, 1, comma);
    // The right side asks for 2, so a − (b + c) keeps the brackets that a sum on the left does not
    // need.
    case ExprKind::Sub:
      return format_operand(*e.a, 1, comma) + " " + kMinus + " " + format_operand(*e.b, 2, comma);
    case ExprKind::Mul: {
      const std::string a = format_operand(*e.a, 2, comma);
      const std::string b = format_operand(*e.b, 3, comma);
      const Expr& r = *e.b;
      // Factors stand together, as in 2x or 2√3, only when the right one starts with a letter,
      // bracket or root; 2 · 3 needs the dot to stay two numbers.
      const bool side_by_side =
          e.a->kind != ExprKind::Neg &&
          (r.kind == ExprKind::Variable || (r.kind == ExprKind::Pow && r.a->kind == ExprKind::Variable) ||
           b.rfind("(", 0) == 0 || b.rfind("\xE2\x88\x9A", 0) == 0);
      return side_by_side ? a + b : a + " \xC2\xB7 " + b;
    }
    case ExprKind::Div:
      if (e.letter == ':') return format_operand(*e.a, 2, comma) + " : " + format_operand(*e.b, 3, comma);
      // With "/" both sides ask for 4, so products, quotients and negations are bracketed: (2x)/3.
      return format_operand(*e.a, 4, comma) + "/" + format_operand(*e.b, 4, comma);
    case ExprKind::Pow: {
      const std::string base = format_operand(*e.a, 5, comma);
      const Expr& x = *e.b;
      if (is_integer_literal(x)) return base + superscript_digits(magnitude(x.number.num));
      if (x.kind == ExprKind::Neg && is_integer_literal(*x.a)) {
        return base + "\xE2\x81\xBB" + superscript_digits(magnitude(x.a->number.num));
      }
      return base + "^(" + format_expression(x, comma) + ")";
    }
    case ExprKind::Sqrt: return "\xE2\x88\x9A" + format_operand(*e.a, 5, comma);
  }
  return {};
}

std::optional<std::string> evaluate_expression(std::string_view text, bool comma) {
  const auto tree = parse_expression(text);
  if (!tree) return std::nullopt;
  if (tree->kind == ExprKind::Number || tree->kind == ExprKind::Variable) return std::nullopt;
  std::string result;
  if (const auto p = eval_node(*tree)) {
    // Too long an exact result ends here; it is not replaced by an approximation.
    if (p->size() > kMaxResultTerms) return std::nullopt;
    result = format_polynomial(*p, comma);
  } else {
    if (!contains_root(*tree)) return std::nullopt;
    const auto v = approximate_value(*tree);
    if (!v || std::fabs(*v) >= 1e12) return std::nullopt;
    result = format_approximation(*v, comma);
  }
  std::string_view input = trim_unicode_space(text);
  while (!input.empty() && input.back() == '=') input.remove_suffix(1);
  // A result that only repeats the input is withheld: "x+1 =" and "x + 1" compare equal once
  // spaces and the trailing "=" are gone.
  if (normalize_for_compare(result) == normalize_for_compare(input)) return std::nullopt;
  return result;
}

std::optional<std::string> format_result(std::string_view text, bool comma) {
  const auto tree = parse_expression(text);
  if (!tree) return std::nullopt;
  return format_expression(*tree, comma);
}

}  // namespace tavrin
