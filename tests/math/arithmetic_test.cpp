// Parsing, exact evaluation and the texts of handwritten arithmetic.
#include <gtest/gtest.h>

#include <string>

#include "math/evaluate.h"
#include "math/expression.h"
#include "math/format.h"

namespace tavrin {
namespace {

// Turns "no result" into a text of its own, so that results and refusals can be compared the same
// way. The flag selects the decimal sign of the result.
std::string eval_text(const std::string& s, bool comma = false) {
  const auto r = evaluate_expression(s, comma);
  return r ? *r : std::string("<none>");
}

std::string tidy(const std::string& s, bool comma = false) {
  const auto r = format_result(s, comma);
  return r ? *r : std::string("<none>");
}

TEST(EvaluateExpression, ResultsAsTheUserSeesThem) {
  struct Case { const char* in; bool comma; const char* out; };
  // The operator signs are spelled as UTF-8 bytes: C2 B7 is the dot, E2 88 92 the minus, E2 88 9A
  // the root. Literals are split where a digit follows, or the digit would join the hex escape.
  // Irrational results are cut after six decimals, not rounded: √8/4 is 0.7071067..., shown as
  // 0.707106 and an ellipsis. The power binds tighter than a leading minus, so -2^2 is -4, and
  // groups from the right, so 2^3^2 is 2^9.
  const Case cases[] = {
      {"1+1", false, "2"},
      {"7/2", false, "3.5"},
      {"7/2", true, "3,5"},
      {"2/6", false, "1/3"},
      {"2^-2", false, "0.25"},
      {"x\xC2\xB7x", false, "x\xC2\xB2"},
      {"y\xC2\xB7x", false, "xy"},
      {"1 + x", false, "x + 1"},
      {"x + y \xE2\x88\x92 x \xE2\x88\x92 y", false, "0"},
      {"10^20", false, "100000000000000000000"},
      {"\xE2\x88\x9A(9/4)", false, "1.5"},
      {"\xE2\x88\x9A" "2", false, "1.414213\xE2\x80\xA6"},
      {"\xE2\x88\x9A" "2", true, "1,414213\xE2\x80\xA6"},
      {"\xE2\x88\x9A" "2\xC2\xB7\xE2\x88\x9A" "2", false, "2"},
      {"12,5+1", true, "13,5"},
      {"2\xC2\xB7" "3 + 4", false, "10"},
      {"12:4", false, "3"},
      {"1/3 + 1/6", false, "0.5"},
      {"(x+1)^2", false, "x\xC2\xB2 + 2x + 1"},
      {"(a+b)(a-b)", false, "a\xC2\xB2 \xE2\x88\x92 b\xC2\xB2"},
      {"3 - x", false, "\xE2\x88\x92x + 3"},
      {"x/3", false, "(1/3)x"},
      {"x y\xC2\xB2 / 2", false, "0.5xy\xC2\xB2"},
      {"x y\xC2\xB2 / 2", true, "0,5xy\xC2\xB2"},
      {"0 - 1/3", false, "\xE2\x88\x92" "1/3"},
      {"1 - 4,5", true, "\xE2\x88\x92" "3,5"},
      {"\xE2\x88\x9A" "2\xC2\xB7\xE2\x88\x9A" "2/4", false, "0.5"},
      {"1 - \xE2\x88\x9A" "2", false, "\xE2\x88\x92" "0.414213\xE2\x80\xA6"},
      {"\xE2\x88\x9A" "8/4", false, "0.707106\xE2\x80\xA6"},
      {"0^0", false, "1"},
      {"-2^2", false, "\xE2\x88\x92" "4"},
      {"2^3^2", false, "512"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval_text(c.in, c.comma), c.out) << c.in;
}

TEST(EvaluateExpression, OffersNothingForNoCalculationOrFailures) {
  // The first rows are already their own result: "1/3" or "x + 1" would only be repeated. The
  // square of a sum of 11 letters has 11 squares and 55 mixed products, which makes the 66 terms.
  const char* none[] = {
      "5", "(5)", "x", "\xE2\x88\x92" "5", "2x", "x + 1", "1/3",
      "(a+b+c+d+e+f+g+h+i+j+k)^2",            // 66 terms
      "\xE2\x88\x9A" "4\xC2\xB7" "10^40",      // beyond 10^12
      "x + \xE2\x88\x9A" "2",
      "1/0", "1:(2-2)", "x/(1-1)",             // division by zero
      "0^-1", "2^1001", "(1+1)^1000", "2^(1/2)", "x^33", "x^-1", "1/x", "2^x",
      "\xE2\x88\x9A(-4)", "\xE2\x88\x9A" "x",
      "170141183460469231731687303715884105727 + 1",  // past 2^127 - 1: fails, never wraps
      "(2^64)\xC2\xB7(2^64)",
      "", "   ", "?", "3 = 4", "2 3", "(1+2", "1+2)",
  };
  for (const char* in : none) EXPECT_EQ(eval_text(in), "<none>") << in;
}

TEST(EvaluateExpression, LargestExactValuesStillWork) {
  // The sum lands exactly on 2^127 - 1, the largest value that fits.
  EXPECT_EQ(eval_text("170141183460469231731687303715884105726 + 1"), "170141183460469231731687303715884105727");
  // The product reaches 2^127 before the 1 is taken off, so the whole expression fails although a
  // later step would bring it back into range.
  EXPECT_EQ(eval_text("2^126\xC2\xB7" "2 - 1 + 2^126\xC2\xB7" "0"), "<none>");  // 2^127 does not fit
  // Each square of 22 letters has 22 + 231 = 253 terms, more than the 66 refused above. They
  // cancel to 0, so the number of terms is judged on the result and not on the steps before it.
  EXPECT_EQ(eval_text("(a+b+c+d+e+f+g+h+i+j+k+l+m+n+o+p+q+r+s+t+u+v)^2 - (a+b+c+d+e+f+g+h+i+j+k+l+m+n+o+p+q+r+s+t+u+v)^2"), "0");
}

TEST(FormatResult, TidyCalculations) {
  struct Case { const char* in; bool comma; const char* out; };
  // Formatting keeps the calculation as written: (1+2)·3 is spaced but not worked out. Whole
  // exponents become superscripts, so 2^(-1) loses its brackets, while 2^0.5 gains them because a
  // decimal exponent stays on the line.
  const Case cases[] = {
      {"2\xC2\xB7x^2+3x\xE2\x88\x92" "1", false, "2x\xC2\xB2 + 3x \xE2\x88\x92 1"},
      {"(1+2)\xC2\xB7" "3", false, "(1 + 2) \xC2\xB7 3"},
      {"2(3+4)", false, "2(3 + 4)"},
      {"12\xC3\xB7" "4", false, "12 : 4"},
      {"(a+b)/(a\xE2\x88\x92" "b)", false, "(a + b)/(a \xE2\x88\x92 b)"},
      {"\xE2\x88\x92(x+1)", false, "\xE2\x88\x92(x + 1)"},
      {"2^(1/2)", false, "2^(1/2)"},
      {"2^0.5", false, "2^(0.5)"},
      {"2^(-1)", false, "2\xE2\x81\xBB\xC2\xB9"},
      {"x^-1", false, "x\xE2\x81\xBB\xC2\xB9"},
      {"\xE2\x88\x9A(x+1)", false, "\xE2\x88\x9A(x + 1)"},
      {"3,5x", true, "3,5x"},
      {"x\xC2\xB7" "2", false, "x \xC2\xB7 2"},
      {"2\xE2\x88\x9A" "3", false, "2\xE2\x88\x9A" "3"},
      {"-2\xC2\xB7x", false, "\xE2\x88\x92" "2 \xC2\xB7 x"},
      {"(-2)^2", false, "(\xE2\x88\x92" "2)\xC2\xB2"},
      {"(x+1)^2", false, "(x + 1)\xC2\xB2"},
      {"2^3", false, "2\xC2\xB3"},
      {"2x^2", false, "2x\xC2\xB2"},
  };
  for (const Case& c : cases) EXPECT_EQ(tidy(c.in, c.comma), c.out) << c.in;
}

TEST(FormatRational, DecimalsFractionsAndLimits) {
  struct Case { Uint128 num, den; const char* out; };
  // 10^20 is beyond 64 bits, so no plain integer literal can hold it and it is built by
  // multiplication.
  Uint128 e20 = 1;
  for (int i = 0; i < 20; ++i) e20 *= 10;
  // A fraction becomes a decimal only if the decimal ends and is short enough. 1/3 does not end;
  // 1/8192 ends after 13 decimals and is written out, while 1/16384 would need 14 and stays a
  // fraction.
  const Case cases[] = {
      {0, 1, "0"}, {5, 2, "2.5"}, {1, 8, "0.125"}, {1, 3, "1/3"}, {7, 3, "7/3"},
      {1, 8192, "0.0001220703125"}, {1, 16384, "1/16384"}, {e20, 1, "100000000000000000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_rational(c.num, c.den, false), c.out) << c.out;
  EXPECT_EQ(format_rational(5, 2, true), "2,5");
}

TEST(ParseExpression, ShapesOfTrees) {
  // Looks only at the root of the tree, which is the operation applied last. That shows how
  // tightly signs bind: √9x is a Mul, so the root covers just the 9, and √2^2 is a Pow, so the
  // root is taken before squaring.
  auto kind = [](const char* s) { return parse_expression(s).value().kind; };
  EXPECT_EQ(kind("12 : 4"), ExprKind::Div);
  // A division remembers its sign in letter, and ÷ is stored as a colon. This is why the tidy form
  // of 12÷4 above is "12 : 4".
  EXPECT_EQ(parse_expression("12 \xC3\xB7 4")->letter, ':');
  EXPECT_EQ(parse_expression("12/4")->letter, '/');
  // Decimals are held as reduced fractions: 3,5 is 35/10 and becomes 7/2.
  EXPECT_EQ(parse_expression("3,5")->number, (Rational{7, 2}));
  EXPECT_EQ(parse_expression("0,125")->number, (Rational{1, 8}));
  EXPECT_EQ(parse_expression("007")->number, (Rational{7, 1}));
  EXPECT_EQ(kind("2 \xC2\xB2"), ExprKind::Pow);
  EXPECT_EQ(kind("+-+-3"), ExprKind::Neg);
  EXPECT_EQ(kind("\xE2\x88\x9A" "9x"), ExprKind::Mul);
  EXPECT_EQ(kind("\xE2\x88\x9A" "2^2"), ExprKind::Pow);
  // The closing bracket need not be of the same type as the opening one.
  EXPECT_EQ(kind("(1+2]"), ExprKind::Add);
  for (const char* s : {"x\xC2\xB7y", "x\xC3\x97y", "x*y", "x\xE2\x8B\x85y", "x\xE2\x88\x99y"}) EXPECT_EQ(kind(s), ExprKind::Mul) << s;
  EXPECT_TRUE(parse_expression("3 + 4 ==").has_value());
  for (const char* s : {"\xC2\xB2", "x\xE2\x81\xBB", "x\xE2\x81\xBA", "3,", ",5", "1.2.3", "1,2,3", "\xE2\x88\x9A-4",
                        "x2", "(1+2)3", "3 + 4 = =", "\xC3\xA4"}) {
    EXPECT_FALSE(parse_expression(s).has_value()) << s;
  }
  // 2^127 - 1 has 39 digits, so 40 nines do not fit.
  EXPECT_FALSE(parse_expression(std::string(40, '9')).has_value());
  // 40 decimals would need the denominator 10^40, which is too large. The case below has 38, and
  // 10^38 still fits under about 1.7 · 10^38.
  EXPECT_FALSE(parse_expression("0." + std::string(39, '0') + "1").has_value());
  EXPECT_EQ(parse_expression("0." + std::string(37, '0') + "1")->number.num, 1);
}

// Deep or long input is bounded: nothing overflows the stack, and failure comes quickly.
TEST(ParseExpression, DeepAndLongInputIsBounded) {
  // 1000 brackets are ordinary input and must still work; a hundred times as many must be refused
  // rather than recursed into.
  const std::string deep = std::string(1000, '(') + "1+1" + std::string(1000, ')');
  EXPECT_EQ(eval_text(deep), "2");
  const std::string deeper = std::string(100000, '(') + "1+1" + std::string(100000, ')');
  EXPECT_EQ(eval_text(deeper), "<none>");
  std::string minus(100000, '-');
  EXPECT_EQ(eval_text(minus + "1"), "<none>");
  std::string roots;
  for (int i = 0; i < 100000; ++i) roots += "\xE2\x88\x9A";
  EXPECT_EQ(eval_text(roots + "16"), "<none>");
  // A long sum has no brackets at all and is refused too, so the bound is not on brackets alone.
  std::string sum = "1";
  for (int i = 0; i < 10000; ++i) sum += "+1";
  EXPECT_EQ(eval_text(sum), "<none>");
  std::string powers = "2";
  for (int i = 0; i < 5000; ++i) powers += "^1";
  EXPECT_EQ(eval_text(powers), "<none>");
}

TEST(TermOrder, DegreeThenLetters) {
  const Monomial x2{{'x', 2}}, xy{{'x', 1}, {'y', 1}}, y2{{'y', 2}}, x{{'x', 1}}, y{{'y', 1}}, c{};
  const Monomial seq[] = {x2, xy, y2, x, y, c};
  // Each neighbouring pair is tried both ways, so the order must be strict as well as right.
  // Higher total degree comes first; within a degree, the higher power of the earlier letter does,
  // so x² precedes xy and xy precedes y².
  for (size_t i = 0; i + 1 < std::size(seq); ++i) {
    EXPECT_TRUE(term_order(seq[i], seq[i + 1])) << i;
    EXPECT_FALSE(term_order(seq[i + 1], seq[i])) << i;
  }
  EXPECT_TRUE(term_order(Monomial{{'a', 2}, {'b', 1}}, Monomial{{'a', 1}, {'b', 2}}));
}

TEST(ApproximateValue, RootsAndFailures) {
  EXPECT_DOUBLE_EQ(*approximate_value(*parse_expression("\xE2\x88\x9A" "2")), 1.4142135623730951);
  // Works in doubles, so √2·√2 carries a rounding error in the last digit, yet evaluate_expression
  // shows "2" for the same input. EXPECT_DOUBLE_EQ itself allows 4 units in the last place.
  EXPECT_DOUBLE_EQ(*approximate_value(*parse_expression("\xE2\x88\x9A" "2\xC2\xB7\xE2\x88\x9A" "2")), 2.0000000000000004);
  EXPECT_FALSE(approximate_value(*parse_expression("\xE2\x88\x9A(-4)")));
  EXPECT_FALSE(approximate_value(*parse_expression("\xE2\x88\x9A" "x")));
  EXPECT_FALSE(approximate_value(*parse_expression("1/0")));
}

}  // namespace
}  // namespace tavrin
