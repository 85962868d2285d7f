/*
 * Recursive layout of a formula. layout_math_box picks a builder by the item's kind; the builder
 * lays out its children through the same function, then merges them into one box with append_box
 * at offsets it computes. Lists go through layout_math_list, which settles the atom classes first
 * and then adds the spaces between them. Coordinates are relative to a box's left edge and
 * baseline with y growing downward, so raising something takes a negative offset. append_box
 * leaves the parent's width alone, so a builder has to set it itself.
 */
#include "text/math_layout.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "media/builtin_faces.h"

namespace tavrin {
namespace {

using K = MathItem::Kind;

// A value other than 1 selects the sans face.
const ParsedFace& face_of(uint8_t f) { return ensure_builtin_face(f == 1 ? FontFamily::Mono : FontFamily::Sans); }

// The replacement tried when neither face has a character; 0 for none.
char32_t substitute(char32_t ch) {
  // Replacements are not chained: math_glyph_metrics looks the result up once, so a character
  // needing a second step has to be handled there.
  switch (ch) {
    case 0x02D9: case 0x22C5: return 0x00B7;
    case 0x03D1: return 0x03B8;
    case 0x03D5: return 0x03C6;
    case 0x03D6: return 0x03C0;
    case 0x03F5: return 0x03B5;
    case 0x2026: return '.';
    case 0x2032: return '\'';
    case 0x2102: return 'C';
    case 0x2115: return 'N';
    case 0x211A: return 'Q';
    case 0x211D: return 'R';
    case 0x2124: return 'Z';
    case 0x2210: return 0x220F;
    case 0x2212: return '-';
    case 0x2217: return '*';
    case 0x2225: return 0x2016;
    case 0x2016: return '|';
    case 0x222C: case 0x222D: case 0x222E: return 0x222B;
    case 0x2254: return '=';
    case 0x22EE: return ':';
    default: return 0;
  }
}

// The face (0 or 1) and glyph of the first face that maps the character.
bool find_glyph(uint8_t face, uint8_t fallback, char32_t ch, uint8_t& found, uint16_t& glyph) {
  // Glyph 0 is the font's missing glyph, so it counts as not mapped.
  for (uint8_t f : {face, fallback}) {
    const uint16_t g = face_of(f).glyph_index(ch);
    if (g != 0) {
      found = f;
      glyph = g;
      return true;
    }
  }
  // `found` and `glyph` keep their old values here, so the caller must test the result first.
  return false;
}

// Em size in a given style: 20 at the Script scale of 0.72 gives 14.4.
float style_s(const MathContext& ctx, MathStyle st) { return ctx.size * style_scale(st); }

// The style of a numerator or denominator, one step down; ScriptScript is the floor.
MathStyle smaller(MathStyle st) {
  switch (st) {
    case MathStyle::Display: return MathStyle::Text;
    case MathStyle::Text: return MathStyle::Script;
    default: return MathStyle::ScriptScript;
  }
}
// Scripts skip a step that fractions take: Display goes straight to Script, not to Text.
MathStyle script_style(MathStyle st) {
  return st == MathStyle::Display || st == MathStyle::Text ? MathStyle::Script : MathStyle::ScriptScript;
}

// Carries a width and nothing to draw. append_box ignores such a box, so the caller must advance
// its pen by the width.
MathBox empty_box(float width) {
  MathBox b;
  b.width = width;
  return b;
}

// Null means the item takes no part in class spacing. Scripts take the class of their nucleus, so
// a relation with a subscript is still spaced as a relation; a nucleus without a class counts as
// Ordinary.
std::optional<MathClass> item_class(const MathItem& m) {
  switch (m.kind) {
    case K::Symbol: case K::Text: case K::SizedDelimiter: return m.cls;
    case K::Operator: return MathClass::Operator;
    case K::Scripts: return item_class(*m.first).value_or(MathClass::Ordinary);
    case K::Space: return std::nullopt;
    default: return MathClass::Ordinary;
  }
}

// Class spaces in em for display and text styles, [previous][next].
constexpr float kSpaces[7][7] = {
    {0, 1 / 6.f, 2 / 9.f, 5 / 18.f, 0, 0, 0},
    {1 / 6.f, 1 / 6.f, 2 / 9.f, 5 / 18.f, 0, 0, 0},
    {2 / 9.f, 2 / 9.f, 2 / 9.f, 2 / 9.f, 2 / 9.f, 2 / 9.f, 2 / 9.f},
    {5 / 18.f, 5 / 18.f, 2 / 9.f, 0, 5 / 18.f, 0, 0},
    {0, 0, 2 / 9.f, 0, 0, 0, 0},
    {0, 1 / 6.f, 2 / 9.f, 5 / 18.f, 0, 0, 0},
    {1 / 6.f, 1 / 6.f, 2 / 9.f, 5 / 18.f, 1 / 6.f, 1 / 6.f, 1 / 6.f},
};

// Space in em between two neighbours. The table is indexed by enum value, so its rows and columns
// must follow the order of MathClass: Ordinary before Relation reads [0][3], 5/18 em.
float class_space(MathClass prev, MathClass next, MathStyle st) {
  if (st == MathStyle::Display || st == MathStyle::Text) {
    return kSpaces[static_cast<int>(prev)][static_cast<int>(next)];
  }
  using C = MathClass;
  // In the two script styles just the thin space around operators survives; relations and binaries
  // close up.
  const bool spaced = ((prev == C::Ordinary || prev == C::Close) && next == C::Operator) ||
                      (prev == C::Operator && (next == C::Ordinary || next == C::Operator));
  return spaced ? 1 / 6.f : 0.0f;
}

MathBox layout_fraction(const MathContext& ctx, const MathItem& m, MathStyle style) {
  // An explicit style on the fraction replaces the surrounding one for the gaps and the rule too,
  // not just for the parts.
  const MathStyle es = m.style == 0 ? MathStyle::Display : m.style == 1 ? MathStyle::Text : style;
  const float s = style_s(ctx, es);
  const MathBox num = layout_math_box(ctx, *m.first, smaller(es));
  const MathBox den = layout_math_box(ctx, *m.second, smaller(es));
  const float gap = (es == MathStyle::Display ? 0.16f : 0.1f) * s;
  const float pad = 0.12f * s;
  const float axis = ctx.axis * s;
  const float half = m.rule ? ctx.rule * s / 2 : 0.0f;
  const float w = std::max(num.width, den.width) + 2 * pad;
  MathBox out;
  // Gaps are measured from the rule, which is centred on the axis. With s = 10, axis 0.25, rule
  // 0.05 and a gap of 1, the rule spans -2.75 to -2.25, the numerator's bottom lands at -3.75 and
  // the denominator's top at -1.25.
  append_box(out, num, (w - num.width) / 2, -(gap + axis + half + num.descent));
  append_box(out, den, (w - den.width) / 2, gap + half - axis + den.ascent);
  if (m.rule) {
    // The bar stops 0.06 em short of both box edges, so the bars of two adjacent fractions do not
    // run together.
    const RuleRect bar{0.06f * s, -(axis + half), w - 0.12f * s, ctx.rule * s};
    out.rules.push_back(bar);
    // A rule pushed directly bypasses append_box, so the extents have to be widened by hand.
    out.ascent = std::max(out.ascent, -bar.y);
    out.descent = std::max(out.descent, bar.y + bar.height);
  }
  out.width = w;
  return out;
}

MathBox layout_radical(const MathContext& ctx, const MathItem& m, MathStyle style) {
  const float s = style_s(ctx, style);
  const MathBox r = layout_math_box(ctx, *m.first, style);
  const GlyphMetrics sign = math_glyph_metrics(ctx.face, ctx.fallback_face, 0x221A);
  // With no glyph for the sign the radicand is returned alone, without bar or index.
  if (sign.face == kNoFace) return r;
  const float t = ctx.rule * s;
  const float c = (style == MathStyle::Display ? 0.15f : 0.1f) * s;
  // Height of the bar's top above the baseline. The minimum of 0.45 em keeps the sign from
  // collapsing over a low or empty radicand. With s = 10 in text style and an ascent of 7 this is
  // 7 + 1 + 2 * 0.5 = 9.
  const float h = std::max(r.ascent, 0.45f * s) + c + 2 * t;
  const float d = std::max(r.descent, 0.05f * s);
  const float total = h + d;
  // The sign is stretched to cover the radicand but not shrunk below its natural height.
  const float k = std::max(1.0f, total / ((sign.y_max - sign.y_min) * s));
  MathBox out;
  float kern = 0.0f;
  if (m.sup) {
    const MathBox index = layout_math_box(ctx, *m.sup, MathStyle::ScriptScript);
    // The index may overlap the left 55% of the sign; just the excess width pushes the sign to the
    // right.
    kern = std::max(0.0f, index.width - 0.55f * sign.x_max * s);
    // Puts the bottom of the index 60% of the way up from the foot of the radical: with h = 9 and
    // d = 2 that is 0.6 * 11 - 2 = 4.6 above the baseline.
    append_box(out, index, 0.0f, -(0.6f * total - d) - index.descent);
  }
  MathBox sign_box;
  // The offset brings the top of the stretched glyph exactly to -h, where the bar starts. The
  // stretch is vertical, so horizontal measures below leave out k.
  sign_box.glyphs.push_back(PlacedGlyph{0.0f, sign.y_max * s * k - h, s, k, sign.glyph, sign.face});
  sign_box.ascent = std::max(0.0f, h);
  sign_box.descent = std::max(0.0f, -sign.y_min * s * k + (sign.y_max * s * k - h));
  append_box(out, sign_box, kern, 0.0f);
  const float b = kern + sign.x_max * s;
  const float rx = b + 0.06f * s;
  append_box(out, r, rx, 0.0f);
  // The bar begins one rule thickness inside the sign's right edge, so no gap shows at the joint,
  // and ends 0.06 em past the radicand.
  const float bar_w = rx + r.width + 0.06f * s - (b - t);
  if (bar_w > 0) {
    out.rules.push_back(RuleRect{b - t, -h, bar_w, t});
    out.ascent = std::max(out.ascent, h);
  }
  out.width = rx + r.width + 0.06f * s + 0.04f * s;
  return out;
}

// Works in place on the base's own box, so the base keeps its position and the accent is added
// around it.
MathBox layout_accent(const MathContext& ctx, const MathItem& m, MathStyle style) {
  const float s = style_s(ctx, style);
  MathBox out = layout_math_box(ctx, *m.first, style);
  const float bw = out.width;
  const float t = ctx.rule * s;
  if (m.ch == kAccentBarOver || m.ch == kAccentBarUnder) {
    // The bar is inset by 0.02 em on both sides; a base too narrow to leave any length gets none.
    if (bw - 0.04f * s > 0) {
      // `top` is the rule's upper edge. The rule extends downward from it, so the bar above has to
      // add its own thickness to keep the clearance.
      const float top = m.ch == kAccentBarOver ? -(std::max(out.ascent, 0.45f * s) + 0.12f * s + t)
                                               : out.descent + 0.1f * s;
      out.rules.push_back(RuleRect{0.02f * s, top, bw - 0.04f * s, t});
      out.ascent = std::max(out.ascent, -top);
      out.descent = std::max(out.descent, top + t);
    }
    return out;
  }
  const GlyphMetrics g = math_glyph_metrics(ctx.face, ctx.fallback_face, m.ch);
  if (g.face == kNoFace) return out;
  const float a = (m.ch == 0x2192 ? 0.8f : 1.0f) * s;
  const MathBox accent = glyph_box(m.ch, ctx.face, ctx.fallback_face, a);
  // Centres the accent's ink, not its advance, over the base; an accent glyph may have its ink
  // well off the middle of its advance.
  const float x = bw / 2 - (g.x_min + g.x_max) / 2 * a;
  // Subtracting y_min cancels the height at which the font draws the accent, so its ink starts
  // 0.06 em above the base, or above 0.45 em for a low base.
  const float lift = std::max(out.ascent, 0.45f * s) + 0.06f * s - g.y_min * a;
  append_box(out, accent, x, -lift);
  // The base's width stands, so a wider accent overhangs without pushing its neighbours away.
  out.width = bw;
  return out;
}

MathBox layout_delimited(const MathContext& ctx, const MathItem& m, MathStyle style) {
  const float s = style_s(ctx, style);
  const MathBox inner = layout_math_box(ctx, *m.first, style);
  const float a = ctx.axis * s;
  // Delimiters are centred on the axis, so the side reaching farther from it decides for both.
  // With s = 10, an axis of 2.5, ascent 12 and descent 3, the reaches are 9.5 and 5.5, giving 2 *
  // 9.5 + 1 = 20.
  const float h = 2 * std::max(inner.ascent - a, inner.descent + a) + 0.1f * s;
  const auto delimiter = [&](const std::optional<char32_t>& d) {
    // An absent delimiter still leaves a blank of 0.12 em.
    return d ? stretched_glyph_box(*d, ctx.face, ctx.fallback_face, s, h, a) : empty_box(0.12f * s);
  };
  MathBox out;
  float x = 0.0f;
  const MathBox l = delimiter(m.left);
  append_box(out, l, x, 0.0f);
  x += l.width;
  append_box(out, inner, x, 0.0f);
  x += inner.width;
  const MathBox r = delimiter(m.right);
  append_box(out, r, x, 0.0f);
  out.width = x + r.width;
  return out;
}

MathBox layout_scripts(const MathContext& ctx, const MathItem& m, MathStyle style) {
  const float s = style_s(ctx, style);
  const MathBox base = layout_math_box(ctx, *m.first, style);
  const MathStyle ss = script_style(style);
  std::optional<MathBox> sub, sup;
  if (m.sub) sub = layout_math_box(ctx, *m.sub, ss);
  if (m.sup) sup = layout_math_box(ctx, *m.sup, ss);
  const float subw = sub ? sub->width : 0.0f;
  const float supw = sup ? sup->width : 0.0f;
  const MathItem& b = *m.first;
  // Auto limits go above and below in Display style and to the side elsewhere. A nucleus that is
  // not an Operator gets side scripts whatever its `limits` says.
  const bool limits = b.kind == K::Operator &&
                      (b.limits == LimitsMode::Limits || (b.limits == LimitsMode::Auto && style == MathStyle::Display));
  MathBox out;
  if (limits) {
    // The widest part sets the width and the others are centred in it, so long limits push the
    // neighbours apart.
    const float w = std::max({0.0f, base.width, subw, supw});
    const float g = 0.12f * s;
    append_box(out, base, (w - base.width) / 2, 0.0f);
    if (sup) append_box(out, *sup, (w - supw) / 2, -(base.ascent + g + sup->descent));
    if (sub) append_box(out, *sub, (w - subw) / 2, g + base.descent + sub->ascent);
    out.width = w;
    return out;
  }
  // u is how far the superscript's baseline rises, v how far the subscript's drops. Both follow
  // the base's extents with a minimum; u also keeps the superscript's bottom 0.22 em above the
  // baseline, and v keeps the subscript's top at most 0.5 em above it.
  float u = std::max(base.ascent - 0.35f * s, 0.38f * s);
  if (sup) u = std::max(u, sup->descent + 0.22f * s);
  float v = std::max(base.descent - 0.1f * s, 0.2f * s);
  if (sub) v = std::max(v, sub->ascent - 0.5f * s);
  if (sub && sup) {
    // Vertical distance between the two scripts, negative when they overlap. Just the subscript
    // gives way: with s = 10, a superscript bottom at 2.2 and a subscript top at 5, the gap is
    // -2.8 and v grows by 4.3, leaving 1.5.
    const float gap = (u - sup->descent) - (sub->ascent - v);
    if (gap < 0.15f * s) v += 0.15f * s - gap;
  }
  append_box(out, base, 0.0f, 0.0f);
  if (sup) append_box(out, *sup, base.width, -u);
  if (sub) append_box(out, *sub, base.width, v);
  out.width = base.width + std::max(subw, supw) + 0.04f * s;
  return out;
}

MathBox layout_matrix(const MathContext& ctx, const MathItem& m, MathStyle style) {
  const float s = style_s(ctx, style);
  const bool boxed_style = m.array == ArrayStyle::Matrix || m.array == ArrayStyle::Cases;
  // Cells of Matrix and Cases drop from Display to Text; Align and Gather rows keep full display
  // size.
  const MathStyle cell_style = boxed_style && style == MathStyle::Display ? MathStyle::Text : style;
  std::vector<std::vector<MathBox>> cells(m.rows.size());
  size_t ncols = m.columns.size();
  // Rows may be ragged and may hold more cells than there are declared columns, so the longest one
  // counts.
  for (const auto& row : m.rows) ncols = std::max(ncols, row.size());
  std::vector<float> col_w(ncols, 0.0f);
  std::vector<float> row_asc(m.rows.size()), row_desc(m.rows.size());
  for (size_t r = 0; r < m.rows.size(); ++r) {
    // Minimum extents give rows of low or empty cells a normal line height.
    row_asc[r] = 0.7f * s;
    row_desc[r] = 0.25f * s;
    for (size_t j = 0; j < m.rows[r].size(); ++j) {
      const MathItem& cell = m.rows[r][j];
      // In Align an odd column continues the formula of the cell to its left. Starting it as if
      // after an Ordinary atom gives a leading "=" its 5/18 em on the left and keeps a leading
      // binary operator binary.
      const bool after = m.array == ArrayStyle::Align && j % 2 == 1;
      MathBox b = cell.kind == K::Group ? layout_math_list(ctx, cell.items, cell_style, after)
                                        : layout_math_list(ctx, std::span<const MathItem>(&cell, 1), cell_style, after);
      col_w[j] = std::max(col_w[j], b.width);
      row_asc[r] = std::max(row_asc[r], b.ascent);
      row_desc[r] = std::max(row_desc[r], b.descent);
      cells[r].push_back(std::move(b));
    }
  }
  const float margin = boxed_style ? 0.15f * s : 0.0f;
  std::vector<float> col_x(ncols, 0.0f);
  float x = margin;
  for (size_t j = 0; j < ncols; ++j) {
    if (j > 0) {
      float gap = 0.9f * s;
      if (m.array == ArrayStyle::Cases) gap = 1.0f * s;
      // Align columns come in pairs: no gap inside a pair, 1.5 em between pairs.
      if (m.array == ArrayStyle::Align) gap = j % 2 == 1 ? 0.0f : 1.5f * s;
      x += col_w[j - 1] + gap;
    }
    col_x[j] = x;
  }
  // The test for zero columns is needed because back() on an empty vector is undefined.
  const float width = ncols == 0 ? 2 * margin : col_x.back() + col_w.back() + margin;
  const float row_gap = boxed_style ? 0.2f * s : 0.35f * s;
  float total = 0.0f;
  for (size_t r = 0; r < m.rows.size(); ++r) total += row_asc[r] + row_desc[r] + (r > 0 ? row_gap : 0.0f);
  // Centres the whole grid on the math axis.
  const float top = -(ctx.axis * s + total / 2);
  MathBox out;
  float bottom = top;
  for (size_t r = 0; r < m.rows.size(); ++r) {
    const float baseline = bottom + (r > 0 ? row_gap : 0.0f) + row_asc[r];
    for (size_t j = 0; j < cells[r].size(); ++j) {
      // Columns beyond the declared ones are centred.
      const ColumnAlign align = j < m.columns.size() ? m.columns[j] : ColumnAlign::Center;
      const float f = align == ColumnAlign::Left ? 0.0f : align == ColumnAlign::Right ? 1.0f : 0.5f;
      append_box(out, cells[r][j], col_x[j] + (col_w[j] - cells[r][j].width) * f, baseline);
    }
    bottom = baseline + row_desc[r];
  }
  // Replaces the extents gathered by append_box, which miss the minimum heights of rows with
  // little or no ink. With a total of 24 and an axis of 2.5, top is -14.5, so the ascent is 14.5
  // and the descent 9.5.
  out.ascent = -top;
  out.descent = total + top;
  out.width = width;
  return out;
}

// The nucleus must be a Symbol, which layout_math_box checks before the call.
MathBox large_operator(const MathContext& ctx, const MathItem& nucleus, MathStyle style) {
  const float s = style_s(ctx, style);
  const bool display = style == MathStyle::Display;
  const char32_t ch = nucleus.ch;
  // Integral signs are stretched to a target height; other operators grow by font size alone,
  // since a height of 0 leaves the stretch at 1.
  if (ch >= 0x222B && ch <= 0x222E) {
    MathBox b = stretched_glyph_box(ch, ctx.face, ctx.fallback_face, (display ? 1.1f : 1.0f) * s,
                                    (display ? 2.2f : 1.3f) * s, ctx.axis * s);
    // Extra room keeps side scripts and the next atom off the sign.
    b.width += 0.1f * s;
    return b;
  }
  return stretched_glyph_box(ch, ctx.face, ctx.fallback_face, (display ? 1.6f : 1.15f) * s, 0.0f, ctx.axis * s);
}

struct MetricsKey {
  uint8_t face;
  uint16_t glyph;
};

}  // namespace

float style_scale(MathStyle style) {
  // Indexed by enum value, so the order must match MathStyle.
  static constexpr float kScales[4] = {1.0f, 1.0f, 0.72f, 0.56f};
  return kScales[static_cast<int>(style)];
}

// Tries the character in both faces before its substitute in both, so a real glyph in the fallback
// face beats a replacement in the preferred one. The returned face may thus differ from the one
// asked for, and callers must place the glyph with that face.
GlyphMetrics math_glyph_metrics(uint8_t face, uint8_t fallback_face, char32_t ch) {
  uint8_t found = kNoFace;
  uint16_t glyph = 0;
  if (!find_glyph(face, fallback_face, ch, found, glyph)) {
    char32_t sub = substitute(ch);
    if (sub == 0 || !find_glyph(face, fallback_face, sub, found, glyph)) {
      // The double bar falls back once more, to a single one.
      if (ch != 0x2225 || !find_glyph(face, fallback_face, '|', found, glyph)) return GlyphMetrics{};
    }
  }
  thread_local std::unordered_map<uint32_t, GlyphMetrics> cache;
  // Keyed by what was found, not by the character, so characters that resolve to the same glyph
  // share an entry. The face sits above the 16 glyph bits: face 1, glyph 5 gives 65541.
  const uint32_t key = uint32_t{found} << 16 | glyph;
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const ParsedFace& f = face_of(found);
  const float em = static_cast<float>(f.units_per_em);
  const GlyphBounds b = f.bounds(glyph);
  GlyphMetrics m{glyph, found, static_cast<float>(f.advance(glyph)) / em, b.x_min / em, b.x_max / em, b.y_max / em,
                 b.y_min / em};
  cache.emplace(key, m);
  return m;
}

MathBox glyph_box(char32_t ch, uint8_t face, uint8_t fallback_face, float size) {
  const GlyphMetrics g = math_glyph_metrics(face, fallback_face, ch);
  if (g.face == kNoFace) return empty_box(0.0f);
  MathBox b;
  b.glyphs.push_back(PlacedGlyph{0.0f, 0.0f, size, 1.0f, g.glyph, g.face});
  b.width = g.advance * size;
  // Clamped at the baseline: a glyph lying wholly below it has ascent 0, not a negative one.
  b.ascent = std::max(0.0f, g.y_max * size);
  b.descent = std::max(0.0f, -g.y_min * size);
  return b;
}

// Stretches a glyph vertically to at least `height` and centres its ink `axis_shift` above the
// baseline. The advance is not stretched.
MathBox stretched_glyph_box(char32_t ch, uint8_t face, uint8_t fallback_face, float size, float height,
                            float axis_shift) {
  const GlyphMetrics g = math_glyph_metrics(face, fallback_face, ch);
  if (g.face == kNoFace) return empty_box(0.0f);
  // The height in em first: the glyph's height times a size below the normal floats is 0.
  const float k = std::max(1.0f, height / size / std::max(g.y_max - g.y_min, 0.001f));
  // Moves the stretched ink's centre to the axis. With size 10, y_max 0.8, y_min -0.2, k = 2 and
  // an axis of 2.5, the centre is at 6, so the glyph moves down 3.5 and spans 12.5 above to 7.5
  // below.
  const float dy = size * (g.y_max + g.y_min) / 2 * k - axis_shift;
  MathBox b;
  b.glyphs.push_back(PlacedGlyph{0.0f, dy, size, k, g.glyph, g.face});
  b.width = g.advance * size;
  b.ascent = std::max(0.0f, g.y_max * size * k - dy);
  b.descent = std::max(0.0f, -g.y_min * size * k + dy);
  return b;
}

// Merges a child, shifted by dx and dy, into the parent. Glyphs and rules are copied, so the child
// stays usable.
void append_box(MathBox& parent, const MathBox& child, float dx, float dy) {
  // A box with nothing to draw does not contribute its ascent or descent either.
  if (child.glyphs.empty() && child.rules.empty()) return;
  for (PlacedGlyph g : child.glyphs) {
    g.x += dx;
    g.y += dy;
    parent.glyphs.push_back(g);
  }
  for (RuleRect r : child.rules) {
    r.x += dx;
    r.y += dy;
    parent.rules.push_back(r);
  }
  // A positive dy moves the child down, which lowers its ascent and raises its descent by the same
  // amount.
  parent.ascent = std::max(parent.ascent, child.ascent - dy);
  parent.descent = std::max(parent.descent, child.descent + dy);
}

MathBox layout_math_list(const MathContext& ctx, std::span<const MathItem> items, MathStyle style,
                         bool after_ordinary) {
  const float s = style_s(ctx, style);
  // Raw classes, then the binary reclassification.
  std::vector<std::optional<MathClass>> cls(items.size());
  for (size_t i = 0; i < items.size(); ++i) cls[i] = item_class(items[i]);
  std::vector<std::optional<MathClass>> raw = cls;
  std::optional<MathClass> prev;
  if (after_ordinary) prev = MathClass::Ordinary;
  // The next classed item's raw class after each index, found by one backward pass.
  std::vector<std::optional<MathClass>> next_raw(items.size());
  std::optional<MathClass> seen;
  for (size_t i = items.size(); i-- > 0;) {
    next_raw[i] = seen;
    if (raw[i]) seen = raw[i];
  }
  using C = MathClass;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!cls[i]) continue;
    if (*cls[i] == C::Binary) {
      // A binary operator lacking an operand on either side is set as Ordinary, without binary
      // spacing. In "a+-b" the "+" stays Binary and the "-" after it becomes Ordinary. The left
      // test sees the already adjusted class, the right one the raw class.
      if (!prev || *prev == C::Operator || *prev == C::Binary || *prev == C::Relation || *prev == C::Open ||
          *prev == C::Punctuation) {
        cls[i] = C::Ordinary;
      } else if (!next_raw[i] || *next_raw[i] == C::Relation || *next_raw[i] == C::Close ||
                 *next_raw[i] == C::Punctuation) {
        cls[i] = C::Ordinary;
      }
    }
    prev = cls[i];
  }
  MathBox out;
  float pen = 0.0f;
  prev.reset();
  // The second pass must start from the same state as the first, or classes and spaces would
  // disagree.
  if (after_ordinary) prev = C::Ordinary;
  for (size_t i = 0; i < items.size(); ++i) {
    if (cls[i]) {
      // Items without a class leave `prev` alone, so an explicit space adds to the class space of
      // the atoms around it and does not replace it.
      if (prev) pen += class_space(*prev, *cls[i], style) * s;
      prev = cls[i];
    }
    const MathBox b = layout_math_box(ctx, items[i], style);
    append_box(out, b, pen, 0.0f);
    pen += b.width;
  }
  out.width = pen;
  return out;
}

MathBox layout_math_box(const MathContext& ctx, const MathItem& item, MathStyle style) {
  const float s = style_s(ctx, style);
  switch (item.kind) {
    case K::Symbol: return glyph_box(item.ch, ctx.face, ctx.fallback_face, s);
    case K::Text: {
      MathBox out;
      float pen = 0.0f;
      // Text is set character by character by plain advances, with no shaping or kerning.
      const CharCursor chars = make_cursor(item.text);
      for (char32_t ch : chars.chars) {
        const MathBox g = glyph_box(ch, ctx.face, ctx.fallback_face, s);
        append_box(out, g, pen, 0.0f);
        pen += g.width;
      }
      out.width = pen;
      return out;
    }
    case K::Group: return layout_math_list(ctx, item.items, style, false);
    case K::Space: return empty_box(item.em * s);
    case K::Operator:
      // A named or composite operator is drawn like its nucleus; its Operator kind still matters
      // for spacing and limits.
      if (!item.large || item.first->kind != K::Symbol) return layout_math_box(ctx, *item.first, style);
      return large_operator(ctx, *item.first, style);
    case K::SizedDelimiter:
      // A size of 2 at s = 10 asks for a height of 17; the glyph's natural height is the minimum.
      return stretched_glyph_box(item.ch, ctx.face, ctx.fallback_face, s, item.size * s * 0.85f, ctx.axis * s);
    case K::Fraction: return layout_fraction(ctx, item, style);
    case K::Radical: return layout_radical(ctx, item, style);
    case K::Accent: return layout_accent(ctx, item, style);
    case K::Delimited: return layout_delimited(ctx, item, style);
    case K::Scripts: return layout_scripts(ctx, item, style);
    case K::Matrix: return layout_matrix(ctx, item, style);
  }
  return MathBox{};
}

}  // namespace tavrin
