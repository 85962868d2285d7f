// A library row of a notebook in a real interface pass: its detail line wraps where the row is
// too narrow for it, so every character of its title and detail line is drawn (the toolkit
// leaves out the glyphs past the text block's clipping edge).
#include "ui/notebook_rows.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "interface/library_view.h"
#include "ui/headless.h"
#include "ui/style.h"

namespace tavrin {
namespace {

// The glyphs a text draws: its characters but the spaces.
size_t glyphs_in(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    char32_t ch = 0;
    const size_t k = utf8_decode(text, i, ch);
    i += k == 0 ? 1 : k;
    n += ch != U' ';
  }
  return n;
}

// The glyph quads drawn inside the row's text block: the draw commands clipped to it (neither
// the screen's nor the window's clipping).
size_t text_block_quads(const LibraryEntry& entry, float width) {
  UiState ui;
  size_t quads = 0;
  for (int i = 0; i < 2; ++i) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(width + 40.0f, 600.0f));
    ImGui::Begin("rows", nullptr, ImGuiWindowFlags_NoDecoration);
    ActionList actions;
    {
      ui::TouchSpacing spacing;  // as in the library window
      ui::notebook_row(ui, width, entry, false, actions);
    }
    ImGui::End();
    ImGui::Render();
    quads = 0;
    const ImDrawData* d = ImGui::GetDrawData();
    for (int l = 0; l < d->CmdListsCount; ++l) {
      for (const ImDrawCmd& c : d->CmdLists[l]->CmdBuffer) {
        if (c.ClipRect.x > 10.0f) quads += c.ElemCount / 6;
      }
    }
  }
  return quads;
}

TEST(NotebookRows, AViewOnlyShareThatDoesNotFitWrapsItsDetailLine) {
  test::Headless gui{1280, 850};
  LibraryEntry shared;
  shared.name = "a";
  shared.title = "Mathe";
  shared.page_count = 12;
  shared.shared_by = "Anna Andersson-Lindqvist";
  shared.read_only = true;
  const size_t all = glyphs_in(shared.title) + glyphs_in(notebook_detail_line(shared, {}));
  for (const float width : {900.0f, 330.0f, 250.0f}) {
    SCOPED_TRACE(width);
    EXPECT_EQ(text_block_quads(shared, width), all);
  }
}

}  // namespace
}  // namespace tavrin
