/*
 * Turns text into an Expr tree in two passes. tokenize_expression decodes the UTF-8 and reduces
 * the various signs, decimals and superscripts to a small set of tokens; Parser then descends
 * through sum, product, unary, power and atom, from loosest to tightest binding. These methods
 * share pos, and a null from one of them fails the whole parse. The rational helpers at the top
 * keep fractions in lowest terms for the number tokens and for the evaluation.
 */
#include "math/expression.h"

#include <string>

#include "base/text.h"

namespace tavrin {


// Subtracting as unsigned also works for the smallest Int128, whose magnitude 2^127 does not fit
// the signed type.
Uint128 magnitude(Int128 v) {
  return v < 0 ? static_cast<Uint128>(0) - static_cast<Uint128>(v) : static_cast<Uint128>(v);
}

// Euclid's algorithm. With one argument 0 the other comes back, so 0/5 reduces to 0/1; two zeros
// give 0.
Uint128 gcd_u128(Uint128 a, Uint128 b) {
  while (b != 0) {
    const Uint128 t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Gives lowest terms with a positive denominator: 6/-4 is divided by 2 to 3/-2 and then flipped to
// -3/2. Refusing kInt128Min first keeps the cast of g and the negations from overflowing.
std::optional<Rational> make_rational(Int128 num, Int128 den) {
  if (num == kInt128Min || den == 0 || den == kInt128Min) return std::nullopt;
  const Uint128 g = gcd_u128(magnitude(num), magnitude(den));
  if (g > 1) {
    num /= static_cast<Int128>(g);
    den /= static_cast<Int128>(g);
  }
  if (den < 0) {
    num = -num;
    den = -den;
  }
  return Rational{num, den};
}

namespace {

// Superscript 1, 2 and 3 have code points apart from the other digits, hence the separate cases;
// -1 means not a superscript digit.
int superscript_value(char32_t c) {
  switch (c) {
    case 0x2070: return 0;
    case 0x00B9: return 1;
    case 0x00B2: return 2;
    case 0x00B3: return 3;
    default: break;
  }
  if (c >= 0x2074 && c <= 0x2079) return static_cast<int>(c - 0x2070);
  return -1;
}

// Appends a decimal digit, so 12 and 3 make 123. After a false, v no longer holds a usable number.
bool times_ten_plus(Int128& v, int digit) {
  return !__builtin_mul_overflow(v, static_cast<Int128>(10), &v) &&
         !__builtin_add_overflow(v, static_cast<Int128>(digit), &v);
}

// The text without white space at its ends and without its trailing "=" signs.
std::string_view strip_for_tokens(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  if (!t.empty() && t.back() == '=') {
    while (!t.empty() && t.back() == '=') t.remove_suffix(1);
    // Trims again for the blank before the sign: "2+3 =" becomes "2+3 " and then "2+3".
    t = trim_unicode_space(t);
  }
  return t;
}

struct Scalars {
  std::u32string cps;
  bool ok = true;
};

// Whole code points let the tokenizer look one character ahead by index. A length of 0 has to stop
// the loop, since i would not advance.
Scalars decode(std::string_view s) {
  Scalars out;
  for (size_t i = 0; i < s.size();) {
    char32_t c = 0;
    const size_t len = utf8_decode(s, i, c);
    if (len == 0) {
      out.ok = false;
      return out;
    }
    out.cps.push_back(c);
    i += len;
  }
  return out;
}

// Folds the different signs for one operation into one kind. Division also records in letter which
// form was written, '/' or ':', and the parser copies that to the Div node.
std::optional<ExprToken> single_token(char32_t c) {
  ExprToken t;
  switch (c) {
    case '+': t.kind = ExprTokenKind::Plus; return t;
    case '-': case 0x2013: case 0x2212: t.kind = ExprTokenKind::Minus; return t;
    case '*': case 0x00B7: case 0x00D7: case 0x2219: case 0x22C5: t.kind = ExprTokenKind::Times; return t;
    case '/': t.kind = ExprTokenKind::Divide; t.letter = '/'; return t;
    case ':': case 0x00F7: t.kind = ExprTokenKind::Divide; t.letter = ':'; return t;
    case '^': t.kind = ExprTokenKind::Caret; return t;
    case 0x221A: t.kind = ExprTokenKind::Root; return t;
    case '(': case '[': case '{': t.kind = ExprTokenKind::Open; return t;
    case ')': case ']': case '}': t.kind = ExprTokenKind::Close; return t;
    default: break;
  }
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    t.kind = ExprTokenKind::Variable;
    t.letter = static_cast<char>(c);
    return t;
  }
  return std::nullopt;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::vector<ExprToken>> tokenize_expression(std::string_view text) {
  const Scalars s = decode(strip_for_tokens(text));
  if (!s.ok) return std::nullopt;
  const std::u32string& c = s.cps;
  std::vector<ExprToken> out;
  size_t i = 0;
  while (i < c.size()) {
    if (is_digit(c[i])) {
      Int128 n = 0;
      Int128 d = 1;
      bool separator = false;
      // n gathers all the digits and d grows tenfold for each one after the separator: "3,25"
      // gives 325/100, which make_rational reduces to 13/4.
      while (i < c.size()) {
        if (is_digit(c[i])) {
          if (!times_ten_plus(n, static_cast<int>(c[i] - '0'))) return std::nullopt;
          if (separator && __builtin_mul_overflow(d, static_cast<Int128>(10), &d)) return std::nullopt;
          ++i;
        } else if (!separator && (c[i] == ',' || c[i] == '.') && i + 1 < c.size() && is_digit(c[i + 1])) {
          // A comma or point counts only once and only before a digit. In "1.2.3" the second point
          // ends the number, and single_token then refuses it.
          separator = true;
          ++i;
        } else {
          break;
        }
      }
      const auto r = make_rational(n, d);
      if (!r) return std::nullopt;
      out.push_back(ExprToken{ExprTokenKind::Number, *r, 0});
      continue;
    }
    // A raised exponent becomes the tokens of a written one: x followed by superscript minus and 2
    // reads like x^-2, so the parser needs no case for it.
    if (superscript_value(c[i]) >= 0 || c[i] == 0x207B) {
      const bool minus = c[i] == 0x207B;
      if (minus) ++i;
      Int128 v = 0;
      size_t digits = 0;
      while (i < c.size() && superscript_value(c[i]) >= 0) {
        if (!times_ten_plus(v, superscript_value(c[i]))) return std::nullopt;
        ++digits;
        ++i;
      }
      // A raised minus with no raised digit after it is an error.
      if (digits == 0) return std::nullopt;
      out.push_back(ExprToken{ExprTokenKind::Caret, {}, 0});
      if (minus) out.push_back(ExprToken{ExprTokenKind::Minus, {}, 0});
      out.push_back(ExprToken{ExprTokenKind::Number, Rational{v, 1}, 0});
      continue;
    }
    if (is_unicode_space(c[i])) {
      ++i;
      continue;
    }
    const auto t = single_token(c[i]);
    if (!t) return std::nullopt;
    out.push_back(*t);
    ++i;
  }
  return out;
}

namespace {

// The recursive descent; `nesting` counts the open levels so that deep input fails instead of
// exhausting the stack.
struct Parser {
  // Held by reference, so the token vector must outlive the parser.
  const std::vector<ExprToken>& tokens;
  size_t pos = 0;
  uint32_t nesting = 0;

  bool at(ExprTokenKind k) const { return pos < tokens.size() && tokens[pos].kind == k; }

  // The depth is one more than that of the deeper child. The limit matters beside nesting because
  // a long chain such as 1+1+1 deepens the tree in a loop, without recursion here, while later
  // walks such as eval_node recurse over it. Past the limit both operands are freed and null is
  // returned.
  static std::unique_ptr<Expr> node(ExprKind kind, std::unique_ptr<Expr> a, std::unique_ptr<Expr> b = nullptr) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    uint32_t d = a ? a->depth : 0;
    if (b && b->depth > d) d = b->depth;
    e->depth = d + 1;
    if (e->depth > kMaxExprDepth) return nullptr;
    e->a = std::move(a);
    e->b = std::move(b);
    return e;
  }

  // Looping with the result as the new left operand groups to the left: 8-3-2 is (8-3)-2.
  std::unique_ptr<Expr> sum() {
    auto left = product();
    while (left && (at(ExprTokenKind::Plus) || at(ExprTokenKind::Minus))) {
      const ExprKind k = at(ExprTokenKind::Plus) ? ExprKind::Add : ExprKind::Sub;
      ++pos;
      auto right = product();
      if (!right) return nullptr;
      left = node(k, std::move(left), std::move(right));
    }
    return left;
  }

  std::unique_ptr<Expr> product() {
    auto left = unary();
    while (left) {
      if (at(ExprTokenKind::Times) || at(ExprTokenKind::Divide)) {
        const ExprToken& op = tokens[pos++];
        auto right = unary();
        if (!right) return nullptr;
        const bool div = op.kind == ExprTokenKind::Divide;
        left = node(div ? ExprKind::Div : ExprKind::Mul, std::move(left), std::move(right));
        if (left && div) left->letter = op.letter;
      } else if (at(ExprTokenKind::Variable) || at(ExprTokenKind::Root) || at(ExprTokenKind::Open)) {
        // Multiplication without a sign, as in 2x or 2(3+1). It ranks with the written operators,
        // so 1/2x is (1/2)*x. A number cannot start such a factor, so "x 2" leaves a token over
        // and fails.
        auto right = power();
        if (!right) return nullptr;
        left = node(ExprKind::Mul, std::move(left), std::move(right));
      } else {
        break;
      }
    }
    return left;
  }

  // The minus takes in a whole power, so -2^2 is -(2^2). Returning early without lowering nesting
  // does no harm, since null ends the parse.
  std::unique_ptr<Expr> unary() {
    if (++nesting > kMaxParseNesting) return nullptr;
    while (at(ExprTokenKind::Plus)) ++pos;
    std::unique_ptr<Expr> out;
    if (at(ExprTokenKind::Minus)) {
      ++pos;
      auto operand = unary();
      if (operand) out = node(ExprKind::Neg, std::move(operand));
    } else {
      out = power();
    }
    --nesting;
    return out;
  }

  std::unique_ptr<Expr> power() {
    auto base = atom();
    if (!base || !at(ExprTokenKind::Caret)) return base;
    ++pos;
    // Going through unary allows 2^-1 and groups carets to the right: 2^3^2 is 2^(3^2).
    auto exponent = unary();
    if (!exponent) return nullptr;
    return node(ExprKind::Pow, std::move(base), std::move(exponent));
  }

  std::unique_ptr<Expr> atom() {
    if (pos >= tokens.size()) return nullptr;
    if (++nesting > kMaxParseNesting) return nullptr;
    const ExprToken& t = tokens[pos];
    std::unique_ptr<Expr> out;
    switch (t.kind) {
      case ExprTokenKind::Number:
        ++pos;
        out = std::make_unique<Expr>();
        out->kind = ExprKind::Number;
        out->number = t.number;
        break;
      case ExprTokenKind::Variable:
        ++pos;
        out = std::make_unique<Expr>();
        out->kind = ExprKind::Variable;
        out->letter = t.letter;
        break;
      case ExprTokenKind::Root: {
        ++pos;
        // The root covers a single atom, so a root sign before 2x applies to the 2 alone, and a
        // following caret raises the root itself.
        auto radicand = atom();
        if (radicand) out = node(ExprKind::Sqrt, std::move(radicand));
        break;
      }
      case ExprTokenKind::Open: {
        ++pos;
        auto inner = sum();
        // Brackets leave no node of their own; without a closing one, out stays null.
        if (inner && at(ExprTokenKind::Close)) {
          ++pos;
          out = std::move(inner);
        }
        break;
      }
      default: break;
    }
    --nesting;
    return out;
  }
};

}  // namespace

std::optional<Expr> parse_expression(std::string_view text) {
  const auto tokens = tokenize_expression(text);
  if (!tokens) return std::nullopt;
  Parser p{*tokens};
  auto root = p.sum();
  // Leftover tokens are an error: "2)" parses the 2 and stops before the bracket.
  if (!root || p.pos != tokens->size()) return std::nullopt;
  return std::move(*root);
}

}  // namespace tavrin
