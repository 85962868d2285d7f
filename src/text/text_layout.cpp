#include "text/text_layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_map>

#include "base/text.h"
#include "media/builtin_faces.h"
#include "media/system_faces.h"
#include "text/latex.h"
#include "text/math_layout.h"
#include "text/shaping.h"

namespace tavrin {
namespace {

constexpr char32_t kObject = 0xFFFC;

// The code point at s[i] and its length (an invalid byte is one U+FFFD).
size_t char_at(std::string_view s, size_t i, char32_t& cp) {
  const size_t n = utf8_decode(s, i, cp);
  if (n != 0) return n;
  cp = 0xFFFD;
  return 1;
}

bool blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    i += char_at(s, i, cp);
    if (!is_unicode_space(cp)) return false;
  }
  return true;
}

// The first occurrence of a fixed needle at or after a position. The scanner only moves
// forward, so an answer stays right until the scanner passes it, and each stretch of the
// content is searched at most once.
struct ForwardFind {
  std::string_view needle;
  size_t answer = 0;
  bool known = false;
  size_t find(std::string_view s, size_t from, uint64_t& steps) {
    if (known && (answer == std::string_view::npos || answer >= from)) return answer;
    answer = s.find(needle, from);
    known = true;
    steps += (answer == std::string_view::npos ? s.size() : answer + needle.size()) - std::min(from, s.size());
    return answer;
  }
};

// Where an inline "$" attempt stops: the first line break, or the first "$" whose preceding
// character is neither white space nor a backslash; npos at the end. Memoised like ForwardFind.
struct InlineStop {
  size_t answer = 0;
  bool known = false;
  size_t find(std::string_view s, size_t from, char32_t before, uint64_t& steps) {
    if (known && (answer == std::string_view::npos || answer >= from)) return answer;
    known = true;
    for (size_t j = from; j < s.size();) {
      char32_t cp = 0;
      const size_t n = char_at(s, j, cp);
      ++steps;
      if (cp == '\n' || (cp == '$' && !is_unicode_space(before) && before != '\\')) return answer = j;
      before = cp;
      j += n;
    }
    return answer = std::string_view::npos;
  }
};

constexpr std::array<std::string_view, 14> kDisplayEnvironments{
    "math",      "align",      "align*",    "gather",    "gather*",   "flalign",   "flalign*",
    "equation",  "equation*",  "multline",  "multline*", "eqnarray",  "eqnarray*", "displaymath"};
constexpr std::array<std::string_view, 14> kEnvironmentClosers{
    "\\end{math}",      "\\end{align}",      "\\end{align*}",    "\\end{gather}",    "\\end{gather*}",
    "\\end{flalign}",   "\\end{flalign*}",   "\\end{equation}",  "\\end{equation*}", "\\end{multline}",
    "\\end{multline*}", "\\end{eqnarray}",   "\\end{eqnarray*}", "\\end{displaymath}"};

struct SourceLine {
  bool display = false;
  std::string formula;  // Display
  struct Piece {
    bool math = false;
    char32_t ch = 0;
    std::string source;
  };
  std::vector<Piece> pieces;  // Text
};

std::vector<SourceLine> verbatim_lines(std::string_view content) {
  std::vector<SourceLine> lines(1);
  for (size_t i = 0; i < content.size();) {
    char32_t cp = 0;
    i += char_at(content, i, cp);
    if (cp == '\n') {
      lines.emplace_back();
    } else {
      lines.back().pieces.push_back(SourceLine::Piece{false, cp, {}});
    }
  }
  return lines;
}

std::vector<SourceLine> lines_from_segments(const std::vector<TextSegment>& segments) {
  using Kind = TextSegment::Kind;
  std::vector<SourceLine> out;
  SourceLine current;
  bool pending = false;
  for (size_t i = 0; i < segments.size(); ++i) {
    const TextSegment& seg = segments[i];
    if (seg.kind == Kind::Display) {
      if (pending) {
        out.push_back(std::move(current));
        current = SourceLine{};
      }
      SourceLine d;
      d.display = true;
      d.formula = seg.text;
      out.push_back(std::move(d));
      pending = false;
    } else if (seg.kind == Kind::Inline) {
      current.pieces.push_back(SourceLine::Piece{true, kObject, seg.text});
      pending = true;
    } else {
      std::string_view text = seg.text;
      if (i > 0 && segments[i - 1].kind == Kind::Display && text.starts_with('\n')) text.remove_prefix(1);
      if (i + 1 < segments.size() && segments[i + 1].kind == Kind::Display && text.ends_with('\n')) {
        text.remove_suffix(1);
      }
      if (text.empty()) continue;
      for (size_t j = 0; j < text.size();) {
        char32_t cp = 0;
        j += char_at(text, j, cp);
        if (cp == '\n') {
          out.push_back(std::move(current));
          current = SourceLine{};
        } else {
          current.pieces.push_back(SourceLine::Piece{false, cp, {}});
        }
      }
      pending = true;
    }
  }
  if (pending || out.empty()) out.push_back(std::move(current));
  return out;
}

// Small, so that a line's items stay cheap to gather; formulas live beside them.
struct LayoutItem {
  int32_t box = -1;  // index of the formula's box, -1 for a character
  char32_t ch = 0;
  bool is_glyph = false;
  uint16_t glyph = 0;
  float advance = 0.0f;
  uint8_t face = 0;  // face key of the glyph
  static constexpr bool starts_cluster() { return true; }
};

struct Metrics {
  float ascent, descent, gap, size;
};

// A formula's glyphs and rules into the line, from the pen on.
void place_formula(const MathBox& box, float pen, LayoutLine& line) {
  for (PlacedGlyph g : box.glyphs) {
    g.x += pen;
    line.glyphs.push_back(g);
  }
  for (RuleRect r : box.rules) {
    r.x += pen;
    line.rules.push_back(r);
  }
}

LayoutLine build_layout_line(std::span<const LayoutItem> items, const std::vector<MathBox>& boxes, const Metrics& m,
                             float y, float clearance) {
  LayoutLine line;
  float pen = 0.0f;
  float ascent = m.ascent, descent = m.descent;
  for (const LayoutItem& item : items) {
    if (item.is_glyph) {
      line.glyphs.push_back(PlacedGlyph{pen, 0.0f, m.size, 1.0f, item.glyph, item.face});
      utf8_append(line.text, item.ch);
    } else if (item.box >= 0) {
      const MathBox& box = boxes[static_cast<size_t>(item.box)];
      place_formula(box, pen, line);
      utf8_append(line.text, kObject);
      // A formula may reach into the line gap by up to a tenth of an em before it pushes the
      // line apart; no further than the face's own gap, so the box's edges never cut it off.
      const float lent = std::min(0.1f * m.size, m.gap);
      ascent = std::max(ascent, box.ascent + clearance - lent);
      descent = std::max(descent, box.descent + clearance - lent);
    }
    pen += item.advance;
    if (item.ch != ' ') line.width = pen;
  }
  line.y = y;
  line.baseline = y + ascent;
  line.height = ascent + descent + m.gap;
  return line;
}

// Each character is measured in the face that draws it: the box's own, a system face for a
// character it lacks, or the own face's missing-glyph box. Characters stay in logical order,
// each its own glyph: the paragraphs that need shaping or reordering go through shape_paragraph.
std::vector<LayoutItem> text_items(const SourceLine& source, FontFamily family, float size,
                                   std::vector<MathBox>& boxes) {
  std::vector<LayoutItem> items;
  items.reserve(source.pieces.size());
  const auto add_glyph = [&](char32_t ch) {
    const std::optional<FaceGlyph> fg = face_glyph_for(family, ch);
    if (!fg) return;
    const ParsedFace& face = face_of_key(fg->face);
    const float scale = size / static_cast<float>(face.units_per_em);
    if (!items.empty() && items.back().is_glyph && items.back().face == fg->face) {
      items.back().advance += static_cast<float>(face.kerning(items.back().glyph, fg->glyph)) * scale;
    }
    items.push_back(LayoutItem{-1, ch, true, fg->glyph, static_cast<float>(face.advance(fg->glyph)) * scale, fg->face});
  };
  for (const SourceLine::Piece& p : source.pieces) {
    if (p.math) {
      boxes.push_back(layout_formula(p.source, false, family, size));
      items.push_back(LayoutItem{static_cast<int32_t>(boxes.size() - 1), kObject, false, 0, boxes.back().width});
    } else if (p.ch == '\t') {
      for (int k = 0; k < 4; ++k) add_glyph(' ');
    } else {
      add_glyph(p.ch);
    }
  }
  return items;
}

// Breaks a paragraph's items into lines no wider than the wrap width: after the last space that
// fits, or before the item that does not fit when the line has no space. `build(start, end, y)`
// makes the line of the items [start, end).
template <class Item, class Build>
void wrap_items(const std::vector<Item>& items, float wrap, float& y, std::vector<LayoutLine>& out, Build&& build) {
  float width = 0.0f;
  size_t start = 0;
  bool seen_space = false;
  size_t last_space = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const float a = items[k].advance;
    if (items[k].ch == ' ') {
      seen_space = true;
      last_space = k;
    } else if (width + a > wrap && k > start && items[k].starts_cluster()) {
      const size_t b = seen_space && last_space > start ? last_space : k;
      out.push_back(build(start, b, y));
      y += out.back().height;
      size_t next = b;
      while (next < k && items[next].ch == ' ') ++next;
      start = next;
      width = 0.0f;
      for (size_t i = start; i < k; ++i) width += items[i].advance;
      seen_space = false;
    }
    width += a;
  }
  out.push_back(build(start, items.size(), y));
  y += out.back().height;
}

// A paragraph with right-to-left text or a script that needs shaping: its characters in logical
// order, each with the glyphs of the cluster it begins (none for the others of a cluster), and
// the embedding levels that order each wrapped line.
struct ShapedItem {
  int32_t box = -1;     // index of the formula's box, -1 for a character
  char32_t ch = 0;
  uint32_t source = 0;  // the source line's piece it comes from (a tab gives four items)
  bool drawn = false;   // its character belongs to the line's text
  bool head = true;     // begins a cluster (a break may fall before it)
  uint32_t first = 0;   // its glyphs in ShapedParagraph::glyphs
  uint32_t count = 0;
  float advance = 0.0f;
  bool starts_cluster() const { return head; }
};

struct ShapedPlacement {
  float dx = 0.0f;  // from the item's pen, in the unit of the box's size
  float dy = 0.0f;  // positive down
  uint16_t glyph = 0;
  uint8_t face = 0;
};

struct ShapedParagraph {
  std::vector<char32_t> text;
  std::vector<ShapedItem> items;  // one per character of `text`
  std::vector<ShapedPlacement> glyphs;
  ParagraphLevels levels;
};

bool paragraph_needs_shaping(const SourceLine& source) {
  for (const SourceLine::Piece& p : source.pieces) {
    if (needs_shaping(p.ch)) return true;
  }
  return false;
}

ShapedParagraph shape_paragraph(const SourceLine& source, FontFamily family, float size, std::vector<MathBox>& boxes) {
  constexpr uint8_t kNoFace = 0xFF;   // a formula or a character that is left out
  constexpr uint8_t kJoins = 0xFE;    // drawn by nothing, but shaped with its neighbours (a joiner)
  ShapedParagraph p;
  std::vector<uint8_t> faces;
  uint32_t piece_index = 0;
  p.text.reserve(source.pieces.size());
  const auto add_char = [&](char32_t ch) {
    const std::optional<FaceGlyph> fg = face_glyph_for(family, ch);
    uint8_t face = kNoFace;
    if (fg) {
      face = fg->face;
    } else if (ch >= 0xA0) {
      face = kJoins;
    }
    p.text.push_back(ch);
    p.items.push_back(ShapedItem{-1, ch, piece_index, fg.has_value()});
    faces.push_back(face);
  };
  for (const SourceLine::Piece& piece : source.pieces) {
    if (piece.math) {
      boxes.push_back(layout_formula(piece.source, false, family, size));
      p.text.push_back(kObject);
      ShapedItem item{static_cast<int32_t>(boxes.size() - 1), kObject, piece_index, true};
      item.advance = boxes.back().width;
      p.items.push_back(item);
      faces.push_back(kNoFace);
    } else if (piece.ch == '\t') {
      for (int k = 0; k < 4; ++k) add_char(' ');
    } else if (piece.ch >= 0x20 && (piece.ch < 0x7F || piece.ch >= 0xA0)) {
      add_char(piece.ch);
    }  // other control characters draw nothing, whichever face a system lookup finds for them
    ++piece_index;
  }
  // A joiner is shaped in the face of the character before it (else after it).
  for (size_t i = 0; i < faces.size(); ++i) {
    if (faces[i] != kJoins) continue;
    size_t j = i;
    while (j > 0 && faces[j] == kJoins) --j;
    if (faces[j] == kJoins || faces[j] == kNoFace) {
      j = i;
      while (j + 1 < faces.size() && faces[j] == kJoins) ++j;
    }
    faces[i] = faces[j] == kJoins ? kNoFace : faces[j];
  }
  p.levels = paragraph_levels(p.text);
  // Runs of one face, one level and one script (Common characters go with their neighbours).
  std::vector<uint32_t> scripts(p.text.size());
  uint32_t current = 0;
  for (size_t i = 0; i < p.text.size(); ++i) {
    const uint32_t sc = script_of(p.text[i]);
    if (!script_is_common(sc)) current = sc;
    scripts[i] = script_is_common(sc) ? current : sc;
  }
  for (size_t i = p.text.size(); i-- > 0;) {
    if (scripts[i] == 0 && i + 1 < p.text.size()) scripts[i] = scripts[i + 1];
  }
  std::vector<ShapedGlyph> shaped;
  for (size_t i = 0; i < p.text.size();) {
    if (faces[i] == kNoFace) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < p.text.size() && faces[j] == faces[i] && p.levels.levels[j] == p.levels.levels[i] &&
           scripts[j] == scripts[i]) {
      ++j;
    }
    shaped.clear();
    shape_run(faces[i], p.text, i, j - i, p.levels.levels[i] % 2 == 1, shaped);
    const ParsedFace& face = face_of_key(faces[i]);
    const float scale = size / static_cast<float>(face.units_per_em);
    for (size_t k = i; k < j; ++k) p.items[k].head = false;
    uint32_t cluster = UINT32_MAX;
    int32_t pen = 0;
    for (const ShapedGlyph& g : shaped) {
      if (g.cluster >= p.items.size()) continue;
      ShapedItem& item = p.items[g.cluster];
      if (g.cluster != cluster) {
        cluster = g.cluster;
        pen = 0;
        if (item.count == 0) item.first = static_cast<uint32_t>(p.glyphs.size());
        item.head = true;
      }
      // Glyphs of one cluster stand together; one that came apart from its cluster is left out.
      if (item.first + item.count != p.glyphs.size()) continue;
      p.glyphs.push_back(ShapedPlacement{static_cast<float>(pen + g.x_offset) * scale,
                                         -static_cast<float>(g.y_offset) * scale, g.glyph, faces[i]});
      ++item.count;
      item.advance += static_cast<float>(g.advance) * scale;
      pen += g.advance;
    }
    i = j;
  }
  return p;
}

// A wrapped line of a shaped paragraph: the text in logical order, the glyphs in visual order.
LayoutLine build_shaped_line(const ShapedParagraph& p, size_t start, size_t end, const std::vector<MathBox>& boxes,
                             const Metrics& m, float y) {
  LayoutLine line;
  line.visual_order = true;
  for (size_t k = start; k < end; ++k) {
    if (p.items[k].drawn) utf8_append(line.text, p.items[k].ch);
  }
  float pen = 0.0f;
  float ascent = m.ascent, descent = m.descent;
  for (const uint32_t k : line_visual_order(p.levels, start, end - start)) {
    const ShapedItem& item = p.items[k];
    if (item.box >= 0) {
      const MathBox& box = boxes[static_cast<size_t>(item.box)];
      place_formula(box, pen, line);
      const float lent = std::min(0.1f * m.size, m.gap);
      ascent = std::max(ascent, box.ascent - lent);
      descent = std::max(descent, box.descent - lent);
    } else {
      if (item.count > 0) {
        LayoutLine::Cluster cluster{static_cast<uint32_t>(line.glyphs.size()), item.count, {}};
        size_t c = k;
        for (; c < end && (c == k || !p.items[c].head); ++c) {
          if (p.items[c].drawn) utf8_append(cluster.text, p.items[c].ch);
        }
        cluster.source = item.source;
        cluster.source_count = p.items[c - 1].source - item.source + 1;
        cluster.rtl = p.levels.levels[k] % 2 == 1;
        line.clusters.push_back(std::move(cluster));
      }
      for (uint32_t g = item.first; g < item.first + item.count; ++g) {
        const ShapedPlacement& s = p.glyphs[g];
        line.glyphs.push_back(PlacedGlyph{pen + s.dx, s.dy, m.size, 1.0f, s.glyph, s.face});
      }
    }
    pen += item.advance;
    if (item.ch != ' ') line.width = pen;
  }
  line.y = y;
  line.baseline = y + ascent;
  line.height = ascent + descent + m.gap;
  return line;
}

}  // namespace

std::vector<TextSegment> scan_text_segments(std::string_view s, uint64_t* steps_out) {
  uint64_t steps = 0;
  std::vector<TextSegment> out;
  std::string prose;
  ForwardFind dollars{"$$"}, bracket{"\\]"}, paren{"\\)"}, brace{"}"};
  std::array<ForwardFind, 14> closers;
  for (size_t e = 0; e < closers.size(); ++e) closers[e].needle = kEnvironmentClosers[e];
  InlineStop inline_stop;
  const auto emit = [&](TextSegment::Kind kind, std::string_view text) {
    if (!prose.empty()) out.push_back(TextSegment{TextSegment::Kind::Text, std::move(prose)});
    prose.clear();
    out.push_back(TextSegment{kind, std::string(text)});
  };
  using Kind = TextSegment::Kind;
  constexpr size_t npos = std::string_view::npos;
  size_t i = 0;
  while (i < s.size()) {
    ++steps;
    const std::string_view rest = s.substr(i);
    if (rest.size() >= 2) {
      if (rest.starts_with("\\$")) {
        prose += '$';
        i += 2;
        continue;
      }
      if (rest.starts_with("$$")) {
        const size_t close = dollars.find(s, i + 2, steps);
        if (close != npos) {
          const std::string_view between = s.substr(i + 2, close - i - 2);
          steps += between.size();
          if (!blank(between)) {
            emit(Kind::Display, between);
            i = close + 2;
            continue;
          }
        }
      } else if (rest.starts_with("\\[") || rest.starts_with("\\(")) {
        ForwardFind& f = rest[1] == '[' ? bracket : paren;
        const size_t close = f.find(s, i + 2, steps);
        if (close != npos) {
          emit(rest[1] == '[' ? Kind::Display : Kind::Inline, s.substr(i + 2, close - i - 2));
          i = close + 2;
          continue;
        }
      } else if (rest.size() >= 7 && rest.starts_with("\\begin{")) {
        const size_t close = brace.find(s, i + 7, steps);
        if (close != npos) {
          const std::string_view name = s.substr(i + 7, close - i - 7);
          const auto it = std::find(kDisplayEnvironments.begin(), kDisplayEnvironments.end(), name);
          if (it != kDisplayEnvironments.end()) {
            ForwardFind& f = closers[static_cast<size_t>(it - kDisplayEnvironments.begin())];
            const size_t end = f.find(s, i, steps);
            if (end != npos) {
              const size_t stop = end + f.needle.size();
              emit(Kind::Display, s.substr(i, stop - i));
              i = stop;
              continue;
            }
          }
        }
      } else if (rest[0] == '$') {
        char32_t first = 0;
        const size_t n = char_at(s, i + 1, first);
        if (!is_unicode_space(first) && first != '$') {
          const size_t stop = inline_stop.find(s, i + 1 + n, first, steps);
          if (stop != npos && s[stop] == '$') {
            const bool digit_after = stop + 1 < s.size() && s[stop + 1] >= '0' && s[stop + 1] <= '9';
            if (!digit_after) {
              emit(Kind::Inline, s.substr(i + 1, stop - i - 1));
              i = stop + 1;
              continue;
            }
          }
        }
      }
    }
    char32_t cp = 0;
    const size_t n = char_at(s, i, cp);
    prose.append(s.substr(i, n));
    i += n;
  }
  if (!prose.empty()) out.push_back(TextSegment{Kind::Text, std::move(prose)});
  if (steps_out != nullptr) *steps_out += steps;
  return out;
}

MathBox layout_formula(std::string_view source, bool display, FontFamily family, float size) {
  CharCursor c = make_cursor(source);
  std::vector<std::vector<MathItem>> rows(1);
  for (bool done = false; !done;) {
    auto [items, end] = parse_latex_group(c, false);
    for (MathItem& m : items) rows.back().push_back(std::move(m));
    switch (end) {
      case GroupEnd::EndOfInput: done = true; break;
      case GroupEnd::CloseBrace: ++c.pos; break;
      case GroupEnd::RowBreak: rows.emplace_back(); break;
      case GroupEnd::Right:
        read_command_name(c);
        read_delimiter(c);
        break;
      case GroupEnd::End:
        read_command_name(c);
        read_text_argument(c);
        break;
      case GroupEnd::Ampersand:
      case GroupEnd::CloseBracket: break;
    }
  }
  MathItem root;
  if (c.too_deep) {
    // Nested past the cap: shown as its source, character for character.
    rows.clear();
    root = MathItem::text_item(std::string(source), MathClass::Ordinary);
  } else {
    while (rows.size() > 1 && rows.back().empty()) rows.pop_back();
    if (rows.size() == 1) {
      root = rows[0].size() == 1 ? std::move(rows[0][0]) : MathItem::group(std::move(rows[0]));
    } else {
      root.kind = MathItem::Kind::Matrix;
      root.columns = {ColumnAlign::Center};
      root.array = ArrayStyle::Gather;
      for (auto& row : rows) {
        std::vector<MathItem> cell;
        cell.push_back(MathItem::group(std::move(row)));
        root.rows.push_back(std::move(cell));
      }
    }
  }
  const uint8_t face = static_cast<uint8_t>(family);
  const uint8_t fallback = family == FontFamily::Sans ? 1 : 0;
  const GlyphMetrics plus = math_glyph_metrics(face, fallback, '+');
  const GlyphMetrics minus = math_glyph_metrics(face, fallback, 0x2212);
  MathContext ctx;
  ctx.size = size;
  ctx.axis = plus.face == kNoFace ? 0.25f : (plus.y_max + plus.y_min) / 2;
  ctx.rule = minus.face == kNoFace ? 0.05f : std::clamp(minus.y_max - minus.y_min, 0.035f, 0.08f);
  ctx.face = face;
  ctx.fallback_face = fallback;
  MathBox b = layout_math_box(ctx, root, display ? MathStyle::Display : MathStyle::Text);
  b.ascent = std::max(b.ascent, 0.0f);
  b.descent = std::max(b.descent, 0.0f);
  return b;
}

TextLayout layout_text_box(const TextBox& box, bool latex) {
  const FontFamily family = box.font == FontFamily::Mono ? FontFamily::Mono : FontFamily::Sans;
  const ParsedFace& face = ensure_builtin_face(family);
  const float scale = box.size / static_cast<float>(face.units_per_em);
  const Metrics m{static_cast<float>(face.ascender) * scale, -static_cast<float>(face.descender) * scale,
                  static_cast<float>(face.line_gap) * scale, box.size};
  const float wrap = std::fmax(box.wrap_width, box.size);

  const std::vector<SourceLine> sources =
      latex ? lines_from_segments(scan_text_segments(box.content)) : verbatim_lines(box.content);
  TextLayout out;
  out.ascent = m.ascent;
  out.line_height = m.ascent + m.descent + m.gap;
  float y = 0.0f;
  // The lines of right-to-left paragraphs, which end at the right end of the widest prose line
  // once all are known.
  std::vector<size_t> rtl_lines;
  float widest_prose = 0.0f;
  for (const SourceLine& source : sources) {
    if (source.display) {
      const std::vector<MathBox> boxes{layout_formula(source.formula, true, family, box.size)};
      const LayoutItem item{0, kObject, false, 0, boxes[0].width};
      LayoutLine line = build_layout_line(std::span(&item, 1), boxes, m, y, 0.25f * box.size);
      float off = (wrap - boxes[0].width) / 2;
      if (!(off > 0.0f)) off = 0.0f;
      for (PlacedGlyph& g : line.glyphs) g.x += off;
      for (RuleRect& r : line.rules) r.x += off;
      line.width += off;
      line.indent = off;
      y += line.height;
      out.lines.push_back(std::move(line));
    } else {
      std::vector<MathBox> boxes;
      if (paragraph_needs_shaping(source)) {
        const ShapedParagraph p = shape_paragraph(source, family, box.size, boxes);
        const size_t first = out.lines.size();
        wrap_items(p.items, wrap, y, out.lines,
                   [&](size_t start, size_t end, float at) { return build_shaped_line(p, start, end, boxes, m, at); });
        if (p.levels.base == 1) {
          for (size_t l = first; l < out.lines.size(); ++l) rtl_lines.push_back(l);
        }
        for (size_t l = first; l < out.lines.size(); ++l) widest_prose = std::fmax(widest_prose, out.lines[l].width);
      } else {
        const std::vector<LayoutItem> items = text_items(source, family, box.size, boxes);
        const size_t first = out.lines.size();
        wrap_items(items, wrap, y, out.lines, [&](size_t start, size_t end, float at) {
          return build_layout_line(std::span(items).subspan(start, end - start), boxes, m, at, 0.0f);
        });
        for (size_t l = first; l < out.lines.size(); ++l) widest_prose = std::fmax(widest_prose, out.lines[l].width);
      }
    }
  }
  for (const size_t l : rtl_lines) {
    LayoutLine& line = out.lines[l];
    const float off = widest_prose - line.width;
    if (!(off > 0.0f)) continue;
    for (PlacedGlyph& g : line.glyphs) g.x += off;
    for (RuleRect& r : line.rules) r.x += off;
    line.width += off;
    line.indent = off;
  }
  return out;
}

namespace {

// The character that reaches each glyph of the Sans face among those a shaped line can turn
// into (the first, lowest, wins): Latin and punctuation for mirrored brackets, the Hebrew and
// Arabic letters for their plain forms, the presentation forms for the joined ones.
const std::unordered_map<uint16_t, char32_t>& sans_glyph_chars() {
  static const std::unordered_map<uint16_t, char32_t> chars = [] {
    std::unordered_map<uint16_t, char32_t> m;
    const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
    constexpr std::pair<char32_t, char32_t> kRanges[] = {
        {0x20, 0x7E}, {0xA0, 0x24F}, {0x590, 0x8FF}, {0x2000, 0x206F}, {0x2190, 0x22FF}, {0xFB1D, 0xFEFC}};
    for (const auto& [lo, hi] : kRanges) {
      for (char32_t ch = lo; ch <= hi; ++ch) {
        const uint16_t g = face.glyph_index(ch);
        if (g != 0) m.emplace(g, ch);
      }
    }
    return m;
  }();
  return chars;
}

}  // namespace

namespace {

bool any_needs_shaping(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    i += char_at(text, i, cp);
    if (needs_shaping(cp)) return true;
  }
  return false;
}

TextLayout unwrapped_layout(std::string_view text) {
  return layout_text_box(TextBox{std::string(text), 1.0f, FontFamily::Sans, std::numeric_limits<float>::max()}, false);
}

std::vector<VisualCluster> clusters_of(const LayoutLine& line) {
  const auto& chars = sans_glyph_chars();
  std::vector<VisualCluster> out;
  out.reserve(line.clusters.size());
  for (const LayoutLine::Cluster& c : line.clusters) {
    VisualCluster v{{}, c.source, c.source_count, c.rtl};
    const PlacedGlyph& g = line.glyphs[c.first];
    const auto it = c.count == 1 && g.family == 0 ? chars.find(g.glyph) : chars.end();
    if (it != chars.end()) {
      utf8_append(v.shown, it->second);
    } else {
      v.shown = c.text;
    }
    // A tab's four spaces are one character of the line.
    if (!out.empty() && out.back().start == v.start && out.back().count == v.count) {
      out.back().shown += v.shown;
      continue;
    }
    out.push_back(std::move(v));
  }
  return out;
}

}  // namespace

std::string visual_text(std::string_view text) {
  if (!any_needs_shaping(text)) return std::string(text);
  const TextLayout layout = unwrapped_layout(text);
  std::string out;
  for (size_t l = 0; l < layout.lines.size(); ++l) {
    const LayoutLine& line = layout.lines[l];
    if (l > 0) out.push_back('\n');
    if (!line.visual_order) {
      out += line.text;
      continue;
    }
    for (const VisualCluster& c : clusters_of(line)) out += c.shown;
  }
  return out;
}

std::vector<VisualCluster> visual_clusters(std::string_view line) {
  if (!any_needs_shaping(line) || line.find('\n') != std::string_view::npos) return {};
  const TextLayout layout = unwrapped_layout(line);
  if (layout.lines.size() != 1 || !layout.lines[0].visual_order) return {};
  return clusters_of(layout.lines[0]);
}

float widest_line(const TextLayout& layout) {
  float w = 0.0f;
  for (const LayoutLine& l : layout.lines) w = std::fmax(w, l.width);
  return w;
}

TextLayoutMetrics BuiltinTextLayouter::layout_text_box(const TextBox& box, bool typeset) const {
  const TextLayout laid = tavrin::layout_text_box(box, typeset);
  TextLayoutMetrics out;
  out.ascent = laid.ascent;
  out.line_height = laid.line_height;
  out.lines.reserve(laid.lines.size());
  for (const LayoutLine& l : laid.lines) out.lines.push_back(TextLineMetrics{l.width, l.y, l.height, l.indent});
  return out;
}

}  // namespace tavrin
