// The canvas overlay in a real interface pass: drawn over the canvas in the foreground layer
// under the tool bar, and never taking the pointer from the canvas.
#include "ui/canvas_overlay.h"

#include <gtest/gtest.h>

#include "ui/headless.h"
#include "interface/layout.h"

namespace tavrin {
namespace {

std::vector<OverlayShape> selection_box() {
  Selection sel;
  sel.ids = {1};
  Stroke s;
  s.id = 1;
  s.bbox = {0, 0, 600, 400};
  const std::vector<Stroke> strokes = {s};
  Viewport v;
  v.origin = {200, 200};
  return selection_overlay(sel, strokes, v, 1.0f);
}

// Display position of a root window among the drawn ones, by name; −1 when not drawn.
int display_index(const char* name) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  for (int i = 0; i < g.Windows.Size; ++i) {
    if (std::string(g.Windows[i]->Name) == name && g.Windows[i]->Active) return i;
  }
  return -1;
}

TEST(CanvasOverlay, PaintsUnderTheToolbarAndLeavesThePointerToTheCanvas) {
  test::Headless gui{1280, 850};
  UiState ui;
  const Document doc = Document::create();
  const std::vector<OverlayShape> shapes = selection_box();
  for (int i = 0; i < 3; ++i) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::draw_canvas_overlay(shapes);
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, {}};
    (void)ui::draw_ui(ui, gui.settings, in);
    ImGui::Render();
  }
  const int overlay = display_index("##canvas_overlay");
  ASSERT_GE(overlay, 0);
  EXPECT_LT(overlay, display_index("##toolbar"));
  // The box at (200, 200) … (800, 600) is canvas, not interface.
  EXPECT_FALSE(ui_wants_pointer(ui, 500.0f, 400.0f));
  ImGuiWindow* w = ImGui::FindWindowByName("##canvas_overlay");
  ASSERT_NE(w, nullptr);
  EXPECT_GT(w->DrawList->VtxBuffer.Size, 0);
}

// The toolkit's implicit window (400 × 400 at (60, 60)) is active during every pass though it
// draws nothing; a press inside its square is still the canvas's.
TEST(CanvasOverlay, TheToolkitsImplicitWindowTakesNoPress) {
  test::Headless gui{1280, 850};
  UiState ui;
  const Document doc = Document::create();
  gui.frames(ui, doc, 3);
  EXPECT_FALSE(ui_wants_pointer(ui, 450.0f, 350.0f));
  for (const UiRect& r : ui.frame.drawn_windows) EXPECT_FALSE(r == (UiRect{60, 60, 460, 460}));
}

}  // namespace
}  // namespace tavrin
