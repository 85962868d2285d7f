// A canvas view made and read behind a pointer, for tests that include the page model's
// headers, which cannot be included together with the viewport's yet.
#pragma once

#include <memory>

#include "page_records.h"

namespace tavrin {
struct CanvasView;
}

namespace tavrin::test {

struct CanvasViewDeleter {
  void operator()(CanvasView* view) const;
};
using CanvasViewBox = std::unique_ptr<CanvasView, CanvasViewDeleter>;

// The view of a new 1000 x 800 canvas with the given user zoom and scroll.
CanvasViewBox make_canvas_view(float user_zoom, Vec2 scroll);
Vec2 canvas_scroll(const CanvasView& view);

}  // namespace tavrin::test
