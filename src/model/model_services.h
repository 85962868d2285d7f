// What the page model asks of the parts of the program built around it: the renderer, the
// autosave queue, text layout and the status message. Each is a small interface so
// that the model stays headless and tests can pass fakes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/manifest_records.h"
#include "model/page_records.h"

namespace tavrin {

struct Document;
struct Page;

// The active tool of the UI state, one byte.
enum class Tool : uint8_t { Pen = 0, Highlighter = 1, Eraser = 2, Shape = 3, Select = 4, Text = 5, MakeSpace = 6 };

// The canvas renderer's cached drawing of the pages.
class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  // Brings the cached drawing of the page in step after its strokes changed (rebuilding the
  // page's vertex cache when it is dirty). Cannot fail.
  virtual void sync_renderer_page(Page& page) = 0;
  // The text box left out while it is being edited; none shows every text box.
  virtual void set_hidden_stroke(std::optional<uint64_t> stroke_id) = 0;
};

// The autosave queue and the manifest's page list.
class AutosaveQueue {
 public:
  virtual ~AutosaveQueue() = default;
  // Rebuilds the manifest's page list and current index from the document.
  virtual void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) = 0;
  // Queues a snapshot of the page (when it is loaded and writable) and of the manifest.
  virtual void queue_page_save(const Page& page, const NotebookManifest& manifest) = 0;
};

// The services one edit of the page model touches.
struct ModelServices {
  PageRenderer& renderer;
  AutosaveQueue& autosave;
};

// What page-model code reads of a laid-out text box (page units).
struct TextLineMetrics {
  float width = 0.0f;
  float top = 0.0f;
  float height = 0.0f;
};
struct TextLayoutMetrics {
  std::vector<TextLineMetrics> lines;
  float ascent = 0.0f;
  float line_height = 0.0f;  // ascender + descender + line gap; the height without lines
};

// Text layout: lays out a box's content with its font, size and wrap width; `typeset` says
// whether LaTeX mathematics is typeset (the canvas sets it exactly for the Sans font).
class TextLayouter {
 public:
  virtual ~TextLayouter() = default;
  virtual TextLayoutMetrics layout_text_box(const TextBox& box, bool typeset) const = 0;
};

// The size of a laid-out box: width = the largest of `size`, `wrap_width` and the line widths;
// height = the bottom of the last line, or the one-line height when there are no lines.
Vec2 text_box_extent(const TextBox& box, const TextLayoutMetrics& layout);

// The status message shown by the interface. Setting it replaces the previous one.
struct Toast {
  std::string text;
  std::chrono::steady_clock::time_point shown_at{};
  bool error = false;  // a failure: shown without the success mark and in the warning colour
};

}  // namespace tavrin
