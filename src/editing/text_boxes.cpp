#include "editing/text_boxes.h"
#include "model/new_ids.h"

#include <algorithm>
#include <cmath>

#include "base/floats.h"
#include "base/text.h"
#include "model/page.h"
#include "model/page_strokes.h"

namespace tavrin {

namespace {

// Only Unicode white space (an invalid byte counts as content).
bool is_blank(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const size_t n = utf8_decode(s, i, cp);
    if (n == 0 || !is_unicode_space(cp)) return false;
    i += n;
  }
  return true;
}

// A wrap width no text line reaches (100 km).
constexpr float kUnwrapped = 1.0e9f;

Vec2 add(Vec2 a, Vec2 b) { return Vec2{a.x + b.x, a.y + b.y}; }
Vec2 sub(Vec2 a, Vec2 b) { return Vec2{a.x - b.x, a.y - b.y}; }
Vec2 mul(Vec2 a, float s) { return Vec2{a.x * s, a.y * s}; }
Vec2 divide(Vec2 a, float s) { return Vec2{a.x / s, a.y / s}; }

// Whether the box, moved by `d`, overlaps a stroke's box on the page.
bool covers_ink(const Bbox& box, Vec2 d, const std::vector<Stroke>& strokes) {
  const float x0 = box[0] + d.x, y0 = box[1] + d.y, x1 = box[2] + d.x, y1 = box[3] + d.y;
  for (const Stroke& s : strokes) {
    if (s.bbox[0] < x1 && x0 < s.bbox[2] && s.bbox[1] < y1 && y0 < s.bbox[3]) return true;
  }
  return false;
}

// Where a recognised text goes: `start`, unless its box there covers ink; then the first place
// that lies wholly on the page and covers no ink, on the same row and then on the rows below and
// above: at the asked x, at `start`'s x, or as far right as the page lets the whole box stand
// (100 units inside the edge). `start` when no such place exists.
Vec2 free_place(const Bbox& box, Vec2 start, float asked_x, PageSize page, const std::vector<Stroke>& strokes) {
  if (!covers_ink(box, Vec2{0.0f, 0.0f}, strokes)) return start;
  const float h = box[3] - box[1];
  if (!(h > 0.0f) || !std::isfinite(h)) return start;
  const auto on_page = [&](Vec2 d) {
    return box[0] + d.x >= 0.0f && box[2] + d.x <= page[0] && box[1] + d.y >= 0.0f && box[3] + d.y <= page[1];
  };
  const float step = 1.5f * h;
  const size_t rows = static_cast<size_t>(std::clamp(page[1] / step, 0.0f, 200.0f));
  std::vector<float> dys{0.0f};
  for (size_t k = 1; k <= rows; ++k) dys.push_back(step * static_cast<float>(k));
  for (size_t k = 1; k <= rows; ++k) dys.push_back(-step * static_cast<float>(k));
  const float fit_x = std::max(std::min(start.x, page[0] - 100.0f - (box[2] - box[0])), 0.0f);
  for (float dy : dys) {
    for (float dx : {asked_x - start.x, 0.0f, fit_x - start.x}) {
      const Vec2 d{dx, dy};
      if (on_page(d) && !covers_ink(box, d, strokes)) return add(start, d);
    }
  }
  return start;
}

}  // namespace

TextLayoutMetrics layout_for_display(const TextLayouter& layouter, const TextBox& box) {
  return layouter.layout_text_box(box, box.font == FontFamily::Sans);
}

std::optional<Stroke> measure_text_box(const OpenTextBox& open, uint64_t stroke_id, const TextLayouter& layouter) {
  if (is_blank(open.text.content)) return std::nullopt;
  const Vec2 extent = text_box_extent(open.text, layout_for_display(layouter, open.text));
  const Vec2 along = mul(open.axis_x, extent.x);
  const Vec2 down = mul(open.axis_y, extent.y);
  const std::array<Vec2, 4> corners{open.origin, add(open.origin, along), add(add(open.origin, along), down),
                                    add(open.origin, down)};
  Stroke s = stroke_from_points(stroke_id, std::string(), corners);
  s.image.reset();
  s.text = open.text;
  s.color = open.color;
  return s;
}

void place_text_at(Document& doc, NotebookManifest& manifest, std::optional<OpenTextBox>& open,
                   TextToolSettings& tool, ActiveTextEdit& editor, const TextLayouter& layouter,
                   PageRenderer& renderer, float x, float y) {
  editor.finish_active_edit(doc, manifest, open);
  Page& page = doc.current_page();
  if (page.read_only) return;

  const Stroke* found = nullptr;
  for (size_t i = page.strokes.size(); i-- > 0;) {
    const Stroke& s = page.strokes[i];
    if (s.text && stroke_distance(s, x, y) <= 0.0f) {
      found = &s;
      break;
    }
  }

  std::optional<OpenTextBox> next;
  if (found && found->points.size() >= 4) {
    const TextBox& box = *found->text;
    const Vec2 extent = text_box_extent(box, layout_for_display(layouter, box));
    const Vec2 p0{found->points[0].x, found->points[0].y};
    const Vec2 p1{found->points[1].x, found->points[1].y};
    const Vec2 p3{found->points[3].x, found->points[3].y};
    OpenTextBox o;
    o.text = box;
    o.editing = *found;
    o.origin = p0;
    o.axis_x = divide(sub(p1, p0), std::fmax(extent.x, 0.001f));
    o.axis_y = divide(sub(p3, p0), std::fmax(extent.y, 0.001f));
    o.color = found->color;
    tool.size_pt = round_half_away(box.size / kPageUnitsPerPoint * 2.0f) / 2.0f;
    tool.font = box.font;
    tool.color = found->color;
    renderer.set_hidden_stroke(found->id);
    next = std::move(o);
  } else if (!found) {
    const bool endless = page.size == kEndlessPageSize;
    const float right = (endless ? kA4Extent.x + x : page.size[0]) - 100.0f;
    const float limit = right - 300.0f;
    const float left = fmax_nan(std::isnan(limit) ? x : std::fmin(x, limit), 0.0f);
    OpenTextBox o;
    o.text.content.clear();
    o.text.size = tool.size_pt * kPageUnitsPerPoint;
    o.text.font = tool.font;
    o.text.wrap_width = std::fmax(right - left, 300.0f);
    o.color = tool.color;
    const float h = text_box_extent(o.text, layout_for_display(layouter, o.text)).y;
    o.origin = Vec2{left, std::fmax(y - h * 0.5f, 0.0f)};
    next = std::move(o);
  }
  // A found box with fewer than four points opens nothing.
  if (next) {
    next->page_id = page.id;
    next->editor_flags = {1, 0};
  }
  open = std::move(next);
  renderer.sync_renderer_page(doc.current_page());
}

void place_recognised_text(const TextPlacement& request, Document& doc, NotebookManifest& manifest,
                           const TextLayouter& layouter, PageRenderer& renderer, AutosaveQueue& autosave) {
  Page& page = doc.current_page();
  if (page.id != request.page_id || page.read_only) return;

  const TextBox unit{std::string(), 1.0f, FontFamily::Sans, 1.0f};
  const float ascent_per_unit = layout_for_display(layouter, unit).ascent;
  const float size = request.height / 0.7f;
  const float ascent = ascent_per_unit * size;

  OpenTextBox o;
  // Measured without a wrap limit, then given a wrap width just beyond its widest line.
  o.text = TextBox{request.text, size, FontFamily::Sans, kUnwrapped};
  const TextLayoutMetrics laid = layout_for_display(layouter, o.text);
  // A display formula counts as wide as itself, not as its centring on the unbounded width.
  o.text.wrap_width = laid.lines.empty() ? size : size + unwrapped_width(layouter, o.text, true);
  o.page_id = page.id;
  // The first baseline lies on the bottom of the handwritten characters.
  // Near the right edge the text moves left, so that 300 units stay before the limit 100 units
  // inside the edge: a result written there would otherwise run off the page.
  const float limit = std::max(page.size[0] - 400.0f, 0.0f);
  const float left = request.x > limit ? limit : request.x;
  o.origin = Vec2{left, request.y + request.height * 0.5f - ascent};
  o.color = request.color;

  // The id is used up even when the text turns out blank.
  const std::optional<uint64_t> id = take_stroke_id(doc);
  if (!id) return;  // none is free: the frame says so
  std::optional<Stroke> stroke = measure_text_box(o, *id, layouter);
  if (!stroke) return;
  // Moved left, it may lie on the handwriting it answers: then it goes where it covers no ink,
  // where the page has room for it.
  const Vec2 place = free_place(stroke->bbox, o.origin, request.x, page.size, page.strokes);
  if (place.x != o.origin.x || place.y != o.origin.y) {
    o.origin = place;
    stroke = measure_text_box(o, *id, layouter);
    if (!stroke) return;
  }

  add_stroke(page, std::move(*stroke));
  renderer.sync_renderer_page(page);
  manifest.next_stroke_id = doc.next_stroke_id;
  autosave.sync_manifest_pages(manifest, doc);
  autosave.queue_page_save(doc.current_page(), manifest);
}

}  // namespace tavrin
