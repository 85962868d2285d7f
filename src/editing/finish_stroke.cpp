/*
 * Turns the live samples into one stored stroke along one of three paths: a line that crosses the
 * last one is folded into that stroke, a recognised shape is tessellated, and free ink is
 * smoothed, simplified and fitted with a spline. The two paths that add a stroke take an id first
 * and build from the samples before these are cleared. Once the page has changed, the renderer,
 * the equals detection, the manifest and the autosave queue follow in that order, so each works on
 * the new content.
 */
#include "editing/finish_stroke.h"
#include "model/new_ids.h"

#include <cmath>

#include "base/floats.h"
#include "ink/outline.h"
#include "geometry/shape_geometry.h"
#include "geometry/simplify.h"
#include "ink/tessellate.h"
#include "editing/page_shapes.h"
#include "model/page_strokes.h"
#include "ink/pen_filter.h"
#include "ink/spline.h"
#include "ink/styled_outline.h"

namespace tavrin {

namespace {

// cos 65 degrees: a turn sharper than this keeps its point where it is.
constexpr float kSharpTurnCos = 0.42261824f;

// The fill is resolved once and goes both into the tessellated vertices and into the stored
// fields, so what is drawn and what is recorded agree.
Stroke build_shape_stroke(uint64_t id, const RecognizedShape& shape, const LiveStroke& live, float width,
                          const StrokeSettings& settings) {
  const ShapeFill fill = shape_fill(settings, live.live_colour);
  ShapeGeometry geo = tessellate_stroke(shape, live.live_colour, live.live_line_style, fill.color, fill.style, width);
  Stroke s = Stroke::create(id, std::move(geo.points), std::move(geo.vertices), live.live_colour);
  s.shape = shape;
  s.width = width;
  s.line_style = live.live_line_style;
  s.fill_color = fill.color;
  s.fill_style = fill.style;
  s.finalized = true;
  return s;
}

Stroke build_ink_stroke(uint64_t id, const LiveStroke& live) {
  // Raw samples are preferred; the filtered ones stand in when there are no raw ones. This is a
  // copy because the smoothing works in place.
  std::vector<StrokePoint> points = live.raw_samples.empty() ? live.filtered_samples : live.raw_samples;
  smooth_ink_points(points);
  std::vector<StrokePoint> simplified = simplify_stroke_points(points);
  const std::vector<size_t> corners = find_corners(simplified);
  std::vector<Vertex> vertices = strip_to_vertices(spline_fit(simplified, corners, live.spline_style), live.live_colour);
  Stroke s = Stroke::create(id, std::move(simplified), std::move(vertices), live.live_colour);
  // Ten page units make a millimetre, so a 0.5 mm pen gives a width of 5.
  s.width = live.live_width_mm * 10.0f;
  s.finalized = true;
  s.line_style = live.live_line_style;
  // A styled line replaces the solid vertices and reuses the corners found above. A single point
  // has no length to divide into dashes and keeps its solid form.
  if (s.line_style != LineStyle::Solid && s.points.size() >= 2) {
    s.vertices = strip_to_vertices(styled_outline(s.points, corners, live.spline_style, s.width, s.line_style),
                                   live.live_colour);
  }
  return s;
}

// Gives the existing stroke `id` the cross as its new content. No stroke is added, so no id is
// taken and the manifest's next id stays as it is.
EditOutcome finish_axis_cross(LiveStroke& live, Document& doc, NotebookManifest& manifest,
                              const StrokeSettings& settings, MathAssistState& math, ModelServices& services,
                              uint64_t id, const RecognizedShape& axes, std::chrono::steady_clock::time_point now) {
  live.clear();
  const float width = shape_stroke_width(settings);
  Page& page = doc.current_page();
  update_stroke(page, id, stroke_from_shape(axes, id, live.live_colour, width));
  services.renderer.sync_renderer_page(page);
  detect_equals_gesture(math, page, now);
  services.autosave.sync_manifest_pages(manifest, doc);
  services.autosave.queue_page_save(doc.current_page(), manifest);
  return EditOutcome{.redraw = true};
}

}  // namespace

ShapeFill shape_fill(const StrokeSettings& settings, const Rgba& colour) {
  if (settings.tool == Tool::Highlighter) return {};
  switch (settings.shape_fill_mode) {
    // Only the first three components of the colour carry over; its own alpha is replaced. Modes
    // other than 1 to 3 end in the default and give no fill.
    case 1: return {Rgba{colour[0], colour[1], colour[2], 0.18f}, FillStyle::Solid};
    case 2: return {Rgba{colour[0], colour[1], colour[2], 0.55f}, FillStyle::Hatched};
    case 3: return {Rgba{colour[0], colour[1], colour[2], 0.55f}, FillStyle::CrossHatched};
    default: return {};
  }
}

float shape_stroke_width(const StrokeSettings& settings) {
  switch (settings.tool) {
    case Tool::Highlighter: return settings.highlighter_width_mm * 10.0f;
    case Tool::Eraser:
    case Tool::MakeSpace: return 30.0f;
    default: return settings.pen_width_mm * 10.0f;
  }
}

void smooth_ink_points(std::vector<StrokePoint>& points) {
  const size_t n = points.size();
  if (n < 3) return;
  // Blending reads from this untouched copy, so an already blended point never feeds into the next
  // one. Pressures 0.2, 0.6, 0.4 give the middle point 0.05 + 0.3 + 0.1 = 0.45.
  const std::vector<StrokePoint> src = points;
  for (size_t i = 1; i + 1 < n; ++i) {
    const StrokePoint& a = src[i - 1];
    const StrokePoint& b = src[i];
    const StrokePoint& c = src[i + 1];
    // Done before the turn test, so a corner that keeps its place still gets a smoothed pressure.
    points[i].p = clamp_f(0.25f * a.p + 0.5f * b.p + 0.25f * c.p, 0.0f, 1.0f);

    const float d1x = b.x - a.x, d1y = b.y - a.y;
    const float d2x = c.x - b.x, d2y = c.y - b.y;
    const float l1 = d1x * d1x + d1y * d1y;
    const float l2 = d2x * d2x + d2y * d2y;
    // Segments shorter than about 0.0001 units have no reliable direction and would divide by
    // almost zero; the test is skipped and the point is blended. Otherwise a right-angle turn
    // (cosine 0) stays put, while a 45 degree turn (0.71) is blended.
    if (l1 > 1e-8f && l2 > 1e-8f) {
      const float cosine = (d1x * d2x + d1y * d2y) / (std::sqrt(l1) * std::sqrt(l2));
      if (cosine < kSharpTurnCos) continue;
    }
    points[i].x = 0.25f * a.x + 0.5f * b.x + 0.25f * c.x;
    points[i].y = 0.25f * a.y + 0.5f * b.y + 0.25f * c.y;
  }
}

EditOutcome finish_stroke(LiveStroke& live, Document& doc, NotebookManifest& manifest, const StrokeSettings& settings,
                          MathAssistState& math, ModelServices& services, std::optional<RecognizedShape> shape,
                          std::chrono::steady_clock::time_point now) {
  const bool highlighter = settings.tool == Tool::Highlighter;
  // Tried before an id is taken, because a merge keeps the id of the stroke it replaces.
  // Highlighter shapes are never merged.
  if (shape && !highlighter) {
    if (auto merged = merge_crossing_lines(doc, *shape)) {
      return finish_axis_cross(live, doc, manifest, settings, math, services, merged->first, merged->second, now);
    }
  }

  // Taken before the emptiness check: an empty live stroke still uses up its id.
  const std::optional<uint64_t> taken = take_stroke_id(doc);
  if (!taken) {  // no stroke id is free: the frame says so, the stroke is not kept
    live.clear();
    return EditOutcome{.redraw = true};
  }
  const uint64_t id = *taken;

  Stroke stroke;
  if (shape) {
    stroke = build_shape_stroke(id, *shape, live, shape_stroke_width(settings), settings);
    live.clear();
  } else {
    if (live.filtered_samples.empty()) {
      live.clear();
      return {};
    }
    stroke = build_ink_stroke(id, live);
    live.clear();
  }
  // The highlighter outranks the shape: a figure drawn with it is tagged Highlighter although its
  // `shape` is set.
  stroke.tool = highlighter ? StrokeTool::Highlighter : stroke.shape ? StrokeTool::Shape : StrokeTool::Pen;
  // Read now, because the stroke is moved into the page below.
  const float bottom = stroke.bbox[3];

  Page& page = doc.current_page();
  add_stroke(page, std::move(stroke));
  services.renderer.sync_renderer_page(page);
  detect_equals_gesture(math, page, now);
  // Copied before the manifest is synced and handed to the save queue, so that it already counts
  // past the id just used.
  manifest.next_stroke_id = doc.next_stroke_id;
  services.autosave.sync_manifest_pages(manifest, doc);
  services.autosave.queue_page_save(doc.current_page(), manifest);

  const bool on_last_page = doc.current + 1 == doc.pages.size();
  // On a page 1000 units high, a stroke whose bottom is at 800 or lower triggers the new page.
  if (settings.continuous_layout && on_last_page && bottom >= 0.8f * doc.current_page().size[1]) {
    const size_t pages_before = doc.pages.size();
    const size_t added = doc.append_page(doc.current_page().background);
    // The page count tells whether a page was really appended; only then is `added` used as an
    // index.
    if (doc.pages.size() != pages_before) {
      services.autosave.sync_manifest_pages(manifest, doc);
      services.autosave.queue_page_save(doc.pages[added], manifest);
    }
  }

  return EditOutcome{.title_changed = true, .redraw = true};
}

}  // namespace tavrin
