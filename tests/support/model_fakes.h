// Fakes of the services the page model calls, and small stroke builders for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/document.h"
#include "model/text_layout.h"
#include "model/ports.h"
#include "model/stroke.h"

namespace tavrin::test {

// An ink stroke through the given (x, y) points, pressure 0.5, one vertex per point.
inline Stroke ink(uint64_t id, std::vector<Vec2> pts, Rgba color = {0, 0, 0, 1}) {
  std::vector<StrokePoint> points;
  std::vector<Vertex> vertices;
  for (const Vec2& p : pts) {
    points.push_back(StrokePoint{p.x, p.y, 0.0, 0.5f});
    vertices.push_back(Vertex{{p.x, p.y}, color});
  }
  return Stroke::create(id, std::move(points), std::move(vertices), color);
}

inline std::vector<uint64_t> ids_of(const std::vector<Stroke>& strokes) {
  std::vector<uint64_t> ids;
  for (const Stroke& s : strokes) ids.push_back(s.id);
  return ids;
}

struct FakeRenderer : PageRenderer {
  std::vector<uint64_t> synced;  // page ids in call order
  std::optional<uint64_t> hidden;
  void sync_renderer_page(Page& page) override {
    rebuild_geometry_cache(page);
    synced.push_back(page.id);
  }
  void set_hidden_stroke(std::optional<uint64_t> id) override { hidden = id; }
};

struct FakeAutosave : AutosaveQueue {
  std::vector<std::string> calls;  // "sync" or "queue <page id>"
  std::vector<uint64_t> manifest_next_stroke_ids;  // the manifest's counter at each queueing
  void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) override {
    manifest.pages.clear();
    for (const Page& p : doc.pages) manifest.pages.push_back(PageMeta{p.id, p.background, p.title, p.bookmarked, p.outline_level, std::nullopt});
    manifest.current_page_index = doc.current;
    calls.push_back("sync");
  }
  void queue_page_save(const Page& page, const NotebookManifest& manifest) override {
    calls.push_back("queue " + std::to_string(page.id));
    manifest_next_stroke_ids.push_back(manifest.next_stroke_id);
  }
};

// Lays text out as one line per '\n'-separated part: width 10 per byte (20 when typeset and
// the part holds a '$'), line height 50.
struct FakeTextLayouter : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox& box, bool typeset) const override {
    TextLayoutMetrics m;
    m.ascent = 40.0f;
    m.line_height = 50.0f;
    float top = 0.0f;
    size_t start = 0;
    while (start <= box.content.size() && !box.content.empty()) {
      size_t end = box.content.find('\n', start);
      if (end == std::string::npos) end = box.content.size();
      const std::string part = box.content.substr(start, end - start);
      const float per = typeset && part.find('$') != std::string::npos ? 20.0f : 10.0f;
      m.lines.push_back(TextLineMetrics{per * static_cast<float>(part.size()), top, 50.0f});
      top += 50.0f;
      start = end + 1;
    }
    return m;
  }
};

}  // namespace tavrin::test
