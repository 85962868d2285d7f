/*
 * Checks pasting in two halves. Copied strokes take new ids from a counter the caller owns and are
 * moved by a fixed offset or centred on a given point. The image files they name are copied from
 * one notebook's assets directory to another's, with a report for each one that could not be taken
 * over.
 */
#include "editing/clipboard.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

using test::ink;

TEST(Clipboard, PastedStrokesGetFreshIdsAndMove) {
  const std::vector<Stroke> copied = {ink(7, {{0, 0}, {100, 0}}), ink(9, {{0, 50}, {100, 50}})};
  uint64_t next = 20;
  std::vector<Stroke> shifted = pasted_strokes(copied, next, std::nullopt);
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(test::ids_of(shifted), (std::vector<uint64_t>{20, 21}));
  EXPECT_EQ(next, 22u);
  // Without a target point the paste moves by 30 on both axes: y 50 becomes 80 and x 0 becomes 30.
  // Points, vertices and box hold separate coordinates and must all move.
  EXPECT_FLOAT_EQ(shifted[1].points[0].y, 80.0f);
  EXPECT_FLOAT_EQ(shifted[1].vertices[0].pos[0], 30.0f);
  EXPECT_FLOAT_EQ(shifted[1].bbox[3], 80.0f);

  std::vector<Stroke> centred = pasted_strokes(copied, next, Vec2{500, 500});
  // The two strokes together span 0 to 100 by 0 to 50, centre (50, 25). Bringing that to (500,
  // 500) adds (450, 475), so they keep their positions relative to each other.
  EXPECT_FLOAT_EQ(centred[0].bbox[0], 450.0f);
  EXPECT_FLOAT_EQ(centred[0].bbox[1], 475.0f);
  EXPECT_EQ(next, 24u);

  // An empty paste uses up no ids.
  EXPECT_TRUE(pasted_strokes({}, next, std::nullopt).empty());
  EXPECT_EQ(next, 24u);
}

TEST(Clipboard, CopiedMessage) {
  EXPECT_EQ(copied_message(3, false), "3 Objekt(e) kopiert");
  EXPECT_EQ(copied_message(1, true), "1 Objekt(e) kopiert – auch als Bild für andere Programme");
}

Stroke picture(const std::string& name) {
  return stroke_from_points(1, name, {Vec2{0, 0}, Vec2{5, 0}, Vec2{5, 5}, Vec2{0, 5}});
}

TEST(Clipboard, PicturesComeAlongFromAnotherNotebook) {
  test::TempDir dir;
  const std::string present = std::string(64, 'b') + ".png";
  const std::string kept = std::string(64, 'c') + ".jpg";
  const std::string missing = std::string(64, 'd') + ".png";
  std::filesystem::create_directories(dir / "a" / "assets");
  std::filesystem::create_directories(dir / "b" / "assets");
  test::write_file(dir / "a" / "assets" / present, "P");
  test::write_file(dir / "a" / "assets" / kept, "new");
  test::write_file(dir / "b" / "assets" / kept, "old");
  const std::vector<Stroke> strokes = {picture(present), picture(kept), picture(missing), picture("../../escape.png"),
                                       ink(2, {{0, 0}})};
  const std::vector<std::string> reports = carry_pictures_over(strokes, dir / "a", dir / "b");
  EXPECT_EQ(test::read_file(dir / "b" / "assets" / present), "P");
  // Named by content: a file already there is the same picture and stays.
  EXPECT_EQ(test::read_file(dir / "b" / "assets" / kept), "old");
  // Reports follow the order of the strokes. The copied picture, the one already present and the
  // ink stroke without a picture cause none.
  ASSERT_EQ(reports.size(), 2u);
  // rfind with position 0 tests for a prefix, which leaves the reason after the colon open.
  EXPECT_EQ(reports[0].rfind("[Zwischenablage] Bild '" + missing + "' nicht übernommen: ", 0), 0u) << reports[0];
  EXPECT_EQ(reports[1].rfind("[Zwischenablage] Bild '../../escape.png' nicht übernommen: ", 0), 0u) << reports[1];
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.png"));
}

}  // namespace
}  // namespace tavrin
