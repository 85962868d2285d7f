// What the interface draws over the canvas: the context menu, a comment being written or the
// one shown, the ruler and its drag, the scrollbar's grab, the row of other devices in a shared
// notebook, and the toast. Plain data.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geometry/vocabulary.h"
#include "interface/toast.h"
#include "storage/presence.h"

namespace tavrin {

struct UiRuler {
  float centre_x = 0.0f;  // page units
  float centre_y = 0.0f;
  float angle = 0.0f;  // radians
};
enum class RulerDrag : uint8_t { Move = 0, Rotate = 1, None = 2 };

// The open canvas context menu: where it stands on screen and the page point it belongs to.
struct ContextMenu {
  float screen_x = 0.0f;
  float screen_y = 0.0f;
  Vec2 page_point;
};

// A comment being written: a new one on a page point, or an edit of an existing one.
struct PendingComment {
  bool is_edit = false;
  uint64_t comment_id = 0;
  std::string text;
  uint64_t page_id = 0;
  Vec2 page_point;
};
struct OpenComment {
  uint64_t page_id = 0;
  uint64_t comment_id = 0;
};

// Work under way long enough to be shown (an import or an export): its line above the toast,
// with a button that cancels it.
struct WorkProgress {
  std::string text;
  bool cancelling = false;  // cancelled and not back yet: the button is gone
};

struct UiOverlays {
  std::optional<ContextMenu> context_menu;
  std::optional<PendingComment> pending_comment;
  std::optional<OpenComment> open_comment;
  std::optional<std::string> user_name;  // the author of new comments; none: the device name
  std::optional<UiRuler> ruler;
  RulerDrag ruler_drag = RulerDrag::None;
  // Ruler grab offset (page units) and scrollbar grab (points).
  Vec2 ruler_grab;
  std::optional<float> scrollbar_grab;
  std::vector<Presence> presence_list;  // other devices in the open shared notebook
  std::optional<Toast> toast;
  std::optional<WorkProgress> work_progress;  // set by the frame from the work under way
};

}  // namespace tavrin
