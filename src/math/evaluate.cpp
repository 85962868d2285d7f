/*
 * Evaluates an Expr tree from the leaves up, either exactly or in doubles. eval_node turns each
 * node into a Polynomial and passes nullopt upwards as soon as a step overflows, passes a cap or
 * has no polynomial form. Sums and products collect their terms through add_term, which keeps zero
 * coefficients out of the map; constant_value depends on that to recognise a plain number.
 * approximate_value walks the same tree without polynomials and gives up on letters and on results
 * that are not finite.
 */
#include "math/evaluate.h"

#include <cmath>
#include <set>

namespace tavrin {

// Scales by the denominators divided by their gcd, which keeps the intermediates small. For 1/6 +
// 1/4, g is 2, l = 1*2, r = 1*3 and den = 3*4, giving 5/12. Both denominators must be nonzero, or
// g could be 0.
std::optional<Rational> add_rationals(const Rational& a, const Rational& b) {
  const Int128 g = static_cast<Int128>(gcd_u128(magnitude(a.den), magnitude(b.den)));
  Int128 l = 0, r = 0, num = 0, den = 0;
  if (__builtin_mul_overflow(a.num, b.den / g, &l) || __builtin_mul_overflow(b.num, a.den / g, &r) ||
      __builtin_add_overflow(l, r, &num) || __builtin_mul_overflow(a.den / g, b.den, &den)) {
    return std::nullopt;
  }
  return make_rational(num, den);
}

// Cancels crosswise before multiplying, so that a product whose reduced form fits is less likely
// to overflow on the way. For 4/9 * 3/8, g1 is 4 and g2 is 3, leaving 1*1 over 3*2, that is 1/6.
std::optional<Rational> multiply_rationals(const Rational& a, const Rational& b) {
  const Uint128 g1 = gcd_u128(magnitude(a.num), magnitude(b.den));
  const Uint128 g2 = gcd_u128(magnitude(b.num), magnitude(a.den));
  // A gcd is 0 only when both arguments are 0, which takes a zero denominator. Dividing by 1
  // instead lets the den == 0 test below refuse it.
  const Int128 d1 = g1 == 0 ? 1 : static_cast<Int128>(g1);
  const Int128 d2 = g2 == 0 ? 1 : static_cast<Int128>(g2);
  Int128 num = 0, den = 0;
  if (__builtin_mul_overflow(a.num / d1, b.num / d2, &num) ||
      __builtin_mul_overflow(a.den / d2, b.den / d1, &den)) {
    return std::nullopt;
  }
  if (num == kInt128Min || den == 0) return std::nullopt;
  return make_rational(num, den);
}

namespace {

// The smallest Int128 has no positive counterpart, so negating it would overflow.
std::optional<Rational> negate(const Rational& r) {
  if (r.num == kInt128Min) return std::nullopt;
  return Rational{-r.num, r.den};
}

// Zero becomes the empty map, never a stored term with coefficient 0.
Polynomial constant(const Rational& r) {
  Polynomial p;
  if (r.num != 0) p[Monomial{}] = r;
  return p;
}

// The exact integer square root, when there is one.
std::optional<Int128> exact_sqrt(Int128 v) {
  if (v < 0) return std::nullopt;
  const Uint128 n = static_cast<Uint128>(v);
  // A long double can have too few mantissa bits for n, so the estimate may miss by some units;
  // the two loops move x to the largest integer whose square is at most n.
  Uint128 x = static_cast<Uint128>(std::sqrt(static_cast<long double>(n)));
  // Correct the floating-point estimate; r*r never overflows below 2^64.
  while (x > 0 && (x > (static_cast<Uint128>(1) << 64) - 1 || x * x > n)) --x;
  while (x + 1 < (static_cast<Uint128>(1) << 64) && (x + 1) * (x + 1) <= n) ++x;
  // With v = 15, x is 3 and 9 differs from 15, so there is no exact root; 16 gives 4.
  if (x * x != n) return std::nullopt;
  return static_cast<Int128>(x);
}

// A constant base takes negative exponents by way of its inverse, so (2/3)^-2 multiplies 3/2 twice
// and gives 9/4. A base with letters takes only 0 up to kMaxPolynomialExponent.
std::optional<Polynomial> power(const Polynomial& base, const Rational& e) {
  if (e.den != 1) return std::nullopt;
  if (const auto r = constant_value(base)) {
    // The range is tested on the 128-bit value, before the cast to int could cut it.
    if (e.num > kMaxConstantExponent || e.num < -kMaxConstantExponent) return std::nullopt;
    const int n = static_cast<int>(e.num);
    Rational factor = *r;
    if (n < 0) {
      if (r->num == 0) return std::nullopt;
      const auto inv = make_rational(r->den, r->num);
      if (!inv) return std::nullopt;
      factor = *inv;
    }
    Rational acc{1, 1};
    // An exponent of 0 skips the loop, so the result is 1 even for a base of 0.
    for (int i = 0; i < (n < 0 ? -n : n); ++i) {
      const auto next = multiply_rationals(acc, factor);
      if (!next) return std::nullopt;
      acc = *next;
    }
    return constant(acc);
  }
  if (e.num < 0 || e.num > kMaxPolynomialExponent) return std::nullopt;
  Polynomial acc = constant(Rational{1, 1});
  for (int i = 0; i < static_cast<int>(e.num); ++i) {
    auto next = multiply_polynomials(acc, base);
    if (!next) return std::nullopt;
    acc = std::move(*next);
  }
  return acc;
}

}  // namespace

// Merges c into the coefficient of m. A sum of zero erases the entry, so x - x ends as the empty
// map. False means overflow, with p left as it was.
bool add_term(Polynomial& p, const Monomial& m, const Rational& c) {
  if (c.num == 0) return true;
  const auto it = p.find(m);
  if (it == p.end()) {
    p.emplace(m, c);
    return true;
  }
  const auto sum = add_rationals(it->second, c);
  if (!sum) return false;
  if (sum->num == 0) {
    p.erase(it);
  } else {
    it->second = *sum;
  }
  return true;
}

std::optional<Polynomial> negate_polynomial(const Polynomial& p) {
  Polynomial out;
  for (const auto& [m, c] : p) {
    const auto n = negate(c);
    if (!n) return std::nullopt;
    // The source is walked in key order, so each new entry belongs at the end and the hint spares
    // a search.
    out.emplace_hint(out.end(), m, *n);
  }
  return out;
}

std::optional<Polynomial> add_polynomials(const Polynomial& p, const Polynomial& q) {
  Polynomial out = p;
  for (const auto& [m, c] : q) {
    if (!add_term(out, m, c)) return std::nullopt;
  }
  return out;
}

// Multiplies each pair of terms and lets add_term merge like ones: (x+1)(x-1) produces -x and +x,
// which cancel, leaving x^2 - 1.
std::optional<Polynomial> multiply_polynomials(const Polynomial& p, const Polynomial& q) {
  Polynomial out;
  for (const auto& [mp, cp] : p) {
    for (const auto& [mq, cq] : q) {
      Monomial m = mp;
      for (const auto& [letter, exp] : mq) {
        // A letter missing from mp starts here at exponent 0, so x*y and x*x^2 take the same path.
        uint32_t& slot = m[letter];
        if (__builtin_add_overflow(slot, exp, &slot)) return std::nullopt;
      }
      const auto c = multiply_rationals(cp, cq);
      if (!c || !add_term(out, m, *c)) return std::nullopt;
    }
    // Counts merged terms, not pairs, and only after a whole row, so out can pass the cap by up to
    // q.size() terms in between.
    if (out.size() > kMaxProductTerms) return std::nullopt;
  }
  return out;
}

std::optional<Rational> constant_value(const Polynomial& p) {
  if (p.empty()) return Rational{0, 1};
  if (p.size() == 1 && p.begin()->first.empty()) return p.begin()->second;
  return std::nullopt;
}

std::optional<Polynomial> eval_node(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Number: return constant(e.number);
    case ExprKind::Variable: return Polynomial{{Monomial{{e.letter, 1}}, Rational{1, 1}}};
    case ExprKind::Neg: {
      const auto a = eval_node(*e.a);
      if (!a) return std::nullopt;
      return negate_polynomial(*a);
    }
    case ExprKind::Add:
    case ExprKind::Sub: {
      const auto a = eval_node(*e.a);
      if (!a) return std::nullopt;
      auto b = eval_node(*e.b);
      if (!b) return std::nullopt;
      if (e.kind == ExprKind::Sub) {
        b = negate_polynomial(*b);
        if (!b) return std::nullopt;
      }
      return add_polynomials(*a, *b);
    }
    case ExprKind::Mul: {
      const auto a = eval_node(*e.a);
      if (!a) return std::nullopt;
      const auto b = eval_node(*e.b);
      if (!b) return std::nullopt;
      return multiply_polynomials(*a, *b);
    }
    case ExprKind::Div: {
      const auto a = eval_node(*e.a);
      if (!a) return std::nullopt;
      const auto b = eval_node(*e.b);
      if (!b) return std::nullopt;
      const auto q = constant_value(*b);
      // Only a nonzero constant can divide: (x+1)/2 becomes (x+1) times 1/2, while x/x is refused
      // although it would cancel.
      if (!q || q->num == 0 || q->num == kInt128Min) return std::nullopt;
      const auto inv = make_rational(q->den, q->num);
      if (!inv) return std::nullopt;
      return multiply_polynomials(*a, constant(*inv));
    }
    case ExprKind::Pow: {
      // The exponent may be any expression that reduces to a constant, so x^(y-y+2) works and x^y
      // does not.
      const auto exponent = eval_node(*e.b);
      if (!exponent) return std::nullopt;
      const auto n = constant_value(*exponent);
      if (!n) return std::nullopt;
      const auto base = eval_node(*e.a);
      if (!base) return std::nullopt;
      return power(*base, *n);
    }
    case ExprKind::Sqrt: {
      const auto a = eval_node(*e.a);
      if (!a) return std::nullopt;
      const auto q = constant_value(*a);
      if (!q || q->num < 0) return std::nullopt;
      // Separate roots are enough because the fraction is in lowest terms: it is a square exactly
      // when both parts are. 9/4 gives 3/2; 1/2 fails on its denominator.
      const auto rn = exact_sqrt(q->num);
      const auto rd = exact_sqrt(q->den);
      if (!rn || !rd) return std::nullopt;
      const auto r = make_rational(*rn, *rd);
      if (!r) return std::nullopt;
      return constant(*r);
    }
  }
  return std::nullopt;
}

// Equal monomials give false both ways, as a sort comparator must. x^2 comes before xy, and xy
// before x.
bool term_order(const Monomial& a, const Monomial& b) {
  // Summed in 64 bits, since 32-bit exponents could wrap when added.
  uint64_t da = 0, db = 0;
  for (const auto& [l, e] : a) da += e;
  for (const auto& [l, e] : b) db += e;
  if (da != db) return da > db;
  std::set<char> letters;
  for (const auto& [l, e] : a) letters.insert(l);
  for (const auto& [l, e] : b) letters.insert(l);
  for (const char l : letters) {
    const auto ia = a.find(l);
    const auto ib = b.find(l);
    const uint32_t ea = ia == a.end() ? 0 : ia->second;
    const uint32_t eb = ib == b.end() ? 0 : ib->second;
    if (ea != eb) return ea > eb;
  }
  return false;
}

bool contains_root(const Expr& e) {
  if (e.kind == ExprKind::Sqrt) return true;
  return (e.a && contains_root(*e.a)) || (e.b && contains_root(*e.b));
}

// Checking each intermediate makes the root of -1 (NaN) and a division by zero (infinite or NaN)
// end in nullopt.
std::optional<double> approximate_value(const Expr& e) {
  auto finite = [](double v) -> std::optional<double> {
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  };
  switch (e.kind) {
    case ExprKind::Number:
      return finite(static_cast<double>(e.number.num) / static_cast<double>(e.number.den));
    case ExprKind::Variable: return std::nullopt;
    case ExprKind::Neg: {
      const auto a = approximate_value(*e.a);
      if (!a) return std::nullopt;
      return finite(-*a);
    }
    case ExprKind::Sqrt: {
      const auto a = approximate_value(*e.a);
      if (!a) return std::nullopt;
      return finite(std::sqrt(*a));
    }
    case ExprKind::Pow: {
      const auto ex = approximate_value(*e.b);
      // Whole exponents only, bounded before the cast to int below.
      if (!ex || std::fabs(*ex) > kMaxConstantExponent || *ex != std::trunc(*ex)) return std::nullopt;
      const auto b = approximate_value(*e.a);
      if (!b) return std::nullopt;
      const int n = static_cast<int>(*ex);
      double acc = 1.0;
      for (int i = 0; i < (n < 0 ? -n : n); ++i) acc *= *b;
      return finite(n < 0 ? 1.0 / acc : acc);
    }
    default: break;
  }
  // Only the binary operators get here, so both operands can be followed.
  const auto a = approximate_value(*e.a);
  if (!a) return std::nullopt;
  const auto b = approximate_value(*e.b);
  if (!b) return std::nullopt;
  switch (e.kind) {
    case ExprKind::Add: return finite(*a + *b);
    case ExprKind::Sub: return finite(*a - *b);
    case ExprKind::Mul: return finite(*a * *b);
    case ExprKind::Div: return finite(*a / *b);
    default: return std::nullopt;
  }
}

}  // namespace tavrin
