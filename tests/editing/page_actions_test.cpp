/*
 * Checks the page actions: turning, adding, copying, deleting, restoring and moving pages,
 * bookmarks, backgrounds, layout and undo. An action changes the document and manifest directly
 * and asks a host for the rest, such as loading, rendering, saving and toasts. The host here
 * records those requests in order, so the tests check the sequence as well as the result. Some
 * tests call an action function directly; others send queued actions through a small dispatcher
 * that imitates one frame of the program.
 */
#include "editing/page_actions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "model/snapshot.h"
#include "i18n/i18n.h"
#include "support/model_fakes.h"
#include "interface/action.h"

namespace tavrin {
namespace {

using ::testing::ElementsAre;

// Records what the actions ask of the program around the page model.
struct RecordingHost : PageActionHost {
  // Holds loading, rendering, saving and view requests in the order they arrive. Toasts, redraws
  // and settings saves are kept apart, so they do not show up in the sequences compared below.
  std::vector<std::string> calls;
  std::vector<std::string> toasts;
  std::vector<std::string> error_toasts;  // refusals
  int redraws = 0;
  int settings_saved = 0;

  void ensure_page_loaded(Document& doc, size_t index) override {
    // Loads at once, unlike request_page_load, which leaves the flag alone. The difference lets a
    // test see which of the two an action relied on.
    doc.pages[index].loaded = true;
    calls.push_back("load " + std::to_string(doc.pages[index].id));
  }
  // Only asks: the page arrives later, when the program's frame puts it in.
  void request_page_load(Document& doc, size_t index) override {
    calls.push_back("request " + std::to_string(doc.pages[index].id));
  }
  void sync_renderer_page(Page& page) override { calls.push_back("render " + std::to_string(page.id)); }
  void sync_manifest_pages(NotebookManifest& manifest, const Document& doc) override {
    // The qualification is needed: the member hides the free function of the same name, so an
    // unqualified call would call itself without end. The real function runs so that tests can
    // check the manifest's contents.
    tavrin::sync_manifest_pages(manifest, doc);
    calls.push_back("pages");
  }
  void queue_page_save(const Page& page, const NotebookManifest&) override {
    // Records the page's id, not its index, so "queue 1" means the page with id 1 wherever it
    // stands.
    calls.push_back("queue " + std::to_string(page.id));
  }
  void request_manifest_save(const NotebookManifest&) override { calls.push_back("manifest"); }
  void finish_active_edit() override { calls.push_back("finish edit"); }
  void clear_selection() override { calls.push_back("deselect"); }
  void update_title() override { calls.push_back("title"); }
  void request_redraw() override { ++redraws; }
  void set_toast(std::string text) override { toasts.push_back(std::move(text)); }
  void set_error_toast(std::string text) override { error_toasts.push_back(std::move(text)); }
  void save_settings() override { ++settings_saved; }
  void reset_view() override { calls.push_back("reset view"); }
};

// Marked as loaded, so a test that needs a page still loading has to clear the flag itself.
Page page(uint64_t id, Background background = Background::Blank, PageSize size = kA4PageSize) {
  Page p;
  p.id = id;
  p.background = background;
  p.size = size;
  p.loaded = true;
  return p;
}

// Passes 1 for both id counters, although the pages may already use higher ids. A page added to
// {1, 2, 3} still gets id 4, as the test for new pages shows.
Document pages(std::initializer_list<uint64_t> ids, size_t current = 0) {
  std::vector<Page> list;
  for (uint64_t id : ids) list.push_back(page(id));
  return Document::from_pages(std::move(list), current, 1, 1);
}

// Gives the ids in page order, so one comparison covers which pages exist and how they are
// arranged.
std::vector<uint64_t> page_ids(const Document& doc) {
  std::vector<uint64_t> ids;
  for (const Page& p : doc.pages) ids.push_back(p.id);
  return ids;
}

struct Fixture : ::testing::Test {
  Document doc = pages({1, 2, 3});
  NotebookManifest manifest;
  RecordingHost host;
  // Refers to the three members above, which therefore have to be declared before it. A test may
  // assign a new document to `doc` and the actions will work on that one.
  PageActionTarget target{doc, manifest, host};
  // Kept outside the target and handed to both delete and restore, so the record outlives a change
  // of notebook.
  std::optional<DeletedPage> deleted;

  void SetUp() override {
    // The expected toasts are in German, and the language is a program-wide setting that another
    // test may have changed.
    set_ui_is_english(false);
    manifest.id = "mathe";
  }

  // The dispatcher's routing for the page actions these tests push.
  void apply(UiAction action) {
    // Picks the branch by the type of the action held in the variant. A type without a branch
    // fails the test by name instead of being ignored.
    std::visit(
        [&](auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, action::DeletePage>) apply_delete_page(target, deleted);
          else if constexpr (std::is_same_v<A, action::GoToPage>) apply_go_to_page(target, a.index);
          else if constexpr (std::is_same_v<A, action::NextPage>) apply_next_page(target);
          else if constexpr (std::is_same_v<A, action::ToggleBookmark>) apply_toggle_bookmark(target, a.page_id);
          else if constexpr (std::is_same_v<A, action::SetPageTitle>) apply_set_page_title(target, a.page_id, a.title);
          else if constexpr (std::is_same_v<A, action::UnlockDamagedPage>) apply_unlock_damaged_page(target, a.page_id);
          else FAIL() << "not routed: " << ui_action_name(action);
        },
        action);
  }
  // One frame: what window events queued first, then what the panels push.
  void run_frame(ActionList& pending, std::initializer_list<UiAction> pushed) {
    // Takes the waiting actions first and appends the frame's own behind them, so the list runs in
    // the order the user caused them. `pending` is left empty for the next frame.
    ActionList list = take_pending_actions(pending);
    for (const UiAction& a : pushed) push_action(list, a);
    for (UiAction& a : list) apply(std::move(a));
  }
};

using PageActions = Fixture;

TEST_F(PageActions, ActionsQueuedBetweenFramesRunBeforeThoseOfTheFrame) {
  // The current page has id 3. The waiting jump to index 0 must run before the deletion; in the
  // reverse order page 3 would go and 1 and 2 remain.
  doc.current = 2;
  ActionList pending;
  push_action(pending, action::GoToPage{0});  // a shortcut, between frames
  run_frame(pending, {action::DeletePage{}});  // a panel's button in the next frame
  EXPECT_THAT(page_ids(doc), ElementsAre(2, 3));  // page 1 went, not page 3
  EXPECT_TRUE(pending.empty());
}

TEST_F(PageActions, AnActionMadeStaleByAnEarlierOneDoesNothing) {
  doc.current = 2;
  ActionList pending;
  // Deleting index 2 leaves two pages and makes index 1 current, so the jump to index 2 now points
  // past the end.
  run_frame(pending, {action::DeletePage{}, action::GoToPage{2}});
  EXPECT_THAT(page_ids(doc), ElementsAre(1, 2));
  EXPECT_EQ(doc.current, 1u);
  // Nothing after the deletion's own steps: the second action found no page 2.
  EXPECT_THAT(host.calls, ElementsAre("deselect", "request 2", "render 2", "pages", "manifest", "title"));
  EXPECT_EQ(host.redraws, 1);
}

TEST_F(PageActions, PageIdsNotInTheDocumentChangeNothing) {
  // Page 2 does exist but is read-only, so its bookmark toggle below must be refused as well.
  doc.pages[1].read_only = true;
  const NotebookManifest before = manifest;
  ActionList pending;
  run_frame(pending, {action::ToggleBookmark{99}, action::ToggleBookmark{2}, action::SetPageTitle{"Neu", 99},
                      action::UnlockDamagedPage{99}});
  for (const Page& p : doc.pages) {
    EXPECT_FALSE(p.bookmarked);
    EXPECT_FALSE(p.title.has_value());
  }
  EXPECT_TRUE(doc.pages[1].read_only);
  EXPECT_TRUE(host.toasts.empty());
  // Unlocking an unknown page only touches the current page, as it does for a known one.
  EXPECT_THAT(host.calls, ElementsAre("pages", "queue 1"));
}

TEST_F(PageActions, NextPageOnTheEndlessPageAppendsNoSecondEndlessPage) {
  doc = Document::from_pages({page(1, Background::Blank, kEndlessPageSize)}, 0, 1, 2);
  apply_next_page(target);
  apply_next_page(target);
  ASSERT_EQ(doc.pages.size(), 1u);
  EXPECT_TRUE(shows_endless_page(doc));
  EXPECT_EQ(doc.current, 0u);
  // The document was created with 2 as its next page id, and two refused appends must leave that
  // unchanged.
  EXPECT_EQ(doc.next_page_id, 2u);  // no id was used up
  EXPECT_EQ(manifest.next_page_id, 2u);
  EXPECT_EQ(host.redraws, 2);  // the switch sequence still ran
}

TEST_F(PageActions, NextPageOnTheLastPageAppendsAPageWithItsBackground) {
  doc = Document::from_pages({page(1), page(2, Background::Lined)}, 1, 1, 3);
  apply_next_page(target);
  ASSERT_THAT(page_ids(doc), ElementsAre(1, 2, 3));
  EXPECT_EQ(doc.current, 2u);
  // The new page copies the Lined background of the page it follows, not the Blank one of the
  // first page.
  EXPECT_EQ(doc.pages[2].background, Background::Lined);
  EXPECT_EQ(manifest.next_page_id, 4u);
  EXPECT_EQ(manifest.current_page_index, 2u);
}

TEST_F(PageActions, PreviousPageOnTheFirstPageStillRunsTheSwitch) {
  doc.pages[0].loaded = false;
  apply_previous_page(target);
  EXPECT_EQ(doc.current, 0u);
  // The target is index 0 again, yet the whole sequence runs, including the request for the page
  // that is not loaded.
  EXPECT_THAT(host.calls, ElementsAre("deselect", "request 1", "render 1", "pages", "manifest", "title"));
}

// Turning to a page changes only the manifest's current page: no way of turning queues the page
// it lands on, loaded or not. Only the page appended on the last page is new and queued.
TEST_F(PageActions, TurningPagesQueuesNoPageButTheAppendedOne) {
  // The walk goes through indices 0, 1, 2, 1 and 0. Next is not used on the last page, so nothing
  // is appended here.
  doc = Document::from_pages({page(1), page(2), page(3)}, 0, 1, 4);
  apply_next_page(target);
  apply_go_to_page(target, 2);
  apply_previous_page(target);
  apply_go_to_page(target, 0);
  EXPECT_EQ(doc.current, 0u);
  EXPECT_THAT(host.calls, ::testing::Not(::testing::Contains(::testing::StartsWith("queue"))));

  apply_go_to_page(target, 2);
  // Drops the calls made on the way to the last page, so the count below covers the append alone.
  host.calls.clear();
  apply_next_page(target);
  ASSERT_EQ(doc.pages.size(), 4u);
  EXPECT_THAT(host.calls, ::testing::Contains("queue 4"));
  // Finding "queue" at position 0 tests for a prefix; exactly one such call means that the page
  // being left is not queued as well.
  EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(), [](const std::string& c) { return c.rfind("queue", 0) == 0; }), 1);
}

// Turning pages only asks for a page that is still loading; copying it needs its content now,
// and changing its background would be undone by its file, so that is refused until it is in.
TEST_F(PageActions, APageStillLoadingIsAskedForReadForACopyAndKeepsItsBackground) {
  doc.pages[1].loaded = false;
  apply_go_to_page(target, 1);
  // Still false, because turning only asked for the page and the recording host does not deliver
  // it.
  EXPECT_FALSE(doc.pages[1].loaded);
  EXPECT_THAT(host.calls, ::testing::Contains("request 2"));

  host.calls.clear();
  std::optional<Background> setting = Background::Lined;
  apply_set_page_background(target, Background::DotGrid, setting);
  EXPECT_EQ(doc.pages[1].background, Background::Blank);
  // The refusal must come before both the page and the remembered setting are touched; otherwise
  // the setting would say DotGrid while the page stayed Blank.
  EXPECT_EQ(setting, Background::Lined);
  EXPECT_TRUE(host.calls.empty());

  apply_duplicate_page(target);
  EXPECT_THAT(host.calls, ::testing::Contains("load 2"));
  EXPECT_EQ(doc.pages.size(), 4u);
}

TEST_F(PageActions, NewPageAndDuplicateDoNothingOnTheEndlessPage) {
  doc = Document::from_pages({page(1, Background::Blank, kEndlessPageSize)}, 0, 1, 2);
  apply_new_page(target, std::nullopt);
  apply_duplicate_page(target);
  EXPECT_EQ(doc.pages.size(), 1u);
  // Stricter than turning to the next page, which on an endless page still runs the switch: here
  // nothing is asked of the host at all.
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(host.toasts.empty());
}

TEST_F(PageActions, NewPageGoesAfterTheCurrentOneWithTheSettingsBackground) {
  apply_new_page(target, Background::DotGrid);
  // The page goes in at index 1, behind the current index 0, and gets the next free id 4. The
  // toast counts positions from one, so it says 2.
  EXPECT_THAT(page_ids(doc), ElementsAre(1, 4, 2, 3));
  EXPECT_EQ(doc.current, 1u);
  EXPECT_EQ(doc.pages[1].background, Background::DotGrid);
  EXPECT_THAT(host.toasts, ElementsAre("Seite 2 eingefügt"));
}

TEST_F(PageActions, DeleteTheOnlyPageDoesNothing) {
  doc = pages({1});
  apply_delete_page(target, deleted);
  EXPECT_EQ(doc.pages.size(), 1u);
  // The record stays empty, so there is nothing to restore after a refused deletion.
  EXPECT_FALSE(deleted.has_value());
  EXPECT_TRUE(host.toasts.empty());
  EXPECT_EQ(host.redraws, 0);
}

TEST_F(PageActions, ADeletedPageIsRestoredOnlyInItsOwnNotebook) {
  doc.current = 1;
  apply_delete_page(target, deleted);
  ASSERT_TRUE(deleted.has_value());
  // The record names the notebook and the old index; restoring needs the first to refuse a foreign
  // notebook and the second to find the place.
  EXPECT_EQ(deleted->notebook, "mathe");
  EXPECT_EQ(deleted->index, 1u);
  EXPECT_THAT(host.toasts, ElementsAre("Seite 2 gelöscht – im Menü ☰ wiederherstellbar"));

  // Another notebook is open: the record waits for its own.
  manifest.id = "physik";
  apply_restore_deleted_page(target, deleted);
  // The refused attempt must leave the record in place, or switching notebooks would lose the
  // deleted page.
  ASSERT_TRUE(deleted.has_value());
  EXPECT_THAT(page_ids(doc), ElementsAre(1, 3));

  manifest.id = "mathe";
  apply_restore_deleted_page(target, deleted);
  EXPECT_FALSE(deleted.has_value());
  // The page returns to index 1 with its old id 2 and becomes the current page again.
  EXPECT_THAT(page_ids(doc), ElementsAre(1, 2, 3));
  EXPECT_EQ(doc.current, 1u);
  EXPECT_EQ(host.toasts.back(), "Seite 2 wiederhergestellt");
}

TEST_F(PageActions, MovePageClampsAndIgnoresNoChange) {
  apply_move_page(target, -1);  // target 0 is the current page
  apply_move_page(target, INT64_MIN);
  // A target past the end is ignored and not pulled back to the last index. Pulling 3 back to 2
  // would move page 1 to the end and break the check below.
  apply_move_page(target, 3);  // past the end
  apply_move_page(target, INT64_MAX);
  EXPECT_THAT(page_ids(doc), ElementsAre(1, 2, 3));
  EXPECT_TRUE(host.toasts.empty());

  apply_move_page(target, 2);
  // Index 2 is the place the page has after the move: taking page 1 out leaves 2 and 3, and it
  // goes in behind them. It stays current, so the current index follows it.
  EXPECT_THAT(page_ids(doc), ElementsAre(2, 3, 1));
  EXPECT_EQ(doc.current, 2u);
  EXPECT_THAT(host.toasts, ElementsAre("Seite auf Position 3 verschoben"));
}

TEST_F(PageActions, ToggleBookmarkSetsAndClears) {
  // The argument is a page id, not an index, and the page need not be current: id 2 sits at index
  // 1. The manifest's entry has to follow the page.
  apply_toggle_bookmark(target, 2);
  EXPECT_TRUE(doc.pages[1].bookmarked);
  EXPECT_TRUE(manifest.pages[1].bookmarked);
  apply_toggle_bookmark(target, 2);
  EXPECT_FALSE(doc.pages[1].bookmarked);
  EXPECT_THAT(host.toasts, ElementsAre("Lesezeichen gesetzt", "Lesezeichen entfernt"));
}

TEST_F(PageActions, SetPageBackgroundSavesTheSettingOnlyWhenItChanges) {
  std::optional<Background> setting = Background::Lined;
  apply_set_page_background(target, Background::Lined, setting);
  // The setting is already Lined, so choosing it again writes no settings, even though the current
  // page was Blank.
  EXPECT_EQ(host.settings_saved, 0);
  apply_set_page_background(target, Background::DotGrid, setting);
  EXPECT_EQ(host.settings_saved, 1);
  EXPECT_EQ(setting, Background::DotGrid);
  EXPECT_EQ(doc.current_page().background, Background::DotGrid);
}

TEST_F(PageActions, UndoWithAnEmptyHistoryChangesNothing) {
  apply_undo(target);
  apply_redo(target);
  // An open edit is finished before the history is looked at, because committing it can itself add
  // something to undo. With the history still empty, both actions stop there.
  EXPECT_THAT(host.calls, ElementsAre("finish edit", "finish edit"));
  EXPECT_EQ(host.redraws, 0);
}

TEST_F(PageActions, UndoQueuesTheChangedPagesAndTheManifest) {
  Stroke s = test::ink(7, {{10, 10}, {20, 20}});
  doc.current_page().strokes.push_back(s);
  // The stroke is placed on the page and in the history by hand, so that undo has one addition to
  // take back.
  doc.current_page().history.undo.push_back(HistoryEntry{HistoryEntry::StrokeAdded{s}});
  apply_undo(target);
  EXPECT_TRUE(doc.current_page().strokes.empty());
  // The page list is synced before the page and manifest are queued, so what is saved matches the
  // document after the undo.
  EXPECT_THAT(host.calls, ElementsAre("finish edit", "deselect", "render 1", "pages", "queue 1", "manifest", "title"));
}

TEST_F(PageActions, SetLayout) {
  bool endless = false;
  bool continuous = false;
  // The two flags are passed along and updated with the layout, but only when the change is
  // accepted.
  apply_set_layout(target, Layout::Continuous, {endless, continuous});
  EXPECT_EQ(manifest.layout, Layout::Continuous);
  EXPECT_TRUE(continuous);

  // Three pages cannot become endless; the refusal changes nothing.
  apply_set_layout(target, Layout::Endless, {endless, continuous});
  EXPECT_EQ(manifest.layout, Layout::Continuous);
  EXPECT_FALSE(endless);
  EXPECT_TRUE(host.toasts.empty());
  EXPECT_THAT(host.error_toasts, ElementsAre("Endlos geht nur bei einem Notizbuch mit einer einzigen Seite ohne PDF"));

  doc = pages({1});
  apply_set_layout(target, Layout::Endless, {endless, continuous});
  EXPECT_TRUE(shows_endless_page(doc));
  EXPECT_TRUE(endless);
  // The flags exclude each other, so switching to endless clears the one for continuous.
  EXPECT_FALSE(continuous);
  EXPECT_EQ(manifest.layout, Layout::Endless);

  apply_set_layout(target, Layout::Paged, {endless, continuous});
  // Leaving the endless layout has to give the page a finite size again, here A4.
  EXPECT_EQ(doc.pages[0].size, kA4PageSize);
  EXPECT_FALSE(endless);
  EXPECT_EQ(manifest.layout, Layout::Paged);
}

}  // namespace
}  // namespace tavrin
