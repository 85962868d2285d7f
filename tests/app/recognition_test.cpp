// The recognition replies as the idle step applies them to the open notebook: a recognised
// selection becomes one text box in place of its handwriting (one undo step), only on the page
// it came from and only when that page can be edited; index runs end in their toast.
#include "app/recognition_step.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/actions/effects.h"
#include "app/app_fixture.h"
#include "editing/page_actions.h"

namespace tavrin {
namespace {

using test::AppFixture;
using test::ink;

// A flat line at y = 500, away from the handwriting in these tests. Only its tool sets it apart
// from ink, so the tests can show that the tool decides what counts as handwriting.
Stroke highlighter(uint64_t id) {
  Stroke s = ink(id, {{0, 500}, {400, 500}});
  s.tool = StrokeTool::Highlighter;
  return s;
}

// The reply carries the fixture's own notebook folder and current page id, so it is accepted as it
// stands. Tests that want a refusal change it afterwards.
ocr_reply::SelectionRecognized recognised(const AppFixture& f, std::vector<uint64_t> ids, OcrBounds bounds,
                                          std::string text = "Hallo Welt") {
  return ocr_reply::SelectionRecognized{f.state.notebook.notebook_dir.string(), f.state.notebook.document.current_page().id, std::move(ids),
                                        std::move(text), bounds};
}

TEST(ConvertedText, TheHandwritingGivesWayToOneTextBoxAsOneUndoStep) {
  AppFixture f({ink(1, {{100, 100}, {200, 150}}), highlighter(2), ink(3, {{220, 100}, {300, 160}})});
  f.state.ui.tools.text_size_pt = 12.0f;
  // Id 99 names no stroke on the page and must not stop the conversion of 1 and 3. The reply goes
  // straight into the channel that recognition_step empties, so no recognition has to run.
  f.state.workers.ocr.reply_tx.send(recognised(f, {1, 3, 99}, {100, 100, 300, 160}));
  recognition_step(f.state, Instant{});
  // Strokes 1 and 3 are gone and the box takes the next free id: the highest was 3, so it gets 4,
  // and the manifest's counter moves on to 5.
  ASSERT_EQ(f.page_ids(), (std::vector<uint64_t>{2, 4})) << "the highlighter stays, the box comes last";
  const Stroke& box = f.page().strokes[1];
  ASSERT_TRUE(box.text);
  EXPECT_EQ(box.text->content, "Hallo Welt");
  // The tool's size is in points while the stroke stores page units, hence the factor.
  EXPECT_FLOAT_EQ(box.text->size, 12.0f * kPageUnitsPerPoint);
  EXPECT_FLOAT_EQ(box.bbox[0], 100.0f);
  EXPECT_FLOAT_EQ(box.bbox[1], 100.0f);
  EXPECT_EQ(f.state.editing.selection.ids, (std::vector<uint64_t>{4}));
  EXPECT_EQ(f.state.notebook.manifest.next_stroke_id, 5u);
  EXPECT_EQ(f.toast(), "Handschrift in Text umgewandelt");
  // Removing two strokes and adding the box share one history entry, so the single undo below
  // brings back three strokes.
  ASSERT_EQ(f.page().history.undo.size(), 1u);
  actions::PageScope scope(f.state);
  apply_undo(scope.target);
  EXPECT_EQ(f.page_ids().size(), 3u);
}

TEST(ConvertedText, WrapWidthStaysWithinThePage) {
  struct Case {
    const char* name;
    PageSize size;
    OcrBounds bounds;
    // Inclusive limits for the wrap width, not an exact value.
    float min_wrap, max_wrap;
  };
  // The first handwriting is only 1950 - 1900 = 50 units wide, yet the box must get at least 300.
  // The second is 1500 - 100 = 1400 wide, and the box may not be narrower than that.
  const Case cases[] = {
      {"near the right edge of A4", kA4PageSize, {1900, 100, 1950, 150}, 300.0f, 2100.0f},
      {"wide handwriting", kA4PageSize, {100, 100, 1500, 150}, 1400.0f, 2100.0f},
      {"far out on the endless page", kEndlessPageSize, {50000, 100, 50100, 150}, 300.0f, 52100.0f},
  };
  for (const Case& c : cases) {
    AppFixture f({ink(1, {{c.bounds[0], c.bounds[1]}, {c.bounds[2], c.bounds[3]}})});
    // The size has to be set before the text is placed, since the wrap width depends on it.
    f.page().size = c.size;
    place_converted_text(f.state, recognised(f, {1}, c.bounds));
    // One stroke went and one box came, so the count is still 1; the check on box.text tells the
    // two apart.
    ASSERT_EQ(f.page().strokes.size(), 1u) << c.name;
    const Stroke& box = f.page().strokes[0];
    ASSERT_TRUE(box.text) << c.name;
    EXPECT_FLOAT_EQ(box.bbox[0], c.bounds[0]) << c.name << ": placed where the handwriting began";
    EXPECT_GE(box.text->wrap_width, c.min_wrap) << c.name;
    EXPECT_LE(box.text->wrap_width, c.max_wrap) << c.name;
  }
}

TEST(ConvertedText, RepliesForAnotherPageAReadOnlyPageOrBlankTextChangeNothing) {
  struct Case {
    const char* name;
    // Takes both the fixture and the reply, so a case can alter the page or the message.
    std::function<void(AppFixture&, ocr_reply::SelectionRecognized&)> change;
  };
  const Case cases[] = {
      {"another page", [](AppFixture&, ocr_reply::SelectionRecognized& r) { r.page_id += 1; }},
      {"another notebook", [](AppFixture&, ocr_reply::SelectionRecognized& r) { r.notebook_dir += "-other"; }},
      {"read-only page", [](AppFixture& f, ocr_reply::SelectionRecognized&) { f.page().read_only = true; }},
      {"blank text", [](AppFixture&, ocr_reply::SelectionRecognized& r) { r.text = " \n "; }},
  };
  for (const Case& c : cases) {
    AppFixture f({ink(1, {{100, 100}, {200, 150}})});
    // Unchanged, this reply would be converted. Each case spoils one thing, so that one thing is
    // what causes the refusal.
    ocr_reply::SelectionRecognized reply = recognised(f, {1}, {100, 100, 200, 150});
    c.change(f, reply);
    place_converted_text(f.state, reply);
    EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1})) << c.name;
    EXPECT_TRUE(f.page().history.undo.empty()) << c.name;
    // A refused reply is dropped silently, without even a message.
    EXPECT_EQ(f.toast(), "") << c.name;
  }
}

TEST(RecognitionStep, IndexRunsAndFailuresEndInTheirToasts) {
  AppFixture f;
  f.state.workers.ocr.view = ocr_installed(true, 1, 4);
  // The 4 is the number that appears in the toast. With 0 before it, the wording is that the index
  // was already up to date.
  f.state.workers.ocr.reply_tx.send(ocr_reply::IndexFinished{std::nullopt, 0, 4});
  recognition_step(f.state, Instant{});
  // The finished run also puts the view back to the plain installed state, clearing the arguments
  // it was given above.
  EXPECT_EQ(f.state.workers.ocr.view, ocr_installed());
  EXPECT_EQ(f.toast(), "Handschrift-Index bereits aktuell (4 Seiten indexiert)");
  // The failure's text is shown unchanged, so the sender has to word it for the user.
  f.state.workers.ocr.reply_tx.send(ocr_reply::Failed{"Kein Text in der Auswahl erkannt"});
  recognition_step(f.state, Instant{});
  EXPECT_EQ(f.toast(), "Kein Text in der Auswahl erkannt");
}

TEST(RecognitionStep, ASaveQueuesTheCurrentPageOnlyWithTheModelInstalled) {
  AppFixture f({ink(1, {{100, 100}, {200, 150}}), highlighter(2)});
  // The fixture starts without an installed model, so this call must leave pending_page empty.
  queue_current_page_for_ocr(f.state, Instant{});
  EXPECT_FALSE(f.state.workers.ocr.pending_page);
  f.state.workers.ocr.view = ocr_installed();
  queue_current_page_for_ocr(f.state, Instant{});
  ASSERT_TRUE(f.state.workers.ocr.pending_page);
  EXPECT_EQ(f.state.workers.ocr.pending_page->notebook_dir, f.state.notebook.notebook_dir.string());
  EXPECT_EQ(f.state.workers.ocr.pending_page->strokes.size(), 1u) << "only the handwriting is copied";
}

}  // namespace
}  // namespace tavrin
