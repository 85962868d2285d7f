// Snapshots of pages and the manifest's page list.
#include <gtest/gtest.h>

#include <chrono>

#include "model/snapshot.h"
#include "support/model_fakes.h"

namespace tavrin::test {
namespace {

// The stored size is compared with 2100 by 2970 exactly and side by side. A page one unit taller
// and the same sheet turned on its side, 2970 by 2100, both keep their size; with a tolerance or a
// check that ignored the order of the sides, they would come back as upright A4.
TEST(SnapshotPageTest, SizeIsLeftOutOnlyForExactlyA4) {
  struct Case {
    PageSize size;
    bool stored;
  };
  const Case cases[] = {
      {{2100.0f, 2970.0f}, false},
      {{2100.0f, 2971.0f}, true},
      {{2970.0f, 2100.0f}, true},
      {{100000.0f, 100000.0f}, true},
  };
  for (const Case& c : cases) {
    Page p;
    p.size = c.size;
    const PageData d = snapshot_page(p);
    // The streamed size names the failing row, since EXPECT lets the loop run on to the other
    // cases.
    EXPECT_EQ(d.size.has_value(), c.stored) << c.size[0] << " x " << c.size[1];
    if (c.stored) {
      EXPECT_EQ(*d.size, c.size);
    }
  }
}

// The version is worked out from the comments present at the time of the snapshot: 9 without, 10
// with one, and 9 again once they are cleared. A page that once had comments is therefore not held
// at the higher version.
TEST(SnapshotPageTest, FormatVersionFollowsTheComments) {
  Page p;
  EXPECT_EQ(snapshot_page(p).format_version, 9u);
  p.comments.push_back(Comment{1, "Anna", 1700000000, 10.0f, 20.0f, "Hier", false});
  const PageData d = snapshot_page(p);
  EXPECT_EQ(d.format_version, 10u);
  EXPECT_EQ(d.comments, p.comments);
  p.comments.clear();
  EXPECT_EQ(snapshot_page(p).format_version, 9u);
}

TEST(SnapshotPageTest, CopiesThePageAndItsStrokes) {
  Page p;
  p.id = 42;
  p.background = Background::Lined;
  p.title = "Kapitel";
  p.bookmarked = true;
  p.outline_level = 2;
  p.pdf_background = PdfBackground{std::string(64, 'a') + ".pdf", 3, 595.0f, 842.0f};
  Stroke ink_stroke = ink(7, {{1, 2}, {3, 4}});
  ink_stroke.shape = RecognizedShape(PolygonShape{{{0, 0}, {5, 0}, {5, 5}}});
  Stroke text_stroke = stroke_from_points(8, "", {Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 5}, Vec2{0, 5}});
  // The helper builds a picture box, so the image is taken off before the text goes in; the stroke
  // then stands for a text box alone.
  text_stroke.image.reset();
  text_stroke.text = TextBox{"$x^2$", 40.0f, FontFamily::Mono, 300.0f};
  p.strokes = {ink_stroke, text_stroke};

  const PageData d = snapshot_page(p);
  EXPECT_EQ(d.id, 42u);
  EXPECT_EQ(d.background, Background::Lined);
  EXPECT_EQ(d.title, "Kapitel");
  EXPECT_TRUE(d.bookmarked);
  EXPECT_EQ(d.outline_level, 2);
  EXPECT_EQ(d.pdf_background, p.pdf_background);
  // ASSERT stops the test here, because the lines below index both strokes.
  ASSERT_EQ(d.strokes.size(), 2u);
  EXPECT_EQ(d.strokes[0].id, 7u);
  EXPECT_EQ(d.strokes[0].samples.size(), 2u);
  EXPECT_EQ(d.strokes[0].samples[1].x, 3.0f);
  EXPECT_EQ(d.strokes[0].shape, ink_stroke.shape);
  EXPECT_FALSE(d.strokes[0].typeset);
  EXPECT_TRUE(d.strokes[1].typeset) << "a text box is stored as typeset";
  EXPECT_EQ(d.strokes[1].text, text_stroke.text);
}

TEST(SyncManifestPagesTest, RebuildsThePageListFromTheDocument) {
  Page a;
  a.id = 4;
  a.background = Background::DotGrid;
  a.title = "Eins";
  Page b;
  b.id = 9;
  b.size = {2100.0f, 2971.0f};
  b.bookmarked = true;
  b.outline_level = 1;
  Document doc = Document::from_pages({a, b}, 1, 30, 10);

  NotebookManifest m;
  m.id = "nb-1";
  m.title = "Mathe";
  m.created_at = 1600000000;
  m.layout = Layout::Continuous;
  // These ids are stale on purpose: none of them belongs to the document, so a sync that appended
  // to the list or kept part of it would fail the check for 4 and 9.
  m.page_ids = {1, 2, 3};
  const auto before = std::chrono::system_clock::now();
  sync_manifest_pages(m, doc);
  const auto after = std::chrono::system_clock::now();

  EXPECT_EQ(m.format_version, 9u);
  ASSERT_EQ(m.pages.size(), 2u);
  // Page a never had its size set, so its entry has none. Page b is 2971 high, one unit off A4,
  // and its entry carries the size.
  EXPECT_EQ(m.pages[0], (PageMeta{4, Background::DotGrid, "Eins", false, 0, std::nullopt}));
  EXPECT_EQ(m.pages[1], (PageMeta{9, Background::Blank, std::nullopt, true, 1, PageSize{2100.0f, 2971.0f}}));
  EXPECT_EQ(m.page_ids, (std::vector<uint64_t>{4, 9}));
  EXPECT_EQ(m.current_page_index, 1u);
  EXPECT_EQ(m.next_stroke_id, doc.next_stroke_id);
  EXPECT_EQ(m.next_page_id, doc.next_page_id);
  using std::chrono::seconds;
  // The manifest keeps whole seconds. Both clock readings are cut to seconds too; otherwise a sync
  // within the same second as the first reading could seem to lie before it.
  EXPECT_GE(m.modified_at, std::chrono::duration_cast<seconds>(before.time_since_epoch()).count());
  EXPECT_LE(m.modified_at, std::chrono::duration_cast<seconds>(after.time_since_epoch()).count());
  // Untouched:
  EXPECT_EQ(m.id, "nb-1");
  EXPECT_EQ(m.title, "Mathe");
  EXPECT_EQ(m.created_at, 1600000000u);
  EXPECT_EQ(m.layout, Layout::Continuous);
}

}  // namespace
}  // namespace tavrin::test
