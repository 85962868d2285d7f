// The ports through which an edit of the page model reaches the parts built around it: the
// renderer's cached drawing of the pages and the autosave queue. Each is a small interface so
// that the model stays headless and tests can pass fakes.
#pragma once

#include <cstdint>
#include <optional>

#include "model/manifest_records.h"

namespace tavrin {

struct Document;
struct Page;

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

}  // namespace tavrin
