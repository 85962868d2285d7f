/*
 * Parses LaTeX math by recursive descent into a tree of MathItem nodes. make_cursor decodes the
 * text into code points, and the parse functions then share that one CharCursor, which carries the
 * position, the nesting depth and the too_deep flag. parse_latex_group collects items until
 * something ends the group and reports what did; it gets them from parse_latex_atom, which hands
 * commands to parse_latex_command, and attach_scripts adds their scripts. Closing braces, closing
 * brackets, \right and \end stay under the cursor, so a caller that loops must step past them or
 * it would never advance. Malformed input yields a partial tree, not an error.
 */
#include "text/latex.h"

#include <unordered_map>

#include "base/text.h"

namespace tavrin {

MathItem MathItem::symbol(char32_t c, MathClass k) {
  MathItem m;
  m.kind = Kind::Symbol;
  m.ch = c;
  m.cls = k;
  return m;
}
MathItem MathItem::text_item(std::string t, MathClass k) {
  MathItem m;
  m.kind = Kind::Text;
  m.text = std::move(t);
  m.cls = k;
  return m;
}
MathItem MathItem::group(std::vector<MathItem> items) {
  MathItem m;
  m.kind = Kind::Group;
  m.items = std::move(items);
  return m;
}
MathItem MathItem::space(float em) {
  MathItem m;
  m.kind = Kind::Space;
  m.em = em;
  return m;
}

namespace {

using K = MathItem::Kind;

// Child items hang off their parent through owning pointers, since a MathItem cannot contain
// another one by value.
std::unique_ptr<MathItem> boxed(MathItem m) { return std::make_unique<MathItem>(std::move(m)); }

// ASCII letters only, because these are what a multi-letter command name may consist of; any other
// character after a backslash is a one-character command.
bool is_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void skip_space(CharCursor& c) {
  while (!c.at_end() && is_unicode_space(c.chars[c.pos])) ++c.pos;
}

std::string utf8(std::u32string_view s) {
  std::string out;
  for (char32_t ch : s) utf8_append(out, ch);
  return out;
}

struct SymbolEntry {
  char32_t ch;
  MathClass cls;
};

// Maps command names, without the backslash, to a character and its spacing class. The table is
// built once on first use and its keys view string literals, so they outlive it. emplace keeps the
// first entry if a name is added twice.
const std::unordered_map<std::string_view, SymbolEntry>& symbol_table() {
  using C = MathClass;
  static const std::unordered_map<std::string_view, SymbolEntry> table = [] {
    std::unordered_map<std::string_view, SymbolEntry> t;
    const auto add = [&](C cls, std::initializer_list<std::pair<std::string_view, char32_t>> list) {
      for (const auto& [name, ch] : list) t.emplace(name, SymbolEntry{ch, cls});
    };
    add(C::Ordinary,
        {{"alpha", 0x3B1},   {"beta", 0x3B2},     {"gamma", 0x3B3},     {"delta", 0x3B4},    {"epsilon", 0x3B5},
         {"varepsilon", 0x3B5}, {"zeta", 0x3B6},  {"eta", 0x3B7},       {"theta", 0x3B8},    {"vartheta", 0x3B8},
         {"iota", 0x3B9},    {"kappa", 0x3BA},    {"lambda", 0x3BB},    {"mu", 0x3BC},       {"nu", 0x3BD},
         {"xi", 0x3BE},      {"pi", 0x3C0},       {"varpi", 0x3D6},     {"rho", 0x3C1},      {"varrho", 0x3C1},
         {"sigma", 0x3C3},   {"varsigma", 0x3C2}, {"tau", 0x3C4},       {"upsilon", 0x3C5},  {"phi", 0x3C6},
         {"varphi", 0x3C6},  {"chi", 0x3C7},      {"psi", 0x3C8},       {"omega", 0x3C9},    {"Gamma", 0x393},
         {"Delta", 0x394},   {"Theta", 0x398},    {"Lambda", 0x39B},    {"Xi", 0x39E},       {"Omicron", 0x39F},
         {"Pi", 0x3A0},      {"Sigma", 0x3A3},    {"Upsilon", 0x3A5},   {"Phi", 0x3A6},      {"Psi", 0x3A8},
         {"Omega", 0x3A9},   {"Re", 0x211C},      {"Im", 0x2111},       {"ell", 0x2113},     {"hbar", 0x210F},
         {"aleph", 0x2135},  {"infty", 0x221E},   {"nabla", 0x2207},    {"partial", 0x2202}, {"forall", 0x2200},
         {"exists", 0x2203}, {"emptyset", 0x2205}, {"varnothing", 0x2205}, {"neg", 0xAC},    {"lnot", 0xAC},
         {"angle", 0x2220},  {"prime", 0x2032},   {"degree", 0xB0},     {"Box", 0x25A1},     {"square", 0x25A1},
         {"triangle", 0x25B3}, {"dagger", 0x2020}, {"checkmark", 0x2713}, {"star", 0x22C6},  {"setminus", 0x5C},
         {"backslash", 0x5C}, {"vert", 0x7C},     {"Vert", 0x2016},     {"|", 0x2016},       {"dots", 0x2026},
         {"ldots", 0x2026},  {"cdots", 0x2026},   {"dotsb", 0x2026},    {"dotsc", 0x2026},   {"dotsm", 0x2026},
         {"vdots", 0x22EE},  {"#", 0x23},         {"$", 0x24},          {"%", 0x25},         {"&", 0x26},
         {"_", 0x5F}});
    add(C::Binary, {{"pm", 0xB1},     {"mp", 0x2213},    {"times", 0xD7},   {"div", 0xF7},     {"cdot", 0xB7},
                    {"ast", 0x2217},  {"circ", 0x2218},  {"bullet", 0x2022}, {"cup", 0x222A},  {"cap", 0x2229},
                    {"vee", 0x2228},  {"lor", 0x2228},   {"wedge", 0x2227}, {"land", 0x2227},  {"oplus", 0x2295},
                    {"otimes", 0x2297}});
    // The class depends on the name, not the character: \mid is a relation, \vert is ordinary, and
    // \lvert and \rvert open and close, though all four give U+007C.
    add(C::Relation,
        {{"le", 0x2264},       {"leq", 0x2264},        {"leqslant", 0x2264},     {"ge", 0x2265},
         {"geq", 0x2265},      {"geqslant", 0x2265},   {"ne", 0x2260},           {"neq", 0x2260},
         {"equiv", 0x2261},    {"sim", 0x223C},        {"simeq", 0x2243},        {"cong", 0x2245},
         {"approx", 0x2248},   {"propto", 0x221D},     {"coloneqq", 0x2254},     {"ll", 0x226A},
         {"gg", 0x226B},       {"in", 0x2208},         {"notin", 0x2209},        {"ni", 0x220B},
         {"subset", 0x2282},   {"supset", 0x2283},     {"subseteq", 0x2286},     {"supseteq", 0x2287},
         {"perp", 0x22A5},     {"parallel", 0x2225},   {"mid", 0x7C},            {"to", 0x2192},
         {"rightarrow", 0x2192}, {"longrightarrow", 0x2192}, {"gets", 0x2190},   {"leftarrow", 0x2190},
         {"longleftarrow", 0x2190}, {"leftrightarrow", 0x2194}, {"longleftrightarrow", 0x2194},
         {"Rightarrow", 0x21D2}, {"implies", 0x21D2},  {"Longrightarrow", 0x21D2}, {"Leftarrow", 0x21D0},
         {"Longleftarrow", 0x21D0}, {"Leftrightarrow", 0x21D4}, {"iff", 0x21D4}, {"Longleftrightarrow", 0x21D4},
         {"uparrow", 0x2191},  {"downarrow", 0x2193},  {"mapsto", 0x21A6}});
    add(C::Open, {{"{", 0x7B}, {"lbrace", 0x7B}, {"langle", 0x27E8}, {"lceil", 0x2308}, {"lfloor", 0x230A},
                  {"lvert", 0x7C}, {"lVert", 0x2016}});
    add(C::Close, {{"}", 0x7D}, {"rbrace", 0x7D}, {"rangle", 0x27E9}, {"rceil", 0x2309}, {"rfloor", 0x230B},
                   {"rvert", 0x7C}, {"rVert", 0x2016}});
    // \colon is punctuation, while a plain colon in the input gets the relation class from
    // char_class.
    add(C::Punctuation, {{"colon", 0x3A}});
    return t;
  }();
  return table;
}

// Widths in em, on the scale of 18 math units to the em: 1/6 is 3 units, 2/9 is 4 and 5/18 is 5.
// Negative widths pull the neighbours together. The entry named by a blank is the command made of
// a backslash and a space.
const std::unordered_map<std::string_view, float>& space_table() {
  static const std::unordered_map<std::string_view, float> t{
      {" ", 1.0f / 3.0f},  {",", 1.0f / 6.0f},  {"thinspace", 1.0f / 6.0f}, {":", 2.0f / 9.0f},
      {">", 2.0f / 9.0f},  {"medspace", 2.0f / 9.0f}, {";", 5.0f / 18.0f}, {"thickspace", 5.0f / 18.0f},
      {"!", -1.0f / 6.0f}, {"negthinspace", -1.0f / 6.0f}, {"enspace", 0.5f}, {"quad", 1.0f}, {"qquad", 2.0f}};
  return t;
}

// Operators drawn as one large symbol, with the limits mode they start in. The integrals start
// with NoLimits, the others with Auto; a \limits or \nolimits that follows replaces either through
// set_limits.
const std::unordered_map<std::string_view, std::pair<char32_t, LimitsMode>>& big_operators() {
  static const std::unordered_map<std::string_view, std::pair<char32_t, LimitsMode>> t{
      {"sum", {0x2211, LimitsMode::Auto}},      {"prod", {0x220F, LimitsMode::Auto}},
      {"coprod", {0x2210, LimitsMode::Auto}},   {"bigcup", {0x22C3, LimitsMode::Auto}},
      {"bigcap", {0x22C2, LimitsMode::Auto}},   {"bigoplus", {0x2295, LimitsMode::Auto}},
      {"bigotimes", {0x2297, LimitsMode::Auto}}, {"int", {0x222B, LimitsMode::NoLimits}},
      {"iint", {0x222C, LimitsMode::NoLimits}}, {"iiint", {0x222D, LimitsMode::NoLimits}},
      {"oint", {0x222E, LimitsMode::NoLimits}}};
  return t;
}

// Operators set as a word. The first list starts with Auto, the second with NoLimits.
const std::unordered_map<std::string_view, LimitsMode>& operator_names() {
  static const std::unordered_map<std::string_view, LimitsMode> t = [] {
    std::unordered_map<std::string_view, LimitsMode> m;
    for (std::string_view n : {"lim", "liminf", "limsup", "max", "min", "sup", "inf", "det", "gcd", "Pr", "argmax",
                               "argmin"}) {
      m.emplace(n, LimitsMode::Auto);
    }
    for (std::string_view n : {"sin", "cos", "tan", "cot", "sec", "csc", "sinh", "cosh", "tanh", "coth", "arcsin",
                               "arccos", "arctan", "log", "ln", "lg", "exp", "arg", "deg", "dim", "ker", "hom", "mod",
                               "bmod"}) {
      m.emplace(n, LimitsMode::NoLimits);
    }
    return m;
  }();
  return t;
}

// Maps accent commands to the character drawn as the accent, or to one of the two bar constants,
// which mark a bar over or under the argument. The wide forms share the entry of the narrow ones.
const std::unordered_map<std::string_view, char32_t>& accent_table() {
  static const std::unordered_map<std::string_view, char32_t> t{
      {"hat", 0x5E},   {"widehat", 0x5E},  {"tilde", 0x7E},  {"widetilde", 0x7E}, {"bar", kAccentBarOver},
      {"overline", kAccentBarOver}, {"underline", kAccentBarUnder}, {"vec", 0x2192}, {"overrightarrow", 0x2192},
      {"dot", 0x2D9},  {"ddot", 0xA8},     {"check", 0x2C7}, {"breve", 0x2D8},   {"acute", 0xB4},
      {"grave", 0x60}};
  return t;
}

bool in_list(std::string_view name, std::initializer_list<std::string_view> list) {
  for (std::string_view n : list) {
    if (n == name) return true;
  }
  return false;
}

MathItem operator_item(MathItem nucleus, LimitsMode limits, bool large) {
  MathItem m;
  m.kind = K::Operator;
  m.first = boxed(std::move(nucleus));
  m.limits = limits;
  m.large = large;
  return m;
}

// Anything that is not an operator, and a null item, is left alone, so a misplaced \limits has no
// effect.
void set_limits(MathItem* item, bool limits) {
  if (item != nullptr && item->kind == K::Operator) item->limits = limits ? LimitsMode::Limits : LimitsMode::NoLimits;
}

// Consumes `\right` and its delimiter, ignoring both.
void skip_right(CharCursor& c) {
  read_command_name(c);
  read_delimiter(c);
}
// Consumes `\end` and its braced name, ignoring both.
void skip_end(CharCursor& c) {
  read_command_name(c);
  read_text_argument(c);
}

// One nesting level of the parse; past the cap the rest of the input is given up.
struct DepthGuard {
  CharCursor& c;
  bool ok;
  explicit DepthGuard(CharCursor& cur) : c(cur), ok(++cur.depth <= kMaxLatexDepth) {
    if (!ok) {
      c.too_deep = true;
      // With the cursor at the end, the loops of all the outer levels see the end of input and
      // finish with what they have gathered.
      c.pos = c.chars.size();
    }
  }
  // The constructor counts up even when it refuses the level, so the count down here must not
  // depend on ok.
  ~DepthGuard() { --c.depth; }
};

}  // namespace

CharCursor make_cursor(std::string_view s) {
  CharCursor c;
  // A code point takes at least one byte, so the byte count is enough room for all of them.
  c.chars.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const size_t n = utf8_decode(s, i, cp);
    // A byte that does not decode becomes U+FFFD and is skipped alone; without that step the loop
    // would stay on it forever.
    if (n == 0) {
      c.chars.push_back(0xFFFD);
      ++i;
    } else {
      c.chars.push_back(cp);
      i += n;
    }
  }
  return c;
}

// Spacing class of a character typed directly or used as a sized delimiter. The ASCII hyphen and
// asterisk are missing because parse_latex_atom turns them into U+2212 and U+2217 first. A bare
// bar or brace counts as ordinary.
MathClass char_class(char32_t ch) {
  switch (ch) {
    case '+': case 0xB1: case 0xB7: case 0xD7: case 0xF7: case 0x2212: case 0x2213: case 0x2217: case 0x2218:
    case 0x2229: case 0x222A: case 0x2295: case 0x2297:
      return MathClass::Binary;
    case ':': case '<': case '=': case '>': case 0x2190: case 0x2192: case 0x2194: case 0x21A6: case 0x21D0:
    case 0x21D2: case 0x21D4: case 0x2208: case 0x2209: case 0x221D: case 0x2225: case 0x223C: case 0x2243:
    case 0x2245: case 0x2248: case 0x2254: case 0x2260: case 0x2261: case 0x2264: case 0x2265: case 0x226A:
    case 0x226B: case 0x2282: case 0x2283: case 0x2286: case 0x2287: case 0x22A5:
      return MathClass::Relation;
    case '(': case '[': case 0x2308: case 0x230A: case 0x27E8: return MathClass::Open;
    case ')': case ']': case '!': case 0x2309: case 0x230B: case 0x27E9: return MathClass::Close;
    case ',': case ';': return MathClass::Punctuation;
    default: return MathClass::Ordinary;
  }
}

// The cursor must stand on a backslash. The name is a run of letters or exactly one other
// character, so \alpha2 gives "alpha" and leaves the 2, and \{ gives "{". A backslash at the very
// end gives an empty name.
std::string read_command_name(CharCursor& c) {
  ++c.pos;  // the backslash
  std::u32string name;
  if (!c.at_end() && is_letter(c.chars[c.pos])) {
    while (!c.at_end() && is_letter(c.chars[c.pos])) name.push_back(c.chars[c.pos++]);
  } else if (!c.at_end()) {
    name.push_back(c.chars[c.pos++]);
  }
  std::string out = utf8(name);
  // The star belongs to the name for these four commands only. In \pi*r it stays in the input and
  // becomes a multiplication sign.
  if (!c.at_end() && c.chars[c.pos] == '*' && in_list(out, {"tag", "hspace", "vspace", "operatorname"})) {
    ++c.pos;
    out += '*';
  }
  return out;
}

// Reads the name and puts the cursor back, so the caller can decide whether the command is its own
// to consume. Empty when the cursor is not on a backslash, which is why callers that have just
// seen one may dereference the result.
std::optional<std::string> peek_command_name(CharCursor& c) {
  if (c.at_end() || c.chars[c.pos] != '\\') return std::nullopt;
  const size_t at = c.pos;
  std::string name = read_command_name(c);
  c.pos = at;
  return name;
}

// Ampersands and row breaks are consumed here; the other terminators stay for the caller. A
// closing bracket ends the group only when stop_at_bracket is set, and is an ordinary closing
// symbol otherwise.
std::pair<std::vector<MathItem>, GroupEnd> parse_latex_group(CharCursor& c, bool stop_at_bracket) {
  std::vector<MathItem> items;
  for (;;) {
    skip_space(c);
    if (c.at_end()) return {std::move(items), GroupEnd::EndOfInput};
    const char32_t ch = c.chars[c.pos];
    if (ch == '&') {
      ++c.pos;
      return {std::move(items), GroupEnd::Ampersand};
    }
    if (ch == '}') return {std::move(items), GroupEnd::CloseBrace};
    if (ch == ']' && stop_at_bracket) return {std::move(items), GroupEnd::CloseBracket};
    if (ch == '^' || ch == '_' || ch == '\'') {
      // A script or prime with nothing before it gets an empty group as its base. This also covers
      // a repeated script: in a^b^c the first call stops at the second ^, and c is then raised on
      // an empty base.
      items.push_back(attach_scripts(c, MathItem::group()));
      continue;
    }
    if (ch == '\\') {
      // Peeking matters because \right and \end must still be under the cursor when the caller
      // gets control.
      const std::string name = *peek_command_name(c);
      if (name == "\\" || name == "cr" || name == "newline") {
        read_command_name(c);
        return {std::move(items), GroupEnd::RowBreak};
      }
      if (name == "right") return {std::move(items), GroupEnd::Right};
      if (name == "end") return {std::move(items), GroupEnd::End};
      if (name == "limits" || name == "nolimits") {
        read_command_name(c);
        // Reached when attach_scripts did not see the command directly after its base, for
        // instance at the start of a group, where there is no item to change.
        set_limits(items.empty() ? nullptr : &items.back(), name == "limits");
        continue;
      }
    }
    // Commands such as \label are consumed but yield no item, so nothing is added and the loop
    // goes on.
    std::optional<MathItem> atom = parse_latex_atom(c);
    if (atom) items.push_back(attach_scripts(c, std::move(*atom)));
  }
}

// Reads one item without its scripts. An empty result means the input ended, the nesting cap was
// hit, or what was read produces nothing to show.
std::optional<MathItem> parse_latex_atom(CharCursor& c) {
  DepthGuard guard(c);
  if (!guard.ok) return std::nullopt;
  skip_space(c);
  if (c.at_end()) return std::nullopt;
  if (c.chars[c.pos] == '\\') return parse_latex_command(c);
  const char32_t ch = c.chars[c.pos++];
  switch (ch) {
    case '{': return parse_braced_group(c);
    case '}': return std::nullopt;
    case '~': return MathItem::space(1.0f / 3.0f);
    case '-': return MathItem::symbol(0x2212, MathClass::Binary);
    case '*': return MathItem::symbol(0x2217, MathClass::Binary);
    default: return MathItem::symbol(ch, char_class(ch));
  }
}

// Takes scripts in either order, at most one of each, so x_a^b and x^b_a give the same item. The
// Scripts item is built only at the end, which lets a \limits after a script still reach the
// operator in base.
MathItem attach_scripts(CharCursor& c, MathItem base) {
  std::optional<MathItem> sub, sup;
  for (;;) {
    skip_space(c);
    if (c.at_end()) break;
    const char32_t ch = c.chars[c.pos];
    if (ch == '\\') {
      const std::string name = *peek_command_name(c);
      if (name != "limits" && name != "nolimits") break;
      read_command_name(c);
      set_limits(&base, name == "limits");
      continue;
    }
    if (ch == '\'') {
      // A prime is joined to the base before any script: x'^2 becomes the group of x and the
      // prime, raised to 2. After a script it is left for parse_latex_group, which gives it an
      // empty base.
      if (sub || sup) break;
      ++c.pos;
      std::vector<MathItem> pair;
      pair.push_back(std::move(base));
      pair.push_back(MathItem::symbol(0x2032, MathClass::Ordinary));
      base = MathItem::group(std::move(pair));
      continue;
    }
    if (ch == '^') {
      if (sup) break;
      ++c.pos;
      sup = parse_argument(c);
      continue;
    }
    if (ch == '_') {
      if (sub) break;
      ++c.pos;
      sub = parse_argument(c);
      continue;
    }
    break;
  }
  // Without scripts the base goes back unwrapped, so plain items gain no extra level.
  if (!sub && !sup) return base;
  MathItem m;
  m.kind = K::Scripts;
  m.first = boxed(std::move(base));
  if (sub) m.sub = boxed(std::move(*sub));
  if (sup) m.sup = boxed(std::move(*sup));
  return m;
}

// Reads a mandatory argument: a braced group or a single atom. The atom comes without scripts, so
// \frac12 gets 1 and 2, and in x^a_b the subscript belongs to x rather than to a.
MathItem parse_argument(CharCursor& c) {
  skip_space(c);
  if (c.at_end()) return MathItem::group();
  const char32_t ch = c.chars[c.pos];
  // The argument is missing. The character is not consumed, because the enclosing group or cell
  // still needs it as a separator, script or end.
  if (ch == '&' || ch == '^' || ch == '_' || ch == '}') return MathItem::group();
  if (ch == '{') {
    // This branch enters the group without going through parse_latex_atom, so it has to count the
    // level itself.
    DepthGuard guard(c);
    if (!guard.ok) return MathItem::group();
    ++c.pos;
    return parse_braced_group(c);
  }
  std::optional<MathItem> atom = parse_latex_atom(c);
  return atom ? std::move(*atom) : MathItem::group();
}

// Returns nothing when no opening bracket follows, having skipped only spaces. A bracket inside
// inner braces does not end the argument, since parse_braced_group reads with stop_at_bracket off.
std::optional<MathItem> parse_optional_argument(CharCursor& c) {
  skip_space(c);
  if (c.at_end() || c.chars[c.pos] != '[') return std::nullopt;
  ++c.pos;
  auto [items, end] = parse_latex_group(c, true);
  // If something else ended the group, what was read so far still serves as the argument.
  if (end == GroupEnd::CloseBracket) ++c.pos;
  return MathItem::group(std::move(items));
}

// Expects the cursor just past the opening brace and consumes the closing one. Ampersands and row
// breaks have no meaning here and drop out, so {a & b} gives the items a and b in one group.
MathItem parse_braced_group(CharCursor& c) {
  std::vector<MathItem> all;
  for (;;) {
    auto [items, end] = parse_latex_group(c, false);
    for (MathItem& m : items) all.push_back(std::move(m));
    if (end == GroupEnd::EndOfInput) break;
    if (end == GroupEnd::CloseBrace) {
      ++c.pos;
      break;
    }
    // A stray \right or \end is still under the cursor; unless it is consumed, the next pass would
    // stop at the same place again.
    if (end == GroupEnd::Right) skip_right(c);
    if (end == GroupEnd::End) skip_end(c);
  }
  return MathItem::group(std::move(all));
}

// Reads an argument as plain text instead of math: {a~{b}$c$} gives "a bc". Inner braces only
// count towards finding the closing one, dollar signs are dropped and a tilde becomes a space.
// Without a brace the argument is one character; an unclosed brace runs to the end of input.
std::string read_text_argument(CharCursor& c) {
  skip_space(c);
  if (c.at_end()) return {};
  std::u32string out;
  if (c.chars[c.pos] != '{') {
    out.push_back(c.chars[c.pos++]);
    return utf8(out);
  }
  ++c.pos;
  int depth = 0;
  while (!c.at_end()) {
    const char32_t ch = c.chars[c.pos++];
    if (ch == '{') {
      ++depth;
    } else if (ch == '}') {
      if (depth == 0) break;
      --depth;
    } else if (ch == '$') {
    } else if (ch == '~') {
      out.push_back(' ');
    } else if (ch == '\\') {
      if (c.at_end()) break;
      const char32_t next = c.chars[c.pos++];
      // Commands are not interpreted in text. The backslash and first letter are kept, and the
      // remaining letters follow as ordinary characters, so \foo stays readable as typed.
      if (is_letter(next)) {
        out.push_back('\\');
        out.push_back(next);
      } else if (next == ' ' || next == '!' || next == ',' || next == ':' || next == ';') {
        out.push_back(' ');
      } else {
        // Escaped characters lose their backslash and do not touch the brace depth, so \} puts a
        // brace into the text without ending the argument.
        out.push_back(next);
      }
    } else {
      out.push_back(ch);
    }
  }
  return utf8(out);
}

// Empty means that no delimiter is drawn: for a dot, for an unknown command and at the end of
// input. The dot and the unknown command are consumed all the same.
std::optional<char32_t> read_delimiter(CharCursor& c) {
  skip_space(c);
  if (c.at_end()) return std::nullopt;
  if (c.chars[c.pos] != '\\') {
    const char32_t ch = c.chars[c.pos++];
    if (ch == '.') return std::nullopt;
    return ch;
  }
  const std::string n = read_command_name(c);
  if (n == "{" || n == "lbrace") return U'{';
  if (n == "}" || n == "rbrace") return U'}';
  if (in_list(n, {"|", "Vert", "lVert", "rVert"})) return char32_t{0x2016};
  if (in_list(n, {"mid", "vert", "lvert", "rvert"})) return U'|';
  if (n == "lceil") return char32_t{0x2308};
  if (n == "rceil") return char32_t{0x2309};
  if (n == "lfloor") return char32_t{0x230A};
  if (n == "rfloor") return char32_t{0x230B};
  if (n == "langle") return char32_t{0x27E8};
  if (n == "rangle") return char32_t{0x27E9};
  if (n == "lbrack") return U'[';
  if (n == "rbrack") return U']';
  return std::nullopt;
}

// Replaces the five letters listed, also within nested groups. Other characters and other kinds of
// item, such as fractions or scripts, come back unchanged.
MathItem apply_blackboard(MathItem item) {
  if (item.kind == K::Symbol) {
    switch (item.ch) {
      case 'C': item.ch = 0x2102; break;
      case 'N': item.ch = 0x2115; break;
      case 'Q': item.ch = 0x211A; break;
      case 'R': item.ch = 0x211D; break;
      case 'Z': item.ch = 0x2124; break;
      default: break;
    }
  } else if (item.kind == K::Group) {
    for (MathItem& m : item.items) m = apply_blackboard(std::move(m));
  }
  return item;
}

namespace {

// Splits the name into a size and a side: \Biggr is "Bigg" with suffix r, so size 3.0 and class
// Close. Without a suffix the class comes from the delimiter character. No item results when no
// delimiter can be read.
std::optional<MathItem> sized_delimiter(CharCursor& c, const std::string& name) {
  std::string base = name;
  char suffix = 0;
  if (!base.empty() && (base.back() == 'l' || base.back() == 'r' || base.back() == 'm')) {
    suffix = base.back();
    base.pop_back();
  }
  const float size = base == "big" ? 1.2f : base == "Big" ? 1.8f : base == "bigg" ? 2.4f : 3.0f;
  const std::optional<char32_t> d = read_delimiter(c);
  if (!d) return std::nullopt;
  MathItem m;
  m.kind = K::SizedDelimiter;
  m.ch = *d;
  m.size = size;
  m.cls = suffix == 'l' ? MathClass::Open : suffix == 'r' ? MathClass::Close : suffix == 'm' ? MathClass::Relation
                                                                                                 : char_class(*d);
  return m;
}

bool is_sized_delimiter(std::string_view n) {
  for (std::string_view base : {"big", "Big", "bigg", "Bigg"}) {
    if (n == base) return true;
    // Requiring exactly one extra letter keeps longer names that merely begin with "big" from
    // matching. The last g of "bigg" is no suffix, so that name matches as its own base.
    if (n.size() == base.size() + 1 && n.substr(0, base.size()) == base &&
        (n.back() == 'l' || n.back() == 'r' || n.back() == 'm')) {
      return true;
    }
  }
  return false;
}

// Expects \left to be consumed already. Delimiters need not match, and either may be absent.
MathItem left_right(CharCursor& c) {
  MathItem m;
  m.kind = K::Delimited;
  m.left = read_delimiter(c);
  std::vector<MathItem> all;
  for (;;) {
    auto [items, end] = parse_latex_group(c, false);
    for (MathItem& i : items) all.push_back(std::move(i));
    if (end == GroupEnd::EndOfInput || end == GroupEnd::Right) break;
    // A closing brace without an opening one is skipped so that the loop advances; the content on
    // both sides of it stays in the same pair of delimiters.
    if (end == GroupEnd::CloseBrace) ++c.pos;
    if (end == GroupEnd::End) skip_end(c);
  }
  // The loop also ends at the end of input, where there is no \right to read and the right
  // delimiter is left unset.
  if (peek_command_name(c) == std::optional<std::string>("right")) {
    read_command_name(c);
    m.right = read_delimiter(c);
  }
  m.first = boxed(MathItem::group(std::move(all)));
  return m;
}

}  // namespace

// Tries the tables first, then the commands that take arguments. Arguments are read from the
// cursor here, so a command must consume all of its own or they would show up as separate items.
std::optional<MathItem> parse_latex_command(CharCursor& c) {
  const std::string name = read_command_name(c);
  if (auto it = symbol_table().find(name); it != symbol_table().end()) {
    return MathItem::symbol(it->second.ch, it->second.cls);
  }
  if (auto it = space_table().find(name); it != space_table().end()) return MathItem::space(it->second);
  // The length is consumed but not evaluated; any \hspace becomes half an em.
  if (name == "hspace" || name == "hspace*") {
    read_text_argument(c);
    return MathItem::space(0.5f);
  }
  if (auto it = big_operators().find(name); it != big_operators().end()) {
    return operator_item(MathItem::symbol(it->second.first, MathClass::Operator), it->second.second, true);
  }
  if (auto it = operator_names().find(name); it != operator_names().end()) {
    return operator_item(MathItem::text_item(name == "bmod" ? "mod" : name, MathClass::Operator), it->second, false);
  }
  if (name == "operatorname" || name == "operatorname*") {
    std::string word = read_text_argument(c);
    return operator_item(MathItem::text_item(std::move(word), MathClass::Operator),
                         name == "operatorname" ? LimitsMode::NoLimits : LimitsMode::Auto, false);
  }
  if (in_list(name, {"frac", "dfrac", "tfrac", "cfrac", "binom", "dbinom", "tbinom"})) {
    MathItem f;
    f.kind = K::Fraction;
    // Numerator and denominator are read in two separate statements because both move the same
    // cursor.
    f.first = boxed(parse_argument(c));
    f.second = boxed(parse_argument(c));
    // The d forms and \cfrac get style 0 and the t forms 1; 255 stands for a command that names no
    // style.
    f.style = (name == "dfrac" || name == "cfrac" || name == "dbinom") ? 0 : (name == "tfrac" || name == "tbinom") ? 1
                                                                                                                 : 255;
    // The binomials are fractions without a bar, and for that reason are wrapped in parentheses
    // below.
    f.rule = name.ends_with("frac");
    if (f.rule) return f;
    MathItem d;
    d.kind = K::Delimited;
    d.first = boxed(std::move(f));
    d.left = U'(';
    d.right = U')';
    return d;
  }
  if (name == "sqrt") {
    MathItem r;
    r.kind = K::Radical;
    // The root index is kept in sup: \sqrt[3]{x} has 3 in sup and x in first.
    if (std::optional<MathItem> index = parse_optional_argument(c)) r.sup = boxed(std::move(*index));
    r.first = boxed(parse_argument(c));
    return r;
  }
  if (auto it = accent_table().find(name); it != accent_table().end()) {
    MathItem a;
    a.kind = K::Accent;
    a.ch = it->second;
    a.first = boxed(parse_argument(c));
    return a;
  }
  if (name == "left") return left_right(c);
  if (is_sized_delimiter(name)) return sized_delimiter(c, name);
  if (in_list(name, {"text", "textrm", "textit", "textbf", "textsf", "texttt", "textup", "textnormal", "mbox", "hbox",
                     "emph"})) {
    return MathItem::text_item(read_text_argument(c), MathClass::Ordinary);
  }
  // The font is dropped and the argument returned as it is, so its symbols keep their classes.
  if (in_list(name, {"mathrm", "mathit", "mathbf", "mathsf", "mathtt", "mathcal", "mathscr", "mathfrak", "mathnormal",
                     "boldsymbol", "bm", "pmb"})) {
    return parse_argument(c);
  }
  if (name == "mathbb") return apply_blackboard(parse_argument(c));
  if (name == "textcolor" || name == "colorbox") {
    // The colour is read only to get past it; the content is the second argument.
    read_text_argument(c);
    return parse_argument(c);
  }
  if (in_list(name, {"tag", "tag*", "label", "ref", "eqref", "color", "vspace", "vspace*"})) {
    read_text_argument(c);
    return std::nullopt;
  }
  if (in_list(name, {"displaystyle", "textstyle", "scriptstyle", "scriptscriptstyle", "nonumber", "notag", "relax",
                     "limits", "nolimits", "right", "end"})) {
    return std::nullopt;
  }
  if (name == "begin") {
    std::string env = read_text_argument(c);
    return parse_latex_environment(c, std::move(env));
  }
  // An unknown command is shown by its name with the backslash, and its arguments, if any, are
  // parsed as the items that follow.
  return MathItem::text_item("\\" + name, MathClass::Ordinary);
}

// Expects \begin and the name to be consumed. Starred forms are treated like the plain ones, so
// align* becomes align.
MathItem parse_latex_environment(CharCursor& c, std::string name) {
  while (!name.empty() && name.back() == '*') name.pop_back();
  std::vector<ColumnAlign> spec;
  bool has_spec = false;
  if (name == "alignedat" || name == "alignat" || name == "array") {
    // These environments take an argument before the first cell, which has to be consumed so that
    // it does not land in that cell. Only array uses it: for |l|c| the bars are skipped and the
    // columns are Left and Center.
    const std::string arg = read_text_argument(c);
    if (name == "array") {
      has_spec = true;
      for (char ch : arg) {
        if (ch == 'l') spec.push_back(ColumnAlign::Left);
        if (ch == 'c') spec.push_back(ColumnAlign::Center);
        if (ch == 'r') spec.push_back(ColumnAlign::Right);
      }
    }
  }
  // Starting with one row means rows.back() is valid from the first cell on.
  std::vector<std::vector<MathItem>> rows(1);
  std::vector<MathItem> cell;
  for (bool done = false; !done;) {
    auto [items, end] = parse_latex_group(c, false);
    // Added to the cell rather than replacing it, because a stray brace or \right splits a cell
    // into several calls without ending it.
    for (MathItem& m : items) cell.push_back(std::move(m));
    switch (end) {
      // The cell has been moved from, so clear() puts it back into a known empty state before it
      // is filled again.
      case GroupEnd::Ampersand: rows.back().push_back(MathItem::group(std::move(cell))); cell.clear(); break;
      case GroupEnd::RowBreak:
        rows.back().push_back(MathItem::group(std::move(cell)));
        cell.clear();
        rows.emplace_back();
        break;
      case GroupEnd::CloseBrace: ++c.pos; break;
      case GroupEnd::Right: skip_right(c); break;
      case GroupEnd::CloseBracket: break;
      // Any \end closes the environment; its name is not compared with the one that was opened.
      case GroupEnd::End: skip_end(c); done = true; break;
      case GroupEnd::EndOfInput: done = true; break;
    }
  }
  rows.back().push_back(MathItem::group(std::move(cell)));
  if (rows.size() > 1) {
    bool empty = true;
    for (const MathItem& m : rows.back()) empty = empty && m.kind == K::Group && m.items.empty();
    if (empty) rows.pop_back();
  }

  // Names that match none of the cases below keep this style, with centred columns and no
  // delimiters.
  ArrayStyle style = ArrayStyle::Gather;
  std::optional<char32_t> left, right;
  if (in_list(name, {"array", "matrix", "smallmatrix"})) {
    style = ArrayStyle::Matrix;
  } else if (name == "pmatrix") {
    style = ArrayStyle::Matrix, left = U'(', right = U')';
  } else if (name == "bmatrix") {
    style = ArrayStyle::Matrix, left = U'[', right = U']';
  } else if (name == "Bmatrix") {
    style = ArrayStyle::Matrix, left = U'{', right = U'}';
  } else if (name == "vmatrix") {
    style = ArrayStyle::Matrix, left = U'|', right = U'|';
  } else if (name == "Vmatrix") {
    style = ArrayStyle::Matrix, left = char32_t{0x2016}, right = char32_t{0x2016};
  } else if (name == "cases" || name == "dcases") {
    style = ArrayStyle::Cases, left = U'{';
  } else if (name == "rcases") {
    style = ArrayStyle::Cases, right = U'}';
  } else if (in_list(name, {"align", "aligned", "alignat", "alignedat", "flalign", "split", "eqnarray"})) {
    style = ArrayStyle::Align;
  }

  size_t ncols = 1;
  // Rows may differ in length and are not padded; the longest one sets the number of columns.
  for (const auto& r : rows) ncols = std::max(ncols, r.size());
  std::vector<ColumnAlign> columns(ncols, ColumnAlign::Center);
  for (size_t i = 0; i < ncols; ++i) {
    if (has_spec) {
      // An array with more cells in a row than letters in its specification centres the extra
      // columns.
      columns[i] = i < spec.size() ? spec[i] : ColumnAlign::Center;
    } else if (style == ArrayStyle::Cases) {
      columns[i] = ColumnAlign::Left;
    } else if (style == ArrayStyle::Align) {
      if (name == "eqnarray") {
        columns[i] = i == 0 ? ColumnAlign::Right : i == 1 ? ColumnAlign::Center : ColumnAlign::Left;
      } else {
        // Columns pair up right and left, so both sides meet at the ampersand: in a &= b, a ends
        // where = begins.
        columns[i] = i % 2 == 0 ? ColumnAlign::Right : ColumnAlign::Left;
      }
    }
  }

  // A single cell without delimiters needs no grid, so its group is returned directly.
  if (rows.size() == 1 && rows[0].size() == 1 && !left && !right) return std::move(rows[0][0]);
  MathItem m;
  m.kind = K::Matrix;
  m.rows = std::move(rows);
  m.columns = std::move(columns);
  m.array = style;
  // Delimiters go around the grid as a separate Delimited item. For cases only the left one is set
  // and for rcases only the right one.
  if (!left && !right) return m;
  MathItem d;
  d.kind = K::Delimited;
  d.first = boxed(std::move(m));
  d.left = left;
  d.right = right;
  return d;
}

}  // namespace tavrin
