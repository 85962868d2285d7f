/*
 * Checks the decisions behind the share window and the presence row, without drawing either. The
 * entry and the account state choose the window's form, a per-frame call decides whether the
 * search text survives, and search results are shown only while they match that text. Presences
 * are resolved against the document's page ids to get a label and a jump target.
 */
#include "interface/share_window.h"

#include <gtest/gtest.h>

#include "interface/presence_row.h"

namespace tavrin {
namespace {

TEST(ShareWindow, ReceivedSharesNeverShowTheSearchAndOwnOnesNeedAnAccount) {
  LibraryEntry own;
  own.name = own.title = "Mathe";
  LibraryEntry received;
  received.name = "@share-5";
  received.title = "Physik";
  received.shared_by = "Carl";
  received.read_only = true;
  // The two views differ only in the account label, so that alone decides between NeedsAccount and
  // Own.
  SyncView none;
  SyncView connected;
  connected.account_label = "anna@cloud.example";
  EXPECT_EQ(share_window_form(received, connected), ShareWindowForm::Received);
  EXPECT_EQ(share_window_form(received, none), ShareWindowForm::Received);
  EXPECT_EQ(share_window_form(own, none), ShareWindowForm::NeedsAccount);
  EXPECT_EQ(share_window_form(own, connected), ShareWindowForm::Own);
}

TEST(ShareWindow, OpeningEmptiesTheFieldAndDrawingKeepsIt) {
  ShareWindowState w;
  w.query = "left from before";
  // Opening is recognised from the frame number and the notebook: text survives the same frame or
  // the next one for the same notebook, while a gap such as 12 to 20 counts as a new opening.
  begin_share_window_frame(w, 10, "Mathe");
  EXPECT_EQ(w.query, "");
  w.query = "be";
  begin_share_window_frame(w, 11, "Mathe");
  begin_share_window_frame(w, 11, "Mathe");  // a second pass in the same frame
  EXPECT_EQ(w.query, "be");
  begin_share_window_frame(w, 12, "Physik");  // another notebook's share button
  EXPECT_EQ(w.query, "");
  w.query = "be";
  begin_share_window_frame(w, 20, "Physik");  // closed in between
  EXPECT_EQ(w.query, "");
}

TEST(ShareWindow, OnlyTheResultOfTheTrimmedFieldTextIsShown) {
  ShareOverview o;
  EXPECT_EQ(shown_sharee_search(o, "be"), nullptr);
  o.sharee_search = ShareeSearch{"be", {Sharee{"Ben B.", "ben", 0}}};
  EXPECT_NE(shown_sharee_search(o, "be"), nullptr);
  EXPECT_NE(shown_sharee_search(o, "  be \t"), nullptr);
  EXPECT_EQ(shown_sharee_search(o, "ben"), nullptr);  // typed on: the older answer waits

  // The share and the first sharee have only the text "Ben B." in common; the sharee's id "ben"
  // appears nowhere in the share.
  const std::vector<OwnShare> shares = {OwnShare{"1", "Ben B.", false}};
  EXPECT_FALSE(sharee_can_be_added(&shares, Sharee{"Ben B.", "ben", 0}));
  EXPECT_TRUE(sharee_can_be_added(&shares, Sharee{"Bea", "bea", 0}));
  // With no list of shares for the notebook, nobody counts as already added.
  EXPECT_TRUE(sharee_can_be_added(nullptr, Sharee{"Ben B.", "ben", 0}));
  o.own_shares["Mathe"] = shares;
  EXPECT_EQ(own_shares_of_notebook(o, "Mathe")->size(), 1u);
  EXPECT_EQ(own_shares_of_notebook(o, "Physik"), nullptr);
}

TEST(PresenceRow, PageNumberWhenTheNotebookHasThePageAndOneColourPerName) {
  Document doc;
  doc.pages.resize(2);
  doc.pages[0].id = 10;
  doc.pages[1].id = 20;
  // Anna is present on two devices, which gives two buttons in one colour. Page 99 is not in the
  // document.
  const std::vector<Presence> presences = {{"Anna", "laptop", 10, 0}, {"Anna", "tablet", 20, 0}, {"Ben", "pc", 99, 0}};
  const std::vector<PresenceButton> b = presence_buttons(presences, doc);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[0].label, "Anna · S. 1");
  // Index 0 is a real page, so a missing page has to be an empty optional and not 0.
  EXPECT_EQ(b[0].page_index, 0u);
  EXPECT_EQ(b[1].label, "Anna · S. 2");
  EXPECT_EQ(b[1].fill, b[0].fill);
  EXPECT_EQ(b[2].label, "Ben");  // the page is not here (yet): no page, no jump
  EXPECT_FALSE(b[2].page_index);
  EXPECT_EQ(b[2].tooltip, "Zur Seite von Ben");
  EXPECT_TRUE(presence_buttons({}, doc).empty());
}

}  // namespace
}  // namespace tavrin
