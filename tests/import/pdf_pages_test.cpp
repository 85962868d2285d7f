// PDF pages as notebook pages: the titles, bookmarks and levels taken from the PDF's outline,
// on small PDFs written by hand, and the decoding of the outline's text strings.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "import/pdf_outline.h"
#include "import/pdf_pages.h"
#include "support/pdf_fixtures.h"

namespace tavrin {
namespace {

// What the outline contributes to one page record. A default Shown stands for a page that no entry
// names, and the memberwise comparison lets a whole vector be checked at once, the page count
// included.
struct Shown {
  std::optional<std::string> title;
  bool bookmarked = false;
  int level = 0;
  bool operator==(const Shown&) const = default;
};

// Lets gtest print a failed comparison readably. A title is put in quotes, so a missing one (none)
// can't be mistaken for a title that reads none.
std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << (s.title ? "'" + *s.title + "'" : "none") << (s.bookmarked ? " bookmarked" : "") << " level "
            << s.level;
}

// The titles of the page records built from a PDF of `pages` pages (objects 3..) whose catalog has
// "/Outlines 7 0 R" when `pages` is 4, with the outline objects following from number 7.
std::vector<Shown> titles_of(const std::string& pdf) {
  auto sizes = pdf_page_sizes(pdf);
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and can't be used in a
  // function that returns one. The empty list given back on failure then also differs from the
  // four pages the callers expect.
  EXPECT_TRUE(sizes.ok()) << (sizes.ok() ? "" : sizes.error());
  if (!sizes) return {};
  std::vector<Shown> out;
  for (const PageData& p : pdf_page_records(pdf, "asset.pdf", *sizes, 10)) {
    out.push_back({p.title, p.bookmarked, p.outline_level});
  }
  return out;
}

// Four pages, objects 3 to 6; the outline root is object 7, its entries follow.
std::string four_pages(const std::vector<std::string>& outline, const std::string& catalog = {}) {
  // The strings become objects in their order, so outline[i] is object 7 + i. The references
  // written inside them must be recounted when an entry is inserted or removed.
  return test::hand_pdf_with(4, "/Outlines 7 0 R " + catalog, outline);
}

TEST(PdfOutline, TitlesBookmarksAndLevelsOfTheOutline) {
  // Four kinds of destination are covered: a direct array, a GoTo action with a name looked up in
  // the catalog's name tree, a reference to an array object (13), and a second entry for a page
  // that has one already.
  const std::string pdf = four_pages(
      {
          "<< /Type /Outlines /First 8 0 R /Last 10 0 R >>",
          "<< /Title (Kapitel  1) /Parent 7 0 R /Dest [3 0 R /Fit] /First 9 0 R /Next 10 0 R >>",
          "<< /Title (Abschnitt) /Parent 8 0 R /Dest [4 0 R /XYZ 0 0 0] /First 11 0 R >>",
          "<< /Title <FEFF00C400DF> /Parent 7 0 R /A << /S /GoTo /D (ende) >> /Next 12 0 R >>",
          "<< /Title (Tiefer) /Parent 9 0 R /Dest 13 0 R >>",
          "<< /Title (Noch einmal Seite 1) /Parent 7 0 R /Dest [3 0 R /Fit] >>",
          "[5 0 R /Fit]",
      },
      "/Names << /Dests << /Names [(ende) << /D [6 0 R /Fit] >>] >> >>");
  // In page order, not outline order. Page 1 keeps its first entry, so the later entry for object
  // 3 leaves no trace, and the double blank in its title is reduced to one.
  const std::vector<Shown> expected = {
      {"Kapitel 1", true, 0}, {"Abschnitt", true, 1}, {"Tiefer", true, 2}, {"Äß", true, 0}};
  EXPECT_EQ(titles_of(pdf), expected);
}

TEST(PdfOutline, EntriesThatCannotBeUsed) {
  const Shown none{};
  struct Case {
    const char* what;
    std::vector<std::string> outline;
    std::string catalog;
    std::vector<Shown> expected;
  };
  const std::string long_title(300, 'x');
  // Two kinds of damage cost the whole outline, a URI action and a title that is no string; the
  // other bad entries lose only themselves. In the last case, entries 2 to 4 point at page 1,
  // which is taken, yet their children are still visited: entry 5 reaches page 2 at level 4, and
  // entry 6, one deeper, stays at 4.
  const Case cases[] = {
      {"a URI action discards the whole outline",
       {"<< /First 8 0 R >>", "<< /Title (Eins) /Dest [3 0 R /Fit] /Next 9 0 R >>",
        "<< /Title (Web) /A << /S /URI /URI (https://example.org) >> >>"},
       "",
       {none, none, none, none}},
      {"a title that is no string discards the whole outline",
       {"<< /First 8 0 R >>", "<< /Title (Eins) /Dest [3 0 R /Fit] /Next 9 0 R >>",
        "<< /Title 42 /Dest [4 0 R /Fit] >>"},
       "",
       {none, none, none, none}},
      {"UTF-16 of odd length drops only its entry",
       {"<< /First 8 0 R >>", "<< /Title <FEFF00410042FF> /Dest [3 0 R /Fit] /Next 9 0 R >>",
        "<< /Title (Zwei) /Dest [4 0 R /Fit] >>"},
       "",
       {none, {"Zwei", true, 0}, none, none}},
      {"white space only gives neither title nor bookmark",
       {"<< /First 8 0 R >>", "<< /Title (   ) /Dest [3 0 R /Fit] >>"}, "", {none, none, none, none}},
      {"a long title is cut to 120 characters",
       {"<< /First 8 0 R >>", "<< /Title (" + long_title + ") /Dest [5 0 R /Fit] >>"},
       "",
       {none, none, {std::string(120, 'x'), true, 0}, none}},
      {"an unknown named destination contributes nothing, the rest still counts",
       {"<< /First 8 0 R >>", "<< /Title (Fehlt) /Dest (nirgends) /Next 9 0 R >>",
        "<< /Title (Da) /Dest (da) >>"},
       "/Dests << /da [6 0 R /Fit] >>",
       {none, none, none, {"Da", true, 0}}},
      {"a sibling chain that leads back ends",
       {"<< /First 8 0 R >>", "<< /Title (A) /Dest [3 0 R /Fit] /Next 9 0 R >>",
        "<< /Title (B) /Dest [4 0 R /Fit] /Next 8 0 R >>"},
       "",
       {{"A", true, 0}, {"B", true, 0}, none, none}},
      {"a destination too short is skipped",
       {"<< /First 8 0 R >>", "<< /Title (Kurz) /Dest [3 0 R] /Next 9 0 R >>",
        "<< /Title (Gut) /Dest [4 0 R /Fit] >>"},
       "",
       {none, {"Gut", true, 0}, none, none}},
      {"the fifth level and deeper stay at level 4",
       {"<< /First 8 0 R >>", "<< /Title (1) /Dest [3 0 R /Fit] /First 9 0 R >>",
        "<< /Title (2) /Dest [3 0 R /Fit] /First 10 0 R >>", "<< /Title (3) /Dest [3 0 R /Fit] /First 11 0 R >>",
        "<< /Title (4) /Dest [3 0 R /Fit] /First 12 0 R >>", "<< /Title (5) /Dest [4 0 R /Fit] /First 13 0 R >>",
        "<< /Title (6) /Dest [5 0 R /Fit] >>"},
       "",
       {{"1", true, 0}, {"5", true, 4}, {"6", true, 4}, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(titles_of(four_pages(c.outline, c.catalog)), c.expected);
  }
}

TEST(PdfOutline, NestingDeeperThanAHundredLevelsGivesNoTitles) {
  // Entry L0 is object 8 and each entry's /First names the next object, so L100 (object 108) leads
  // to Boden as object 109. Even L0 gets no title then: too deep a nesting discards everything,
  // not just the part below the limit.
  std::vector<std::string> outline = {"<< /First 8 0 R >>"};
  for (int i = 0; i < 101; ++i) {
    outline.push_back("<< /Title (L" + std::to_string(i) + ") /Dest [3 0 R /Fit] /First " + std::to_string(9 + i) +
                      " 0 R >>");
  }
  outline.push_back("<< /Title (Boden) /Dest [4 0 R /Fit] >>");
  const std::vector<Shown> nothing(4);
  EXPECT_EQ(titles_of(four_pages(outline)), nothing);
  outline.resize(50);
  // After the cut, index 49 is the last and holds L48. It is replaced by an entry without /First
  // so that the chain ends there instead of pointing at an object that was cut off.
  outline.back() = "<< /Title (L48) /Dest [4 0 R /Fit] >>";
  EXPECT_EQ(titles_of(four_pages(outline))[0], (Shown{"L0", true, 0})) << "fifty levels are read";
}

TEST(PdfOutline, AFileWithoutOutlineOrUnreadableByTheObjectReaderGivesPlainPages) {
  const std::vector<Shown> plain(4);
  EXPECT_EQ(titles_of(test::hand_pdf_with(4, "")), plain);
  // Input that is no PDF gives an empty result, not an error, so a caller can go on with untitled
  // pages.
  EXPECT_TRUE(read_pdf_outline_titles("not a pdf").empty());
}

TEST(PdfOutline, TextStrings) {
  struct Case {
    std::string bytes;
    std::optional<std::string> text;
  };
  using namespace std::string_literals;
  // The s suffix is needed for the zero bytes: built from a plain literal, a std::string would end
  // at the first one. The byte order mark picks the decoding; without one, valid UTF-8 is taken as
  // such before PDFDocEncoding is tried. The pair D83D DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600.
  const Case cases[] = {
      {"\xFE\xFF\x00\x41\x00\xE4"s, "Aä"},
      {"\xFF\xFE\x41\x00\xE4\x00"s, "Aä"},
      {"\xFE\xFF\xD8\x3D\xDE\x00"s, "\U0001F600"},
      {"\xFE\xFF\xD8\x3D\x00\x41"s, "\uFFFD" "A"},  // an unpaired surrogate
      {"\xFE\xFF\x00\x41\x00"s, std::nullopt},     // odd length
      {"\xEF\xBB\xBFgr\xC3\xBC\xC3\x9F"s, "grüß"},
      {"\xEF\xBB\xBF\xFF"s, std::nullopt},
      {"schon UTF-8: \xC3\xA4"s, "schon UTF-8: ä"},
      {"\x80 Punkt \xA0 \xE9\x01\x7F\xAD\x9F"s, "• Punkt € é"},  // PDFDocEncoding, undefined codes dropped
      {"\x18\x1F\x93"s, "˘˜ﬁ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(decode_pdf_text_string(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace tavrin
