#include "model/page.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <type_traits>

#include "model/page_geometry_hold.h"
#include "model/record_build.h"

namespace tavrin {

namespace {

uint32_t vertex_index(size_t n) {
  // The renderer indexes with 32 bits; a page never holds that many vertices, but clamp anyway.
  return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                  : static_cast<uint32_t>(n);
}

void release_all(std::vector<Stroke>& strokes) {
  for (Stroke& s : strokes) release_stroke_vertices(s);
}

// The strokes an entry holds come back to the page through undo or redo, which marks the page's
// geometry dirty, so they are rebuilt there. Space changes across pages keep theirs.
void release_entry_vertices(HistoryEntry& entry) {
  std::visit(
      [](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, HistoryEntry::StrokeAdded>) {
          release_stroke_vertices(e.stroke);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesAdded> ||
                             std::is_same_v<E, HistoryEntry::StrokesRemoved>) {
          release_all(e.strokes);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokeChanged>) {
          release_stroke_vertices(e.before);
          release_stroke_vertices(e.after);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesReplaced>) {
          release_all(e.before);
          release_all(e.after);
        } else if constexpr (std::is_same_v<E, HistoryEntry::StrokesErased>) {
          release_all(e.removed);
          release_all(e.added);
        }
      },
      entry.v);
}

}  // namespace

void rebuild_geometry_cache(Page& page) {
  // The shown page's strokes leave their vertices to the canvas's buffers while its cache stays
  // clean; a copy of it (export, a duplicated page) has no such buffers and makes them here.
  if (!page.geometry_dirty && !page.geometry_released &&
      std::any_of(page.strokes.begin(), page.strokes.end(), [](const Stroke& s) { return s.vertices_released; })) {
    page.geometry_dirty = true;
  }
  rebuild_geometry_cache(page, HeldVertexCount{});
}

void rebuild_geometry_cache(Page& page, const HeldVertexCount& held) {
  if (!page.geometry_dirty && !page.geometry_released) return;
  page.ranges.clear();
  page.ranges.reserve(page.strokes.size());
  size_t total = 0;
  for (Stroke& s : page.strokes) {
    // Undo and making space can bring released strokes to any page, so each stroke says.
    std::optional<uint32_t> kept;
    if (s.vertices_released && held) kept = held(s);
    if (s.vertices_released && !kept) {
      s.vertices = stroke_render_vertices(s);
      s.vertices_released = false;
    }
    const uint32_t first = vertex_index(total);
    total += kept ? *kept : s.vertices.size();
    page.ranges.push_back({first, vertex_index(total)});
  }
  page.vertex_count = total;
  page.geometry_dirty = false;
  page.geometry_released = false;
  ++page.revision;
}

bool can_release_page_geometry(const Page& page) {
  return page.loaded && !page.geometry_dirty && !page.geometry_released;
}

void release_history_vertices(Page& page) {
  for (std::vector<HistoryEntry>* list : {&page.history.undo, &page.history.redo}) {
    for (HistoryEntry& e : *list) release_entry_vertices(e);
  }
}

bool release_page_geometry(Page& page) {
  if (!can_release_page_geometry(page)) return false;
  for (Stroke& s : page.strokes) release_stroke_vertices(s);
  release_history_vertices(page);
  std::vector<std::array<uint32_t, 2>>().swap(page.ranges);
  page.vertex_count = 0;
  page.geometry_released = true;
  return true;
}

uint64_t page_geometry_bytes(const Page& page) {
  return page.geometry_released ? 0 : page.vertex_count * sizeof(Vertex);
}

void gather_page_vertices(const Page& page, std::vector<Vertex>& out) {
  out.clear();
  out.reserve(page.vertex_count);
  for (const Stroke& s : page.strokes) out.insert(out.end(), s.vertices.begin(), s.vertices.end());
}

void copy_page_vertices(const Page& page, uint32_t first, uint32_t end, Vertex* out) {
  if (end <= first) return;
  const size_t n = std::min(page.ranges.size(), page.strokes.size());
  const auto begin = page.ranges.begin();
  // The first stroke that ends after `first`; the ranges are in list order.
  size_t i = static_cast<size_t>(
      std::partition_point(begin, begin + static_cast<std::ptrdiff_t>(n),
                           [first](const std::array<uint32_t, 2>& r) { return r[1] <= first; }) -
      begin);
  // Each vertex is written once (`out` may be a fresh GPU store of a hundred MiB and more).
  uint32_t done = first;
  for (; i < n && page.ranges[i][0] < end; ++i) {
    const auto [r0, r1] = page.ranges[i];
    const std::vector<Vertex>& v = page.strokes[i].vertices;
    const uint32_t from = std::max(done, r0);
    const uint32_t to = std::min({end, r1, static_cast<uint32_t>(std::min<size_t>(r0 + v.size(), UINT32_MAX))});
    if (to <= from) continue;
    std::fill(out + (done - first), out + (from - first), Vertex{});
    std::copy(v.begin() + (from - r0), v.begin() + (to - r0), out + (from - first));
    done = to;
  }
  std::fill(out + (done - first), out + (end - first), Vertex{});
}

namespace {

uint64_t stroke_bytes(const Stroke& s) {
  uint64_t n = sizeof(Stroke) + s.points.capacity() * sizeof(StrokePoint);
  if (s.text) n += s.text->content.capacity();
  if (s.image) n += s.image->capacity();
  return n;
}

uint64_t strokes_bytes(const std::vector<Stroke>& strokes) {
  uint64_t n = 0;
  for (const Stroke& s : strokes) n += stroke_bytes(s);
  return n;
}

bool has_space_change(const std::vector<HistoryEntry>& list) {
  return std::any_of(list.begin(), list.end(), [](const HistoryEntry& e) { return e.is<HistoryEntry::PagesChanged>(); });
}

}  // namespace

bool can_release_page_record(const Page& page) {
  return page.loaded && !page.read_only && !has_space_change(page.history.undo) &&
         !has_space_change(page.history.redo);
}

bool release_page_record(Page& page) {
  if (!can_release_page_record(page)) return false;
  std::vector<Stroke>().swap(page.strokes);
  std::vector<Comment>().swap(page.comments);
  std::vector<std::array<uint32_t, 2>>().swap(page.ranges);
  page.vertex_count = 0;
  // The strokes the history holds keep their records only: their vertices are made again when
  // undo or redo brings them back.
  release_history_vertices(page);
  page.geometry_dirty = false;
  page.geometry_released = false;
  page.loaded = false;
  page.record_released = true;
  return true;
}

uint64_t page_record_bytes(const Page& page) {
  if (!page.loaded) return 0;
  uint64_t n = strokes_bytes(page.strokes) + page.ranges.capacity() * sizeof(page.ranges[0]);
  for (const Comment& c : page.comments) n += sizeof(Comment) + c.author.capacity() + c.text.capacity();
  return n;
}

void translate_stroke(Stroke& stroke, float dx, float dy) {
  for (StrokePoint& p : stroke.points) {
    p.x += dx;
    p.y += dy;
  }
  for (Vertex& v : stroke.vertices) {
    v.pos[0] += dx;
    v.pos[1] += dy;
  }
  if (stroke.shape) stroke.shape->translate(dx, dy);
  points_bounds(stroke);
}

uint64_t new_made_here_mark() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Page Page::translated_copy(float dx, float dy, float width, float height) const {
  Page copy = clone();
  for (Stroke& s : copy.strokes) translate_stroke(s, -dx, -dy);
  for (Comment& c : copy.comments) {
    c.x -= dx;
    c.y -= dy;
  }
  copy.size = {width, height};
  copy.geometry_dirty = true;
  return copy;
}

}  // namespace tavrin
