/*
 * Turns a page's background, ink, text and pictures into PDF content stream operators appended to
 * a string. draw_page_ink chooses between a figure, a strip outline and a dot for each stroke;
 * draw_page_text lays each text box out and writes its glyphs in runs, noting in TextFonts which
 * glyphs were used. register_text_fonts has to come before the text, because built-in faces get
 * their font numbers there and a run without a number is left out. Page coordinates are tenths of
 * a millimetre with y down, measured on a 2100 by 2970 sheet; PDF points have y up.
 */
#include "export/page_content.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <variant>

#include "base/floats.h"
#include "base/text.h"
#include "export/pdf_file.h"
#include "geometry/shape_geometry.h"
#include "ink/tessellate.h"
#include "media/builtin_faces.h"
#include "media/system_faces.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

constexpr float kPlacementK = 2.8346457f;  // 72 / 25.4 as the picture and text frames take it
constexpr float kTwoPi = 6.28318530717958647692f;

// Operand writers end with a space and op ends with a line break, so calls can follow one another
// without separators.
void real(std::string& out, float v) {
  append_real(out, v);
  out.push_back(' ');
}

void integer(std::string& out, long long v) {
  // A long long takes at most 20 characters with its sign.
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
  out.push_back(' ');
}

void op(std::string& out, std::string_view name) {
  out.append(name);
  out.push_back('\n');
}

void colour(std::string& out, const Rgba& c, std::string_view name) {
  real(out, c[0]);
  real(out, c[1]);
  real(out, c[2]);
  op(out, name);
}

void coordinate(std::string& out, float v) {
  append_coordinate(out, v);
  out.push_back(' ');
}

void move_or_line(std::string& out, const PathPoint& p, bool first) {
  coordinate(out, p.x);
  coordinate(out, p.y);
  op(out, first ? "m" : "l");
}

// Points of a figure in millimetres of PDF space (y up) to points.
PathPoint mm_to_pt(float x, float y) { return {x * 72.0f / 25.4f, y * 72.0f / 25.4f}; }

// With `outline` the contour is closed and stroked instead of filled.
void fill_one(std::string& out, std::vector<PathPoint> contour, bool outline) {
  const std::vector<PathPoint> contours[1] = {std::move(contour)};
  fill_path(out, contours, outline);
}

std::vector<PathPoint> to_pdf(std::span<const Vec2> points) {
  std::vector<PathPoint> out;
  out.reserve(points.size());
  for (const Vec2& p : points) out.push_back(page_to_pdf(p.x, p.y));
  return out;
}

// A zero vector makes inv infinite and a NaN fails the comparison; both give (0, 0), so a figure
// without length puts no NaN into the path.
Vec2 unit_direction(Vec2 v) {
  const float inv = 1.0f / std::sqrt(v.x * v.x + v.y * v.y);
  if (!(inv > 0.0f) || !std::isfinite(inv)) return {0.0f, 0.0f};
  return {v.x * inv, v.y * inv};
}

// A fifth of the distance, at most 40 page units (4 mm): a line of 100 gets a head of 20, one of
// 300 a head of 40.
float head_length(Vec2 from, Vec2 to) {
  const float dx = to.x - from.x, dy = to.y - from.y;
  return std::fmin(0.2f * std::sqrt(dx * dx + dy * dy), 40.0f);
}

void arrow_head(std::string& out, Vec2 tip, Vec2 d, float h) {
  const Vec2 base{tip.x - h * d.x, tip.y - h * d.y};
  const float w = 0.36f * h;
  const Vec2 pts[3] = {tip, {base.x + w * -d.y, base.y + w * d.x}, {base.x + w * d.y, base.y + w * -d.x}};
  fill_one(out, to_pdf(pts), false);
}

void stroke_pts(std::string& out, std::initializer_list<Vec2> pts) {
  const std::vector<Vec2> v(pts);
  const std::vector<PathPoint> p = to_pdf(v);
  stroke_path(out, p);
}

// Draws the lines of a figure with flat ends and mitred corners. `s.shape` must be set, and the
// caller has already chosen the opacity.
void draw_shape(std::string& out, const Stroke& s) {
  colour(out, s.color, "RG");
  // Page units to points, with 2 units as the thinnest: a width of 10 is 1 mm or 2.83 points, a
  // width of 1 becomes 0.57 points. A width that is zero, negative or not finite gives 1.5 points.
  const float width = std::isfinite(s.width) && s.width > 0.0f ? std::fmax(s.width, 2.0f) * 0.1f * kPlacementK : 1.5f;
  real(out, width);
  op(out, "w");
  integer(out, 0);
  op(out, "J");
  integer(out, 0);
  op(out, "j");
  const auto outline = [&](std::span<const Vec2> corners) {
    if (!corners.empty()) fill_one(out, to_pdf(corners), true);
  };
  std::visit(
      [&](const auto& shape) {
        using T = std::decay_t<decltype(shape)>;
        if constexpr (std::is_same_v<T, LineShape>) {
          stroke_pts(out, {shape.start, shape.end});
        } else if constexpr (std::is_same_v<T, RectangleShape> || std::is_same_v<T, RhombusShape> ||
                             std::is_same_v<T, TriangleShape>) {
          outline(shape.corners);
        } else if constexpr (std::is_same_v<T, PolygonShape>) {
          outline(shape.vertices);
        } else if constexpr (std::is_same_v<T, CircleShape>) {
          // The centre in millimetres from the lower left corner, so page y = 0 becomes 297 and
          // the circle is built with y up.
          const float cx = (shape.center.x / 2100.0f) * 210.0f, cy = (1.0f - shape.center.y / 2970.0f) * 297.0f;
          const float r = shape.radius * 0.1f;
          std::vector<PathPoint> pts;
          for (int k = 0; k < 64; ++k) {
            // 0.015625 is 1/64. The last point stops one step short of the first, and closing the
            // path draws the remaining side.
            const float t = static_cast<float>(k) * 0.015625f * kTwoPi;
            pts.push_back(mm_to_pt(cx + r * std::cos(t), cy + r * std::sin(t)));
          }
          fill_one(out, std::move(pts), true);
        } else if constexpr (std::is_same_v<T, EllipseShape>) {
          std::vector<PathPoint> pts;
          // The rotation is applied in page coordinates, before page_to_pdf turns y over, so it
          // keeps the direction it has on the page.
          const float cr = std::cos(shape.rotation), sr = std::sin(shape.rotation);
          for (int k = 0; k < 72; ++k) {
            const float t = (static_cast<float>(k) / 72.0f) * kTwoPi;
            const float a = shape.radius_x * std::cos(t), b = shape.radius_y * std::sin(t);
            pts.push_back(page_to_pdf(shape.center.x + a * cr - b * sr, shape.center.y + a * sr + b * cr));
          }
          fill_one(out, std::move(pts), true);
        } else if constexpr (std::is_same_v<T, OctahedronShape>) {
          for (const Segment& e : octahedron_edges(shape.center, shape.radius_x, shape.radius_y, shape.depth)) {
            stroke_pts(out, {e.a, e.b});
          }
        } else if constexpr (std::is_same_v<T, ArrowShape>) {
          const Vec2 v{shape.end.x - shape.start.x, shape.end.y - shape.start.y};
          const Vec2 d = unit_direction(v);
          const float h = std::fmin(0.2f * std::sqrt(v.x * v.x + v.y * v.y), 40.0f);
          // The shaft stops at the base of each head; run on to the tip, the line's own width
          // would blunt the point.
          const Vec2 from = shape.double_head ? Vec2{shape.start.x + h * d.x, shape.start.y + h * d.y} : shape.start;
          stroke_pts(out, {from, {shape.end.x - h * d.x, shape.end.y - h * d.y}});
          colour(out, s.color, "rg");
          arrow_head(out, shape.end, d, h);
          if (shape.double_head) arrow_head(out, shape.start, {-d.x, -d.y}, h);
        } else if constexpr (std::is_same_v<T, CoordinateSystemShape>) {
          const Vec2 o = shape.origin;
          if (!shape.negative_ends) {
            const auto pulled = [&](Vec2 e) {
              if (!shape.with_arrows) return e;
              const Vec2 d = unit_direction({e.x - o.x, e.y - o.y});
              const float h = head_length(o, e);
              return Vec2{e.x - h * d.x, e.y - h * d.y};
            };
            // One path through the origin, so the two axes meet in a proper join and not in two
            // flat ends.
            stroke_pts(out, {pulled(shape.y_axis_end), o, pulled(shape.x_axis_end)});
            if (shape.with_arrows) {
              colour(out, s.color, "rg");
              for (Vec2 e : {shape.y_axis_end, shape.x_axis_end}) {
                arrow_head(out, e, unit_direction({e.x - o.x, e.y - o.y}), head_length(o, e));
              }
            }
          } else {
            // Entry 0 is the negative end of the x axis and entry 1 that of the y axis.
            const Vec2 nx = (*shape.negative_ends)[0], ny = (*shape.negative_ends)[1];
            const Vec2 xe = shape.x_axis_end, ye = shape.y_axis_end;
            // Each axis is now one line from its negative to its positive end and takes its
            // direction from the whole length. The heads are still measured from the origin, so a
            // short half gets a smaller head.
            const Vec2 dx = unit_direction({xe.x - nx.x, xe.y - nx.y}), dy = unit_direction({ye.x - ny.x, ye.y - ny.y});
            const float hxe = head_length(o, xe), hnx = head_length(o, nx), hye = head_length(o, ye),
                        hny = head_length(o, ny);
            if (shape.with_arrows) {
              stroke_pts(out, {{nx.x + hnx * dx.x, nx.y + hnx * dx.y}, {xe.x - hxe * dx.x, xe.y - hxe * dx.y}});
              stroke_pts(out, {{ny.x + hny * dy.x, ny.y + hny * dy.y}, {ye.x - hye * dy.x, ye.y - hye * dy.y}});
              colour(out, s.color, "rg");
              arrow_head(out, xe, dx, hxe);
              arrow_head(out, nx, {-dx.x, -dx.y}, hnx);
              arrow_head(out, ye, dy, hye);
              arrow_head(out, ny, {-dy.x, -dy.y}, hny);
            } else {
              stroke_pts(out, {nx, xe});
              stroke_pts(out, {ny, ye});
            }
          }
        }
      },
      s.shape->v);
}

// The fill of a closed shape as the canvas draws it under the outline: the shape's area in the
// fill colour, or its hatch bars. Under the fill colour's own opacity.
void draw_shape_fill(std::string& out, const Stroke& s) {
  if (!s.fill_color) return;
  const std::vector<Vec2> area = fill_polygon(*s.shape);
  // Fewer than three corners enclose no area.
  if (area.size() < 3) return;
  std::vector<std::vector<PathPoint>> contours;
  if (s.fill_style == FillStyle::Hatched || s.fill_style == FillStyle::CrossHatched) {
    for (const std::array<Vec2, 4>& bar : hatch_bars(area, s.width, s.fill_style == FillStyle::CrossHatched)) {
      contours.push_back(to_pdf(bar));
    }
  } else {
    contours.push_back(to_pdf(area));
  }
  if (contours.empty()) return;
  const uint32_t pct = alpha_percent((*s.fill_color)[3]);
  if (pct == 0) return;
  // Saved and restored around the fill, so that its opacity and colour do not reach the outline
  // drawn next.
  op(out, "q");
  if (pct < 100) {
    // The graphics state is named by whole percent: an alpha of 0.5 asks for /TavrinAlpha50, which
    // the page's resources must define.
    out += "/TavrinAlpha" + std::to_string(pct) + " ";
    op(out, "gs");
  }
  colour(out, *s.fill_color, "rg");
  // A single fill paints each point at most once, so crossing hatch bars do not darken one another
  // when the colour is partly transparent.
  fill_path(out, contours, false);
  op(out, "Q");
}

// One piece of a render strip as its outline: the even vertices forwards, then the odd ones
// backwards (an odd last vertex is not used).
std::vector<Vec2> strip_outline(std::span<const Vertex> v) {
  // Seven vertices give m = 3 and the contour 0, 2, 4, 5, 3, 1.
  const size_t m = v.size() / 2;
  std::vector<Vec2> contour;
  contour.reserve(2 * m);
  for (size_t i = 0; i < m; ++i) contour.push_back({v[2 * i].pos[0], v[2 * i].pos[1]});
  for (size_t i = m; i-- > 0;) contour.push_back({v[2 * i + 1].pos[0], v[2 * i + 1].pos[1]});
  return contour;
}

// Fills a stroke from its triangle strip: cuts the strip where its pieces are joined, turns each
// piece into a closed contour, thins that out and fills the contours together.
void draw_outline(std::string& out, const Stroke& s) {
  const std::span<const Vertex> v(s.vertices);
  // A dashed stroke's strip joins its pieces by two repeated vertices; each piece is outlined
  // by itself, so the gaps stay open.
  std::vector<std::span<const Vertex>> pieces;
  const auto same = [&](size_t a, size_t b) { return v[a].pos == v[b].pos; };
  size_t begin = 0;
  for (size_t k = 1; k + 2 < v.size(); ++k) {
    // If vertices 3 and 4 are equal and so are 5 and 6, the join is found at k = 4: the first
    // piece is 0 to 3, the next begins at 6, and the doubles 4 and 5 go to neither.
    if (same(k, k - 1) && same(k + 1, k + 2) && !same(k, k + 1)) {
      pieces.push_back(v.subspan(begin, k - begin));
      begin = k + 2;
      // With the loop's own step the search goes on at the first vertex of the new piece.
      ++k;
    }
  }
  pieces.push_back(v.subspan(begin));
  std::vector<std::vector<PathPoint>> contours;
  for (std::span<const Vertex> piece : pieces) {
    // Scraps too short for an outline are dropped beside other pieces. A strip that was not cut is
    // kept, its length having been checked by draw_page_ink.
    if (piece.size() < 4 && pieces.size() > 1) continue;
    std::vector<Vec2> contour = strip_outline(piece);
    if (!exact_outlines_enabled()) contour = simplify_closed_polyline(contour);
    contours.push_back(to_pdf(contour));
  }
  colour(out, s.color, "rg");
  fill_path(out, contours, false);
}

// A stroke with too few vertices for an outline, drawn as a filled polygon of 12 corners round its
// first point. `s.points` must not be empty.
void draw_dot(std::string& out, const Stroke& s) {
  const StrokePoint& p = s.points.front();
  colour(out, s.color, "rg");
  const float cx = (p.x / 2100.0f) * 210.0f, cy = (1.0f - p.y / 2970.0f) * 297.0f;
  // The radius in millimetres: p = 1 gives 1.0, p = 0 gives 0.25, and neither a negative p nor a
  // NaN gets below 0.2.
  const float r = std::isnan(p.p) ? 0.2f : std::fmax(0.75f * p.p + 0.25f, 0.2f);
  std::vector<PathPoint> pts;
  for (int k = 0; k < 12; ++k) {
    const float t = (static_cast<float>(k) / 12.0f) * kTwoPi;
    pts.push_back(mm_to_pt(cx + r * std::cos(t), cy + r * std::sin(t)));
  }
  fill_one(out, std::move(pts), false);
}

// A run shares one Tf and one Tm, so what those two set must be equal for all its glyphs. A glyph
// left of its predecessor starts a new run.
bool same_run(const PlacedGlyph& first, const PlacedGlyph& prev, const PlacedGlyph& g) {
  return g.family == first.family && g.size == first.size && g.y_scale == first.y_scale && g.y == first.y &&
         g.x >= prev.x;
}

// Built-in faces use two-byte codes, the glyph id in four digits: glyph 10 is <000A>.
void hex_glyph(std::string& out, uint16_t glyph) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char s[6] = {'<', kHex[glyph >> 12], kHex[(glyph >> 8) & 15], kHex[(glyph >> 4) & 15], kHex[glyph & 15], '>'};
  out.append(s, 6);
}

// Fonts of system faces use one-byte codes: code 10 is <0A>.
void hex_code(std::string& out, uint8_t code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char s[4] = {'<', kHex[code >> 4], kHex[code & 15], '>'};
  out.append(s, 4);
}

// Font number and code of a glyph: a built-in face's font and the glyph id, or the system
// face's font that holds the glyph, the glyph taken into the face's last font (a new one when
// that is full) on first use.
struct FontCode {
  int font = -1;
  uint16_t code = 0;
};
FontCode font_code(TextFonts& fonts, const PlacedGlyph& g) {
  // The number is -1 for a face that register_text_fonts has not met; draw_text_box then skips the
  // run.
  if (g.family < kFirstSystemFace) return FontCode{fonts.number_of_face[g.family == 1 ? 1 : 0], g.glyph};
  const auto key = std::make_pair(g.family, g.glyph);
  // A glyph keeps its first font and code, since text already written refers to them.
  if (auto it = fonts.code_of_glyph.find(key); it != fonts.code_of_glyph.end()) {
    return FontCode{it->second.first, it->second.second};
  }
  int font = -1;
  // Searched from the back: a further font for a face is made only when its last one is full, so
  // only the newest can have room.
  for (size_t n = fonts.face_of_number.size(); n-- > 0;) {
    if (fonts.face_of_number[n] == g.family) {
      font = static_cast<int>(n);
      break;
    }
  }
  if (font < 0 || fonts.glyph_of_code[static_cast<size_t>(font)].size() >= kCodesPerSystemFont) {
    font = static_cast<int>(fonts.face_of_number.size());
    // These three lists are indexed by font number and have to grow together.
    fonts.face_of_number.push_back(g.family);
    fonts.used_glyphs.emplace_back();
    fonts.glyph_of_code.emplace_back();
  }
  std::vector<uint16_t>& codes = fonts.glyph_of_code[static_cast<size_t>(font)];
  // The code is the glyph's place in the font's list. It is stored in one byte, so
  // kCodesPerSystemFont must not exceed 256.
  const auto code = static_cast<uint8_t>(codes.size());
  codes.push_back(g.glyph);
  fonts.used_glyphs[static_cast<size_t>(font)].insert(g.glyph);
  fonts.code_of_glyph.emplace(key, std::make_pair(font, code));
  return FontCode{font, code};
}

// Lays the box out, maps the layout onto the box's corners with one matrix, then writes the text
// and after it the rules. It reads corners 0, 1 and 3, so the stroke needs four points, which
// draw_page_text checks.
void draw_text_box(std::string& out, const Stroke& s, TextFonts& fonts) {
  const TextBox& box = *s.text;
  const TextLayout layout = layout_text_box(box, box.font == FontFamily::Sans);
  const float w0 = std::fmax(box.size, box.wrap_width);
  float w = 0.0f, h = 0.0f;
  if (!layout.lines.empty()) {
    w = std::fmax(w0, widest_line(layout));
    h = layout.lines.back().y + layout.lines.back().height;
  } else {
    w = std::fmax(w0, 0.0f);
    h = layout.line_height;
  }
  // The matrix below divides by both, so neither may be zero.
  w = std::fmax(w, 0.001f);
  h = std::fmax(h, 0.001f);
  const StrokePoint &p0 = s.points[0], &p1 = s.points[1], &p3 = s.points[3];
  out += "q\n";
  // The edges from corner 0 to corner 1 and to corner 3, divided by the layout's size, become the
  // axes, which carries any rotation or stretch along. A level edge of 1000 page units over a
  // layout 100 wide gives 10 * 0.28346458 = 2.83 points per layout unit. The signs turn page y
  // over and expect layout y to be written negated.
  real(out, (p1.x - p0.x) / w * 0.28346458f);
  real(out, (p1.y - p0.y) / w * -0.28346458f);
  real(out, (p3.x - p0.x) / h * -0.28346458f);
  real(out, (p3.y - p0.y) / h * 0.28346458f);
  real(out, p0.x / 2100.0f * 210.0f * kPlacementK);
  real(out, (1.0f - p0.y / 2970.0f) * 297.0f * kPlacementK);
  op(out, "cm");
  colour(out, s.color, "rg");
  op(out, "BT");
  for (const LayoutLine& line : layout.lines) {
    // A shaped cluster whose glyphs do not read back as its characters (a joined form, a
    // ligature, a mirrored bracket, a mark) carries its text, so that copying and searching
    // find the characters typed; its glyphs make runs of their own.
    std::vector<int32_t> spelled(line.glyphs.size(), -1);
    for (size_t c = 0; c < line.clusters.size(); ++c) {
      const LayoutLine::Cluster& cl = line.clusters[c];
      // A cluster without glyphs, or one reaching past the line's glyphs, stays unmarked.
      if (cl.first + cl.count > line.glyphs.size() || cl.count == 0) continue;
      char32_t cp = 0;
      const size_t n = utf8_decode(cl.text, 0, cp);
      const PlacedGlyph& g = line.glyphs[cl.first];
      // A lone glyph that the face itself maps from the cluster's only character reads back
      // correctly without help.
      if (cl.count == 1 && n != 0 && n == cl.text.size() && face_of_key(g.family).glyph_index(cp) == g.glyph) continue;
      for (uint32_t k = cl.first; k < cl.first + cl.count; ++k) spelled[k] = static_cast<int32_t>(c);
    }
    // Codes are fetched for the whole line first, because a run must also end where the next glyph
    // lies in another font.
    std::vector<FontCode> codes;
    codes.reserve(line.glyphs.size());
    for (const PlacedGlyph& g : line.glyphs) codes.push_back(font_code(fonts, g));
    for (size_t i = 0; i < line.glyphs.size();) {
      size_t end = i + 1;
      while (end < line.glyphs.size() && codes[end].font == codes[i].font &&
             same_run(line.glyphs[i], line.glyphs[end - 1], line.glyphs[end]) && spelled[end] == spelled[i]) {
        ++end;
      }
      const int32_t span = spelled[i];
      // A cluster can be spread over several runs: the span opens before its first run and is
      // closed after its last.
      if (span >= 0 && (i == 0 || spelled[i - 1] != span)) {
        out += "/Span<</ActualText" + pdf_text_string(line.clusters[static_cast<size_t>(span)].text) + ">>BDC\n";
      }
      const bool closes = span >= 0 && (end == line.glyphs.size() || spelled[end] != span);
      const PlacedGlyph& first = line.glyphs[i];
      const int n = codes[i].font;
      // The run is left out for want of a font, but a span that should end here still needs its
      // EMC to stay balanced.
      if (n < 0) {
        if (closes) op(out, "EMC");
        i = end;
        continue;
      }
      out += "/F" + std::to_string(n) + " ";
      real(out, first.size);
      op(out, "Tf");
      out += "1 0 0 ";
      if (first.y_scale == 1.0f) {
        out += "1 ";
      } else {
        real(out, first.y_scale);
      }
      const float x0 = first.x;
      real(out, x0);
      real(out, -(first.y + line.baseline));
      op(out, "Tm");
      const ParsedFace& face = face_of_key(first.family);
      const float inv_upem = 1.0f / static_cast<float>(face.units_per_em);
      out.push_back('[');
      // Where the next glyph would land from the advances alone; only a difference from that needs
      // an adjustment.
      float pen = x0;
      for (size_t k = i; k < end; ++k) {
        const PlacedGlyph& g = line.glyphs[k];
        // TJ takes thousandths of the font size and subtracts them: a glyph 0.5 to the right of
        // the pen at size 10 needs -50.
        const float kern = std::round(((g.x - pen) / g.size) * -1000.0f);
        const long long adjust = saturating_cast<long long>(kern);
        if (adjust != 0) {
          if (out.back() != '[') out.push_back(' ');
          out += std::to_string(adjust);
        }
        if (out.back() != '[') out.push_back(' ');
        if (first.family < kFirstSystemFace) {
          hex_glyph(out, g.glyph);
          // Built-in glyphs are recorded as they are written; those of system faces were recorded
          // when font_code gave them a code.
          fonts.used_glyphs[static_cast<size_t>(n)].insert(g.glyph);
        } else {
          hex_code(out, static_cast<uint8_t>(codes[k].code));
        }
        pen = g.x + g.size * (static_cast<float>(face.advance(g.glyph)) * inv_upem);
      }
      out += "] ";
      op(out, "TJ");
      if (closes) op(out, "EMC");
      i = end;
    }
  }
  op(out, "ET");
  // Paths may not stand between BT and ET, so the rules follow the text, still under the same
  // matrix and with y negated in the same way.
  for (const LayoutLine& line : layout.lines) {
    for (const RuleRect& r : line.rules) {
      const float b = line.baseline;
      const std::vector<PathPoint> rule = {{r.x, -(b + r.y)},
                                           {r.x + r.width, -(b + r.y)},
                                           {r.x + r.width, -(b + r.y + r.height)},
                                           {r.x, -(b + r.y + r.height)}};
      fill_one(out, rule, false);
    }
  }
  op(out, "Q");
}

}  // namespace

// Maps (0, 0) to (0, 841.89) and (2100, 2970) to (595.28, 0). Heights are measured from the 2970
// line whatever the page's real height.
PathPoint page_to_pdf(float x, float y) {
  return {(x / 2100.0f) * 210.0f * 72.0f / 25.4f, (1.0f - y / 2970.0f) * 297.0f * 72.0f / 25.4f};
}

// How far content placed by page_to_pdf must rise on a page of another height: at 3970 the lower
// edge would lie 1000 page units below zero.
float layer_shift(float height) { return (height - 2970.0f) * kPointsPerPageUnit; }

void append_real(std::string& out, float v) {
  // Negative zero compares equal to 0 and is written without its sign.
  if (!std::isfinite(v) || v == 0.0f) {
    out.push_back('0');
    return;
  }
  char buf[64];
  // Fixed notation, because PDF numbers have no exponent form. Without a precision this gives the
  // shortest digits that read back as the same float.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) {
    out.push_back('0');
    return;
  }
  out.append(buf, end);
}

// Writes a number to hundredths without trailing zeros: 12.50 becomes 12.5, 3.00 becomes 3 and
// -0.004 becomes 0.
void append_coordinate(std::string& out, float v) {
  if (!std::isfinite(v)) v = 0.0f;
  // A float times 100 is exact in a double (24 + 7 bits), so rounding it to an integer half to
  // even gives the same hundredths as a correctly rounded decimal conversion, without one.
  const double scaled = static_cast<double>(v) * 100.0;
  // Within this bound the rounded value fits a long long; larger numbers take the general
  // conversion further down.
  if (std::fabs(scaled) < 1e15) {
    const auto q = static_cast<long long>(std::nearbyint(scaled));
    if (q == 0) {
      out.push_back('0');
      return;
    }
    unsigned long long u = q < 0 ? static_cast<unsigned long long>(-q) : static_cast<unsigned long long>(q);
    char buf[24];
    char* end = buf + sizeof buf;
    char* b = end;
    // Digits are set from the back of the buffer: for 1205 frac is 5 and u becomes 12, so 5, 0,
    // the point, 2 and 1 are written in that order and read 12.05.
    const unsigned frac = static_cast<unsigned>(u % 100);
    u /= 100;
    if (frac != 0) {
      if (frac % 10 != 0) *--b = static_cast<char>('0' + frac % 10);
      *--b = static_cast<char>('0' + frac / 10);
      *--b = '.';
    }
    // Runs at least once, so that 0.5 keeps the 0 before its point.
    do {
      *--b = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (q < 0) *--b = '-';
    out.append(b, static_cast<size_t>(end - b));
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  if (ec != std::errc()) {
    out.push_back('0');
    return;
  }
  while (end[-1] == '0') --end;
  if (end[-1] == '.') --end;
  const std::string_view s(buf, static_cast<size_t>(end - buf));
  out.append(s == "-0" ? std::string_view("0") : s);
}

// The path is left open; closed figures go through fill_path.
void stroke_path(std::string& out, std::span<const PathPoint> points) {
  if (points.empty()) return;
  for (size_t i = 0; i < points.size(); ++i) move_or_line(out, points[i], i == 0);
  op(out, "S");
}

// Puts the contours into one path and paints them with one operator. When stroking, that operator
// closes only the last contour, which is why fill_one passes outlines singly.
void fill_path(std::string& out, std::span<const std::vector<PathPoint>> contours, bool outline) {
  bool any = false;
  for (const std::vector<PathPoint>& c : contours) {
    for (size_t i = 0; i < c.size(); ++i) move_or_line(out, c[i], i == 0);
    any = any || !c.empty();
  }
  // With no points there is no path, and so no operator to paint it.
  if (any) op(out, outline ? "s" : "f");
}

namespace {

// The squared distances of points first..end-1 from the segment from `a` along (cx, cy). The
// hottest loop of the export: built so the compiler may run it on vector registers.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math"))) void segment_distances(
    const Vec2* pts, float* dist, size_t first, size_t end, Vec2 a, float cx, float cy, float inv) {
  for (size_t j = first; j < end; ++j) {
    const float dx = pts[j].x - a.x, dy = pts[j].y - a.y;
    // `inv` is one over the squared length, so t is 0 at `a` and 1 at the other end. Clamping it
    // measures to the segment and not to the endless line through it.
    float t = (dx * cx + dy * cy) * inv;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    const float ex = dx - t * cx, ey = dy - t * cy;
    dist[j] = ex * ex + ey * ey;
  }
}

// The largest of dist[first..end-1] that is above 0; a NaN never is.
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic", "no-trapping-math"))) float largest(
    const float* dist, size_t first, size_t end) {
  // Four running maxima side by side (the order a maximum is taken in does not change it).
  float b[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  size_t j = first;
  for (; j + 4 <= end; j += 4) {
    for (int k = 0; k < 4; ++k) b[k] = dist[j + k] > b[k] ? dist[j + k] : b[k];
  }
  for (; j < end; ++j) b[0] = dist[j] > b[0] ? dist[j] : b[0];
  const float lo = b[1] > b[0] ? b[1] : b[0], hi = b[3] > b[2] ? b[3] : b[2];
  return hi > lo ? hi : lo;
}

}  // namespace

// Thins out a closed contour by the Ramer-Douglas-Peucker method, with a stack in place of
// recursion. Point 0 and the point farthest from it split the ring into two runs; a run is split
// again at its farthest point while that lies more than 0.1 page units (0.01 mm) from the chord.
// Kept points stay in order, and three points or fewer come back unchanged.
std::vector<Vec2> simplify_closed_polyline(std::span<const Vec2> p) {
  const size_t n = p.size();
  if (n <= 3) return std::vector<Vec2>(p.begin(), p.end());
  const auto dist2 = [](Vec2 a, Vec2 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
  };
  size_t far = 1;
  float far_d = -1.0f;
  for (size_t i = 1; i < n; ++i) {
    const float d = dist2(p[i], p[0]);
    // Of equally far points the last is taken. As `far` starts at 1, the ring is split at two
    // different points even if no distance compares, as with NaN.
    if (d >= far_d) {
      far_d = d;
      far = i;
    }
  }
  // Scratch kept per thread: every outline of every page passes through here.
  thread_local std::vector<uint8_t> keep;
  thread_local std::vector<float> d2;
  thread_local std::vector<std::pair<size_t, size_t>> stack;
  // The marks of the previous outline on this thread must be cleared. The distances need no
  // clearing, since each run writes its own before reading them.
  keep.assign(n, 0);
  d2.resize(n);
  stack.clear();
  keep[0] = keep[far] = 1;
  stack.push_back({0, far});
  // Index n stands for point 0 again, which `e % n` below turns back, so this run closes the ring.
  stack.push_back({far, n});
  float* const dist = d2.data();
  const Vec2* const pts = p.data();
  while (!stack.empty()) {
    const auto [s, e] = stack.back();
    stack.pop_back();
    // No points lie between the ends.
    if (s + 1 >= e) continue;
    const Vec2 a = p[s], b = p[e % n];
    const float cx = b.x - a.x, cy = b.y - a.y, len2 = cx * cx + cy * cy;
    // The distances first (a loop without branches), then the first of the farthest: the same
    // point a running maximum would pick. A NaN distance is never the farthest.
    if (len2 < 1e-12f) {
      // The ends all but coincide, so the chord has no usable direction and the distance to its
      // start is taken.
      for (size_t j = s + 1; j < e; ++j) dist[j] = dist2(pts[j], a);
    } else {
      segment_distances(pts, dist, s + 1, e, a, cx, cy, 1.0f / len2);
    }
    const float best_d2 = largest(dist, s + 1, e);
    // Compared squared; only the farthest point's distance is taken the root of.
    if (std::sqrt(best_d2) > 0.1f) {
      size_t best = s + 1;
      while (!(dist[best] == best_d2)) ++best;
      keep[best] = 1;
      stack.push_back({s, best});
      stack.push_back({best, e});
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) kept += keep[i];
  std::vector<Vec2> out;
  out.reserve(kept);
  for (size_t i = 0; i < n; ++i) {
    if (keep[i]) out.push_back(p[i]);
  }
  return out;
}

// The environment is read once, at the first call; later changes have no effect. Unset or "0"
// leaves the simplification on.
bool exact_outlines_enabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("TAVRIN_EXACT_OUTLINES");
    return v != nullptr && std::strcmp(v, "0") != 0;
  }();
  return enabled;
}

// Whole percent, so few graphics states are needed: 0.254 gives 25, and 0.996 gives 100, which is
// drawn as opaque. NaN counts as fully transparent.
uint32_t alpha_percent(float alpha) {
  if (std::isnan(alpha)) return 0;
  return static_cast<uint32_t>(std::round(clamp_f(alpha, 0.0f, 1.0f) * 100.0f));
}

Rgba export_pattern_colour(uint8_t pattern) {
  switch (pattern) {
    case 0: return {0.9452768f, 0.9452768f, 0.9452768f, 1.0f};
    case 1: return {0.76462793f, 0.76462793f, 0.76462793f, 1.0f};
    case 2: return {0.53353107f, 0.53353107f, 0.53353107f, 1.0f};
    case 3: return {0.6262097f, 0.7673756f, 0.9776915f, 1.0f};
    default: return {0.6012434f, 0.865042f, 0.64995646f, 1.0f};
  }
}

// Draws the pattern in millimetres from the lower left corner. Both colours are set because lines
// are stroked while dots are filled.
void draw_page_background(std::string& out, const Page& page, const Rgba& c) {
  colour(out, c, "RG");
  real(out, 0.4f);
  op(out, "w");
  colour(out, c, "rg");
  const float w = page.size[0] / 10.0f, h = page.size[1] / 10.0f;
  const auto line = [&](float x0, float y0, float x1, float y1) {
    const PathPoint pts[2] = {mm_to_pt(x0, y0), mm_to_pt(x1, y1)};
    stroke_path(out, pts);
  };
  switch (page.background) {
    case Background::Blank: break;
    case Background::Grid5mm:
      // Lines begin 5 mm in and stop short of the far edge: a width of 210 mm gives 41 lines, from
      // x = 5 to x = 205.
      if (w > 5.0f) {
        for (float x = 5.0f; x < w; x += 5.0f) line(x, 0.0f, x, h);
      }
      if (h > 5.0f) {
        for (float y = 5.0f; y < h; y += 5.0f) line(0.0f, y, w, y);
      }
      break;
    case Background::Lined:
      // At least 15 mm stay free at the top and bottom. On a height of 297 mm the lines run from y
      // = 15 to y = 277.5, which makes 36.
      if (h - 15.0f >= 15.0f) {
        for (float y = 15.0f; y <= h - 15.0f; y += 7.5f) line(0.0f, y, w, y);
      }
      break;
    case Background::DotGrid:
      if (h > 5.0f && w > 5.0f) {
        for (float y = 5.0f; y < h; y += 5.0f) {
          for (float x = 5.0f; x < w; x += 5.0f) {
            // Each dot is a square of 0.4 mm centred on the crossing.
            fill_one(out,
                     {mm_to_pt(x - 0.2f, y - 0.2f), mm_to_pt(x + 0.2f, y - 0.2f), mm_to_pt(x + 0.2f, y + 0.2f),
                      mm_to_pt(x - 0.2f, y + 0.2f)},
                     false);
          }
        }
      }
      break;
  }
}

void draw_page_ink(std::string& out, std::span<const Stroke> strokes) {
  for (const Stroke& s : strokes) {
    if (s.has_box()) continue;
    // Comes before the stroke's own opacity is set, because the fill brings its own, and so that
    // the outline lies on top.
    if (s.shape) draw_shape_fill(out, s);
    const uint32_t pct = alpha_percent(s.color[3]);
    if (pct < 100) {
      op(out, "q");
      out += "/TavrinAlpha" + std::to_string(pct) + " ";
      op(out, "gs");
    }
    if (s.shape) {
      draw_shape(out, s);
    } else if (s.vertices.size() >= 4) {
      draw_outline(out, s);
    } else if (!s.vertices.empty() && !s.points.empty()) {
      // Fewer than four vertices make no outline, so a dot stands in. A stroke without vertices or
      // points leaves nothing.
      draw_dot(out, s);
    }
    if (pct < 100) op(out, "Q");
  }
}

bool is_builtin_font(const TextFonts& fonts, size_t number) {
  return number < fonts.face_of_number.size() && fonts.face_of_number[number] < kFirstSystemFace;
}

// Gives font numbers to the built-in faces the strokes need: each box's own face and those its
// layout takes glyphs from. Calling it again for more strokes adds only what is new.
void register_text_fonts(TextFonts& fonts, std::span<const Stroke> strokes) {
  const auto add = [&](uint8_t key) {
    // Keys above 1 are system faces, which get their fonts from font_code when a glyph is first
    // drawn.
    if (key > 1 || fonts.number_of_face[key] >= 0) return;
    fonts.number_of_face[key] = static_cast<int>(fonts.face_of_number.size());
    fonts.face_of_number.push_back(key);
    fonts.used_glyphs.emplace_back();
    fonts.glyph_of_code.emplace_back();
  };
  for (const Stroke& s : strokes) {
    if (!s.text) continue;
    add(static_cast<uint8_t>(s.text->font));
    // With both faces numbered a layout could add nothing, so its cost is saved.
    if (fonts.number_of_face[0] >= 0 && fonts.number_of_face[1] >= 0) continue;
    const TextLayout layout = layout_text_box(*s.text, s.text->font == FontFamily::Sans);
    for (const LayoutLine& line : layout.lines) {
      for (const PlacedGlyph& g : line.glyphs) add(g.family);
    }
  }
}

void draw_page_text(std::string& out, std::span<const Stroke> strokes, TextFonts& fonts) {
  for (const Stroke& s : strokes) {
    if (s.text && s.points.size() >= 4) draw_text_box(out, s, fonts);
  }
}

// A PDF image fills the unit square, y up. The matrix puts the square's origin at corner 3, its
// right end at corner 2 and its top at corner 0, so the corners run from top left by way of top
// right. The page's resources must define /X followed by `n`.
void place_picture(std::string& out, const std::array<Vec2, 4>& c, size_t n) {
  op(out, "q");
  PathPoint p[4];
  for (int i = 0; i < 4; ++i) p[i] = {c[i].x / 2100.0f * 210.0f * kPlacementK, (1.0f - c[i].y / 2970.0f) * 297.0f * kPlacementK};
  real(out, p[2].x - p[3].x);
  real(out, p[2].y - p[3].y);
  real(out, p[0].x - p[3].x);
  real(out, p[0].y - p[3].y);
  real(out, p[3].x);
  real(out, p[3].y);
  op(out, "cm");
  out += "/X" + std::to_string(n) + " ";
  op(out, "Do");
  op(out, "Q");
}

}  // namespace tavrin
