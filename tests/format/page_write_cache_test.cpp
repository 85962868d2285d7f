// Serialising a page with the samples kept from its earlier saves: the bytes are always those
// of the plain serialiser, whatever changed between two saves, and what is kept stays bounded.

#include "format/page_write_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "format/page_file.h"

namespace tavrin {
namespace {

// Samples depend only on x0: x runs from x0 to x0 + 4 while y, p and t repeat from call to call.
// So ink(2, 20) and ink(2, 77) share id and colour but not samples.
StrokeData ink(uint64_t id, float x0) {
  StrokeData s;
  s.id = id;
  s.color = {0.1f, 0.2f, 0.3f, 1.0f};
  for (int i = 0; i < 5; ++i) s.samples.push_back(SampleData{x0 + i, 20.25f + i, 0.5f, 1700000000.123 + i});
  return s;
}

PageData page_of(std::vector<StrokeData> strokes) {
  PageData p;
  p.format_version = 9;
  p.id = 7;
  p.strokes = std::move(strokes);
  return p;
}

// A save after each edit, all through the same pieces.
TEST(PageWriteCache, EveryEditGivesThePlainSerialisersBytes) {
  // apply changes the page in place, so edits pile up; what only labels a failure.
  struct Edit {
    const char* what;
    std::function<void(PageData&)> apply;
  };
  // The order matters, because each index means the page as the edits before it left it. The ids
  // start as 1, 2, 3, 4 and become 1, 2, 3, 4, 10; erasing index 1 then removes id 2 and leaves 1,
  // 3, 4, 10. That is why a later edit can bring id 2 back with other samples.
  const std::vector<Edit> edits = {
      {"a new stroke", [](PageData& p) { p.strokes.push_back(ink(10, 500)); }},
      {"a stroke moved", [](PageData& p) { for (SampleData& s : p.strokes[0].samples) s.x += 3; }},
      {"a colour changed, samples kept", [](PageData& p) { p.strokes[1].color = {1, 0, 0, 1}; }},
      {"width and style changed", [](PageData& p) {
         p.strokes[1].width = 2.5f;
         p.strokes[1].line_style = LineStyle::Dashed;
       }},
      {"a zero becomes a negative zero", [](PageData& p) { p.strokes[2].samples[0].y = 0.0f; }},
      {"...and back", [](PageData& p) { p.strokes[2].samples[0].y = -0.0f; }},
      {"one sample more", [](PageData& p) { p.strokes[2].samples.push_back(SampleData{1, 2, 3, 4}); }},
      {"samples emptied", [](PageData& p) { p.strokes[3].samples.clear(); }},
      {"a stroke erased", [](PageData& p) { p.strokes.erase(p.strokes.begin() + 1); }},
      {"a non-finite sample", [](PageData& p) {
         p.strokes[0].samples[1].p = std::numeric_limits<float>::quiet_NaN();
         p.strokes[0].samples[2].t = std::numeric_limits<double>::infinity();
       }},
      {"two strokes of one id", [](PageData& p) {
         // The page now holds id 1 twice with different samples, so a piece found by id alone
         // would give one of the two strokes the other's text.
         StrokeData twin = ink(p.strokes[0].id, 900);
         p.strokes.push_back(twin);
       }},
      {"the erased stroke's id again, other samples", [](PageData& p) { p.strokes.push_back(ink(2, 77)); }},
      {"a shape and a text box added", [](PageData& p) {
         StrokeData shape = ink(20, 40);
         shape.shape = RecognizedShape{CircleShape{{1, 2}, 3}};
         shape.tool = StrokeTool::Shape;
         StrokeData box = ink(21, 60);
         box.text = TextBox{"x²", 12, FontFamily::Mono, 300};
         box.typeset = true;
         p.strokes.push_back(shape);
         p.strokes.push_back(box);
       }},
      {"everything erased", [](PageData& p) { p.strokes.clear(); }},
  };
  std::vector<StrokeData> first = {ink(1, 10), ink(2, 20), ink(3, 30), ink(4, 40)};
  // Puts stroke 3 at -0.0f, which the later edits turn into 0.0f and then back. The two compare
  // equal with ==, so a reuse check made with float == would miss both changes.
  first[2].samples[0].y = -0.0f;
  PageData page = page_of(first);
  PagePieces pieces;
  ASSERT_EQ(serialize_page(page, pieces), serialize_page(page));
  for (const Edit& edit : edits) {
    edit.apply(page);
    // The plain overload takes no pieces and so serves as the reference; text left over from an
    // earlier save would show up as a difference in the bytes.
    EXPECT_EQ(serialize_page(page, pieces), serialize_page(page)) << edit.what;
    // Only strokes of this save are kept, one piece per id.
    for (const auto& [id, piece] : pieces.strokes) {
      EXPECT_TRUE(std::any_of(page.strokes.begin(), page.strokes.end(), [id](const StrokeData& s) { return s.id == id; }))
          << edit.what << ": stroke " << id;
    }
  }
  EXPECT_TRUE(pieces.strokes.empty());
  // The count must come back to exactly zero, so an amount added for a piece and not taken off
  // when it was replaced or dropped would show here.
  EXPECT_EQ(pieces.bytes, 0u);
}

TEST(PageWriteCache, UnchangedStrokesAreCopiedNotWrittenAgain) {
  PageData page = page_of({ink(1, 10), ink(2, 20)});
  PagePieces pieces;
  (void)serialize_page(page, pieces);
  // Reuse is judged by the address of the text buffer, since text written again would have the
  // same bytes. After the second save the piece is looked up anew, and only the old address is
  // compared.
  const std::string* kept = &pieces.strokes.at(1).json;
  const char* text = kept->data();
  page.strokes.push_back(ink(3, 30));
  // The second save thus meets one stroke of each kind: id 1 unchanged, id 2 with a changed
  // sample, id 3 new.
  page.strokes[1].samples[0].x = 99;
  EXPECT_EQ(serialize_page(page, pieces), serialize_page(page));
  EXPECT_EQ(pieces.strokes.at(1).json.data(), text);  // the same text, not made again
  EXPECT_EQ(pieces.strokes.size(), 3u);
  // The three texts are of about equal length, so a strictly greater count means that more than
  // the JSON text is being counted.
  EXPECT_GT(pieces.bytes, 3 * pieces.strokes.at(3).json.size());
}

TEST(PageWriteCache, PagesAreBoundedAndBelongToOneNotebook) {
  PageWriteCache cache;
  const PageData page = page_of({ink(1, 10), ink(2, 20)});
  // The same page, whose own id is 7, is saved under three keys, so the entries are equal in size
  // and the total is three times one of them.
  for (uint64_t id : {1, 2, 3}) (void)serialize_page(page, page_pieces(cache, "/a", id));
  const uint64_t one_page = cache.pages.at(1).bytes;
  ASSERT_GT(one_page, 0u);
  EXPECT_EQ(page_write_cache_bytes(cache), 3 * one_page);

  // Over budget: the least recently taken go first; the page being saved stays even alone
  // over the budget.
  (void)page_pieces(cache, "/a", 1);
  // Taking page 1 again leaves the order, oldest first, as 2, 3, 1. Room for two pages therefore
  // costs exactly page 2.
  cache.budget = 2 * one_page;
  trim_page_write_cache(cache, 1);
  EXPECT_EQ(cache.pages.count(2), 0u);
  EXPECT_EQ(cache.pages.count(1) + cache.pages.count(3), 2u);
  cache.budget = 0;
  // Page 3 is now older than page 1 but is named as the one being saved, so page 1 goes instead.
  trim_page_write_cache(cache, 3);
  ASSERT_EQ(cache.pages.size(), 1u);
  EXPECT_EQ(cache.pages.count(3), 1u);

  // Another notebook: nothing of the first is kept.
  PagePieces& other = page_pieces(cache, "/b", 3);
  // Id 3 was still held for "/a", so an empty result shows that the path counts as well as the id.
  EXPECT_TRUE(other.strokes.empty());
  EXPECT_EQ(cache.pages.size(), 1u);
}

}  // namespace
}  // namespace tavrin
