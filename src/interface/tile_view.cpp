/*
 * Works out what the pages sidebar paints, from the document in memory. tile_height gives one
 * height for all tiles, and thumbnail_shapes fits a page into a tile of that height through a
 * PageMapping, which turns page coordinates into screen points. It walks the strokes once for
 * pictures and the point total, once for text bars and once for ink, because the total sets how
 * strongly the ink is thinned. Ink strokes share one point list and refer to it by range, so that
 * list and the ranges must be filled together.
 */
#include "interface/tile_view.h"


#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "render/page_render_data.h"
#include "storage/assets.h"

namespace tavrin {
namespace {

constexpr float kA4Ratio = 297.0f / 210.0f;
constexpr float kTextFade = 0.7f;
constexpr float kHighlighterFade = 0.45f;
constexpr size_t kMaxIndentLevels = 4;

// A NaN comes out as lo, because fmaxf returns its other argument.
float clampf(float v, float lo, float hi) { return fminf(fmaxf(v, lo), hi); }

struct PageMapping {
  float left = 0.0f;
  float top = 0.0f;
  float s = 1.0f;
  TilePoint at(float x, float y) const { return {left + x * s, top + y * s}; }
};

// The caller makes sure that the stroke has a text box and at least four points, since the corners
// are read by index. Points 0, 1 and 3 span the box: ex is the page step for one layout unit along
// a line, ey the step for one unit down. A turned or stretched box therefore turns and stretches
// its bars too.
void add_text_bars(const Stroke& stroke, const PageMapping& m, const ThumbnailLook& look, const TextLayouter& layouter,
                   ThumbnailShapes& out) {
  const TextBox& box = *stroke.text;
  const TextLayoutMetrics layout = layouter.layout_text_box(box, box.font == FontFamily::Sans);
  if (layout.lines.empty()) return;
  float widest = 0.0f;
  for (const TextLineMetrics& line : layout.lines) widest = fmaxf(widest, line.width);
  const float rw = fmaxf(fmaxf(fmaxf(widest, box.wrap_width), box.size), 0.0f);
  const float rh = layout.lines.back().top + layout.lines.back().height;
  const StrokePoint& p0 = stroke.points[0];
  const StrokePoint& p1 = stroke.points[1];
  const StrokePoint& p3 = stroke.points[3];
  // The lower bound keeps a box without width or height from dividing by zero.
  const float ex_x = (p1.x - p0.x) / fmaxf(rw, 0.001f);
  const float ex_y = (p1.y - p0.y) / fmaxf(rw, 0.001f);
  const float ey_x = (p3.x - p0.x) / fmaxf(rh, 0.001f);
  const float ey_y = (p3.y - p0.y) / fmaxf(rh, 0.001f);
  // The length of ey brings in the box's own scaling. Size 20, unscaled, at m.s = 0.1 gives 20 *
  // 0.45 * 0.1 = 0.9.
  const float thickness = clampf(box.size * 0.45f * std::hypot(ey_x, ey_y) * m.s, 0.6f, 6.0f);
  const Rgba8 colour = faded(color_with_min_alpha(ink_for_paper(stroke.color, look)), kTextFade);
  for (const TextLineMetrics& line : layout.lines) {
    if (!(line.width > 0.0f)) continue;
    // The bar runs through the lower body of the letters, a quarter of the size above the
    // baseline.
    const float y = line.top + layout.ascent - 0.25f * box.size;
    const float x0 = p0.x + ey_x * y;
    const float y0 = p0.y + ey_y * y;
    out.bars.push_back({m.at(x0, y0), m.at(x0 + ex_x * line.width, y0 + ex_y * line.width), thickness, colour});
  }
}

// Appends the kept points to the shared list and records their range. step must be at least 1, as
// it is a divisor. Ten points with step 4 keep 0, 4, 8 and 9; the last is kept so that the line
// ends where the stroke does.
void add_ink(const Stroke& stroke, const PageMapping& m, const ThumbnailLook& look, size_t step, ThumbnailShapes& out) {
  Rgba8 colour = color_with_min_alpha(ink_for_paper(stroke.color, look));
  if (stroke.tool == StrokeTool::Highlighter) colour = faded(colour, kHighlighterFade);
  ThumbnailInk ink;
  ink.first = static_cast<uint32_t>(out.points.size());
  ink.width = clampf(stroke.width * m.s, 0.6f, 4.0f);
  ink.colour = colour;
  const size_t n = stroke.points.size();
  for (size_t k = 0; k < n; ++k) {
    if (k == 0 || k % step == 0 || k + 1 == n) out.points.push_back(m.at(stroke.points[k].x, stroke.points[k].y));
  }
  ink.count = static_cast<uint32_t>(out.points.size() - ink.first);
  out.ink.push_back(ink);
}

}  // namespace

std::vector<size_t> tile_entries(const Document& doc, bool bookmarks_only) {
  std::vector<size_t> entries;
  entries.reserve(doc.pages.size());
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (!bookmarks_only || doc.pages.bookmarked(i)) entries.push_back(i);
  }
  return entries;
}

float tile_height(const Document& doc) {
  float r = 0.0f;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    const PageSize s = doc.pages.page_size(i);
    // Every page counts, bookmarked or not, so filtering the list doesn't change the tile height.
    // A page of 210 by 297 gives 1.414, thus 18 + 66 * 1.414, about 111.3. As the lower limit is
    // above 0, r stays 0 only for a document without pages.
    r = fmaxf(r, clampf(s[1] / fmaxf(s[0], 1.0f), 0.3f, 2.0f));
  }
  if (!(r > 0.0f)) r = kA4Ratio;
  return kTileNumberStrip + kTileWidth * r;
}

void thumbnail_shapes(const Page& page, TilePoint tile_min, float tile_h, const ThumbnailLook& look,
                      const TextLayouter& layouter, const PdfThumbnailMap& pdf_images, ThumbnailShapes& out) {
  // The caller may pass the same object again, so the shapes of the previous page have to go
  // first.
  out.pdf.reset();
  out.pictures.clear();
  out.bars.clear();
  out.ink.clear();
  out.points.clear();

  const float w = fmaxf(page.size[0], 1.0f);
  const float h = fmaxf(page.size[1], 1.0f);
  const float area_h = tile_h - kTileNumberStrip;
  PageMapping m;
  // The smaller ratio makes the whole page fit. With a picture area 93.3 high, a page of 297 by
  // 210 gets min(0.222, 0.444) = 0.222: it fills the width and leaves the rest free below.
  m.s = fminf(kTileWidth / w, area_h / h);
  m.left = tile_min.x + (kTileWidth - w * m.s) / 2.0f;
  m.top = tile_min.y;
  out.page_min = m.at(0.0f, 0.0f);
  out.page_max = m.at(w, h);
  out.paper = thumbnail_paper(look.paper_theme);

  if (page.pdf_background) {
    const PdfBackground& pdf = *page.pdf_background;
    const float pw = fmaxf(pdf.width_pt, 1.0f);
    const float ph = fmaxf(pdf.height_pt, 1.0f);
    // The PDF page is fitted into the notebook page in page units, centred across and at the top.
    // A 100 by 100 PDF on a 200 by 300 page gets s2 = 2 and covers the upper 200.
    const float s2 = fminf(w / pw, h / ph);
    const float left = (w - pw * s2) / 2.0f;
    const float right = left + pw * s2;
    const float bottom = ph * s2;
    ThumbnailPdf shown;
    shown.corners = {m.at(left, 0.0f), m.at(right, 0.0f), m.at(right, bottom), m.at(left, bottom)};
    const auto it = pdf_images.find(pdf_page_key(pdf));
    // No entry means Missing, an entry without a value Failed; only an entry with a value supplies
    // a texture.
    if (it == pdf_images.end()) {
      shown.state = PdfThumbnailState::Missing;
    } else if (!it->second) {
      shown.state = PdfThumbnailState::Failed;
    } else {
      shown.state = PdfThumbnailState::Ready;
      shown.texture = *it->second;
    }
    out.pdf = shown;
  }

  size_t total_points = 0;
  for (const Stroke& s : page.strokes) {
    total_points += s.points.size();
    if (s.image && s.points.size() >= 4) {
      out.pictures.push_back({m.at(s.points[0].x, s.points[0].y), m.at(s.points[1].x, s.points[1].y),
                              m.at(s.points[2].x, s.points[2].y), m.at(s.points[3].x, s.points[3].y)});
    }
  }
  // Rounded up so that the thinned total stays near the limit: 4000 points give (4000 + 1499) /
  // 1500 = 3. One step serves the whole page, so long and short strokes are thinned alike.
  const size_t step = std::max<size_t>(1, (total_points + kThumbnailInkPoints - 1) / kThumbnailInkPoints);

  for (const Stroke& s : page.strokes) {
    if (s.text && !s.image && s.points.size() >= 4) add_text_bars(s, m, look, layouter, out);
  }
  // A stroke of n points keeps fewer than n / step + 2, so this reserve covers them all.
  out.points.reserve(std::min(total_points, kThumbnailInkPoints + 2 * page.strokes.size()));
  for (const Stroke& s : page.strokes) {
    if (!s.image && !s.text && !s.points.empty()) add_ink(s, m, look, step, out);
  }
}

Rgba8 thumbnail_paper(uint8_t paper_theme) {
  const std::array<float, 3> linear = paper_preview_linear(paper_theme);
  return srgb_from_linear(linear[0], linear[1], linear[2]);
}

ThumbnailLook thumbnail_look(const UiSettings& settings) {
  return ThumbnailLook{static_cast<uint8_t>(settings.paper_theme), settings.adapt_ink_colors};
}

Rgba ink_for_paper(const Rgba& colour, const ThumbnailLook& look) {
  if (!look.adapt_ink || (look.paper_theme != 3 && look.paper_theme != 4)) return colour;
  const float hi = fmaxf(fmaxf(colour[0], colour[1]), colour[2]);
  const float lo = fminf(fminf(colour[0], colour[1]), colour[2]);
  // Equal lifts keep the differences between channels. (0, 0, 0.5) has d = 0.5 and becomes (0.5,
  // 0.5, 1); where max + min reaches 1, nothing changes.
  const float d = fmaxf(0.0f, 1.0f - hi - lo);
  return {colour[0] + d, colour[1] + d, colour[2] + d, colour[3]};
}

// Alpha shrinks along with the colour bytes, which keeps the result premultiplied: at f = 0.7 a
// byte of 200 becomes 140.
Rgba8 faded(Rgba8 premul, float f) {
  const auto one = [f](uint8_t v) { return static_cast<uint8_t>(clampf(std::round(v * f), 0.0f, 255.0f)); };
  return {one(premul.r), one(premul.g), one(premul.b), one(premul.a)};
}

std::string contents_row_text(const Page& page, size_t index) {
  std::string number = std::to_string(index + 1);
  // The test keeps the unsigned 3 - size from wrapping around for numbers of four digits, which
  // simply make the row wider.
  if (number.size() < 3) number.insert(0, 3 - number.size(), ' ');
  std::string text = number + "   ";
  text.append(2 * std::min<size_t>(page.outline_level, kMaxIndentLevels), ' ');
  if (page.bookmarked) text += "\u2605 ";  // ★
  text += page.title ? *page.title : std::string("\u2013");  // –
  return text;
}

}  // namespace tavrin
