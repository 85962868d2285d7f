/*
 * Tests how title text is made ready and set. Runs of white space, Unicode blanks included, shrink
 * to one space between words and are dropped at the ends, the rest is cut to 120 characters, and
 * an empty result means no title. set_page_title applies this and returns whether a title changed.
 */
#include "model/page_title.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(NormalizeTitle, Table) {
  struct Case {
    std::string text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"  Erste\tSeite  ", "Erste Seite"},
      {"a\u00a0\u2003b\n\nc", "a b c"},
      {" \t\n\u3000", std::nullopt},
      {"", std::nullopt},
      {std::string(130, 'x'), std::string(120, 'x')},
      {std::string(119, 'x') + " yz", std::string(119, 'x') + " "},  // the cut may leave a blank
      {"\xC3\xA4" + std::string(125, 'o'), "\xC3\xA4" + std::string(119, 'o')},  // characters, not bytes
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_title(c.text), c.want) << c.text;
}

TEST(TakeChars, CountsScalarValues) {
  EXPECT_EQ(take_chars("\xF0\x9F\x98\x80" "ab", 2), "\xF0\x9F\x98\x80" "a");
  EXPECT_EQ(take_chars("ab", 5), "ab");
  // A byte that is not valid UTF-8 comes out as U+FFFD and counts as one character.
  EXPECT_EQ(take_chars("\xFF" "a", 1), "\xEF\xBF\xBD");
}

TEST(SetPageTitle, Refusals) {
  PageList pages(std::vector<Page>(3));
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i].id = i + 1;
    pages[i].loaded = true;
  }
  pages[1].read_only = true;
  pages[1].title = "alt";
  pages[2].loaded = false;

  EXPECT_TRUE(set_page_title(pages, 1, "  Neu  "));
  EXPECT_EQ(pages[0].title, "Neu");
  EXPECT_FALSE(set_page_title(pages, 1, "Neu"));  // already so
  EXPECT_TRUE(set_page_title(pages, 1, " \t "));
  EXPECT_EQ(pages[0].title, std::nullopt);
  // The title is gone already, so clearing it again is no change.
  EXPECT_FALSE(set_page_title(pages, 1, ""));
  EXPECT_FALSE(set_page_title(pages, 2, "x"));
  EXPECT_EQ(pages[1].title, "alt");
  EXPECT_FALSE(set_page_title(pages, 3, "x"));
  EXPECT_EQ(pages[2].title, std::nullopt);
  EXPECT_FALSE(set_page_title(pages, 9, "x"));
  // Setting titles leaves no undo entry.
  EXPECT_TRUE(pages[0].history.undo.empty());
}

}  // namespace
}  // namespace tavrin
