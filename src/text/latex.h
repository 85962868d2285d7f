// The LaTeX parser: turns the source of one formula into a tree of MathItems for the math
// layout. It never fails: unknown commands show as their text, unbalanced braces are tolerated,
// typesetter-only commands are read over. Nesting deeper than kMaxLatexDepth stops the parse
// (the cursor's `too_deep` is set and the rest of the input is skipped), so hostile input cannot
// exhaust the stack here, in the layout or when the tree is dropped; the caller then shows the
// formula as plain text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

inline constexpr int kMaxLatexDepth = 64;

enum class MathClass : uint8_t { Ordinary, Operator, Binary, Relation, Open, Close, Punctuation };
enum class LimitsMode : uint8_t { Auto, Limits, NoLimits };
enum class ArrayStyle : uint8_t { Matrix, Cases, Align, Gather };
enum class ColumnAlign : uint8_t { Left, Center, Right };
enum class GroupEnd : uint8_t { EndOfInput, CloseBrace, CloseBracket, Ampersand, RowBreak, Right, End };

// The two accent marks that are rules, not characters.
inline constexpr char32_t kAccentBarOver = 0x110000;
inline constexpr char32_t kAccentBarUnder = 0x110001;

struct MathItem {
  enum class Kind : uint8_t {
    Symbol, Text, Group, Operator, Scripts, Fraction, Radical, Space, Accent, Delimited, SizedDelimiter, Matrix
  };
  Kind kind = Kind::Group;
  char32_t ch = 0;                        // Symbol, SizedDelimiter; the accent of an Accent
  MathClass cls = MathClass::Ordinary;    // Symbol, Text, SizedDelimiter
  std::string text;                       // Text
  std::vector<MathItem> items;            // Group
  std::unique_ptr<MathItem> first;        // nucleus, base, numerator, radicand, inner
  std::unique_ptr<MathItem> second;       // denominator
  std::unique_ptr<MathItem> sub;          // Scripts
  std::unique_ptr<MathItem> sup;          // Scripts; the index of a Radical
  LimitsMode limits = LimitsMode::Auto;   // Operator
  bool large = false;                     // Operator
  uint8_t style = 255;                    // Fraction: 0 display, 1 text, 255 inherit
  bool rule = true;                       // Fraction
  float em = 0.0f;                        // Space
  float size = 1.0f;                      // SizedDelimiter
  std::optional<char32_t> left, right;    // Delimited
  std::vector<std::vector<MathItem>> rows;  // Matrix: cells are Groups
  std::vector<ColumnAlign> columns;       // Matrix
  ArrayStyle array = ArrayStyle::Matrix;  // Matrix

  static MathItem symbol(char32_t c, MathClass k);
  static MathItem text_item(std::string t, MathClass k);
  static MathItem group(std::vector<MathItem> items = {});
  static MathItem space(float em);
};

struct CharCursor {
  std::u32string chars;
  size_t pos = 0;
  int depth = 0;
  bool too_deep = false;
  bool at_end() const { return pos >= chars.size(); }
};

CharCursor make_cursor(std::string_view utf8);

std::pair<std::vector<MathItem>, GroupEnd> parse_latex_group(CharCursor& c, bool stop_at_bracket);
std::optional<MathItem> parse_latex_atom(CharCursor& c);
MathItem attach_scripts(CharCursor& c, MathItem base);
MathItem parse_argument(CharCursor& c);
std::optional<MathItem> parse_optional_argument(CharCursor& c);
MathItem parse_braced_group(CharCursor& c);
std::optional<MathItem> parse_latex_command(CharCursor& c);
MathItem parse_latex_environment(CharCursor& c, std::string name);
std::string read_command_name(CharCursor& c);
std::optional<std::string> peek_command_name(CharCursor& c);
std::optional<char32_t> read_delimiter(CharCursor& c);
std::string read_text_argument(CharCursor& c);
MathItem apply_blackboard(MathItem item);

// The class a plain character has as an atom.
MathClass char_class(char32_t ch);

}  // namespace tavrin
