// The comment operations on the application state, without a window: which page they change,
// that the page goes to the autosave, and the refusal while the notebook is open read-only.
#include "app/actions/comments.h"

#include <gtest/gtest.h>

#include "autosave/file_page_store.h"
#include "base/clock.h"
#include "i18n/i18n.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Runs the add, edit, done and delete operations on a notebook of two loaded pages and reads the
// outcome straight from the page, the toast and the autosave's pending set. The operations find
// their page by id, whereas page() takes an index. Nothing here flushes the autosave, so a page
// once queued stays in pending_pages until the test ends. The directory is declared before the
// state and so outlives the autosave that points into it.
class CommentActions : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ui_is_english(false);
    state.notebook.document = Document::create();
    state.notebook.document.pages.push_back(state.notebook.document.pages[0]);
    // The copy brought the first page's id along. Both the operations and the pending set go by
    // id, so without a new one the two pages could not be told apart.
    state.notebook.document.pages[1].id = state.notebook.document.pages[0].id + 1;
    for (Page& p : state.notebook.document.pages) p.loaded = true;
    state.notebook.autosave.emplace(dir.path(), std::make_shared<FilePageStore>(), std::make_shared<SteadyClock>());
  }
  Page& page(size_t i) { return state.notebook.document.pages[i]; }
  bool queued(const Page& p) const { return state.notebook.autosave->pending_pages.count(p.id) == 1; }

  test::TempDir dir;
  AppState state;
};

TEST_F(CommentActions, AddEditDoneDeleteOnThePageNamed) {
  state.ui.overlays.user_name = "Anna";
  // The second page, while the first is current.
  actions::add_page_comment(state, page(1).id, "Hier fehlt ein Schritt", Vec2{120, 340});
  ASSERT_TRUE(page(0).comments.empty());
  ASSERT_EQ(page(1).comments.size(), 1u);
  // Taken as a copy, since the id is still needed after the page's list changes and for the delete
  // that empties it.
  const Comment c = page(1).comments[0];
  EXPECT_EQ(c.author, "Anna");
  EXPECT_EQ(c.text, "Hier fehlt ein Schritt");
  EXPECT_EQ(c.x, 120);
  EXPECT_EQ(c.y, 340);
  EXPECT_FALSE(c.done);
  EXPECT_NE(c.id, 0u);
  EXPECT_GT(c.created, 1700000000u);
  EXPECT_TRUE(queued(page(1)));
  EXPECT_FALSE(queued(page(0)));

  actions::edit_page_comment(state, page(1).id, "Zwei Schritte", c.id);
  EXPECT_EQ(page(1).comments[0].text, "Zwei Schritte");
  EXPECT_EQ(page(1).comments[0].id, c.id);
  actions::set_comment_done(state, page(1).id, c.id, true);
  EXPECT_TRUE(page(1).comments[0].done);
  actions::delete_page_comment(state, page(1).id, c.id);
  EXPECT_TRUE(page(1).comments.empty());
  EXPECT_TRUE(queued(page(1)));
  EXPECT_FALSE(state.ui.overlays.toast);
}

TEST_F(CommentActions, WithoutAUserNameTheDeviceWrites) {
  actions::add_page_comment(state, page(0).id, "x", Vec2{});
  ASSERT_EQ(page(0).comments.size(), 1u);
  EXPECT_FALSE(page(0).comments[0].author.empty());
}

TEST_F(CommentActions, MissingTargetsAreSilent) {
  actions::add_page_comment(state, 424242, "x", Vec2{});
  page(1).loaded = false;  // being read: its content would replace the comment
  actions::add_page_comment(state, page(1).id, "x", Vec2{});
  EXPECT_TRUE(page(0).comments.empty());
  EXPECT_TRUE(page(1).comments.empty());
  EXPECT_TRUE(state.notebook.autosave->pending_pages.empty());
  EXPECT_FALSE(state.ui.overlays.toast);
  // An edit of a comment that is gone still saves the page.
  actions::edit_page_comment(state, page(0).id, "neu", 99);
  EXPECT_TRUE(queued(page(0)));
}

TEST_F(CommentActions, ReadOnlyNotebookRefusesEveryOperation) {
  Comment existing;
  existing.id = 7;
  existing.text = "alt";
  page(0).comments.push_back(existing);
  set_autosave_disabled(*state.notebook.autosave, true);
  const uint64_t id = page(0).id;
  const std::function<void()> operations[] = {
      [&] { actions::add_page_comment(state, id, "neu", Vec2{}); },
      [&] { actions::edit_page_comment(state, id, "neu", 7); },
      [&] { actions::set_comment_done(state, id, 7, true); },
      [&] { actions::delete_page_comment(state, id, 7); },
  };
  for (const auto& op : operations) {
    // Without the reset, the toast of the operation before would satisfy the checks for one that
    // said nothing.
    state.ui.overlays.toast.reset();
    op();
    ASSERT_TRUE(state.ui.overlays.toast);
    EXPECT_EQ(state.ui.overlays.toast->text, "Schreibgeschützt – Kommentar nicht gespeichert");
    EXPECT_TRUE(state.ui.overlays.toast->error) << "a refusal shown as a success";
  }
  ASSERT_EQ(page(0).comments.size(), 1u);
  // The whole comment is compared, as an edit would change the text and setting done the flag. An
  // add that went through together with the delete would leave one comment too, but not this one.
  EXPECT_EQ(page(0).comments[0], existing);
}

}  // namespace
}  // namespace tavrin
