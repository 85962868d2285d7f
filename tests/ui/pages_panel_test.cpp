// The pages sidebar in the interface pass without a GPU: the title field following the current
// page, loading all pages for the tiles, PDF pages asked for only for the tiles in view and only
// while their image is missing, the bookmark filter, and a click on a tile.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <string_view>

#include "interface/tile_view.h"
#include "render/page_render_data.h"
#include "ui/headless.h"
#include "ui/pages_panel.h"

namespace tavrin {
namespace {

using test::Headless;

struct NoLayout final : TextLayouter {
  TextLayoutMetrics layout_text_box(const TextBox&, bool) const override { return {}; }
};

std::string pdf_asset() { return std::string(64, 'c') + ".pdf"; }

Document pages_on_pdf(size_t count) {
  std::vector<Page> pages;
  for (size_t i = 0; i < count; ++i) {
    Page p;
    p.id = i + 1;
    p.loaded = true;
    p.pdf_background = PdfBackground{pdf_asset(), static_cast<uint32_t>(i), 595.0f, 842.0f};
    pages.push_back(std::move(p));
  }
  return Document::from_pages(std::move(pages), 0, 1, count + 1);
}

class PagesPanel : public ::testing::Test {
 protected:
  Headless gui{1280, 1600};  // tall enough for the whole panel beside the pages button
  UiState ui;
  Document doc = Document::create();
  NoLayout layout;

  void SetUp() override { ui.panels.pages_panel_open = true; }

  // One pass with the sidebar hosted; returns its actions.
  ActionList frame() {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::FrameBodies bodies;
    bodies.pages_panel = [this](UiState& u, ActionList& a, const ui::FrameInputs& in) {
      ui::pages_panel(in.document, u, ThumbnailLook{}, a, layout);
    };
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, {}};
    ActionList actions = ui::draw_ui(ui, gui.settings, in, bodies);
    ImGui::Render();
    return actions;
  }
  ActionList settle(int n = 3) {
    ActionList last;
    for (int i = 0; i < n; ++i) last = frame();
    return last;
  }

  // The list area's window of the last frame (the tile grid's origin).
  ImGuiWindow* list_area() const {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
      if (std::string_view(w->Name).find("##pages_list") != std::string_view::npos && w->WasActive) return w;
    }
    return nullptr;
  }

  template <typename T>
  static const T* find(const ActionList& actions) {
    for (const UiAction& a : actions) {
      if (const T* t = std::get_if<T>(&a)) return t;
    }
    return nullptr;
  }
};

TEST_F(PagesPanel, TitleFieldFollowsTheCurrentPage) {
  doc.append_page(Background::Grid5mm);
  doc.pages[0].title = "Kapitel 1";
  settle();
  EXPECT_EQ(ui.panels.title_page, doc.pages[0].id);
  EXPECT_EQ(ui.panels.page_title_text, "Kapitel 1");
  // A title changed elsewhere while the page stays current keeps the field's text.
  doc.pages[0].title = "Anders";
  settle();
  EXPECT_EQ(ui.panels.page_title_text, "Kapitel 1");
  doc.current = 1;
  settle();
  EXPECT_EQ(ui.panels.title_page, doc.pages[1].id);
  EXPECT_EQ(ui.panels.page_title_text, "");
}

// Escape in the title field gives the keyboard back and keeps what was typed: the toolkit's revert
// would otherwise be pushed as the page's new title.
TEST_F(PagesPanel, EscapeInTheTitleFieldKeepsTheTypedTitle) {
  settle();
  // The field, asked for the keyboard in each window drawn until one has it.
  std::vector<ImGuiWindow*> windows;
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
    if (w->WasActive) windows.push_back(w);
  }
  for (ImGuiWindow* w : windows) {
    ImGui::ActivateItemByID(w->GetID("##page_title"));
    settle(2);
    if (ImGui::GetActiveID() != 0) break;
  }
  ASSERT_NE(ImGui::GetActiveID(), 0u) << "the field did not take the keyboard";
  ImGuiIO& io = ImGui::GetIO();
  io.AddInputCharactersUTF8("Integrale");
  std::vector<std::string> titles;
  for (const UiAction& a : frame()) {
    if (const auto* t = std::get_if<action::SetPageTitle>(&a)) titles.push_back(t->title);
  }
  ASSERT_EQ(titles, std::vector<std::string>{"Integrale"});
  io.AddKeyEvent(ImGuiKey_Escape, true);
  const ActionList on_escape = frame();
  io.AddKeyEvent(ImGuiKey_Escape, false);
  const ActionList after = settle();
  EXPECT_FALSE(find<action::SetPageTitle>(on_escape));
  EXPECT_FALSE(find<action::SetPageTitle>(after));
  EXPECT_EQ(ui.panels.page_title_text, "Integrale");
  EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Escape gives the keyboard back";
}

TEST_F(PagesPanel, TilesAskForUnloadedPagesEveryFrame) {
  doc.append_page(Background::Grid5mm);
  doc.pages[1].loaded = false;
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(find<action::LoadAllPages>(frame())) << i;
  ui.panels.contents_tab = true;
  EXPECT_FALSE(find<action::LoadAllPages>(settle()));
}

TEST_F(PagesPanel, OnlyVisibleTilesAskForTheirMissingPdfPages) {
  doc = pages_on_pdf(200);
  const ActionList actions = settle();
  const auto* request = find<action::RequestPdfThumbnails>(actions);
  ASSERT_TRUE(request);
  // The list shows four rows of tiles at most (420 points): the first pages, in order.
  ASSERT_GE(request->requests.size(), 12u);
  ASSERT_LE(request->requests.size(), 16u);
  for (size_t i = 0; i < request->requests.size(); ++i) EXPECT_EQ(request->requests[i].page, i);
  EXPECT_EQ(request->requests[0], *doc.pages[0].pdf_background);

  // Answered, even by a failure: not asked for again.
  for (const PdfBackground& r : request->requests) ui.panels.pdf_thumbnails[pdf_page_key(r)] = std::nullopt;
  EXPECT_FALSE(find<action::RequestPdfThumbnails>(settle()));
}

TEST_F(PagesPanel, TwoPagesOnOnePdfPageAskTwice) {
  doc = pages_on_pdf(2);
  doc.pages[1].pdf_background = doc.pages[0].pdf_background;
  const ActionList actions = settle();
  const auto* request = find<action::RequestPdfThumbnails>(actions);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->requests.size(), 2u);
}

TEST_F(PagesPanel, BookmarkFilterWithoutBookmarksAsksForNothing) {
  doc = pages_on_pdf(3);
  ui.panels.bookmarks_only = true;
  const ActionList actions = settle();
  EXPECT_FALSE(find<action::RequestPdfThumbnails>(actions));
  doc.pages[2].bookmarked = true;
  const ActionList marked = settle();
  const auto* request = find<action::RequestPdfThumbnails>(marked);
  ASSERT_TRUE(request);
  ASSERT_EQ(request->requests.size(), 1u);
  EXPECT_EQ(request->requests[0].page, 2u);
}

TEST_F(PagesPanel, ClickOnATileGoesThereAndCloses) {
  for (int i = 0; i < 5; ++i) doc.append_page(Background::Grid5mm);
  settle();
  ImGuiWindow* list = list_area();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ui.frame.panel_rect);
  // The sixth tile: second row, second column.
  const float h = tile_height(doc);
  const float x = list->Pos.x + kTileWidth + kTileSpacing + kTileWidth / 2.0f;
  const float y = list->Pos.y + h + kTileSpacing + h / 2.0f;
  ImGui::GetIO().AddMousePosEvent(x, y);
  frame();
  ImGui::GetIO().AddMouseButtonEvent(0, true);
  frame();
  ImGui::GetIO().AddMouseButtonEvent(0, false);
  const ActionList actions = frame();
  const auto* go = find<action::GoToPage>(actions);
  ASSERT_TRUE(go);
  EXPECT_EQ(go->index, 5u);
  EXPECT_FALSE(ui.panels.pages_panel_open);
}

}  // namespace
}  // namespace tavrin
