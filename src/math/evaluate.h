// Exact values of parsed calculations: polynomials in the letters with rational coefficients
// held in 128-bit integers. Every operation checks for overflow and gives up rather than wrap;
// powers, products and exponents are capped so that an evaluation is always short. Roots that
// are not exact have a floating-point fallback, `approximate_value`.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "math/expression.h"

namespace tavrin {

// Letter -> exponent (at least 1); the empty map is the constant term.
using Monomial = std::map<char, uint32_t>;
// No coefficient is zero; the empty map is the number 0.
using Polynomial = std::map<Monomial, Rational>;

inline constexpr size_t kMaxProductTerms = 256;
inline constexpr int kMaxConstantExponent = 1000;
inline constexpr int kMaxPolynomialExponent = 32;

std::optional<Rational> add_rationals(const Rational& a, const Rational& b);
std::optional<Rational> multiply_rationals(const Rational& a, const Rational& b);

bool add_term(Polynomial& p, const Monomial& m, const Rational& c);
std::optional<Polynomial> negate_polynomial(const Polynomial& p);
std::optional<Polynomial> add_polynomials(const Polynomial& p, const Polynomial& q);
std::optional<Polynomial> multiply_polynomials(const Polynomial& p, const Polynomial& q);
std::optional<Rational> constant_value(const Polynomial& p);

std::optional<Polynomial> eval_node(const Expr& e);

// True when monomial a is shown before b: higher total degree first, then the higher exponent
// at the first letter (ascending) where they differ.
bool term_order(const Monomial& a, const Monomial& b);

bool contains_root(const Expr& e);
std::optional<double> approximate_value(const Expr& e);

}  // namespace tavrin
