/*
 * Finds, edits and drags the selected strokes. A press in hit_selection_handle stores copies of
 * them as a snapshot; apply_selection_transform takes the position in sel.pending, rebuilds the
 * page strokes from that snapshot without their render vertices, and notes the position in
 * sel.applied. Settling then brings the vertices up to the points. finish_selection settles and
 * records the change, while cancel_selection_drag restores the snapshot. Starting from the press
 * each time keeps rounding errors from adding up. Recolouring and quarter turns bypass the
 * gesture: they change copies and swap them in with an undo entry.
 */
#include "editing/selection.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/floats.h"
#include "model/page_strokes.h"

namespace tavrin {

namespace {

// The single-precision cosine of pi/2 and the angle a quarter turn hands the shapes.
constexpr float kQuarterCos = -4.371139e-8f;
constexpr float kQuarterAngle = 1.5707964f;

bool contains_id(std::span<const uint64_t> ids, uint64_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The inverse of pointer_on_page: with scroll 10, scale 2 and origin 5, page x = 20 lands on (20 +
// 10) * 2 + 5 = 65, and 65 maps back to 20.
Vec2 to_screen(const Viewport& v, float x, float y) {
  const float s = screen_scale(v);
  return Vec2{(x + v.scroll.x) * s + v.origin.x, (y + v.scroll.y) * s + v.origin.y};
}

float distance(Vec2 a, float x, float y) { return std::hypot(x - a.x, y - a.y); }

struct PagePoint {
  Vec2 p;
  bool on_page = false;
};

PagePoint pointer_on_page(const Viewport& v, float x, float y) {
  const float s = screen_scale(v);
  // The negated test also catches a NaN scale. Without a usable scale the pointer maps to the page
  // origin, which counts as on the page unless the page size is negative or NaN.
  if (!(s >= 1e-6f)) {
    return {Vec2{0.0f, 0.0f}, v.page_size.x >= 0.0f && v.page_size.y >= 0.0f};
  }
  const Vec2 p{(x - v.origin.x) / s - v.scroll.x, (y - v.origin.y) / s - v.scroll.y};
  const bool on = 0.0f <= p.x && p.x <= v.page_size.x && 0.0f <= p.y && p.y <= v.page_size.y;
  return {p, on};
}

// What a transform reaches: the whole stroke, or (while a drag runs) all but its render
// vertices, which stay where the press found them until the gesture ends.
enum class Reach : uint8_t { All, WithoutVertices };

// Points and render vertices hold the same geometry twice and must end up in the same place.
// During a drag the vertices may lag behind, and selection_drag_transform supplies the matrix that
// bridges the gap.
void transform_positions(Stroke& s, auto&& f, Reach reach = Reach::All) {
  for (StrokePoint& p : s.points) {
    const Vec2 q = f(Vec2{p.x, p.y});
    p.x = q.x;
    p.y = q.y;
  }
  if (reach == Reach::WithoutVertices) return;
  for (Vertex& v : s.vertices) {
    const Vec2 q = f(Vec2{v.pos[0], v.pos[1]});
    v.pos = {q.x, q.y};
  }
}

void scale_shape(RecognizedShape& shape, Vec2 a, float sx, float sy) {
  auto sp = [&](Vec2& p) { p = Vec2{(p.x - a.x) * sx + a.x, (p.y - a.y) * sy + a.y}; };
  // Radii take the absolute factors, so a mirroring scale cannot make them negative.
  const float asx = std::fabs(sx);
  const float asy = std::fabs(sy);
  std::visit(
      [&](auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, LineShape> || std::is_same_v<S, ArrowShape>) {
          sp(s.start);
          sp(s.end);
        } else if constexpr (std::is_same_v<S, CircleShape>) {
          sp(s.center);
          // A circle has to stay a circle, so it takes the mean of both factors: 2 and 1 turn a
          // radius of 10 into 15.
          s.radius *= (asx + asy) / 2.0f;
        } else if constexpr (std::is_same_v<S, EllipseShape>) {
          sp(s.center);
          const float c = std::cos(s.rotation);
          const float n = std::sin(s.rotation);
          // The axis direction (c, n) is stretched to (sx * c, sy * n), and its angle becomes the
          // new rotation. Each radius grows by the stretch along its own old axis: at rotation 0
          // with factors 2 and 1, radius_x doubles and radius_y stays. For a tilted ellipse with
          // unequal factors the result is an approximation, because the stretched axes no longer
          // meet at right angles.
          const float rotation = std::atan2(sy * n * s.radius_x, sx * c * s.radius_x);
          s.radius_x *= std::sqrt((sx * c) * (sx * c) + (sy * n) * (sy * n));
          s.radius_y *= std::sqrt((sx * n) * (sx * n) + (sy * c) * (sy * c));
          s.rotation = rotation;
        } else if constexpr (std::is_same_v<S, RectangleShape> || std::is_same_v<S, RhombusShape> ||
                             std::is_same_v<S, TriangleShape>) {
          for (Vec2& p : s.corners) sp(p);
        } else if constexpr (std::is_same_v<S, PolygonShape>) {
          for (Vec2& p : s.vertices) sp(p);
        } else if constexpr (std::is_same_v<S, CoordinateSystemShape>) {
          sp(s.origin);
          sp(s.x_axis_end);
          sp(s.y_axis_end);
          if (s.negative_ends) {
            sp((*s.negative_ends)[0]);
            sp((*s.negative_ends)[1]);
          }
        } else if constexpr (std::is_same_v<S, OctahedronShape>) {
          sp(s.center);
          s.radius_x *= asx;
          s.radius_y *= asy;
          s.depth *= (asx + asy) / 2.0f;
        }
      },
      shape.v);
}

// Puts the snapshot's geometry back on the page stroke: the gesture always starts from the press.
// The vertices come with whether they are held by the renderer only (the copy's word counts: a
// drag's snapshot may have been given them back while the page stroke was not).
void reset_geometry(Stroke& s, const Stroke& from, Reach reach) {
  s.points = from.points;
  if (reach == Reach::All) {
    s.vertices = from.vertices;
    s.vertices_released = from.vertices_released;
  }
  s.shape = from.shape;
  // Scaling multiplies the width, so without this reset it would grow again with each frame of the
  // drag.
  s.width = from.width;
}

// Along one axis, e is the pointer's and d the grabbed corner's distance from the anchor: 300 over
// 200 gives 1.5 before the clamp. A selection no more than one unit long on this axis keeps the
// factor 1, as the quotient would jump wildly or divide by zero.
float scale_factor(float e, float d) {
  if (!(std::fabs(d) > 1.0f)) return 1.0f;
  return clamp_f(e / d, kMinScale, kMaxScale);
}

bool inside_rect(const Bbox& b, float x0, float y0, float x1, float y1) {
  return b[0] >= x0 && b[1] >= y0 && b[2] <= x1 && b[3] <= y1;
}

// Edges that merely meet count as touching.
bool touches_rect(const Bbox& b, float x0, float y0, float x1, float y1) {
  return b[0] <= x1 && b[2] >= x0 && b[1] <= y1 && b[3] >= y0;
}

}  // namespace

// ---- Selection members ---------------------------------------------------------------------

void Selection::select_single(uint64_t id) { ids = {id}; }

// The copies come in page order, not in the order of the ids, and ids without a stroke on the page
// are passed over. A result of 0 means that the previous copies are gone and nothing replaced
// them.
size_t Selection::refresh_snapshot(std::span<const Stroke> strokes) {
  copied = clone_strokes_by_ids(strokes, ids);
  return copied.size();
}

// Flips the aspect lock: the present answer is read through intersects and its opposite stored.
// The ids are stored with it, so the choice lapses once the selection differs.
void Selection::update_cache(std::span<const Stroke> strokes) {
  const bool locked = intersects(strokes);
  aspect_override = std::make_pair(ids, !locked);
}

// Tells whether scaling keeps the proportions. A choice stored for exactly these ids, in this
// order, decides; otherwise one selected picture is enough to lock them.
bool Selection::intersects(std::span<const Stroke> strokes) const {
  if (aspect_override && aspect_override->first == ids) return aspect_override->second;
  for (const Stroke& s : strokes) {
    if (s.image && contains_id(ids, s.id)) return true;
  }
  return false;
}

std::vector<Stroke> Selection::take(Page& page) {
  if (ids.empty()) return {};
  // Must come before the strokes leave the page: a drag in progress has moved their points but not
  // their vertices, and both the caller and the undo history would receive them in that state.
  settle_selection_drag(page, *this);
  std::vector<Stroke> removed = take_selected_strokes(page, ids);
  ids.clear();
  drag.v = SelectionDrag::Idle{};
  return removed;
}

// ---- Queries --------------------------------------------------------------------------------

std::optional<Bbox> selection_bounds(std::span<const uint64_t> ids, std::span<const Stroke> strokes) {
  const std::unordered_set<uint64_t> wanted(ids.begin(), ids.end());
  std::optional<Bbox> out;
  for (const Stroke& s : strokes) {
    if (!wanted.contains(s.id)) continue;
    if (!out) {
      // The first match seeds the box. Starting from zeros would draw the page's origin into it.
      out = s.bbox;
      continue;
    }
    Bbox& u = *out;
    u[0] = fmin_nan(u[0], s.bbox[0]);
    u[1] = fmin_nan(u[1], s.bbox[1]);
    u[2] = fmax_nan(u[2], s.bbox[2]);
    u[3] = fmax_nan(u[3], s.bbox[3]);
  }
  return out;
}

std::vector<Stroke> clone_strokes_by_ids(std::span<const Stroke> strokes, std::span<const uint64_t> ids) {
  const std::unordered_set<uint64_t> wanted(ids.begin(), ids.end());
  std::vector<Stroke> out;
  for (const Stroke& s : strokes) {
    if (wanted.contains(s.id)) out.push_back(s);
  }
  return out;
}

// The handles are tested before the inside, so they win where they overlap it, and the rotate
// handle comes before the corners. Measuring in screen pixels keeps the handles the same size at
// any zoom.
SelectionHit hit_test_selection(std::span<const uint64_t> ids, std::span<const Stroke> strokes,
                                const Viewport& view, float x, float y, float ui_scale) {
  const std::optional<Bbox> bounds = selection_bounds(ids, strokes);
  if (!bounds) return {SelectionHit::None{}};
  const Bbox& b = *bounds;
  const Vec2 s0 = to_screen(view, b[0], b[1]);
  const Vec2 s1 = to_screen(view, b[2], b[3]);
  // Which page coordinate lies at the low screen side (a mirrored mapping swaps them).
  const bool x_flip = s1.x < s0.x;
  const bool y_flip = s1.y < s0.y;
  const Vec2 lo{x_flip ? s1.x : s0.x, y_flip ? s1.y : s0.y};
  const Vec2 hi{x_flip ? s0.x : s1.x, y_flip ? s0.y : s1.y};
  // If page x = 100 shows at pixel 500 and x = 200 at pixel 300, the low screen side is 300 and
  // belongs to page x = 200. Without this pairing a mirrored view would scale from the wrong
  // corner.
  const float page_lo_x = x_flip ? b[2] : b[0];
  const float page_hi_x = x_flip ? b[0] : b[2];
  const float page_lo_y = y_flip ? b[3] : b[1];
  const float page_hi_y = y_flip ? b[1] : b[3];

  const float r = kHandleRadiusPt * ui_scale;
  const Vec2 rotate_handle{(lo.x + hi.x) / 2.0f, lo.y - kRotateHandleOffsetPt * ui_scale};
  if (distance(rotate_handle, x, y) <= r) {
    return {SelectionHit::Rotate{Vec2{(b[0] + b[2]) / 2.0f, (b[1] + b[3]) / 2.0f}}};
  }
  struct Corner {
    Vec2 screen;
    Vec2 page;
    Vec2 opposite;
  };
  const Corner corners[4] = {
      {{lo.x, lo.y}, {page_lo_x, page_lo_y}, {page_hi_x, page_hi_y}},
      {{hi.x, lo.y}, {page_hi_x, page_lo_y}, {page_lo_x, page_hi_y}},
      {{hi.x, hi.y}, {page_hi_x, page_hi_y}, {page_lo_x, page_lo_y}},
      {{lo.x, hi.y}, {page_lo_x, page_hi_y}, {page_hi_x, page_lo_y}},
  };
  for (uint8_t i = 0; i < 4; ++i) {
    if (distance(corners[i].screen, x, y) <= r) {
      // The opposite corner becomes the anchor, the point that stays fixed while this one follows
      // the pointer.
      return {SelectionHit::Scale{i, corners[i].opposite, corners[i].page, Vec2{b[2] - b[0], b[3] - b[1]}}};
    }
  }
  if (lo.x - kMoveMarginPx <= x && x <= hi.x + kMoveMarginPx && lo.y - kMoveMarginPx <= y &&
      y <= hi.y + kMoveMarginPx) {
    return {SelectionHit::Inside{}};
  }
  return {SelectionHit::None{}};
}

// ---- Transforms of one stroke ------------------------------------------------------------------

namespace {

void scale_stroke(Stroke& stroke, Vec2 anchor, float sx, float sy, Reach reach) {
  transform_positions(
      stroke, [&](Vec2 p) { return Vec2{(p.x - anchor.x) * sx + anchor.x, (p.y - anchor.y) * sy + anchor.y}; }, reach);
  if (stroke.shape) scale_shape(*stroke.shape, anchor, sx, sy);
  // Line width follows the square root of the area factor: factors 4 and 1 double it. A product of
  // zero, or one that overflows, leaves it alone, since the line would otherwise vanish or become
  // infinite.
  if (!stroke.has_box()) {
    const float prod = sx * sy;
    const float root = std::sqrt(std::fabs(prod));
    if (prod != 0.0f && std::isfinite(root)) stroke.width *= root;
  }
  // The box is derived from the points, so it is renewed after they have moved.
  points_bounds(stroke);
}

// Sine and cosine are passed separately from the angle so that a quarter turn can use a sine of
// exactly 1. With c = 0 and s = 1 a point 10 to the right of the pivot moves to 10 below it, as
// page y grows downwards.
void turn_stroke(Stroke& stroke, Vec2 pivot, float c, float s, float shape_angle, Reach reach = Reach::All) {
  transform_positions(
      stroke,
      [&](Vec2 p) {
        const float dx = p.x - pivot.x;
        const float dy = p.y - pivot.y;
        return Vec2{pivot.x + (c * dx - s * dy), pivot.y + (s * dx + c * dy)};
      },
      reach);
  if (stroke.shape) stroke.shape->rotate(pivot, shape_angle);
  points_bounds(stroke);
}

void move_stroke(Stroke& stroke, float dx, float dy, Reach reach) {
  if (reach == Reach::All) {
    translate_stroke(stroke, dx, dy);
    return;
  }
  transform_positions(stroke, [&](Vec2 p) { return Vec2{p.x + dx, p.y + dy}; }, reach);
  if (stroke.shape) stroke.shape->translate(dx, dy);
  points_bounds(stroke);
}

// The scale factors of a scale drag with the pointer at q.
Vec2 drag_scale(const SelectionDrag::Scale& d, Vec2 q) {
  const Vec2 dv{d.corner.x - d.anchor.x, d.corner.y - d.anchor.y};
  const Vec2 e{q.x - d.anchor.x, q.y - d.anchor.y};
  // With locked proportions the pointer is projected onto the diagonal from anchor to corner. For
  // a diagonal of (200, 100) and a pointer at (300, 100) from the anchor, f is (60000 + 10000) /
  // 50000 = 1.4 on both axes. A diagonal of one unit or less gives 1.
  if (d.keep_aspect) {
    const float dd = dv.x * dv.x + dv.y * dv.y;
    const float f = dd > 1.0f ? clamp_f((e.x * dv.x + e.y * dv.y) / dd, kMinScale, kMaxScale) : 1.0f;
    return Vec2{f, f};
  }
  return Vec2{scale_factor(e.x, dv.x), scale_factor(e.y, dv.y)};
}

// Measured against the angle at the press, so the strokes do not jump when the drag begins. Where
// atan2 wraps around, the difference shifts by a full turn, which leaves sine and cosine the same.
float drag_angle(const SelectionDrag::Rotate& d, Vec2 q) {
  return std::atan2(q.y - d.pivot.y, q.x - d.pivot.x) - d.start_angle;
}

// The page strokes of the snapshot, from the places kept for the gesture while they all still
// name the same strokes; found again by id otherwise.
const std::vector<std::optional<size_t>>& snapshot_places(std::span<const Stroke> strokes,
                                                          const std::vector<Stroke>& snapshot,
                                                          std::vector<std::optional<size_t>>& places) {
  // The kept places spare a search on each frame, but strokes can be added or removed during a
  // drag. A single place that no longer fits has the whole list matched again.
  bool valid = places.size() == snapshot.size();
  for (size_t i = 0; valid && i < snapshot.size(); ++i) {
    // A stroke missing from the page is looked for again: an undo may bring it back.
    valid = places[i] && *places[i] < strokes.size() && strokes[*places[i]].id == snapshot[i].id;
  }
  if (!valid) places = match_strokes(strokes, snapshot);
  return places;
}

// A move of the press state by (dx, dy), points written in one pass from the snapshot's.
void move_from(Stroke& s, const Stroke& from, float dx, float dy) {
  s.points.resize(from.points.size());
  // The box is gathered in the same pass (as points_bounds would find it): every frame of a
  // drag moves all the selected points.
  Bbox box{0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t k = 0; k < from.points.size(); ++k) {
    StrokePoint& p = s.points[k];
    p = from.points[k];
    p.x += dx;
    p.y += dy;
    if (k == 0) {
      box = {p.x, p.y, p.x, p.y};
    } else {
      box = {std::fmin(box[0], p.x), std::fmin(box[1], p.y), std::fmax(box[2], p.x), std::fmax(box[3], p.y)};
    }
  }
  // The figure is copied afresh before it is moved, or the offsets of successive frames would add
  // up.
  s.shape = from.shape;
  if (s.shape) s.shape->translate(dx, dy);
  s.width = from.width;
  if (s.points.empty()) {
    points_bounds(s);
  } else {
    s.bbox = box;
  }
}

// Puts every page stroke of the snapshot where the gesture with the pointer at q takes it,
// always starting from the press.
void transform_from_snapshot(std::span<Stroke> strokes, const SelectionDrag& drag, Vec2 q, Reach reach,
                             std::vector<std::optional<size_t>>& places) {
  // The drag must hold a snapshot, so Idle and Marquee may not reach this point; both callers rule
  // them out.
  const std::vector<Stroke>& snapshot = *drag.snapshot();
  const auto& matches = snapshot_places(strokes, snapshot, places);
  for (size_t i = 0; i < snapshot.size(); ++i) {
    // A stroke that has left the page since the press is passed over.
    if (!matches[i]) continue;
    Stroke& s = strokes[*matches[i]];
    const auto* move = drag.get_if<SelectionDrag::Move>();
    // Frames of a move take this shorter way, which copies and shifts the points in one pass
    // instead of resetting them first.
    if (move != nullptr && reach == Reach::WithoutVertices) {
      move_from(s, snapshot[i], q.x - move->start.x, q.y - move->start.y);
      continue;
    }
    reset_geometry(s, snapshot[i], reach);
    if (const auto* d = drag.get_if<SelectionDrag::Move>()) {
      move_stroke(s, q.x - d->start.x, q.y - d->start.y, reach);
    } else if (const auto* d = drag.get_if<SelectionDrag::Rotate>()) {
      const float angle = drag_angle(*d, q);
      turn_stroke(s, d->pivot, std::cos(angle), std::sin(angle), angle, reach);
    } else if (const auto* d = drag.get_if<SelectionDrag::Scale>()) {
      const Vec2 f = drag_scale(*d, q);
      scale_stroke(s, d->anchor, f.x, f.y, reach);
    }
  }
}

// Brings the render vertices of a drag's strokes to where their points are. False when they
// are there already.
bool settle_strokes(std::span<Stroke> strokes, Selection& sel) {
  // A set position means that the vertices lag behind the points. It is cleared before the work,
  // so a second call finds nothing to do.
  if (!sel.applied) return false;
  const Vec2 q = *sel.applied;
  sel.applied.reset();
  if (!sel.drag.snapshot()) return false;
  // Repeats the gesture from the snapshot at the last applied position, this time with the
  // vertices, so that both end up under the same transform.
  transform_from_snapshot(strokes, sel.drag, q, Reach::All, sel.drag_places);
  return true;
}

}  // namespace

void scale_strokes(Stroke& stroke, Vec2 anchor, float sx, float sy) { scale_stroke(stroke, anchor, sx, sy, Reach::All); }

void rotate_strokes(Stroke& stroke, Vec2 pivot, float angle) {
  turn_stroke(stroke, pivot, std::cos(angle), std::sin(angle), angle);
}

// ---- Page edits -------------------------------------------------------------------------------

std::vector<Stroke> take_selected_strokes(Page& page, std::span<const uint64_t> ids) {
  std::vector<Stroke> removed;
  std::vector<Stroke> kept;
  kept.reserve(page.strokes.size());
  for (Stroke& s : page.strokes) {
    if (contains_id(ids, s.id)) {
      removed.push_back(std::move(s));
    } else {
      kept.push_back(std::move(s));
    }
  }
  // The strokes were moved out one by one, so the page holds emptied ones until this assignment.
  // Both lists keep the page's order.
  page.strokes = std::move(kept);
  if (!removed.empty()) {
    // The history gets its own copies because the strokes themselves go to the caller. When
    // nothing matched, no undo step is recorded and the page is not marked as changed.
    page.history.push(HistoryEntry::StrokesRemoved{removed});
    page.geometry_dirty = true;
  }
  return removed;
}

void reinsert_strokes(std::vector<Stroke>& strokes, std::span<const Stroke> replacements) {
  if (strokes.empty()) return;
  replace_matching_strokes(strokes, replacements);
}

void replace_strokes_with_history(Page& page, std::vector<Stroke> replacements) {
  if (replacements.empty()) return;
  std::vector<uint64_t> ids;
  ids.reserve(replacements.size());
  for (const Stroke& s : replacements) ids.push_back(s.id);
  // The old state has to be copied before reinsert_strokes overwrites it. The replacements are
  // moved into the history last, once the page has been updated from them.
  std::vector<Stroke> before = clone_strokes_by_ids(page.strokes, ids);
  reinsert_strokes(page.strokes, replacements);
  page.history.push(HistoryEntry::StrokesReplaced{std::move(before), std::move(replacements)});
  page.geometry_dirty = true;
}

bool recolor_selection(std::span<const uint64_t> ids, Page& page, const Rgba& color) {
  if (ids.empty()) return false;
  std::vector<Stroke> copies = clone_strokes_by_ids(page.strokes, ids);
  // Pictures are left out, and a selection of nothing else returns false without an undo step.
  std::erase_if(copies, [](const Stroke& s) { return s.image.has_value(); });
  if (copies.empty()) return false;
  for (Stroke& s : copies) {
    s.color = color;
    // The vertices carry a colour of their own, which has to change along with the stroke's.
    for (Vertex& v : s.vertices) v.color = color;
  }
  replace_strokes_with_history(page, std::move(copies));
  return true;
}

// The strokes turn as a group around the centre of their common box. A box from (0, 0) to (200,
// 100) turns about (100, 50) and then spans (50, -50) to (150, 150), so it may reach past the
// page's edge.
bool transform_selection(std::span<const uint64_t> ids, Page& page) {
  const std::optional<Bbox> b = selection_bounds(ids, page.strokes);
  if (!b) return false;
  const Vec2 c{((*b)[0] + (*b)[2]) / 2.0f, ((*b)[1] + (*b)[3]) / 2.0f};
  std::vector<Stroke> copies = clone_strokes_by_ids(page.strokes, ids);
  if (copies.empty()) return false;
  for (Stroke& s : copies) turn_stroke(s, c, kQuarterCos, 1.0f, kQuarterAngle);
  replace_strokes_with_history(page, std::move(copies));
  return true;
}

// ---- The gesture ------------------------------------------------------------------------------

bool hit_selection_handle(bool shift, const Viewport& view, std::span<Stroke> strokes, Selection& sel,
                          float x, float y, float ui_scale) {
  // A press that replaces a gesture still running (its release was lost) leaves its strokes
  // whole, as the release would have.
  settle_strokes(strokes, sel);
  // The kept places belong to the previous gesture's snapshot.
  sel.drag_places.clear();
  const SelectionHit hit = hit_test_selection(sel.ids, strokes, view, x, y, ui_scale);
  const PagePoint pp = pointer_on_page(view, x, y);
  const Vec2 p = pp.p;

  if (const auto* r = hit.get_if<SelectionHit::Rotate>()) {
    if (!pp.on_page) return false;
    // A position still waiting from an earlier gesture must not be applied to the new snapshot.
    sel.pending.reset();
    sel.drag.v = SelectionDrag::Rotate{clone_strokes_by_ids(strokes, sel.ids), r->pivot,
                                       std::atan2(p.y - r->pivot.y, p.x - r->pivot.x)};
    return true;
  }
  if (const auto* sc = hit.get_if<SelectionHit::Scale>()) {
    // Decided once at the press: pressing or releasing Shift later in the drag does not change it.
    const bool keep = shift || sel.intersects(strokes);
    sel.pending.reset();
    sel.drag.v = SelectionDrag::Scale{clone_strokes_by_ids(strokes, sel.ids), sc->anchor, sc->corner, sc->size, keep};
    return true;
  }
  if (!pp.on_page) return false;
  if (hit.is<SelectionHit::Inside>()) {
    sel.pending.reset();
    sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(strokes, sel.ids), p};
    return true;
  }

  // Pick: ink and shapes beat text boxes and pictures at any distance; then the strictly nearer.
  const Stroke* picked = nullptr;
  bool picked_box = false;
  float picked_distance = 0.0f;
  for (const Stroke& s : strokes) {
    const Bbox& b = s.bbox;
    if (!(b[0] - kPickReach <= p.x && p.x <= b[2] + kPickReach && b[1] - kPickReach <= p.y &&
          p.y <= b[3] + kPickReach)) {
      continue;
    }
    const float d = stroke_distance(s, p.x, p.y);
    if (!(d <= kPickReach)) continue;
    const bool box = s.has_box();
    // Ink at the limit of the reach beats a picture right under the pointer. Between two strokes
    // of the same sort an equal distance leaves the earlier one picked.
    if (!picked || (picked_box && !box) || (box == picked_box && d < picked_distance)) {
      picked = &s;
      picked_box = box;
      picked_distance = d;
    }
  }

  sel.pending.reset();
  if (picked) {
    const uint64_t k = picked->id;
    const auto at = std::find(sel.ids.begin(), sel.ids.end(), k);
    // Shift adds the stroke or takes it out. Without Shift, a stroke that is already selected
    // leaves the ids as they are, so that a whole group can be dragged by one member.
    if (shift) {
      if (at != sel.ids.end()) {
        sel.ids.erase(at);
      } else {
        sel.ids.push_back(k);
      }
    } else if (at == sel.ids.end()) {
      sel.select_single(k);
    }
    // Taken after the ids have changed, so that the snapshot matches the new selection. It is
    // empty when Shift has just removed the last stroke, and finish_selection then records
    // nothing.
    sel.drag.v = SelectionDrag::Move{clone_strokes_by_ids(strokes, sel.ids), p};
    return true;
  }
  // With Shift the present ids stay, and the marquee adds to them on release.
  if (!shift) sel.ids.clear();
  sel.drag.v = SelectionDrag::Marquee{p, p};
  return true;
}

void apply_selection_transform(Page& page, Selection& sel) {
  if (!sel.pending) return;
  const Vec2 q = *sel.pending;
  // One position is held at a time, so several pointer movements between two calls cost a single
  // transform, for the latest of them.
  sel.pending.reset();
  if (sel.drag.is<SelectionDrag::Idle>()) return;
  if (auto* m = sel.drag.get_if<SelectionDrag::Marquee>()) {
    m->current = q;
    return;
  }
  transform_from_snapshot(page.strokes, sel.drag, q, Reach::WithoutVertices, sel.drag_places);
  // Marks the vertices as out of date, and tells settle_strokes and selection_drag_transform which
  // position the points stand for.
  sel.applied = q;
}

bool settle_selection_drag(Page& page, Selection& sel) {
  if (!settle_strokes(page.strokes, sel)) return false;
  page.geometry_dirty = true;
  return true;
}

bool cancel_selection_drag(Page& page, Selection& sel) {
  // The drag is moved into a local variable that lives to the end of the function, because the
  // snapshot pointer below points into it.
  const SelectionDrag drag{std::exchange(sel.drag.v, SelectionDrag::Idle{})};
  sel.pending.reset();
  const bool moved = sel.applied.has_value();
  sel.applied.reset();
  const std::vector<Stroke>* snapshot = drag.snapshot();
  // Without an applied position the page strokes are still as the press found them, so there is
  // nothing to restore.
  if (!moved || snapshot == nullptr) return false;
  const auto matches = match_strokes(page.strokes, *snapshot);
  for (size_t i = 0; i < snapshot->size(); ++i) {
    if (!matches[i]) continue;
    Stroke& s = page.strokes[*matches[i]];
    reset_geometry(s, (*snapshot)[i], Reach::All);
    // reset_geometry does not restore the box, so it is found again from the restored points.
    points_bounds(s);
  }
  page.geometry_dirty = true;
  return true;
}

// Gives the running gesture as the two rows of an affine matrix, {a, b, tx, c, d, ty}, which
// carries the vertices from their place at the press to where the points are now. There is none
// before the first applied position or after settling.
std::optional<std::array<float, 6>> selection_drag_transform(const Selection& sel) {
  if (!sel.applied) return std::nullopt;
  const Vec2 q = *sel.applied;
  if (const auto* d = sel.drag.get_if<SelectionDrag::Move>()) {
    return std::array<float, 6>{1, 0, q.x - d->start.x, 0, 1, q.y - d->start.y};
  }
  if (const auto* d = sel.drag.get_if<SelectionDrag::Rotate>()) {
    // P + R (p − P) = R p + (P − R P)
    const float angle = drag_angle(*d, q);
    const float c = std::cos(angle);
    const float n = std::sin(angle);
    const Vec2 P = d->pivot;
    return std::array<float, 6>{c, -n, P.x - (c * P.x - n * P.y), n, c, P.y - (n * P.x + c * P.y)};
  }
  if (const auto* d = sel.drag.get_if<SelectionDrag::Scale>()) {
    const Vec2 f = drag_scale(*d, q);
    const Vec2 a = d->anchor;
    // The offset holds the anchor still: with the anchor at 100 and a factor of 2 it is -100, so
    // 100 stays at 100 and 150 goes to 200.
    return std::array<float, 6>{f.x, 0, a.x - a.x * f.x, 0, f.y, a.y - a.y * f.y};
  }
  return std::nullopt;
}

bool finish_selection(bool shift, Document& doc, NotebookManifest& manifest, Selection& sel, PageRenderer& renderer,
                      AutosaveQueue& autosave) {
  Page& page = doc.current_page();
  // The last pointer position may still be waiting, and it has to be applied before settling or
  // the end of the movement would be lost.
  apply_selection_transform(page, sel);
  if (settle_selection_drag(page, sel)) renderer.sync_renderer_page(page);
  // Taking the drag out here leaves the selection idle on every return below.
  SelectionDrag::Variant drag = std::exchange(sel.drag.v, SelectionDrag::Idle{});
  if (std::holds_alternative<SelectionDrag::Idle>(drag)) return false;

  if (const auto* m = std::get_if<SelectionDrag::Marquee>(&drag)) {
    const float x0 = fmin_nan(m->start.x, m->current.x);
    const float x1 = fmax_nan(m->start.x, m->current.x);
    const float y0 = fmin_nan(m->start.y, m->current.y);
    const float y1 = fmax_nan(m->start.y, m->current.y);
    // So small a marquee counts as a click. The press has already cleared the ids, unless Shift
    // was held, so nothing more is needed.
    if (fmax_nan(x1 - x0, y1 - y0) <= kMarqueeClick) return true;
    std::vector<uint64_t> collected;
    for (const Stroke& s : page.strokes) {
      // Text boxes and pictures must lie wholly inside the marquee, while for other strokes it is
      // enough that their box touches it.
      const bool taken = s.has_box() ? inside_rect(s.bbox, x0, y0, x1, y1) : touches_rect(s.bbox, x0, y0, x1, y1);
      if (taken) collected.push_back(s.id);
    }
    if (shift) {
      for (uint64_t id : collected) {
        if (!contains_id(sel.ids, id)) sel.ids.push_back(id);
      }
    } else {
      sel.ids = std::move(collected);
    }
    return true;
  }

  // Idle and Marquee have returned above, so one of the three cases sets the pointer.
  std::vector<Stroke>* snapshot = nullptr;
  if (auto* d = std::get_if<SelectionDrag::Move>(&drag)) snapshot = &d->snapshot;
  if (auto* d = std::get_if<SelectionDrag::Rotate>(&drag)) snapshot = &d->snapshot;
  if (auto* d = std::get_if<SelectionDrag::Scale>(&drag)) snapshot = &d->snapshot;
  // Copied in page order, as the snapshot was, so that the comparison below sets the same strokes
  // side by side.
  std::vector<Stroke> after = clone_strokes_by_ids(page.strokes, sel.ids);
  if (snapshot->empty() || after.empty()) return true;
  if (*snapshot == after) return true;  // a press without a change records nothing
  replace_strokes(page, std::move(*snapshot), std::move(after));
  // Reached when something has changed, so a mere click on a stroke queues no save.
  autosave.sync_manifest_pages(manifest, doc);
  autosave.queue_page_save(doc.current_page(), manifest);
  return true;
}

// Without a selection there is no answer. Otherwise one id found among the page's strokes is
// enough for true, and false means that the selected strokes are not on this page.
std::optional<bool> selection_on_page(std::span<const uint64_t> ids, std::span<const Stroke> page_strokes) {
  if (ids.empty()) return std::nullopt;
  return std::any_of(page_strokes.begin(), page_strokes.end(),
                     [&](const Stroke& s) { return std::find(ids.begin(), ids.end(), s.id) != ids.end(); });
}

}  // namespace tavrin
