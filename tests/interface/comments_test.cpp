// Page comments without a toolkit: author colours, the age texts, the text a save keeps, which
// markers are on screen, marker clicks, new ids and the edits of a page's comment list.
#include "interface/comments.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

TEST(BadgeColour, FirstDigestByteModuloSix) {
  // SHA-256("") starts with 0xe3 (227 % 6 = 5), of "abc" with 0xba (186 % 6 = 0), of "Anna"
  // with 191 (5) and of "Ben" with 3.
  EXPECT_EQ(badge_colour(""), rgb8(22, 160, 133));
  EXPECT_EQ(badge_colour("abc"), rgb8(231, 76, 60));
  EXPECT_EQ(badge_colour("Ben"), rgb8(155, 89, 182));
  // Digests whose first bytes are 6 apart (227 and 191 are 36 apart) share a colour.
  EXPECT_EQ(badge_colour("Anna"), badge_colour(""));
}

TEST(CommentAge, StepsAtEachUnit) {
  set_ui_is_english(false);
  struct Case {
    std::optional<uint64_t> now;
    uint64_t created;
    const char* text;
  };
  const uint64_t t = 1700000000;
  const Case cases[] = {
      {t + 59, t, "gerade eben"},     {t + 60, t, "vor 1 Min."},     {t + 3599, t, "vor 59 Min."},
      {t + 3600, t, "vor 1 Std."},    {t + 86399, t, "vor 23 Std."}, {t + 86400, t, "vor 1 Tag(en)"},
      {t + 10 * 86400, t, "vor 10 Tag(en)"},
      {t, t + 500, "gerade eben"},  // made in the future
      {std::nullopt, t, "gerade eben"},  // no clock
  };
  for (const Case& c : cases) EXPECT_EQ(comment_age_text(c.now, c.created), c.text) << c.created;
  set_ui_is_english(true);
  EXPECT_EQ(comment_age_text(t + 7200, t), "2 h ago");
  set_ui_is_english(false);
}

TEST(CommentTextToSave, TrimmedAndNeverEmpty) {
  EXPECT_FALSE(comment_text_to_save(""));
  EXPECT_FALSE(comment_text_to_save("  \n\t \r\n"));
  EXPECT_EQ(comment_text_to_save("   Hier fehlt ein Schritt\n"), "Hier fehlt ein Schritt");
  EXPECT_EQ(comment_text_to_save("zwei\nZeilen"), "zwei\nZeilen");
}

TEST(CommentMarker, DrawnWithin20PointsOfTheScreen) {
  const UiRect screen{0, 0, 1000, 800};
  EXPECT_TRUE(comment_marker_on_screen(screen, -15, 400));
  EXPECT_TRUE(comment_marker_on_screen(screen, 500, 820));
  EXPECT_FALSE(comment_marker_on_screen(screen, -25, 400));
  EXPECT_FALSE(comment_marker_on_screen(screen, 500, 825));
}

TEST(CommentMarker, ClickTogglesAndSwitches) {
  std::optional<OpenComment> open;
  click_comment_marker(open, 1, 10);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->comment_id, 10u);
  click_comment_marker(open, 1, 11);  // another marker moves the window there
  ASSERT_TRUE(open);
  EXPECT_EQ(open->comment_id, 11u);
  click_comment_marker(open, 2, 11);  // the same comment id on another page is another comment
  ASSERT_TRUE(open);
  EXPECT_EQ(open->page_id, 2u);
  click_comment_marker(open, 2, 11);  // the open one closes
  EXPECT_FALSE(open);
}

TEST(NewCommentId, FromTheDeviceAndTheNanosecond) {
  // The digest of "" turned left by 29 bits, low 53 bits (worked out apart from this code).
  EXPECT_EQ(new_comment_id("", WallTime{0, 0}), 0x18961c62839f93u);
  EXPECT_EQ(new_comment_id("", WallTime{1700000000, 123}), 0xf0ae254a99fe8u);
  // The same nanosecond on one device gives the same id; another device another one.
  const WallTime now{1765000000, 42};
  EXPECT_EQ(new_comment_id("tablet", now), new_comment_id("tablet", now));
  EXPECT_NE(new_comment_id("tablet", now), new_comment_id("laptop", now));
  for (uint32_t ns = 0; ns < 1000; ++ns) {
    const uint64_t id = new_comment_id("tablet", WallTime{1765000000, ns});
    EXPECT_NE(id, 0u);
    EXPECT_LT(id, uint64_t{1} << 53);
  }
}

Comment comment(uint64_t id, const char* text) {
  Comment c;
  c.id = id;
  c.text = text;
  return c;
}

TEST(CommentPage, FirstLoadedPageWithTheId) {
  Document doc = Document::create();
  doc.pages.push_back(doc.pages[0]);
  doc.pages[0].loaded = false;  // still being read: comments would be lost when it arrives
  doc.pages[1].loaded = true;
  EXPECT_EQ(comment_page(doc, doc.pages[0].id), &doc.pages[1]);
  EXPECT_EQ(comment_page(doc, 987654321), nullptr);
}

TEST(CommentEdits, TextDoneAndRemoval) {
  Page page;
  page.comments = {comment(1, "a"), comment(2, "b"), comment(1, "twin"), comment(3, "c")};
  EXPECT_TRUE(edit_comment_text(page, 2, "neu"));
  EXPECT_EQ(page.comments[1].text, "neu");
  EXPECT_FALSE(edit_comment_text(page, 9, "x"));
  EXPECT_TRUE(set_comment_done_flag(page, 3, true));
  EXPECT_TRUE(page.comments[3].done);
  EXPECT_FALSE(set_comment_done_flag(page, 9, true));
  // Two comments with one id (made in the same nanosecond) go together; the rest keep order.
  EXPECT_TRUE(remove_comments(page, 1));
  ASSERT_EQ(page.comments.size(), 2u);
  EXPECT_EQ(page.comments[0].id, 2u);
  EXPECT_EQ(page.comments[1].id, 3u);
  EXPECT_FALSE(remove_comments(page, 1));
}

}  // namespace
}  // namespace tavrin
