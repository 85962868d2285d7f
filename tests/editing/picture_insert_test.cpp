/*
 * Checks how a picture gets onto a page, from the size it is given to the state left behind.
 * insert_image places a picture that is already stored, while insert_image_files first reads a
 * file and stores it under the notebook's assets folder. Both work through a target that refers to
 * the fixture's document, manifest, renderer, autosave, selection and tool, so the tests read the
 * effects from the fixture itself. Refused inserts must leave the page and the disk as they were.
 */
#include "editing/picture_insert.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "support/picture_files.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::FakeAutosave;
using test::FakeRenderer;
using test::TempDir;
namespace fs = std::filesystem;

// Owns the state an insert touches. The target refers to the members beside it, so a copied
// fixture would still act on the original; each test builds its own.
struct Fixture {
  Document doc = Document::create();
  NotebookManifest manifest;
  FakeRenderer renderer;
  FakeAutosave autosave;
  Selection selection;
  Tool tool = Tool::Pen;
  // Stays below the members it is built from, because members are initialized in the order of
  // their declaration.
  PictureInsertTarget target{doc, manifest, renderer, autosave, selection, tool};

  // Starting at 20 keeps the new stroke's id distinct from the 1 that the autosave and renderer
  // checks expect.
  Fixture() { doc.next_stroke_id = 20; }
  Page& page() { return doc.current_page(); }
  // Needs at least one stroke on the page: back() on an empty vector is undefined.
  const Stroke& last() { return page().strokes.back(); }
  // The box is stored as left, top, right, bottom.
  Vec2 size_of(const Stroke& s) { return Vec2{s.bbox[2] - s.bbox[0], s.bbox[3] - s.bbox[1]}; }
};

// No file of this name exists; insert_image works from the record alone.
StoredPicture record(uint32_t w, uint32_t h) { return StoredPicture{std::string(64, 'a') + ".png", w, h}; }

TEST(InsertImage, PlacesASelectedPictureStrokeWithOneEntry) {
  Fixture f;
  // A pixel measures 254 / 96 = 2.6458 units, so 96 pixels give 254 units. Centred on 1000, the
  // picture starts at 1000 - 127 = 873.
  const InsertMessage message = insert_image(record(96, 96), f.target, Vec2{1000, 1000});
  ASSERT_EQ(f.page().strokes.size(), 1u);
  const Stroke& s = f.last();
  EXPECT_EQ(s.id, 20u);
  EXPECT_EQ(s.image, std::optional<std::string>(std::string(64, 'a') + ".png"));
  ASSERT_EQ(s.points.size(), 4u);
  EXPECT_NEAR(f.size_of(s).x, 254.0f, 1e-3f);
  EXPECT_NEAR(f.size_of(s).y, 254.0f, 1e-3f);
  // Corners clockwise from the top-left, centred on the position.
  EXPECT_NEAR(s.points[0].x, 873.0f, 1e-3f);
  EXPECT_NEAR(s.points[0].y, 873.0f, 1e-3f);
  EXPECT_GT(s.points[1].x, s.points[0].x);
  EXPECT_GT(s.points[2].y, s.points[1].y);
  EXPECT_EQ(s.points[3].x, s.points[0].x);
  ASSERT_EQ(f.page().history.undo.size(), 1u);
  EXPECT_TRUE(f.page().history.undo[0].is<HistoryEntry::StrokeAdded>());
  EXPECT_EQ(f.doc.next_stroke_id, 21u);
  EXPECT_EQ(f.manifest.next_stroke_id, 21u);
  // The comparison covers the order too: sync comes before the page is queued.
  EXPECT_EQ(f.autosave.calls, (std::vector<std::string>{"sync", "queue 1"}));
  EXPECT_EQ(f.renderer.synced, (std::vector<uint64_t>{1}));
  EXPECT_EQ(f.selection.ids, (std::vector<uint64_t>{20}));
  EXPECT_EQ(f.tool, Tool::Select);
  EXPECT_EQ(message.text, "Bild eingefügt (96 × 96 px)");
  EXPECT_FALSE(message.failed);
}

TEST(InsertImage, TheFittingBox) {
  struct Case {
    const char* name;
    uint32_t w, h;
    PageSize page;
    Vec2 size;
  };
  // The box is 80 % of the A4 width and 60 % of its height: 0.8 × 2100 = 1680 and 0.6 × 2970 =
  // 1782. Whichever limit is hit first scales both sides, so 4000 × 100 pixels become 1680 × 42
  // units. A zero side counts as one pixel, 254 / 96 = 2.6458 units.
  const Case cases[] = {
      {"a wide picture on A4", 4000, 100, kA4PageSize, {1680.0f, 1680.0f / 40.0f}},
      {"a tall picture on A4", 100, 4000, kA4PageSize, {1782.0f / 40.0f, 1782.0f}},
      {"the endless page uses the A4 box", 100, 4000, kEndlessPageSize, {1782.0001f / 40.0f, 1782.0001f}},
      {"no side counts as one pixel", 0, 0, kA4PageSize, {2.6458333f, 2.6458333f}},
  };
  for (const Case& c : cases) {
    const Vec2 got = placed_picture_size(c.w, c.h, c.page);
    EXPECT_NEAR(got.x, c.size.x, 1e-3f) << c.name;
    EXPECT_NEAR(got.y, c.size.y, 1e-3f) << c.name;
  }
}

// The picture's edges are held on the page, not just its centre. The 254 unit square therefore
// ends up at x 0 to 254 and y 2716 to 2970.
TEST(InsertImage, APositionOffThePageIsClampedToTheNearestEdge) {
  Fixture f;
  (void)insert_image(record(96, 96), f.target, Vec2{-500, 5000});
  const Stroke& s = f.last();
  EXPECT_NEAR(s.bbox[0], 0.0f, 1e-3f);
  EXPECT_NEAR(s.bbox[3], 2970.0f, 1e-3f);
}

// The message repeats the stored pixel counts, while placing treats the missing side as one pixel,
// so a stroke still appears.
TEST(InsertImage, AZeroSizeShowsZeroInTheMessage) {
  Fixture f;
  EXPECT_EQ(insert_image(record(0, 5), f.target, Vec2{100, 100}).text, "Bild eingefügt (0 × 5 px)");
  EXPECT_EQ(f.page().strokes.size(), 1u);
}

// The refusal comes before any change: no id is used up and the pen stays selected.
TEST(InsertImage, AReadOnlyPageTakesNoPicture) {
  Fixture f;
  f.page().read_only = true;
  const InsertMessage message = insert_image(record(10, 10), f.target, Vec2{100, 100});
  EXPECT_EQ(message.text, "Seite ist schreibgeschützt");
  EXPECT_TRUE(message.failed);
  EXPECT_TRUE(f.page().strokes.empty());
  EXPECT_EQ(f.doc.next_stroke_id, 20u);
  EXPECT_EQ(f.tool, Tool::Pen);
}

TEST(InsertImageFiles, TheSameFileTwiceStoresOneAssetAndPlacesTwoStrokes) {
  TempDir dir;
  const fs::path file = dir / "bild.png";
  test::write_file(file, test::png_file(96, 48, test::pattern_rgba(96, 48)));
  Fixture f;
  (void)insert_image_files(file, dir / "nb", f.target, Vec2{500, 500});
  const InsertMessage message = insert_image_files(file, dir / "nb", f.target, Vec2{800, 800});
  ASSERT_EQ(f.page().strokes.size(), 2u);
  // Both strokes name the same asset, and the folder listing below proves that the second insert
  // added no other file.
  EXPECT_EQ(f.page().strokes[0].image, f.page().strokes[1].image);
  EXPECT_EQ(test::list_dir(dir / "nb" / "assets"), (std::vector<std::string>{*f.page().strokes[0].image}));
  EXPECT_EQ(message.text, "Bild eingefügt (96 × 48 px)");
  EXPECT_FALSE(message.failed);
  // The second insert replaces the selection instead of adding to it.
  EXPECT_EQ(f.selection.ids, (std::vector<uint64_t>{21}));
}

TEST(InsertImageFiles, FailuresAreShownWithTheFileName) {
  TempDir dir;
  test::write_file(dir / "notes.png", "this is no picture");
  const fs::path huge = dir / "huge.png";
  test::write_file(huge, "");
  fs::resize_file(huge, kMaxPictureFileBytes + 1);  // sparse: refused by its size, never read
  struct Case {
    fs::path path;
    std::string prefix;
  };
  // The second text stops before the decoder's own words, which is why only the start of each
  // message is compared. In the third, the single byte over the limit vanishes in whole megabytes,
  // so both numbers read 64.
  const Case cases[] = {
      {dir / "missing.png", "'missing.png' nicht eingefügt: No such file or directory (os error 2)"},
      {dir / "notes.png", "'notes.png' nicht eingefügt: Bild kann nicht gelesen werden: "},
      {huge, "'huge.png' nicht eingefügt: Bild ist zu groß (64 MB, höchstens 64 MB)"},
  };
  for (const Case& c : cases) {
    Fixture f;
    const InsertMessage message = insert_image_files(c.path, dir / "nb", f.target, Vec2{100, 100});
    // rfind with position 0 can only match at the start, so this tests for the prefix without
    // searching the whole text.
    EXPECT_EQ(message.text.rfind(c.prefix, 0), 0u) << message.text;
    EXPECT_TRUE(message.failed) << message.text;
    EXPECT_TRUE(f.page().strokes.empty());
    // The rows share one notebook path, so an assets folder left by any of them would also fail
    // the rows after it.
    EXPECT_FALSE(fs::exists(dir / "nb" / "assets"));
  }
}

// The file is a valid picture, so only the read-only flag can stop it. That the notebook folder
// does not appear shows the check comes before anything is stored.
TEST(InsertImageFiles, AReadOnlyPageReadsNoFile) {
  TempDir dir;
  const fs::path file = dir / "bild.png";
  test::write_file(file, test::png_file(4, 4, test::pattern_rgba(4, 4)));
  Fixture f;
  f.page().read_only = true;
  EXPECT_EQ(insert_image_files(file, dir / "nb", f.target, Vec2{100, 100}).text, "Seite ist schreibgeschützt");
  EXPECT_FALSE(fs::exists(dir / "nb"));
}

}  // namespace
}  // namespace tavrin
