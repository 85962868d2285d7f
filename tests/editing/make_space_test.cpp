/*
 * Checks make_space, which shifts the strokes below a line by the drag's delta and lets what no
 * longer fits flow onto later pages, creating pages where none can take it. Fixture.run builds the
 * drag, calls make_space with a fake loader, renderer and autosave, and keeps the message. The
 * change is recorded as a single entry in the history of the page where the drag began, and undo
 * and redo replay it over the pages it touched. The press, the room and two helpers for moves and
 * histories are also tested directly.
 */
#include "editing/make_space.h"

#include <cmath>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "model/page_strokes.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::FakeAutosave;
using test::FakeRenderer;
using test::ids_of;
using test::ink;


// A stroke whose box is (x, top)–(x + 10, top + height).
Stroke block(uint64_t id, float top, float height, float x = 100.0f) { return ink(id, {{x, top}, {x + 10, top + height}}); }

Page page_of(uint64_t id, std::vector<Stroke> strokes, PageSize size = kA4PageSize) {
  Page p;
  p.id = id;
  p.size = size;
  p.loaded = true;
  p.background = Background::Lined;
  p.strokes = std::move(strokes);
  return p;
}

// Loads by setting flags. The two sets give two kinds of failure: an unreadable page comes back
// loaded, read-only and with an error, while a never page reports success and yet stays unloaded.
// A caller therefore has to look at the page too, not just at the status. Calls are noted even for
// pages already loaded.
struct FakeLoader : PageLoader {
  std::set<uint64_t> unreadable;  // page ids that come back read-only
  std::set<uint64_t> never;       // page ids that stay unloaded
  std::vector<size_t> asked;
  Status<StorageError> ensure_page_loaded(Document& doc, size_t index) override {
    asked.push_back(index);
    Page& p = doc.pages[index];
    if (p.loaded || never.contains(p.id)) return Unit{};
    p.loaded = true;
    if (unreadable.contains(p.id)) {
      p.read_only = true;
      return make_error(StorageError(StorageError::PageNotFound{p.id}));
    }
    return Unit{};
  }
};

struct Fixture {
  Document doc;
  NotebookManifest manifest;
  MakeSpaceDrag drag;
  std::optional<std::string> message;  // of the last run
  bool refused = false;                // its message is a refusal
  FakeLoader loader;
  FakeRenderer renderer;
  FakeAutosave autosave;
  SpaceChangeSteps steps;

  // The last argument is the next page id, so the first page created in a test is 50.
  explicit Fixture(std::vector<Page> pages) { doc = Document::from_pages(std::move(pages), 0, 100, 50); }

  // Stands in for the press: it takes the room from the strokes itself and leaves view and zoom
  // out of it. The given page also becomes the current one, whose history takes the entry.
  void run(float line_y, float delta, size_t page = 0) {
    doc.current = page;
    drag = MakeSpaceDrag{true, page, line_y, delta, make_space_room(doc.pages[page].strokes, line_y)};
    const std::optional<SpaceMessage> m = make_space(doc, manifest, drag, loader, renderer, autosave);
    message = m ? std::optional<std::string>(m->text) : std::nullopt;
    refused = m && m->refused;
  }
  Page& at(size_t i) { return doc.pages[i]; }
  // Null when the stroke is not on that page. The pointer holds only until the page's strokes
  // change.
  const Stroke* find(size_t page, uint64_t id) {
    for (const Stroke& s : doc.pages[page].strokes) {
      if (s.id == id) return &s;
    }
    return nullptr;
  }
  std::vector<uint64_t> page_ids() const {
    std::vector<uint64_t> ids;
    for (const Page& p : doc.pages) ids.push_back(p.id);
    return ids;
  }
};

TEST(MakeSpace, AStrokeThatWouldStraddleTheBottomFlowsOntoANewPage) {
  Fixture f({page_of(1, {block(1, 500, 20), block(2, 2800, 150), block(3, 2900, 50)})});
  // Stroke 2 would span 2900 to 3050 on a page 2970 high. It straddles the bottom and so starts
  // afresh 100 below the top of a new page; stroke 3, which was 100 lower, follows at 200. Stroke
  // 1 is above the line and stays.
  f.run(1000, 100);
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 50}));
  EXPECT_EQ(f.at(1).size, kA4PageSize);
  EXPECT_EQ(f.at(1).background, Background::Lined);
  EXPECT_TRUE(f.at(1).loaded);
  EXPECT_EQ(f.doc.next_page_id, 51u);
  EXPECT_EQ(ids_of(f.at(0).strokes), (std::vector<uint64_t>{1}));
  ASSERT_NE(f.find(1, 2), nullptr);
  ASSERT_NE(f.find(1, 3), nullptr);
  EXPECT_FLOAT_EQ(f.find(1, 2)->bbox[1], 100.0f);  // 100 below the new page's top
  EXPECT_FLOAT_EQ(f.find(1, 3)->bbox[1], 200.0f);  // keeps its distance to the stroke above
  EXPECT_EQ(f.message, "10 mm Platz geschaffen (Rückgängig mit Strg+Z)");
  EXPECT_FALSE(f.drag.active);

  ASSERT_EQ(f.at(0).history.undo.size(), 1u);
  // Kept with page 1 alone, the entry names the created page and the page it follows, which tells
  // redo where to put it back.
  const auto* e = f.at(0).history.undo[0].get_if<HistoryEntry::PagesChanged>();
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->change->created_pages.size(), 1u);
  EXPECT_EQ(e->change->created_pages[0].id, 50u);
  EXPECT_EQ(e->change->created_pages[0].after_id, 1u);
  EXPECT_EQ(e->change->moves.size(), 2u);
  EXPECT_EQ(f.autosave.calls, (std::vector<std::string>{"sync", "queue 1", "queue 50"}));
  EXPECT_EQ(f.renderer.synced, (std::vector<uint64_t>{1}));
}

TEST(MakeSpace, AStrokePushedPastTheBottomByTheDeltaGetsNoMargin) {
  Fixture f({page_of(1, {block(1, 2800, 50)}), page_of(2, {})});
  // 2800 + 300 = 3100 is wholly below the bottom, so the stroke keeps its exact shift and lands at
  // 3100 - 2970 = 130, not at the margin of 100.
  f.run(100, 300);
  ASSERT_NE(f.find(1, 1), nullptr);
  EXPECT_FLOAT_EQ(f.find(1, 1)->bbox[1], 130.0f);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2}));  // the next page was there already
}

TEST(MakeSpace, AStrokeTallerThanThePageRunsOverTheBottom) {
  Fixture f({page_of(1, {block(1, 100, 2800)})});
  // The stroke would reach 200 + 2800 = 3000, which is past 2970, yet it stays and no page is made
  // for it.
  f.run(50, 100);
  ASSERT_NE(f.find(0, 1), nullptr);
  EXPECT_FLOAT_EQ(f.find(0, 1)->bbox[1], 200.0f);
  EXPECT_EQ(f.doc.pages.size(), 1u);
}

TEST(MakeSpace, ContentOfLaterPagesMovesAndAStrokeWithinThePageStaysOnIt) {
  Fixture f({page_of(1, {block(1, 1000, 10)}), page_of(2, {block(2, 10, 10), block(3, 2900, 60)})});
  f.run(900, 50);
  EXPECT_FLOAT_EQ(f.find(0, 1)->bbox[1], 1050.0f);
  EXPECT_FLOAT_EQ(f.find(1, 2)->bbox[1], 60.0f);
  // 2950 + 60 would pass the bottom of page 2: it flows onto a new page 3.
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2, 50}));
  EXPECT_FLOAT_EQ(f.find(2, 3)->bbox[1], 100.0f);
}

TEST(MakeSpace, ClosingIsLimitedByTheRoomAboveTheLine) {
  Fixture f({page_of(1, {block(1, 400, 100), block(2, 1000, 10)})});
  // The -500 is cut to -300, and the message gives the distance really moved.
  f.run(800, -500);  // the room is 800 - 500 = 300
  EXPECT_FLOAT_EQ(f.find(0, 2)->bbox[1], 700.0f);
  EXPECT_EQ(f.message, "30 mm Platz geschlossen (Rückgängig mit Strg+Z)");
}

TEST(MakeSpace, SilentRefusals) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    PageSize size;
    float line_y;
    float delta;
  };
  // In the first case the stroke from 700 to 900 lies across the line, which leaves no room to
  // close. In the last the bottom would go from 99900 to 100100.
  const Case cases[] = {
      {"a stroke crosses the line", {block(1, 700, 200), block(2, 1000, 10)}, kA4PageSize, 800, -300},
      {"less than one unit", {block(1, 1000, 10)}, kA4PageSize, 800, 0.5f},
      {"nothing below the line", {block(1, 100, 10)}, kA4PageSize, 800, 200},
      {"the endless page would overflow", {block(1, 99000, 900)}, kEndlessPageSize, 800, 200},
  };
  for (const Case& c : cases) {
    Fixture f({page_of(1, c.strokes, c.size)});
    const std::vector<Stroke> before = f.at(0).strokes;
    f.run(c.line_y, c.delta);
    EXPECT_EQ(f.at(0).strokes, before) << c.name;
    EXPECT_TRUE(f.at(0).history.undo.empty()) << c.name;
    EXPECT_FALSE(f.message.has_value()) << c.name;
    EXPECT_TRUE(f.autosave.calls.empty()) << c.name;
    EXPECT_FALSE(f.drag.active) << c.name;
  }
}

TEST(MakeSpace, ASmallDragIsAppliedAndReportsZeroMillimetres) {
  Fixture f({page_of(1, {block(1, 1000, 10)})});
  // 3 units are 0.3 mm. That is above the limit of one unit, so the shift happens, but the message
  // gives whole millimetres.
  f.run(800, 3);
  EXPECT_FLOAT_EQ(f.find(0, 1)->bbox[1], 1003.0f);
  EXPECT_EQ(f.message, "0 mm Platz geschaffen (Rückgängig mit Strg+Z)");
  EXPECT_FALSE(f.refused);
}

TEST(MakeSpace, AReadOnlyPageInTheRangeRefusesWithAMessage) {
  Page unloaded = page_of(2, {});
  unloaded.loaded = false;
  Fixture f({page_of(1, {block(1, 1000, 10)}), std::move(unloaded)});
  // Page 2 is empty but belongs to the range, so failing to load it refuses the whole step and
  // page 1 is left as it was.
  f.loader.unreadable = {2};
  f.run(800, 100);
  EXPECT_EQ(f.message, "Platz schaffen nicht möglich: Eine der Seiten konnte nicht geladen werden");
  EXPECT_TRUE(f.refused);
  EXPECT_FLOAT_EQ(f.find(0, 1)->bbox[1], 1000.0f);
  EXPECT_TRUE(f.at(0).history.undo.empty());
}

TEST(MakeSpace, APageThatStaysUnloadedRefusesSilently) {
  Page unloaded = page_of(2, {});
  unloaded.loaded = false;
  Fixture f({page_of(1, {block(1, 1000, 10)}), std::move(unloaded)});
  // The loader reports no error here, so there is no message; the page's unset loaded flag is what
  // stops the step.
  f.loader.never = {2};
  f.run(800, 100);
  EXPECT_FALSE(f.message.has_value());
  EXPECT_TRUE(f.at(0).history.undo.empty());
}

TEST(MakeSpace, TheRangeStopsBeforeAPdfPage) {
  Page pdf = page_of(3, {block(9, 2900, 60)});
  pdf.pdf_background = PdfBackground{"x.pdf", 0, 595, 842};
  Fixture f({page_of(1, {block(1, 2800, 150)}), std::move(pdf)});
  f.run(1000, 100);
  // The overflow goes onto a page inserted before the PDF page; the PDF page's stroke stays.
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 50, 3}));
  ASSERT_NE(f.find(1, 1), nullptr);
  EXPECT_FLOAT_EQ(f.find(2, 9)->bbox[1], 2900.0f);
  EXPECT_EQ(f.loader.asked, (std::vector<size_t>{0}));  // the PDF page is not part of the range
}

TEST(MakeSpace, APressOnAPdfPageShowsTheMessage) {
  Page pdf = page_of(1, {});
  pdf.pdf_background = PdfBackground{"x.pdf", 0, 595, 842};
  Document doc = Document::from_pages({std::move(pdf)}, 0, 1, 2);
  MakeSpaceDrag drag;
  Viewport view;
  view.zoom = 1.0f;
  EXPECT_EQ(begin_make_space(view, doc, drag, 100, 100), "Auf Seiten mit importiertem PDF lässt sich kein Platz schaffen");
  EXPECT_FALSE(drag.active);
}

TEST(MakeSpace, ThePressTakesTheLineAndTheRoom) {
  Document doc = Document::from_pages({page_of(1, {block(1, 100, 100), block(2, 900, 10)})}, 0, 1, 2);
  MakeSpaceDrag drag;
  Viewport view;
  view.zoom = 0.5f;
  view.origin = {10, 20};
  // (110 - 10) / 0.5 = 200 and (270 - 20) / 0.5 = 500. The stroke above the line ends at 200,
  // hence the room of 300.
  EXPECT_FALSE(begin_make_space(view, doc, drag, 110, 270).has_value());  // page (200, 500)
  ASSERT_TRUE(drag.active);
  EXPECT_EQ(drag.page, 0u);
  EXPECT_FLOAT_EQ(drag.line_y, 500.0f);
  EXPECT_FLOAT_EQ(drag.room, 300.0f);
  EXPECT_EQ(drag.delta, 0.0f);
  MakeSpaceDrag untouched;
  EXPECT_FALSE(begin_make_space(view, doc, untouched, 5, 270).has_value());  // left of the page
  EXPECT_FALSE(untouched.active);
}

TEST(MakeSpaceRoom, IgnoresNaNBottomsAndNeverGoesNegative) {
  Stroke nan_bottom = block(2, 10, 10);
  nan_bottom.bbox[3] = std::nanf("");
  // 500 - 150 = 350; the NaN bottom is skipped, since it would spoil the result.
  EXPECT_FLOAT_EQ(make_space_room(std::vector<Stroke>{block(1, 100, 50), nan_bottom}, 500), 350.0f);
  EXPECT_FLOAT_EQ(make_space_room(std::vector<Stroke>{}, 500), 500.0f);
  // 500 - 700 would be -200, so the room stops at 0 and nothing can be closed.
  EXPECT_FLOAT_EQ(make_space_room(std::vector<Stroke>{block(1, 400, 300)}, 500), 0.0f);
}

TEST(MakeSpaceUndo, UndoPutsEverythingBackAndRedoRecreatesTheSamePages) {
  Page second = page_of(2, {block(4, 2900, 60)});
  // Gives page 2 a history of its own, so it can be seen to go into the entry and come back with
  // undo. Left in place, its steps could act on strokes that have since moved to another page.
  second.history.push(HistoryEntry::StrokeAdded{block(4, 2900, 60)});
  Fixture f({page_of(1, {block(1, 100, 10), block(2, 2800, 150), block(3, 2900, 50)}), std::move(second)});
  // Strokes 2 and 3 go to page 2, while stroke 4 would span 3000 to 3060 and goes on to the new
  // page 50.
  f.run(1000, 100);
  EXPECT_TRUE(f.at(1).history.undo.empty());  // stashed in the entry
  const std::vector<uint64_t> after_ids = f.page_ids();

  ASSERT_EQ(after_ids, (std::vector<uint64_t>{1, 2, 50}));

  const auto undone = undo(f.doc, &f.steps);
  ASSERT_TRUE(undone);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(ids_of(f.at(0).strokes), (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_FLOAT_EQ(f.find(0, 2)->bbox[1], 2800.0f);
  EXPECT_FLOAT_EQ(f.find(1, 4)->bbox[1], 2900.0f);
  EXPECT_EQ(f.at(1).history.undo.size(), 1u);  // its own history is back
  EXPECT_TRUE(f.at(0).history.undo.empty());
  EXPECT_EQ(f.at(0).history.redo.size(), 1u);
  EXPECT_EQ(*undone, (std::vector<uint64_t>{2, 1}));  // the removed page is not reported

  ASSERT_TRUE(redo(f.doc, &f.steps));
  EXPECT_EQ(f.page_ids(), after_ids);
  EXPECT_FLOAT_EQ(f.find(1, 2)->bbox[1], 100.0f);
  EXPECT_TRUE(f.at(1).history.undo.empty());
  EXPECT_EQ(f.at(0).history.undo.size(), 1u);
  EXPECT_TRUE(f.at(0).history.redo.empty());

  // Once more round: the entry still carries what it needs.
  ASSERT_TRUE(undo(f.doc, &f.steps));
  EXPECT_EQ(f.at(1).history.undo.size(), 1u);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2}));
}

TEST(MakeSpaceUndo, ACreatedPageThatGotStrokesStays) {
  Fixture f({page_of(1, {block(1, 2800, 150)})});
  f.run(1000, 100);
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 50}));
  // The new page now holds a stroke the change knows nothing of. Undo takes stroke 1 back but must
  // keep the page, or stroke 7 would be lost.
  add_stroke(f.at(1), block(7, 500, 10));
  ASSERT_TRUE(undo(f.doc, &f.steps));
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 50}));
  EXPECT_EQ(ids_of(f.at(1).strokes), (std::vector<uint64_t>{7}));
  EXPECT_EQ(f.at(1).history.undo.size(), 1u);
  EXPECT_NE(f.find(0, 1), nullptr);
}

TEST(MakeSpaceUndo, TheCurrentIndexFollowsRemovedAndRecreatedPages) {
  Fixture f({page_of(1, {block(1, 2800, 150)}), page_of(9, {})});
  // A PDF page can't take the overflow, which forces a created page.
  f.doc.pages[1].pdf_background = PdfBackground{"x.pdf", 0, 1, 1};
  f.run(1000, 100);
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 50, 9}));
  // The start page, moved behind the created one, stays current while that page goes and comes.
  ASSERT_TRUE(f.doc.move_page(0, 2));
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{50, 9, 1}));
  ASSERT_EQ(f.doc.current, 2u);
  ASSERT_TRUE(undo(f.doc, &f.steps));
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{9, 1}));
  EXPECT_EQ(f.doc.current, 1u);
  // Redo puts page 50 behind page 1, the page it first followed, and not back at its last index 0.
  // Page 1 stays current at index 1.
  ASSERT_TRUE(redo(f.doc, &f.steps));
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{9, 1, 50}));
  EXPECT_EQ(f.doc.current, 1u);
  EXPECT_EQ(f.at(1).history.undo.size(), 1u);
}

TEST(MakeSpaceBounds, HugeAndNonFiniteBoxesEndAndChangeNothingRunaway) {
  const float inf = std::numeric_limits<float>::infinity();
  Stroke infinite = block(2, 1000, 10);
  infinite.bbox[3] = inf;
  Stroke nan_top = block(3, 1000, 10);
  nan_top.bbox[1] = -std::nanf("");
  // A stroke with a non-finite box stays; the others move.
  Fixture f({page_of(1, {block(1, 1000, 10), infinite, nan_top})});
  // Strokes 2 and 3 stay where they are and call for no new page, though stroke 2 has an infinite
  // bottom.
  f.run(800, 100);
  EXPECT_FLOAT_EQ(f.find(0, 1)->bbox[1], 1100.0f);
  EXPECT_EQ(f.find(0, 2)->bbox[1], 1000.0f);
  EXPECT_TRUE(std::isnan(f.find(0, 3)->bbox[1]));
  EXPECT_EQ(f.doc.pages.size(), 1u);

  // A stroke far below the page would need millions of pages: refused, nothing made.
  Fixture far({page_of(1, {block(1, 1000, 10), block(2, 1e30f, 10)})});
  far.run(800, 100);
  EXPECT_EQ(far.doc.pages.size(), 1u);
  EXPECT_FLOAT_EQ(far.find(0, 1)->bbox[1], 1000.0f);
  EXPECT_TRUE(far.at(0).history.undo.empty());

  // A page without height cannot make the placement loop forever either.
  Fixture flat({page_of(1, {block(1, 10, 5)}, PageSize{2100, 0})});
  // With a height of 0 no following page could ever hold the stroke, so the search for a place
  // needs an end of its own.
  flat.run(0, 100);
  EXPECT_EQ(flat.doc.pages.size(), 1u);
}

TEST(MoveStrokesBetweenPages, SkipsMissingPagesAndStrokesAndReportsEachPageOnce) {
  PageList pages(std::vector<Page>{page_of(1, {block(1, 0, 1), block(2, 5, 1)}), page_of(2, {})});
  // A move holds the stroke before and after, then the ids of the page it leaves and the page it
  // enters. The last one names page 77, so stroke 2 keeps the place the second move gave it.
  const std::vector<StrokeMove> moves{
      {block(1, 0, 1), block(1, 50, 1), 1, 2},
      {block(2, 5, 1), block(2, 9, 1), 1, 1},
      {block(3, 0, 1), block(3, 0, 1), 1, 2},   // no such stroke
      {block(2, 5, 1), block(2, 5, 1), 1, 77},  // no such page
  };
  EXPECT_EQ(move_strokes_between_pages(pages, moves, MoveDirection::Apply), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(ids_of(pages[0].strokes), (std::vector<uint64_t>{2}));
  EXPECT_FLOAT_EQ(pages[0].strokes[0].bbox[1], 9.0f);
  EXPECT_FLOAT_EQ(pages[1].strokes[0].bbox[1], 50.0f);
  // The page a stroke is taken from is reported first, which on the way back is page 2.
  EXPECT_EQ(move_strokes_between_pages(pages, moves, MoveDirection::Revert), (std::vector<uint64_t>{2, 1}));
  EXPECT_EQ(ids_of(pages[0].strokes), (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(pages[1].strokes.empty());
}

TEST(CollectPageHistories, TakesOnlyOtherListedPagesWithEntries) {
  PageList pages(std::vector<Page>{page_of(1, {}), page_of(2, {}), page_of(3, {}), page_of(4, {})});
  for (Page& p : pages) p.history.push(HistoryEntry::StrokeAdded{block(1, 0, 1)});
  pages[2].history.clear();
  // Page 1 is the excluded one and page 3 has no entries. Page 2 comes before 4 although the list
  // names 4 first, and the histories are moved out, not copied.
  const auto taken = collect_page_histories(pages, std::vector<uint64_t>{4, 1, 2, 3}, 1);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].first, 2u);
  EXPECT_EQ(taken[1].first, 4u);
  EXPECT_EQ(pages[0].history.undo.size(), 1u);
  EXPECT_TRUE(pages[1].history.undo.empty());
}

}  // namespace
}  // namespace tavrin
