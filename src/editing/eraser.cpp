/*
 * Erases at one eraser position on the current page, either removing whole strokes or cutting ink
 * where the circle passes. erase_at picks the way: the partial mode first works out the pieces for
 * every stroke, then takes their ids, and only then rebuilds the stroke list; the other modes mark
 * the hits and compact the list. Both keep the order of the surviving strokes, record what they
 * took in the page's history and mark the geometry dirty. Partial hits close together in time join
 * one history entry, so that a drag can be undone as one step.
 */
#include "editing/eraser.h"
#include "model/new_ids.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ink/outline.h"

namespace tavrin {

namespace {

// A cheap first test before any distance is computed. It may let through strokes that the circle
// misses near a corner, but not the reverse, as long as the box covers the stroke's points.
bool box_grown_contains(const Bbox& b, float r, float x, float y) {
  return b[0] - r <= x && x <= b[2] + r && b[1] - r <= y && y <= b[3] + r;
}

StrokePoint point_at(const StrokePoint& a, const StrokePoint& b, float t) {
  return StrokePoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                     a.t + (b.t - a.t) * static_cast<double>(t), a.p + (b.p - a.p) * t};
}

float polyline_length(const std::vector<StrokePoint>& run) {
  float len = 0.0f;
  for (size_t i = 1; i < run.size(); ++i) len += std::hypot(run[i].x - run[i - 1].x, run[i].y - run[i - 1].y);
  return len;
}

// The runs of a plain ink stroke that lie outside the circle, or none when the circle does not
// touch the stroke (no point inside, no segment crossing it twice).
std::optional<std::vector<std::vector<StrokePoint>>> cut_runs(const std::vector<StrokePoint>& pts, float x, float y,
                                                             float r) {
  const float r2 = r * r;
  auto inside = [&](const StrokePoint& p) {
    const float dx = p.x - x;
    const float dy = p.y - y;
    return dx * dx + dy * dy <= r2;
  };
  bool touched = false;
  for (const StrokePoint& p : pts) {
    if (inside(p)) {
      touched = true;
      break;
    }
  }
  // A fast stroke can jump across the circle with no recorded point inside. Two crossings on a
  // single segment reveal that.
  if (!touched) {
    for (size_t i = 1; i < pts.size() && !touched; ++i) {
      touched = segment_circle_hits(x, y, r, pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y).count == 2;
    }
  }
  if (!touched) return std::nullopt;

  std::vector<std::vector<StrokePoint>> runs;
  std::vector<StrokePoint> run;
  // The walk collects points while it is outside the circle. `a_in` carries the state of the
  // previous point, so each point is tested once here; a stroke starting inside begins with an
  // empty run.
  bool a_in = inside(pts[0]);
  if (!a_in) run.push_back(pts[0]);
  auto close_run = [&] {
    runs.push_back(std::move(run));
    // A moved-from vector has unspecified contents, so it is cleared before being filled again.
    run.clear();
  };
  for (size_t i = 1; i < pts.size(); ++i) {
    const StrokePoint& a = pts[i - 1];
    const StrokePoint& b = pts[i];
    const bool b_in = inside(b);
    const CircleHits h = segment_circle_hits(x, y, r, a.x, a.y, b.x, b.y);
    if (!a_in && b_in) {
      // The piece ends exactly on the circle rather than at the last recorded point. Without a
      // reported crossing, such as on a segment too short to solve, it ends at that point.
      if (!h.empty()) run.push_back(point_at(a, b, h.front()));
      close_run();
    } else if (a_in && !b_in) {
      run.clear();
      if (!h.empty()) run.push_back(point_at(a, b, h.back()));
      run.push_back(b);
    } else if (!a_in && !b_in) {
      // Both ends are outside, but the segment may pass through. For radius 5 around the origin, a
      // segment from x = -10 to x = 10 has hits at 0.25 and 0.75, so one piece ends at -5 and the
      // next starts at 5.
      if (h.count == 2) {
        run.push_back(point_at(a, b, h.t[0]));
        close_run();
        run.push_back(point_at(a, b, h.t[1]));
      }
      run.push_back(b);
    }
    a_in = b_in;
  }
  // This also stores an empty run when the stroke ends inside; partial_outcome drops it for having
  // fewer than two points.
  close_run();
  return runs;
}

// What the partial eraser does to one stroke: none keeps it; a list (possibly empty) replaces it.
// The pieces have no ids yet.
std::optional<std::vector<Stroke>> partial_outcome(const Stroke& s, float x, float y, float radius) {
  // Text and shapes cannot be cut and go as a whole, while pictures are never erased. Text is
  // measured with the bare radius, everything after it with half the line width added.
  if (s.text) {
    if (stroke_distance(s, x, y) <= radius) return std::vector<Stroke>{};
    return std::nullopt;
  }
  if (s.image) return std::nullopt;
  // Points lie on the centre line, so half the width makes the circle meet the edge of the ink:
  // radius 8 and width 4 give 10.
  const float r = radius + s.width * 0.5f;
  if (!box_grown_contains(s.bbox, r, x, y)) return std::nullopt;
  if (s.shape) {
    if (stroke_distance(s, x, y) <= r) return std::vector<Stroke>{};
    return std::nullopt;
  }
  if (s.points.empty()) return std::nullopt;
  if (s.points.size() == 1) {
    const float dx = s.points[0].x - x;
    const float dy = s.points[0].y - y;
    if (dx * dx + dy * dy <= r * r) return std::vector<Stroke>{};
    return std::nullopt;
  }
  auto runs = cut_runs(s.points, x, y, r);
  if (!runs) return std::nullopt;
  std::vector<Stroke> pieces;
  for (std::vector<StrokePoint>& run : *runs) {
    // Leftover crumbs are dropped: at width 4, a piece shorter than 2 disappears. If none remains,
    // the empty list still means that the stroke is erased.
    if (run.size() < 2 || polyline_length(run) < s.width * 0.5f) continue;
    // The outline has to be built first, as the next statement moves the points out of `run`.
    std::vector<Vertex> vertices = stroke_outline(run, s.color, true, s.width);
    Stroke piece = Stroke::create(0, std::move(run), std::move(vertices), s.color);  // id given by the caller
    piece.tool = s.tool;
    piece.width = s.width;
    piece.finalized = true;
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// A `now` earlier than `at` counts as no time passed and still merges.
bool within_merge_window(std::chrono::steady_clock::time_point at, std::chrono::steady_clock::time_point now) {
  auto elapsed = now - at;
  if (elapsed < elapsed.zero()) elapsed = elapsed.zero();
  return elapsed <= kEraseMergeWindow;
}

bool erase_partial(Document& doc, float x, float y, float radius, std::chrono::steady_clock::time_point now) {
  Page& page = doc.current_page();
  std::vector<std::pair<size_t, std::vector<Stroke>>> hits;  // stroke index, its pieces
  size_t piece_count = 0;
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    if (std::optional<std::vector<Stroke>> outcome = partial_outcome(page.strokes[i], x, y, radius)) {
      piece_count += outcome->size();
      hits.emplace_back(i, std::move(*outcome));
    }
  }
  if (hits.empty()) return false;
  // The pieces' ids all at once: one by one, at the counter's end each would find the same free
  // id, as the pieces made before it are not on the page yet. None left: nothing is cut.
  const std::optional<std::vector<uint64_t>> ids = take_stroke_ids(doc, piece_count);
  if (!ids) return false;
  size_t next_id = 0;
  for (auto& [index, pieces] : hits) {
    for (Stroke& piece : pieces) piece.id = (*ids)[next_id++];
  }

  std::vector<Stroke> removed;
  std::vector<Stroke> added;
  std::vector<Stroke> rebuilt;
  rebuilt.reserve(page.strokes.size() + piece_count);
  // The hits were collected in ascending index order, so one iterator moving alongside the loop
  // finds them all. The pieces take the place of their stroke and keep its depth among the others.
  auto hit = hits.begin();
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    if (hit == hits.end() || hit->first != i) {
      rebuilt.push_back(std::move(page.strokes[i]));
      continue;
    }
    removed.push_back(std::move(page.strokes[i]));
    for (Stroke& piece : hit->second) {
      // One copy goes to the history and the original to the page, so the copy must come before
      // the move.
      added.push_back(piece);
      rebuilt.push_back(std::move(piece));
    }
    ++hit;
  }
  page.strokes = std::move(rebuilt);

  History& h = page.history;
  auto* top = h.undo.empty() ? nullptr : h.undo.back().get_if<HistoryEntry::StrokesErased>();
  // Only the latest entry can take more, and only with nothing waiting to be redone; otherwise a
  // new entry is pushed.
  if (top && h.redo.empty() && within_merge_window(top->at, now)) {
    // If stroke 5 was cut into 10 and 11 and now 10 is erased, the entry ends with 5 removed and
    // 11 added. Undo then restores 5 without ever showing 10.
    for (Stroke& r : removed) {
      // A piece made and erased within the same drag leaves no trace.
      auto made = std::find_if(top->added.begin(), top->added.end(), [&](const Stroke& a) { return a.id == r.id; });
      if (made != top->added.end()) {
        top->added.erase(made);
      } else {
        top->removed.push_back(std::move(r));
      }
    }
    for (Stroke& a : added) top->added.push_back(std::move(a));
    // The window runs from the last hit, not the first, so a long drag stays one entry while its
    // hits follow closely enough.
    top->at = now;
  } else {
    h.push(HistoryEntry::StrokesErased{now, std::move(removed), std::move(added)});
  }
  page.geometry_dirty = true;
  return true;
}

// Text goes only in the mode for everything, and without the margin that ink gets.
bool whole_stroke_hit(const Stroke& s, EraserMode mode, float x, float y, float radius, float margin) {
  if (s.image) return false;
  if (s.text) return mode == EraserMode::All && stroke_distance(s, x, y) <= radius;
  if (mode == EraserMode::HighlighterOnly && s.tool != StrokeTool::Highlighter) return false;
  return stroke_hit_circle(s, x, y, radius, margin);
}

}  // namespace

// Puts the segment a + t(b - a) into the circle's equation and solves the quadratic for t. Only
// crossings strictly between the ends count, and since qa is positive they come out in ascending
// order, which lets cut_runs use front as entry and back as exit.
CircleHits segment_circle_hits(float cx, float cy, float r, float ax, float ay, float bx, float by) {
  CircleHits out;
  const float dx = bx - ax;
  const float dy = by - ay;
  const float fx = ax - cx;
  const float fy = ay - cy;
  const float qa = dx * dx + dy * dy;
  // Segments of almost no length would divide by nearly zero. The negated comparison also turns
  // away NaN, as does the one for `disc`.
  if (!(qa >= 1e-12f)) return out;
  const float qb = 2.0f * (dx * fx + dy * fy);
  const float qc = fx * fx + fy * fy - r * r;
  const float disc = qb * qb - 4.0f * qa * qc;
  if (!(disc >= 0.0f)) return out;
  const float root = std::sqrt(disc);
  const float t1 = (-qb - root) / (2.0f * qa);
  const float t2 = (root - qb) / (2.0f * qa);
  if (t1 > 0.0f && t1 < 1.0f) out.t[out.count++] = t1;
  if (t2 > 0.0f && t2 < 1.0f) out.t[out.count++] = t2;
  return out;
}

bool stroke_hit_circle(const Stroke& s, float x, float y, float radius, float margin) {
  const float r = radius + margin;
  if (!box_grown_contains(s.bbox, r, x, y)) return false;
  if (s.points.empty()) return false;
  // A single point has no segment, so the loop below would never hit a dot.
  if (s.points.size() == 1) return std::hypot(s.points[0].x - x, s.points[0].y - y) <= r;
  for (size_t i = 1; i < s.points.size(); ++i) {
    if (point_segment_distance(x, y, s.points[i - 1], s.points[i]) <= r) return true;
  }
  return false;
}

bool erase_at(Document& doc, EraserMode mode, float x, float y, float radius, float margin,
              std::chrono::steady_clock::time_point now) {
  // The partial mode takes no margin; it works from the radius and each stroke's width.
  if (mode == EraserMode::Partial) return erase_partial(doc, x, y, radius, now);
  Page& page = doc.current_page();
  std::vector<bool> hit(page.strokes.size(), false);
  bool any = false;
  for (size_t i = 0; i < page.strokes.size(); ++i) {
    if (whole_stroke_hit(page.strokes[i], mode, x, y, radius, margin)) {
      hit[i] = true;
      any = true;
    }
  }
  if (!any) return false;
  std::vector<Stroke> removed;
  size_t w = 0;
  for (size_t r = 0; r < page.strokes.size(); ++r) {
    if (hit[r]) {
      removed.push_back(std::move(page.strokes[r]));
      continue;
    }
    // Survivors slide down over the gaps in their old order. `w` never passes `r`, so nothing
    // unread is overwritten, and the check avoids moving a stroke onto itself.
    if (w != r) page.strokes[w] = std::move(page.strokes[r]);
    ++w;
  }
  page.strokes.resize(w);
  page.history.push(HistoryEntry::StrokesRemoved{std::move(removed)});
  page.geometry_dirty = true;
  return true;
}

}  // namespace tavrin
