#include "interface/stamp_preview.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/floats.h"
#include "base/text.h"

namespace tavrin {
namespace {

constexpr std::array<Rgba8, 5> kStampPapers = {rgb8(255, 255, 255), rgb8(251, 245, 229), rgb8(252, 231, 238),
                                               rgb8(47, 47, 49), rgb8(0, 0, 0)};
// Ink is drawn thinner and fainter than on the page so that small previews stay legible.
constexpr float kHighlighterFade = 0.45f;
constexpr float kTextFade = 0.8f;
constexpr float kMinInkWidth = 0.9f;
constexpr float kMaxInkWidth = 3.5f;
constexpr float kMinBarWidth = 0.8f;
constexpr float kMaxBarWidth = 4.0f;
// Points per preview segment of an ink stroke before thinning starts.
constexpr size_t kPreviewPointStep = 64;

uint8_t truncated_byte(float v) { return static_cast<uint8_t>(clamp_f(v, 0.0f, 1.0f) * 255.0f); }

// Page units to cell points: the stamp's common box, at least 1 on each axis, fitted and
// centred into the inner area.
struct Fit {
  Vec2 min;
  float scale = 1.0f;
  Vec2 offset;
  Vec2 map(Vec2 p) const { return Vec2{(p.x - min.x) * scale + offset.x, (p.y - min.y) * scale + offset.y}; }
};

Fit fit_into(std::span<const Stroke> strokes, const UiRect& cell) {
  float min_x = NAN, min_y = NAN, max_x = NAN, max_y = NAN;
  for (const Stroke& s : strokes) {
    min_x = fmin_nan(min_x, s.bbox[0]);
    min_y = fmin_nan(min_y, s.bbox[1]);
    max_x = fmax_nan(max_x, s.bbox[2]);
    max_y = fmax_nan(max_y, s.bbox[3]);
  }
  if (!std::isfinite(min_x) || !std::isfinite(max_x)) min_x = max_x = 0.0f;
  if (!std::isfinite(min_y) || !std::isfinite(max_y)) min_y = max_y = 0.0f;
  const Vec2 size{std::max(max_x - min_x, 1.0f), std::max(max_y - min_y, 1.0f)};
  const float iw = cell.width() - 2.0f * kStampCellInset;
  const float ih = cell.height() - 2.0f * kStampCellInset;
  Fit fit;
  fit.min = Vec2{min_x, min_y};
  fit.scale = std::min(iw / size.x, ih / size.y);
  fit.offset = Vec2{cell.min_x + kStampCellInset + (iw - size.x * fit.scale) * 0.5f,
                    cell.min_y + kStampCellInset + (ih - size.y * fit.scale) * 0.5f};
  return fit;
}

void ink_mark(const Stroke& s, const Fit& fit, bool lighten, std::vector<PreviewMark>& out) {
  if (s.points.empty()) return;
  Rgba8 c = stamp_preview_colour(lighten, s.color);
  if (s.tool == StrokeTool::Highlighter) c = scaled(c, kHighlighterFade);
  PreviewMark mark;
  mark.width = clamp_f(s.width * fit.scale, kMinInkWidth, kMaxInkWidth);
  mark.colour = c;
  for (const size_t i : preview_point_indices(s.points.size())) {
    mark.points.push_back(fit.map(Vec2{s.points[i].x, s.points[i].y}));
  }
  out.push_back(std::move(mark));
}

// Each laid-out line of the box becomes one bar along the box's own axes.
void text_marks(const Stroke& s, const Fit& fit, bool lighten, const TextLayouter& text,
                std::vector<PreviewMark>& out) {
  const TextBox& box = *s.text;
  const TextLayoutMetrics layout = text.layout_text_box(box, box.font == FontFamily::Sans);
  float w = std::max(box.size, box.wrap_width);
  for (const TextLineMetrics& line : layout.lines) w = std::max(w, line.width);
  float h = layout.lines.empty() ? 0.0f : layout.lines.back().top + layout.lines.back().height;
  w = std::max(w, 0.001f);
  h = std::max(h, 0.001f);
  const Vec2 p0{s.points[0].x, s.points[0].y};
  const Vec2 p1{s.points[1].x, s.points[1].y};
  const Vec2 p3{s.points[3].x, s.points[3].y};
  const Vec2 u{(p1.x - p0.x) / w, (p1.y - p0.y) / w};
  const Vec2 v{(p3.x - p0.x) / h, (p3.y - p0.y) / h};
  const float thickness = clamp_f(box.size * 0.45f * std::hypot(v.x, v.y) * fit.scale, kMinBarWidth, kMaxBarWidth);
  const Rgba8 c = scaled(stamp_preview_colour(lighten, s.color), kTextFade);
  for (const TextLineMetrics& line : layout.lines) {
    if (!(line.width > 0.0f)) continue;
    const float y = line.top + layout.ascent - 0.25f * box.size;
    const Vec2 a{p0.x + v.x * y, p0.y + v.y * y};
    const Vec2 b{a.x + u.x * line.width, a.y + u.y * line.width};
    out.push_back(PreviewMark{{fit.map(a), fit.map(b)}, thickness, c});
  }
}

}  // namespace

Rgba8 stamp_paper_colour(uint8_t paper_theme) { return kStampPapers[std::min<size_t>(paper_theme, 4)]; }

Rgba8 stamp_preview_colour(bool lighten, const Rgba& colour) {
  float r = colour[0], g = colour[1], b = colour[2];
  if (lighten) {
    const float d = std::max(0.0f, 1.0f - fmax_nan(fmax_nan(r, g), b) - fmin_nan(fmin_nan(r, g), b));
    r += d;
    g += d;
    b += d;
  }
  const uint8_t a = truncated_byte(colour[3]);
  if (a == 0) return premul8(0, 0, 0, 0);
  return premultiplied_at(truncated_byte(r), truncated_byte(g), truncated_byte(b), a);
}

std::vector<size_t> preview_point_indices(size_t n) {
  std::vector<size_t> out;
  if (n == 0) return out;
  const size_t k = std::max<size_t>(n / kPreviewPointStep, 1);
  out.push_back(0);
  for (size_t i = 1; i < n; ++i) {
    if (i % k == 0 || i == n - 1) out.push_back(i);
  }
  return out;
}

std::vector<PreviewMark> stamp_preview_marks(std::span<const Stroke> strokes, const UiRect& cell,
                                             uint8_t paper_theme, bool adapt_ink, const TextLayouter& text) {
  std::vector<PreviewMark> out;
  const Fit fit = fit_into(strokes, cell);
  const bool lighten = adapt_ink && paper_theme >= 3;
  for (const Stroke& s : strokes) {
    if (s.image) continue;
    if (!s.text) {
      ink_mark(s, fit, lighten, out);
    } else if (s.points.size() >= 4) {
      text_marks(s, fit, lighten, text, out);
    }
  }
  return out;
}

std::optional<std::string> take_stamp_name(std::string& field) {
  std::string typed = std::move(field);
  field.clear();
  if (trim_unicode_space(typed).empty()) return std::nullopt;
  return typed;
}

}  // namespace tavrin
