/*
 * Pins down the undo and redo lists a page carries: a push goes on undo and empties redo, clear
 * empties both, and cloning a page gives its entries change data of their own. Redo is filled by
 * hand, since push would empty it.
 */
#include "model/history.h"

#include <gtest/gtest.h>

#include "model/page.h"
#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;

TEST(History, PushEmptiesRedo) {
  History h;
  h.redo.push_back(HistoryEntry::StrokeAdded{ink(1, {{0, 0}})});
  h.redo.push_back(HistoryEntry::StrokeAdded{ink(2, {{0, 0}})});
  h.push(HistoryEntry::StrokeAdded{ink(3, {{0, 0}})});
  EXPECT_TRUE(h.redo.empty());
  ASSERT_EQ(h.undo.size(), 1u);
  EXPECT_EQ(h.undo[0].get_if<HistoryEntry::StrokeAdded>()->stroke.id, 3u);
}

TEST(History, ClearEmptiesBothLists) {
  History h;
  h.push(HistoryEntry::StrokeAdded{ink(1, {{0, 0}})});
  h.redo.push_back(HistoryEntry::StrokeAdded{ink(2, {{0, 0}})});
  h.clear();
  EXPECT_TRUE(h.undo.empty());
  EXPECT_TRUE(h.redo.empty());
}

TEST(History, SpaceChangeIsCopiedDeeplyWithItsPage) {
  PageSpaceChange change;
  change.created_pages.push_back(CreatedPage{7, 3, {2100, 2970}, Background::Lined});
  Page page;
  page.history.push(HistoryEntry::PagesChanged{std::move(change)});
  Page copy = page.clone();
  auto* original = page.history.undo[0].get_if<HistoryEntry::PagesChanged>();
  auto* copied = copy.history.undo[0].get_if<HistoryEntry::PagesChanged>();
  ASSERT_NE(original->change.get(), copied->change.get());
  // PagesChanged reaches its data through a pointer, so a clone that shared it would lose the
  // original's created page here too.
  copied->change->created_pages.clear();
  EXPECT_EQ(original->change->created_pages.size(), 1u);
}

}  // namespace
}  // namespace tavrin
