/*
 * Checks how a stamp's strokes become the marks of its small preview, and how its name is taken
 * from the field. stamp_preview_marks fits the strokes into a cell, thins long ones and gives each
 * mark a colour adapted to the paper. Text is reduced to bars, measured here with a fake layouter
 * so that no real font affects the result.
 */
#include "interface/stamp_preview.h"

#include <gtest/gtest.h>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

using test::ink;

// The cell starts at the origin, so expected points are offsets within the cell.
const UiRect kCell{0.0f, 0.0f, kStampCellWidth, kStampCellHeight};

TEST(StampPreview, ColourIsLiftedOnlyOnDarkPaperWithTheAdaptation) {
  struct Case {
    bool lighten;
    Rgba colour;
    Rgba8 shown;
  };
  // Channels are truncated, not rounded: 0.5 × 255 = 127.5 becomes 127. In the half-transparent
  // row the green byte 127 is then scaled by alpha 127 / 255 to 63.
  const Case cases[] = {
      {true, {0, 0, 0, 1}, rgb8(255, 255, 255)},
      {true, {0, 0, 0.5f, 1}, rgb8(127, 127, 255)},
      {true, {1, 0, 0, 1}, rgb8(255, 0, 0)},
      {false, {0, 0, 0.5f, 1}, rgb8(0, 0, 127)},
      // Alpha premultiplies the truncated bytes; none at all is transparent black.
      {false, {1, 0.5f, 0, 0.5f}, premul8(127, 63, 0, 127)},
      {false, {1, 1, 1, 0}, premul8(0, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(stamp_preview_colour(c.lighten, c.colour), c.shown) << c.colour[0] << " " << c.colour[2];
  }
}

TEST(StampPreview, LongStrokesAreThinnedToTheFirstEveryKthAndTheLast) {
  // The step is 3 here: 0, 3, … 198 make 67 indices, and the last point 199 is added to them,
  // giving 68.
  const std::vector<size_t> idx = preview_point_indices(200);
  ASSERT_FALSE(idx.empty());
  EXPECT_EQ(idx[1], 3u);
  EXPECT_EQ(idx[idx.size() - 2], 198u);
  EXPECT_EQ(idx.back(), 199u);
  EXPECT_EQ(idx.size(), 68u);
  // The first and the last point are the same one and must be listed once.
  EXPECT_EQ(preview_point_indices(1), (std::vector<size_t>{0}));
  EXPECT_TRUE(preview_point_indices(0).empty());
  // However long, a stroke stays below 128 points.
  EXPECT_LE(preview_point_indices(100000).size(), 127u);
}

TEST(StampPreview, StrokesAreFittedAndCentredIntoTheCell) {
  // A stroke 100 x 100 units: the inner area is 78 x 50, so its height sets the scale to 0.5
  // and it is centred across.
  const std::vector<Stroke> strokes = {ink(1, {{100, 100}, {200, 200}})};
  const std::vector<PreviewMark> marks = stamp_preview_marks(strokes, kCell, 0, true, test::FakeTextLayouter{});
  ASSERT_EQ(marks.size(), 1u);
  ASSERT_EQ(marks[0].points.size(), 2u);
  // Across, the stroke takes 100 × 0.5 = 50 of the 78 units; half of the remaining 28 plus a
  // margin of 6 gives 20. Down, it fills all 50 and starts at the margin.
  EXPECT_FLOAT_EQ(marks[0].points[0].x, 20.0f);
  EXPECT_FLOAT_EQ(marks[0].points[0].y, 6.0f);
  EXPECT_FLOAT_EQ(marks[0].points[1].x, 70.0f);
  EXPECT_FLOAT_EQ(marks[0].points[1].y, 56.0f);
  // Width 5 × 0.5 = 2.5 points; on white paper black ink stays black despite the adaptation.
  EXPECT_FLOAT_EQ(marks[0].width, 2.5f);
  EXPECT_EQ(marks[0].colour, rgb8(0, 0, 0));
}

TEST(StampPreview, KindsOfStrokes) {
  Stroke dot = ink(1, {{10, 10}});
  Stroke marker = ink(2, {{0, 0}, {50, 50}}, Rgba{1, 1, 0, 1});
  marker.tool = StrokeTool::Highlighter;
  Stroke picture = stroke_from_points(3, "p.png", {Vec2{0, 0}, Vec2{5, 0}, Vec2{5, 5}, Vec2{0, 5}});
  // A text with two points instead of the four corners of a box gives no mark, and neither does
  // the picture.
  Stroke broken_text = ink(4, {{0, 0}, {1, 1}});
  broken_text.text = TextBox{"x", 40, FontFamily::Sans, 100};
  const std::vector<PreviewMark> marks =
      stamp_preview_marks(std::vector<Stroke>{dot, marker, picture, broken_text}, kCell, 0, false, test::FakeTextLayouter{});
  ASSERT_EQ(marks.size(), 2u);
  // A single point still makes a mark, so dots do not vanish from the preview.
  EXPECT_EQ(marks[0].points.size(), 1u);
  // The highlighter becomes translucent although its ink has alpha 1.
  EXPECT_EQ(marks[1].colour, premul8(115, 115, 0, 115));
}

TEST(StampPreview, ATextBoxShowsOneBarPerNonEmptyLine) {
  Stroke box = stroke_from_points(1, "", {Vec2{0, 0}, Vec2{300, 0}, Vec2{300, 150}, Vec2{0, 150}});
  // The helper also builds pictures, and a picture gives no bars, so the image has to be removed
  // before the text is set.
  box.image.reset();
  // Three lines, the middle one empty: it gets no bar, and the six-letter line must come out
  // longer than the three-letter one.
  box.text = TextBox{"abc\n\nabcdef", 40, FontFamily::Mono, 300};
  const std::vector<PreviewMark> marks =
      stamp_preview_marks(std::vector<Stroke>{box}, kCell, 0, false, test::FakeTextLayouter{});
  ASSERT_EQ(marks.size(), 2u);
  for (const PreviewMark& m : marks) {
    ASSERT_EQ(m.points.size(), 2u);
    EXPECT_FLOAT_EQ(m.points[0].y, m.points[1].y);  // along the box's horizontal axis
  }
  EXPECT_LT(marks[0].points[0].y, marks[1].points[0].y);
  EXPECT_LT(marks[0].points[1].x - marks[0].points[0].x, marks[1].points[1].x - marks[1].points[0].x);
}

TEST(StampPreview, ASaveTakesTheNameFieldAsTyped) {
  struct Case {
    const char* typed;
    std::optional<std::string> sent;
  };
  const Case cases[] = {{"  Pfeil ", "  Pfeil "}, {"   ", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    // A copy, because take_stamp_name empties the field it is given, even when a blank name yields
    // nothing to send.
    std::string field = c.typed;
    EXPECT_EQ(take_stamp_name(field), c.sent) << '"' << c.typed << '"';
    EXPECT_TRUE(field.empty());
  }
}

}  // namespace
}  // namespace tavrin
