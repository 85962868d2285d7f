#include "editing/pointer_page.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;

struct FakeSwitcher : PageSwitcher {
  std::vector<std::pair<size_t, bool>> calls;
  void go_to_page(size_t index, bool keep_view) override { calls.emplace_back(index, keep_view); }
};

Page page_sized(uint64_t id, PageSize size) {
  Page p;
  p.id = id;
  p.size = size;
  p.loaded = true;
  return p;
}

// Three pages one below the other: A4, a narrow one (1000 wide, centred), A4. The current page is
// the second; the window shows page units at zoom 0.5 with the origin at (100, 1600).
struct Fixture {
  Document doc = Document::from_pages({page_sized(1, kA4PageSize), page_sized(2, {1000, 2000}), page_sized(3, kA4PageSize)},
                                      1, 1, 4);
  Viewport view;
  Selection selection;
  FakeSwitcher switcher;
  Tool tool = Tool::Pen;
  bool continuous = true;

  Fixture() {
    view.zoom = 0.5f;
    view.origin = {100, 1600};
    view.page_size = {1000, 2000};
  }
  // Window point of a point in the current page's coordinates.
  Vec2 window(float x, float y) const { return Vec2{x * 0.5f + 100, y * 0.5f + 1600}; }
  void press(Vec2 w) {
    update_pointer_hover(PointerHoverState{doc, view, selection, tool, continuous, 1.5f}, switcher, w.x, w.y);
  }
};

TEST(PointerPage, SwitchesToThePageUnderThePointerKeepingTheView) {
  struct Case {
    const char* name;
    Vec2 at;  // current page coordinates
    std::optional<size_t> page;
  };
  // In the current page's coordinates page 1 spans y -2970..0 and x -550..1550, page 3 spans
  // y 2000..4970 with the same x; page 2 spans x 0..1000.
  const Case cases[] = {
      {"on the page above", {500, -100}, 0},
      {"on the top edge of the page above", {-550, -2970}, 0},
      {"on the page below", {1500, 2500}, 2},
      {"on the bottom edge of the page below", {0, 4970}, 2},
      {"on the current page", {500, 1000}, std::nullopt},
      {"beside the narrow current page", {-100, 1000}, std::nullopt},
      {"beside the page below", {1600, 2500}, std::nullopt},
      {"above the first page", {500, -3000}, std::nullopt},
      {"below the last page", {500, 5000}, std::nullopt},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.press(f.window(c.at.x, c.at.y));
    if (c.page) {
      ASSERT_EQ(f.switcher.calls.size(), 1u) << c.name;
      EXPECT_EQ(f.switcher.calls[0], std::make_pair(*c.page, true)) << c.name;
    } else {
      EXPECT_TRUE(f.switcher.calls.empty()) << c.name;
    }
  }
}

TEST(PointerPage, ThePagedLayoutNeverSwitches) {
  Fixture f;
  f.continuous = false;
  f.press(f.window(500, -100));
  EXPECT_TRUE(f.switcher.calls.empty());
}

TEST(PointerPage, ASelectionHandleOverTheNextPageKeepsTheCurrentPage) {
  Fixture f;
  f.doc.current_page().strokes.push_back(ink(5, {{100, 1900}, {900, 1995}}));
  f.selection.ids = {5};
  // The bottom-right handle at (900, 1995) reaches 18 × 1.5 pixels, 54 page units, below it.
  const Vec2 handle = f.window(900, 2040);
  f.tool = Tool::Select;
  f.press(handle);
  EXPECT_TRUE(f.switcher.calls.empty());
  // With another tool, or without a selection, the page below is taken.
  f.tool = Tool::Eraser;
  f.press(handle);
  EXPECT_EQ(f.switcher.calls.size(), 1u);
  f.tool = Tool::Select;
  f.selection.ids.clear();
  f.press(handle);
  EXPECT_EQ(f.switcher.calls.size(), 2u);
}

TEST(PointerPage, AnEraserDragSwitchesAsSoonAsItReachesTheNextPage) {
  Fixture f;
  f.tool = Tool::Eraser;
  for (float y : {1990.0f, 1999.5f}) f.press(f.window(500, y));
  EXPECT_TRUE(f.switcher.calls.empty());
  f.press(f.window(500, 2000));  // the shared edge is the top of the next page
  ASSERT_EQ(f.switcher.calls.size(), 1u);
  EXPECT_EQ(f.switcher.calls[0].first, 2u);
}

}  // namespace
}  // namespace tavrin
