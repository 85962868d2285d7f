// The select tool: which strokes of the current page are selected, the gesture that moves,
// scales or turns them, and the edits of the selection that record one undo entry each.
//
// A gesture runs press → moves → frames → release. The press (hit_selection_handle) starts a
// drag with a snapshot of the selected strokes; each move stores the pointer's page position in
// `pending`; each frame apply_selection_transform recomputes the strokes' points, shapes, widths
// and boxes from the snapshot (so rounding never accumulates, and hit tests and the overlay see
// where the strokes are). Their render vertices are many and stay where the press found them
// while the drag runs: the canvas draws them moved by selection_drag_transform. The release
// (finish_selection) brings the vertices along once, exactly as the points went, and records the
// whole gesture as one StrokesReplaced entry, or nothing when the strokes did not change.
//
// Units: the hit test compares window pixels and sizes its handles in interface points times the
// interface scale; everything else is page units. Ids that name no stroke (after an undo) are
// skipped by every operation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "model/document.h"
#include "model/manifest_records.h"
#include "model/ports.h"
#include "model/page.h"
#include "model/stroke.h"
#include "render/viewport.h"

namespace tavrin {

// The gesture in progress. Every snapshot holds copies of the selected strokes as they were at
// the press, in page order.
struct SelectionDrag {
  struct Idle {};
  struct Marquee {
    Vec2 start;
    Vec2 current;
  };
  struct Move {
    std::vector<Stroke> snapshot;
    Vec2 start;  // page point of the press
  };
  struct Rotate {
    std::vector<Stroke> snapshot;
    Vec2 pivot;
    float start_angle = 0.0f;
  };
  struct Scale {
    std::vector<Stroke> snapshot;
    Vec2 anchor;
    Vec2 corner;
    Vec2 size;  // width and height of the bounds at the press
    bool keep_aspect = false;
  };

  using Variant = std::variant<Idle, Marquee, Move, Rotate, Scale>;
  Variant v;

  template <typename K> bool is() const { return std::holds_alternative<K>(v); }
  template <typename K> const K* get_if() const { return std::get_if<K>(&v); }
  template <typename K> K* get_if() { return std::get_if<K>(&v); }

  // The copies of a move, turn or scaling; none for Idle and Marquee.
  const std::vector<Stroke>* snapshot() const { return const_cast<SelectionDrag*>(this)->snapshot(); }
  std::vector<Stroke>* snapshot() {
    if (auto* d = get_if<Move>()) return &d->snapshot;
    if (auto* d = get_if<Rotate>()) return &d->snapshot;
    if (auto* d = get_if<Scale>()) return &d->snapshot;
    return nullptr;
  }
};

struct Selection {
  std::vector<uint64_t> ids;    // selection order: clicked, Shift-added at the end, marquee in page order
  std::vector<Stroke> copied;   // what the last copy took
  // The user's choice of the aspect lock, valid only while `ids` equals the list exactly.
  std::optional<std::pair<std::vector<uint64_t>, bool>> aspect_override;
  SelectionDrag drag;
  std::optional<Vec2> pending;  // the latest pointer move on the page, not applied yet
  // The pointer position the dragged strokes' points follow; their render vertices do not yet.
  std::optional<Vec2> applied;
  // Where each snapshot stroke of the running gesture stands on the page (index into its
  // strokes), found at the gesture's first frame and checked by id at each later one, so that
  // a frame does not match 500 strokes by id again.
  std::vector<std::optional<size_t>> drag_places;

  // `ids` becomes exactly the id.
  void select_single(uint64_t id);
  // `copied` becomes the copies of the selected page strokes; returns how many.
  size_t refresh_snapshot(std::span<const Stroke> strokes);
  // Toggles the aspect lock for the current ids.
  void update_cache(std::span<const Stroke> strokes);
  // The aspect lock: the override when it is for exactly these ids, else whether a selected
  // stroke is a picture.
  bool intersects(std::span<const Stroke> strokes) const;
  // Removes the selected strokes from the page (one undo entry), empties `ids` and ends any
  // gesture; `copied` stays. Nothing selected gives an empty list and changes nothing.
  std::vector<Stroke> take(Page& page);
};

// Answer of the hit test.
struct SelectionHit {
  struct None {};
  struct Rotate {
    Vec2 pivot;  // centre of the bounds
  };
  struct Scale {
    uint8_t handle = 0;  // 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left (on screen)
    Vec2 anchor;         // the bounds corner opposite the handle
    Vec2 corner;         // the bounds corner at the handle
    Vec2 size;           // width and height of the bounds
  };
  struct Inside {};

  using Variant = std::variant<None, Rotate, Scale, Inside>;
  Variant v;

  template <typename K> bool is() const { return std::holds_alternative<K>(v); }
  template <typename K> const K* get_if() const { return std::get_if<K>(&v); }
};

// Handle geometry, interface points (times the interface scale) except the move margin.
inline constexpr float kHandleRadiusPt = 18.0f;
inline constexpr float kRotateHandleOffsetPt = 24.0f;
inline constexpr float kMoveMarginPx = 6.0f;
// A press picks a stroke within this distance (page units).
inline constexpr float kPickReach = 25.0f;
// A marquee whose larger side is at most this (page units) is a click.
inline constexpr float kMarqueeClick = 3.0f;
inline constexpr float kMinScale = 0.05f;
inline constexpr float kMaxScale = 20.0f;

// Union of the boxes of the selected page strokes; none when no id is found. NaN never wins.
std::optional<Bbox> selection_bounds(std::span<const uint64_t> ids, std::span<const Stroke> strokes);
// Copies of the page strokes whose id is among the ids, in page order.
std::vector<Stroke> clone_strokes_by_ids(std::span<const Stroke> strokes, std::span<const uint64_t> ids);

// What lies under the pointer (window pixels): the rotate handle, a corner handle, the selection
// box with a margin of 6 pixels, or nothing. `ui_scale` is pixels per interface point.
SelectionHit hit_test_selection(std::span<const uint64_t> ids, std::span<const Stroke> strokes,
                                const Viewport& view, float x, float y, float ui_scale);

// Scales the stroke about the anchor in place: points, vertices, shape, ink width by
// sqrt(|sx·sy|) (boxes keep theirs); the box is recomputed.
void scale_strokes(Stroke& stroke, Vec2 anchor, float sx, float sy);
// Turns the stroke about the pivot by `angle` radians in place; the box is recomputed.
void rotate_strokes(Stroke& stroke, Vec2 pivot, float angle);

// Removes every stroke whose id is among the ids and returns them in page order; when any was
// removed, records StrokesRemoved and marks the geometry dirty.
std::vector<Stroke> take_selected_strokes(Page& page, std::span<const uint64_t> ids);
// Puts a copy of each new stroke in the place of the page stroke with its id (the one id rule of
// page_strokes.h); strokes whose id is not on the page are ignored.
void reinsert_strokes(std::vector<Stroke>& strokes, std::span<const Stroke> replacements);
// Replaces the page strokes by the new ones and records StrokesReplaced with the old copies.
// No new strokes: nothing.
void replace_strokes_with_history(Page& page, std::vector<Stroke> replacements);
// Gives the selected strokes (pictures excepted) and their vertices the colour; one undo entry.
// False when nothing was recoloured.
bool recolor_selection(std::span<const uint64_t> ids, Page& page, const Rgba& color);
// Turns the selection a quarter turn about the centre of its bounds; one undo entry.
bool transform_selection(std::span<const uint64_t> ids, Page& page);

// The press. Picks, grabs a handle or starts a marquee; false when the press is not taken (off
// the page, except on a scale handle). `view` gives the mapping and the page size. A gesture
// still running is settled first (settle_selection_drag on these strokes).
bool hit_selection_handle(bool shift, const Viewport& view, std::span<Stroke> strokes, Selection& selection,
                          float x, float y, float ui_scale);

// The frame's live transform of the current page: applies `pending` to the gesture and clears
// it: points, shapes, widths and boxes follow, render vertices do not. Writes no history.
void apply_selection_transform(Page& page, Selection& selection);

// Brings the render vertices of the running gesture's strokes to where its points are, as one
// transform from the snapshot, and marks the geometry dirty. False (nothing changed) when no
// move is applied. Whoever ends a gesture other than by finish_selection calls this.
bool settle_selection_drag(Page& page, Selection& selection);

// Drops the running gesture without finishing it: the dragged strokes go back to where they
// were at the press, vertices included, and no undo entry is made. True when strokes were put
// back (the caller redraws the page).
bool cancel_selection_drag(Page& page, Selection& selection);

// The transform, p' = (t0·x + t1·y + t2, t3·x + t4·y + t5), that takes the running gesture's
// strokes from the snapshot to where their points are; none when no move is applied.
std::optional<std::array<float, 6>> selection_drag_transform(const Selection& selection);

// The release on the current page: applies the pending move, settles the vertices (and syncs
// the renderer), ends the gesture, selects by the marquee or records the change of a move, scale or turn (then refreshes the manifest's page
// list and queues the page). True when a gesture was active.
bool finish_selection(bool shift, Document& doc, NotebookManifest& manifest, Selection& selection,
                      PageRenderer& renderer, AutosaveQueue& autosave);

// None when nothing is selected, else whether a selected id is a stroke of the page.
std::optional<bool> selection_on_page(std::span<const uint64_t> ids, std::span<const Stroke> page_strokes);

}  // namespace tavrin
