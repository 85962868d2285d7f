// The window's focus changes: losing it drops every input held down without finishing any of
// it (nothing goes onto the page, a dragged selection goes back, no undo entry); gaining it
// brings the disk watch's next check to now.
#include "app/focus.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ink;

TEST(FocusLost, EveryHeldInputIsDroppedAndNothingIsFinished) {
  AppState state;
  Page& page = state.notebook.document.current_page();
  page.loaded = true;
  page.strokes = {ink(1, {{100, 200}, {300, 200}}), ink(2, {{100, 400}, {300, 400}})};
  const std::vector<Stroke> before = page.strokes;
  // A move of stroke 1 under way, its points already following the pointer.
  state.editing.selection.ids = {1};
  state.editing.selection.drag.v = SelectionDrag::Move{{page.strokes[0]}, Vec2{200, 200}};
  state.editing.selection.pending = Vec2{260, 240};
  apply_selection_transform(page, state.editing.selection);
  ASSERT_NE(page.strokes[0].points, before[0].points);
  state.input.live_stroke = state.input.mouse_stroke = state.input.erasing = state.input.pointer_pan = state.input.space_held = true;
  state.input.press_on_ui = state.editing.shape_snapped = true;
  state.editing.pending_shape = RecognizedShape{};
  state.editing.snap_failed_at = 4;
  state.editing.make_space_drag = MakeSpaceDrag{true, 0, 500.0f, 120.0f, 0.0f};
  state.ui.overlays.ruler = UiRuler{400.0f, 500.0f, 0.5f};
  state.ui.overlays.ruler_drag = RulerDrag::Rotate;

  focus_lost(state);

  EXPECT_FALSE(state.input.live_stroke || state.input.mouse_stroke || state.input.erasing || state.input.pointer_pan || state.input.space_held);
  EXPECT_FALSE(state.input.press_on_ui || state.editing.shape_snapped || state.editing.pending_shape || state.editing.snap_failed_at);
  EXPECT_FALSE(state.editing.make_space_drag.active);
  EXPECT_EQ(state.ui.overlays.ruler_drag, RulerDrag::None) << "the ruler no longer follows the pointer";
  ASSERT_TRUE(state.ui.overlays.ruler) << "the ruler itself stays";
  EXPECT_EQ(state.ui.overlays.ruler->angle, 0.5f);
  EXPECT_TRUE(state.editing.selection.drag.is<SelectionDrag::Idle>());
  EXPECT_EQ(state.editing.selection.ids, (std::vector<uint64_t>{1})) << "the selection itself stays";
  EXPECT_EQ(page.strokes, before);
  EXPECT_TRUE(page.history.undo.empty());
}

TEST(FocusGained, TheDiskWatchChecksAtTheNextIdleStep) {
  test::TempDir tmp;
  AppState state;
  const Instant opened = Instant{} + std::chrono::hours(1);
  state.notebook.disk_watch = DiskWatch::create(tmp.path(), opened);
  ASSERT_GT(state.notebook.disk_watch->next_check, opened);
  const Instant now = opened + std::chrono::milliseconds(200);
  focus_gained(state, now);
  EXPECT_EQ(state.notebook.disk_watch->next_check, now);
  AppState without_watch;
  focus_gained(without_watch, now);  // nothing to bring forward
  EXPECT_FALSE(without_watch.notebook.disk_watch);
}

}  // namespace
}  // namespace tavrin
