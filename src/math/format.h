// The texts of the math assist: a calculation's result (`evaluate_expression`) and the
// calculation itself as tidy text (`format_result`), with U+2212 for minus, U+00B7 for an explicit
// product, superscript exponents and U+221A for roots. `comma` picks "," or "." as the decimal
// separator. A text that does not parse or evaluate gives nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "math/evaluate.h"
#include "math/expression.h"

namespace tavrin {

// Exact results longer than this many terms are not offered.
inline constexpr size_t kMaxResultTerms = 64;

std::optional<std::string> evaluate_expression(std::string_view text, bool comma);
std::optional<std::string> format_result(std::string_view text, bool comma);

// |num|/den as digits, a short decimal, or "num/den"; signs are the caller's.
std::string format_rational(Uint128 num, Uint128 den, bool comma);
std::string format_polynomial(const Polynomial& p, bool comma);
std::string format_approximation(double v, bool comma);
std::string format_expression(const Expr& e, bool comma);
std::string format_operand(const Expr& e, int minimum, bool comma);
std::string superscript_digits(Uint128 v);
std::string normalize_for_compare(std::string_view text);

}  // namespace tavrin
