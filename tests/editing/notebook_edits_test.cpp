// Committing the text box being edited, going to another page and marking pages changed,
// with the real autosave queue (its store a fake) and a fake of the canvas.
#include "editing/notebook_edits.h"

#include <gtest/gtest.h>

#include "autosave/fakes.h"
#include "storage/notebook_dir.h"
#include "storage/notebook_fixtures.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

// Zoom and scroll are set directly on a fresh 1000 by 800 view, so the shifts expected below can
// be worked out from known starting values.
CanvasView view_with(float user_zoom, Vec2 scroll) {
  CanvasView v = new_canvas_view(1000, 800);
  v.viewport.user_zoom = user_zoom;
  v.viewport.scroll = scroll;
  return v;
}

// Stands in for the canvas and writes most requests into `calls` as text, so a test can compare
// both what was asked and in which order. Hiding a stroke is not logged there; it shows in
// `hidden` instead.
struct FakeCanvas : PageNavigation {
  CanvasView view = view_with(2.0f, Vec2{5.0f, 7.0f});
  std::vector<std::string> calls;
  // Starts with a stroke hidden, so a test can see that finishing an edit shows it again.
  std::optional<uint64_t> hidden = 1;
  void sync_renderer_page(Page& page) override {
    rebuild_geometry_cache(page);
    calls.push_back("sync " + std::to_string(page.id));
  }
  void set_hidden_stroke(std::optional<uint64_t> id) override { hidden = id; }
  CanvasView& canvas_view() override { return view; }
  void update_camera() override { calls.push_back("camera"); }
  void move_ruler(Vec2 by) override { calls.push_back("ruler " + std::to_string(by.x) + " " + std::to_string(by.y)); }
  void clear_selection() override { calls.push_back("clear selection"); }
  // The program reads pages off the UI thread; read here at once, from `dir`.
  void load_page(Document& doc, size_t index) override { (void)ensure_page_loaded(dir, doc, index, text); }
  // A placeholder path; the test that reads real page files points it at its temporary directory
  // first.
  fs::path dir = "/notebooks/nb";
  FakeTextLayouter text;
};

// Adds a two-page document to the autosave fixture, which supplies the manifest and the queue
// behind a(). The document starts on page index 0, with 10 as the next stroke id and 3 as the next
// page id.
struct NotebookEditsTest : AutosaveFixture {
  FakeCanvas canvas;
  FakeTextLayouter layouter;
  Document doc = Document::from_pages({page_titled(1, "eins"), page_titled(2, "zwei")}, 0, 10, 3);

  // Size, font, position and colour are the same for each box built here, so two boxes differ in
  // their text alone unless a test changes more.
  OpenTextBox box_of(std::string text, uint64_t page = 1) {
    OpenTextBox o;
    o.text = TextBox{std::move(text), 40.0f, FontFamily::Sans, 300.0f};
    o.origin = Vec2{100.0f, 200.0f};
    o.color = {0.0f, 0.0f, 1.0f, 1.0f};
    o.page_id = page;
    return o;
  }
  // Puts the box on page 1 as stroke 5 and returns it opened for editing with `text`.
  OpenTextBox existing_box(const std::string& was, std::string text) {
    // Id 5 lies below the document's next id 10, so a test can tell a kept stroke from a newly
    // numbered one.
    Stroke s = *measure_text_box(box_of(was), 5, layouter);
    doc.pages[0].strokes.push_back(s);
    OpenTextBox o = box_of(std::move(text));
    // The open box carries its own copy of the stroke, so the one on the page can vanish while the
    // edit is still open.
    o.editing = s;
    return o;
  }
  void finish(std::optional<OpenTextBox> o) { finish_active_edit(canvas, doc, manifest, a(), o, layouter); }
};

TEST_F(NotebookEditsTest, ANewTextBoxIsAddedWithTheNextIdAndQueued) {
  finish(box_of("Hallo"));
  const Page& p = doc.pages[0];
  ASSERT_EQ(p.strokes.size(), 1u);
  EXPECT_EQ(p.strokes[0].id, 10u);
  EXPECT_EQ(p.strokes[0].text->content, "Hallo");
  ASSERT_EQ(p.history.undo.size(), 1u);
  EXPECT_TRUE(p.history.undo[0].is<HistoryEntry::StrokeAdded>());
  EXPECT_EQ(doc.next_stroke_id, 11u);
  EXPECT_EQ(manifest.next_stroke_id, 11u);
  EXPECT_EQ(a().pending_pages.count(1), 1u);
  // The queued manifest must carry the raised counter too, since id 10 is now taken by the new
  // box.
  EXPECT_EQ(a().pending_manifest->next_stroke_id, 11u);
  EXPECT_FALSE(canvas.hidden.has_value());
  EXPECT_EQ(canvas.calls, std::vector<std::string>{"sync 1"});
}

TEST_F(NotebookEditsTest, EditsThatChangeNothing) {
  struct Case {
    const char* name;
    // A function and not a ready box, because existing_box also puts a stroke on the page and so
    // has to run after the document is rebuilt for the case.
    std::function<std::optional<OpenTextBox>(NotebookEditsTest&)> make;
  };
  const Case cases[] = {
      {"blank new box", [](NotebookEditsTest& t) { return std::optional(t.box_of("  \n\t ")); }},
      {"unchanged box", [](NotebookEditsTest& t) { return std::optional(t.existing_box("Gleich", "Gleich")); }},
      {"read-only page",
       [](NotebookEditsTest& t) {
         t.doc.pages[0].read_only = true;
         return std::optional(t.box_of("Neu"));
       }},
      {"read-only page, changed box",
       [](NotebookEditsTest& t) {
         t.doc.pages[0].read_only = true;
         return std::optional(t.existing_box("Alt", "Neu"));
       }},
      {"page gone", [](NotebookEditsTest& t) { return std::optional(t.box_of("Neu", 99)); }},
      {"no edit", [](NotebookEditsTest&) { return std::optional<OpenTextBox>(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc = Document::from_pages({page_titled(1, "eins"), page_titled(2, "zwei")}, 0, 10, 3);
    // Clears what an earlier case may have queued; otherwise the empty-queue check below could
    // fail for the wrong case.
    a().pending_pages.clear();
    a().pending_manifest.reset();
    std::optional<OpenTextBox> e = c.make(*this);
    // Counted after the box is made: the cases with an existing box begin with one stroke, the
    // others with none.
    const size_t strokes = doc.pages[0].strokes.size();
    finish(e);
    EXPECT_EQ(doc.pages[0].strokes.size(), strokes);
    EXPECT_TRUE(doc.pages[0].history.undo.empty());
    EXPECT_TRUE(a().pending_pages.empty());
    EXPECT_EQ(doc.next_stroke_id, 10u);
  }
}

// Runs three edits on the same stroke, so the undo history grows from one entry to three: text
// replaced, colour replaced, stroke removed.
TEST_F(NotebookEditsTest, AChangedBoxReplacesItsStrokeAndAClearedOneIsRemoved) {
  OpenTextBox changed = existing_box("Alt", "Neu und länger");
  finish(changed);
  Page& p = doc.pages[0];
  ASSERT_EQ(p.strokes.size(), 1u);
  EXPECT_EQ(p.strokes[0].id, 5u);
  EXPECT_EQ(p.strokes[0].text->content, "Neu und länger");
  ASSERT_EQ(p.history.undo.size(), 1u);
  EXPECT_TRUE(p.history.undo[0].is<HistoryEntry::StrokesReplaced>());
  // Replacing keeps id 5 and uses up no new one, so the counter stays at 10.
  EXPECT_EQ(doc.next_stroke_id, 10u);
  EXPECT_EQ(manifest.next_stroke_id, 10u);

  OpenTextBox recoloured = box_of("Neu und länger");
  // Copied from the page again, because the first edit replaced the stroke there.
  recoloured.editing = p.strokes[0];
  recoloured.color[3] = 0.5f;  // a colour component alone is a change
  finish(recoloured);
  EXPECT_EQ(p.history.undo.size(), 2u);

  // Blank text means different things: a new blank box is dropped, while blanking an existing one
  // removes its stroke.
  OpenTextBox cleared = box_of("   ");
  cleared.editing = p.strokes[0];
  finish(cleared);
  EXPECT_TRUE(p.strokes.empty());
  ASSERT_EQ(p.history.undo.size(), 3u);
  // The undo entry holds the removed stroke with its text, which is what undo needs to bring it
  // back.
  const auto* removed = p.history.undo.back().get_if<HistoryEntry::StrokesRemoved>();
  ASSERT_NE(removed, nullptr);
  ASSERT_EQ(removed->strokes.size(), 1u);
  EXPECT_EQ(removed->strokes[0].text->content, "Neu und länger");
  EXPECT_EQ(a().pending_pages.count(1), 1u);
}

TEST_F(NotebookEditsTest, AnEditedBoxWhoseStrokeWentAwayIsKeptAsANewBox) {
  OpenTextBox o = existing_box("Alt", "Getippt");
  doc.pages[0].strokes.clear();  // undone while the editor was open
  finish(o);
  ASSERT_EQ(doc.pages[0].strokes.size(), 1u);
  EXPECT_EQ(doc.pages[0].strokes[0].text->content, "Getippt");
  // The old id 5 is not reused. The typed text is kept as a fresh stroke with the next id, so
  // losing the original does not lose the edit.
  EXPECT_EQ(doc.pages[0].strokes[0].id, 10u);
  EXPECT_EQ(doc.next_stroke_id, 11u);
}

TEST_F(NotebookEditsTest, TheTextToolCommitsThroughTheAutosavedEditor) {
  AutosavedTextEdit editor(canvas, a(), layouter);
  std::optional<OpenTextBox> open = box_of("Hallo");
  editor.finish_active_edit(doc, manifest, open);
  // This path also empties the caller's open box, so the same edit cannot be committed a second
  // time.
  EXPECT_FALSE(open.has_value());
  EXPECT_EQ(doc.pages[0].strokes.size(), 1u);
  EXPECT_EQ(a().pending_pages.count(1), 1u);
}

TEST_F(NotebookEditsTest, GoingToAPageLoadsItClearsTheSelectionAndQueuesTheManifest) {
  TempDir tmp;
  const fs::path dir = tmp / "nb";
  write_manifest(dir, manifest_with(dir, {meta(1), meta(2)}));
  write_page(dir, page_record(1));
  // Page 2 is stored with two strokes, which the check after turning to it uses to prove that its
  // content was read from disk.
  write_page(dir, page_record(2, "zwei", 2, 50));
  FakeTextLayouter text;
  Result<OpenedNotebook, StorageError> opened = open_notebook(dir, text);
  ASSERT_TRUE(opened.ok());
  doc = std::move(opened->doc);
  manifest = opened->manifest;

  // Must be set before turning the page, since the fake canvas reads page files from here.
  canvas.dir = dir;
  EXPECT_EQ(go_to_page(0, false, canvas, doc, manifest, a()), EditOutcome{});  // already there
  EXPECT_TRUE(canvas.calls.empty());
  EXPECT_EQ(go_to_page(7, false, canvas, doc, manifest, a()), EditOutcome{});  // no such page
  EXPECT_TRUE(canvas.calls.empty());

  const EditOutcome outcome = go_to_page(1, false, canvas, doc, manifest, a());
  EXPECT_EQ(doc.current, 1u);
  EXPECT_TRUE(doc.pages[1].loaded);
  EXPECT_EQ(doc.pages[1].strokes.size(), 2u);
  // The selection is cleared before the new page reaches the renderer. Without keeping the view,
  // neither the camera nor the ruler is touched.
  EXPECT_EQ(canvas.calls, (std::vector<std::string>{"clear selection", "sync 2"}));
  EXPECT_EQ(manifest.current_page_index, 1u);
  ASSERT_TRUE(a().pending_manifest.has_value());
  EXPECT_EQ(a().pending_manifest->current_page_index, 1u);
  // Turning to a page changes the manifest's current page and not the page's content, so no page
  // is queued.
  EXPECT_TRUE(a().pending_pages.empty());
  EXPECT_EQ(a().status, SaveStatus::Unsaved);
  EXPECT_EQ(outcome, (EditOutcome{.title_changed = true, .redraw = true}));
}

TEST_F(NotebookEditsTest, KeepingTheViewShiftsItByThePageOffset) {
  (void)go_to_page(1, true, canvas, doc, manifest, a());
  // Page 2 lies one A4 height below page 1; with user zoom 2 x moves by half the offset.
  EXPECT_EQ(canvas.view.viewport.scroll.x, 5.0f);
  // The starting scroll of 7 plus the full page height: y moves by the whole offset whatever the
  // zoom is.
  EXPECT_EQ(canvas.view.viewport.scroll.y, 7.0f + 2970.0f);
  EXPECT_EQ(canvas.calls[0], "camera");
  // The ruler moves by the negated offset, against the scroll. Negating an x offset of 0 gives
  // negative zero, which std::to_string prints as "-0.000000".
  EXPECT_EQ(canvas.calls[1], "ruler -0.000000 -2970.000000");
}

TEST_F(NotebookEditsTest, WithTheAutosaveOffGoingToAPageQueuesNothing) {
  set_autosave_disabled(a(), true);
  const EditOutcome outcome = go_to_page(1, false, canvas, doc, manifest, a());
  EXPECT_EQ(doc.current, 1u);
  // Turning the page and reporting the new title do not depend on saving; only the queueing is
  // left out.
  EXPECT_FALSE(a().pending_manifest.has_value());
  EXPECT_TRUE(outcome.title_changed);
}

TEST_F(NotebookEditsTest, MarkingPagesQueuesOnlyThoseListed) {
  doc.append_page(Background::Blank);
  // The appended page has id 3 and is listed below, but being read-only it must stay out of the
  // queue. Page 1 could be saved but is not listed.
  doc.pages[2].read_only = true;
  const std::vector<uint64_t> ids = {2, 3};
  mark_pages_changed(ids, doc, manifest, a());
  EXPECT_EQ(a().pending_pages.size(), 1u);
  EXPECT_EQ(a().pending_pages.count(2), 1u);
  ASSERT_TRUE(a().pending_manifest.has_value());
  // The queued manifest names the read-only page and the unlisted page as well, since it describes
  // the whole notebook.
  EXPECT_EQ(a().pending_manifest->page_ids, (std::vector<uint64_t>{1, 2, 3}));
}

TEST(PageViewShift, XMovesByTheZoomedShareAndYByTheOffset) {
  struct Case {
    float zoom;
    float dx;
  };
  // The x shift is 100 * (1 - 1 / zoom): zoom 2 gives 50 and zoom 0.25 gives -300. A zoom of 0
  // counts as 0.000001, which keeps the division finite.
  const Case cases[] = {{1.0f, 0.0f}, {2.0f, 50.0f}, {0.25f, -300.0f}, {0.0f, 100.0f * (1.0f - 1.0f / 0.000001f)}};
  for (const Case& c : cases) {
    CanvasView view = view_with(c.zoom, Vec2{0.0f, 0.0f});
    // A narrower second page is centred on the first: its offset is (100, 2970).
    const std::vector<Vec2> sizes = {{2100.0f, 2970.0f}, {1900.0f, 1000.0f}};
    const Vec2 offset = shift_view_to_page(view, page_size_runs_of(sizes), 0, 1);
    // The returned offset is the plain distance between the pages, (2100 - 1900) / 2 = 100 in x,
    // without the zoom factor that goes into the scroll.
    EXPECT_EQ(offset.x, 100.0f);
    EXPECT_EQ(offset.y, 2970.0f);
    EXPECT_FLOAT_EQ(view.viewport.scroll.x, c.dx) << c.zoom;
    EXPECT_EQ(view.viewport.scroll.y, 2970.0f);
  }
}

}  // namespace
}  // namespace tavrin::test
