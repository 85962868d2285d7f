// A library row of a notebook in a real interface pass: its detail line wraps where the row is
// too narrow for it, so nothing of it is cut off: every glyph the wide row draws, the narrow
// row draws too (the toolkit leaves out the glyphs past a clipping edge).
#include "ui/notebook_rows.h"

#include <gtest/gtest.h>

#include "ui/headless.h"

namespace tavrin {
namespace {

class NotebookRows : public ::testing::Test {
 protected:
  // The vertices the row's pass draws, in a window of the given width.
  int drawn_vertices(const LibraryEntry& entry, float width) {
    int n = 0;
    for (int i = 0; i < 2; ++i) {
      ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(0, 0));
      ImGui::SetNextWindowSize(ImVec2(width + 40.0f, 600.0f));
      ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration);
      ActionList actions;
      ui::notebook_row(ui, width, entry, false, actions);
      ImGui::End();
      ImGui::Render();
      n = ImGui::GetDrawData()->TotalVtxCount;
    }
    return n;
  }

  test::Headless gui{1280, 850};
  UiState ui;
};

TEST_F(NotebookRows, AViewOnlyShareThatDoesNotFitWrapsItsDetailLine) {
  LibraryEntry plain;
  plain.name = "a";
  plain.title = "Mathe";
  plain.page_count = 12;
  LibraryEntry shared = plain;
  shared.shared_by = "Anna Andersson-Lindqvist";
  shared.read_only = true;
  for (const LibraryEntry& e : {plain, shared}) {
    SCOPED_TRACE(e.shared_by.value_or("not shared"));
    EXPECT_EQ(drawn_vertices(e, 330.0f), drawn_vertices(e, 900.0f));
  }
}

}  // namespace
}  // namespace tavrin
