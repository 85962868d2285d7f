/*
 * Checks the LaTeX parser by printing its trees as short strings and comparing them with expected
 * ones. A table of sources goes through parse, which calls parse_latex_group until the input ends
 * and passes each group to dump_list; that and dump call each other down the tree. The cursor
 * carries the position from one call to the next and, in the nesting test, the too_deep flag. That
 * last test bypasses the printer and looks only at the flag and at how the group ended.
 */
#include "text/latex.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace tavrin {
namespace {

// A compact picture of a tree: S(x) symbol, T"..." text, G[...] group, and so on.
std::string dump(const MathItem& m);

std::string dump_list(const std::vector<MathItem>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? " " : "") + dump(items[i]);
  return out;
}

// ASCII prints as itself and anything else as its code point, so 0x2212 becomes U+2212 and the
// expected strings stay plain ASCII.
std::string cp(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
    s = buf;
  }
  return s;
}

std::string dump(const MathItem& m) {
  using K = MathItem::Kind;
  // Indexed by the numeric value of m.cls, so the order here must follow the enum. Value 0 prints
  // nothing: a plain x is S(x), while a relation is S(=:rel).
  static const char* classes[] = {"", ":op", ":bin", ":rel", ":open", ":close", ":punct"};
  switch (m.kind) {
    case K::Symbol: return "S(" + cp(m.ch) + classes[static_cast<int>(m.cls)] + ")";
    case K::Text: return "T\"" + m.text + "\"" + classes[static_cast<int>(m.cls)];
    case K::Group: return "G[" + dump_list(m.items) + "]";
    case K::Operator: {
      static const char* modes[] = {"auto", "limits", "nolimits"};
      return std::string("Op(") + dump(*m.first) + "," + modes[static_cast<int>(m.limits)] + (m.large ? ",large" : "") +
             ")";
    }
    // The subscript comes first whatever the source order, so x^2_i and x_i^2 print alike. A dash
    // is an absent script; one that is present but empty prints as G[], as in "x^".
    case K::Scripts:
      return "Sc(" + dump(*m.first) + ",_" + (m.sub ? dump(*m.sub) : "-") + ",^" + (m.sup ? dump(*m.sup) : "-") + ")";
    case K::Fraction:
      // The style prints as a number: 255 for \frac, 0 for \dfrac and 1 for \tfrac in the table
      // below.
      return "F(" + dump(*m.first) + "/" + dump(*m.second) + "," + std::to_string(m.style) + (m.rule ? "" : ",norule") +
             ")";
    case K::Radical: return "R(" + dump(*m.first) + (m.sup ? "," + dump(*m.sup) : "") + ")";
    case K::Space: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "Sp(%.4g)", m.em);
      return buf;
    }
    case K::Accent:
      return "A(" + dump(*m.first) + "," +
             (m.ch == kAccentBarOver ? "over" : m.ch == kAccentBarUnder ? "under" : cp(m.ch)) + ")";
    case K::Delimited:
      // A dot stands for a side without a delimiter, whether the source wrote "\left." or never
      // closed the pair, as in "\left( x".
      return "D(" + (m.left ? cp(*m.left) : ".") + dump(*m.first) + (m.right ? cp(*m.right) : ".") + ")";
    case K::SizedDelimiter: {
      char buf[48];
      std::snprintf(buf, sizeof buf, "Big(%s,%.2g%s)", cp(m.ch).c_str(), m.size, classes[static_cast<int>(m.cls)]);
      return buf;
    }
    case K::Matrix: {
      static const char* styles[] = {"matrix", "cases", "align", "gather"};
      static const char* aligns[] = {"l", "c", "r"};
      std::string out = std::string("M<") + styles[static_cast<int>(m.array)] + ",";
      for (ColumnAlign a : m.columns) out += aligns[static_cast<int>(a)];
      out += ">{";
      for (size_t r = 0; r < m.rows.size(); ++r) out += (r ? " \\\\ " : "") + dump_list(m.rows[r]);
      return out + "}";
    }
  }
  return "?";
}

// The top-level items up to the end of input (rows joined with " | ").
std::string parse(std::string_view src) {
  CharCursor c = make_cursor(src);
  std::string out;
  for (;;) {
    // Each call stops at whatever ends a group, even with no group open, so stray closers have to
    // be stepped over here before the next call.
    auto [items, end] = parse_latex_group(c, false);
    out += dump_list(items);
    if (end == GroupEnd::EndOfInput) break;
    // The cursor is still on the brace; without this step the next call would stop there again and
    // the loop would not finish. "a}b" gives S(a), skips the brace, then gives S(b).
    if (end == GroupEnd::CloseBrace) ++c.pos;
    if (end == GroupEnd::Right || end == GroupEnd::End) {
      read_command_name(c);
      // Only the cursor movement matters, so both results are dropped; the casts give the two arms
      // the same type.
      end == GroupEnd::Right ? (void)read_delimiter(c) : (void)read_text_argument(c);
    }
    out += " | ";
  }
  return out;
}

TEST(LatexParser, TreesOfTheVocabulary) {
  const struct {
    const char* src;
    const char* tree;
  } cases[] = {
      {"x^2_i", "Sc(S(x),_S(i),^S(2))"},
      {"x_i^2", "Sc(S(x),_S(i),^S(2))"},
      {"x^2^3", "Sc(S(x),_-,^S(2)) Sc(G[],_-,^S(3))"},
      {"f''(x)", "G[G[S(f) S(U+2032)] S(U+2032)] S((:open) S(x) S():close)"},
      {"x^2'", "Sc(S(x),_-,^S(2)) G[G[] S(U+2032)]"},
      {"\\sum\\limits_{i=1}^n", "Sc(Op(S(U+2211:op),limits,large),_G[S(i) S(=:rel) S(1)],^S(n))"},
      {"\\int\\nolimits", "Op(S(U+222B:op),nolimits,large)"},
      {"x\\limits", "S(x)"},
      {"a-b*c!", "S(a) S(U+2212:bin) S(b) S(U+2217:bin) S(c) S(!:close)"},
      {"\\frac12", "F(S(1)/S(2),255)"},
      {"\\frac{a}", "F(G[S(a)]/G[],255)"},
      {"\\dfrac{a}{b}\\tfrac ab", "F(G[S(a)]/G[S(b)],0) F(S(a)/S(b),1)"},
      {"\\sqrt[3]{x}\\sqrt x", "R(G[S(x)],G[S(3)]) R(S(x))"},
      {"\\mathbf{x}\\mathbb{R}\\mathbb{Rx}", "G[S(x)] G[S(U+211D)] G[S(U+211D) S(x)]"},
      {"\\textcolor{red}{x}", "G[S(x)]"},
      {"\\color{red} x", "S(x)"},
      {"\\text{a \\alpha \\{b\\} $c$ d~e}", "T\"a \\alpha {b} c d e\""},
      {"\\foo\\hspace{2cm}", "T\"\\foo\" Sp(0.5)"},
      {"\\operatorname*{argmax}_x", "Sc(Op(T\"argmax\":op,auto),_S(x),^-)"},
      {"\\operatorname{rank}", "Op(T\"rank\":op,nolimits)"},
      {"\\bmod\\lim", "Op(T\"mod\":op,nolimits) Op(T\"lim\":op,auto)"},
      {"\\begin{pmatrix}a&b\\\\c&d\\\\\\end{pmatrix}", "D((M<matrix,cc>{G[S(a)] G[S(b)] \\\\ G[S(c)] G[S(d)]}))"},
      {"\\begin{aligned}x\\end{aligned}", "G[S(x)]"},
      {"\\begin{array}{|l|c|}a&b&c\\end{array}", "M<matrix,lcc>{G[S(a)] G[S(b)] G[S(c)]}"},
      {"\\begin{cases}1&x\\end{cases}", "D({M<cases,ll>{G[S(1)] G[S(x)]}.)"},
      {"\\begin{eqnarray}a&=&b\\end{eqnarray}", "M<align,rcl>{G[S(a)] G[S(=:rel)] G[S(b)]}"},
      {"\\begin{aligned}a&=b&c&=d\\end{aligned}", "M<align,rlrl>{G[S(a)] G[S(=:rel) S(b)] G[S(c)] G[S(=:rel) S(d)]}"},
      {"\\binom{n}{k}", "D((F(G[S(n)]/G[S(k)],255,norule)))"},
      {"\\bigl( x \\bigr)\\big.", "Big((,1.2:open) S(x) Big(),1.2:close)"},
      {"\\Bigm|\\bigg\\{", "Big(|,1.8:rel) Big({,2.4)"},
      {"\\left( x", "D((G[S(x)].)"},
      {"\\left. x \\right|", "D(.G[S(x)]|)"},
      {"\\left\\langle a \\right\\rVert", "D(U+27E8G[S(a)]U+2016)"},
      {"{x", "G[S(x)]"},
      {"a}b", "S(a) | S(b)"},
      {"\\hat{x}\\overline{ab}\\underline y\\vec v",
       "A(G[S(x)],^) A(G[S(a) S(b)],over) A(S(y),under) A(S(v),U+2192)"},
      {"\\alpha\\le\\infty\\,\\quad\\!", "S(U+03B1) S(U+2264:rel) S(U+221E) Sp(0.1667) Sp(1) Sp(-0.1667)"},
      {"\\label{x}\\tag*{1}\\displaystyle y", "S(y)"},
      {"a\\\\b\\cr c", "S(a) | S(b) | S(c)"},
      {"\\", "T\"\\\""},
      {"x^", "Sc(S(x),_-,^G[])"},
      {"\\hat\\alpha", "A(S(U+03B1),^)"},
  };
  // The source is added to the message because a failing row does not stop the loop.
  for (const auto& c : cases) EXPECT_EQ(parse(c.src), c.tree) << c.src;
}

TEST(LatexParser, DeepNestingStopsAtTheCapInsteadOfTheStack) {
  // Four ways to recurse: braces, fractions nested as arguments, delimiters with roots, and
  // environments opened inside a superscript. Only the braces are ever closed.
  const std::string braces = std::string(100000, '{') + "x" + std::string(100000, '}');
  std::string fracs;
  for (int i = 0; i < 100000; ++i) fracs += "\\frac";
  std::string lefts;
  for (int i = 0; i < 100000; ++i) lefts += "\\left(\\sqrt";
  std::string envs;
  for (int i = 0; i < 50000; ++i) envs += "\\begin{matrix}x^";
  for (const std::string* src : std::vector<const std::string*>{&braces, &fracs, &lefts, &envs}) {
    CharCursor c = make_cursor(*src);
    auto [items, end] = parse_latex_group(c, false);
    EXPECT_TRUE(c.too_deep);
    // Giving up must still report the end of input, since a loop like the one in parse stops on
    // nothing else.
    EXPECT_EQ(end, GroupEnd::EndOfInput);
  }
  // Within the cap nothing is given up.
  const std::string ok = std::string(kMaxLatexDepth - 2, '{') + "x" + std::string(kMaxLatexDepth - 2, '}');
  // Two levels short of the cap, so the flag has to stay clear; the tree itself is not examined.
  CharCursor c = make_cursor(ok);
  parse_latex_group(c, false);
  EXPECT_FALSE(c.too_deep);
}

}  // namespace
}  // namespace tavrin
