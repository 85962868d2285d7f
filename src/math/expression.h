// Exact fractions and the expression trees of handwritten arithmetic: the tokenizer and the
// recursive-descent parser that read a recognised line ("12,5 + 1", "2x²", "√(9/4)") into an
// `Expr`. Everything is pure; a text that cannot be read gives nothing. Trees are at most
// kMaxExprDepth deep, so every walk over them stays within a small, fixed stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin {

using Int128 = __int128;
using Uint128 = unsigned __int128;

inline constexpr Int128 kInt128Min = static_cast<Int128>(static_cast<Uint128>(1) << 127);
inline constexpr Int128 kInt128Max = static_cast<Int128>((static_cast<Uint128>(1) << 127) - 1);

// A fraction in lowest terms with a positive denominator; zero is 0/1.
struct Rational {
  Int128 num = 0;
  Int128 den = 1;
  bool operator==(const Rational&) const = default;
};

Uint128 gcd_u128(Uint128 a, Uint128 b);
Uint128 magnitude(Int128 v);

// Fails for a numerator or denominator of -2^127 and for a zero denominator.
std::optional<Rational> make_rational(Int128 num, Int128 den);

enum class ExprTokenKind { Number, Variable, Plus, Minus, Times, Divide, Caret, Root, Open, Close };

struct ExprToken {
  ExprTokenKind kind = ExprTokenKind::Number;
  Rational number;  // Number
  char letter = 0;  // Variable; '/' or ':' for Divide
};

enum class ExprKind { Number, Variable, Neg, Add, Sub, Mul, Div, Pow, Sqrt };

struct Expr {
  ExprKind kind = ExprKind::Number;
  Rational number;                // Number
  char letter = 0;                // Variable; '/' or ':' for Div
  std::unique_ptr<Expr> a, b;     // operands (a only for Neg and Sqrt)
  uint32_t depth = 1;             // levels of the subtree, this node included
};

// Trees deeper than this, and texts nested deeper than kMaxParseNesting (brackets, roots, signs
// and exponents), are not read; 1000 nested brackets still are.
inline constexpr uint32_t kMaxExprDepth = 2100;
inline constexpr uint32_t kMaxParseNesting = 4200;

std::optional<std::vector<ExprToken>> tokenize_expression(std::string_view text);
std::optional<Expr> parse_expression(std::string_view text);

}  // namespace tavrin
