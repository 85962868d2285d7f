// Grouping strokes into lines, drawing a line's image, greedy decoding, and the errors of a
// network whose output is not [1, T, K] of floats.
#include <gtest/gtest.h>

#include <cmath>

#include "ocr/line_recognition.h"
#include "onnx/tiny_models.h"

namespace tavrin {
namespace {

// A pen stroke from (x0, y0) to (x1, y1), its box over its two points.
Stroke line_stroke(uint64_t id, float x0, float y0, float x1, float y1, float width = 5.0f) {
  Stroke s = Stroke::create(id, {{x0, y0, 0.0, 0.5f}, {x1, y1, 0.0, 0.5f}}, {}, Rgba{0, 0, 0, 1});
  s.width = width;
  return s;
}

// A vertical stroke filling the box [x, x + 2] x [y0, y1].
Stroke box_stroke(uint64_t id, float x, float y0, float y1) { return line_stroke(id, x, y0, x + 2, y1); }

// Lines come back as pointers into the case's own strokes, so they are turned into ids here: the
// ids can be compared by value, and a failure prints them.
std::vector<std::vector<uint64_t>> ids(const std::vector<std::vector<const Stroke*>>& lines) {
  std::vector<std::vector<uint64_t>> out;
  for (const auto& l : lines) {
    out.emplace_back();
    for (const Stroke* s : l) out.back().push_back(s->id);
  }
  return out;
}

TEST(GroupLines, StrokesFormLinesByOverlapCentreAndSmallMarks) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::vector<std::vector<uint64_t>> lines;
  };
  // Three strokes that must not be grouped, each ruled out by one property alone: its tool, its
  // text box, its lack of points. All were made over rows 0 to 500, across the real stroke at 100
  // to 130, so one wrongly let in would show up in the expected ids.
  Stroke highlighter = box_stroke(9, 0, 0, 500);
  highlighter.tool = StrokeTool::Highlighter;
  Stroke text_box = box_stroke(8, 0, 0, 500);
  text_box.text = TextBox{};
  Stroke no_points = box_stroke(7, 0, 0, 500);
  no_points.points.clear();
  const Case cases[] = {
      {"side by side, written right to left", {box_stroke(2, 30, 100, 130), box_stroke(1, 0, 102, 128)}, {{1, 2}}},
      {"centre just inside the widened range joins without overlap", {box_stroke(1, 0, 100, 120), box_stroke(2, 10, 119, 129)}, {{1, 2}}},
      {"centre just outside and too little overlap: a line of its own",
       {box_stroke(1, 0, 100, 120), box_stroke(2, 10, 119.5f, 129.5f)}, {{1}, {2}}},
      {"two lines, given bottom first", {box_stroke(3, 0, 200, 230), box_stroke(1, 0, 100, 130), box_stroke(2, 20, 100, 130)},
       {{1, 2}, {3}}},
      {"the dot of an i joins the line below it",
       {box_stroke(1, 0, 100, 130), box_stroke(2, 30, 100, 130), box_stroke(3, 34, 88, 92)}, {{1, 2, 3}}},
      {"a mark farther than 0.75 h stays alone",
       {box_stroke(1, 0, 100, 130), box_stroke(2, 30, 100, 130), box_stroke(3, 34, 60, 64)}, {{3}, {1, 2}}},
      {"a mark too far to the side stays alone",
       {box_stroke(1, 0, 100, 130), box_stroke(2, 30, 100, 130), box_stroke(3, 80, 88, 92)}, {{3}, {1, 2}}},
      {"the median height has a floor of 10", {box_stroke(1, 0, 100, 108), box_stroke(2, 2, 112, 116)}, {{1, 2}}},
      {"one small line alone is not merged", {box_stroke(1, 0, 100, 101)}, {{1}}},
      {"strokes that are not handwriting are left out",
       {highlighter, text_box, no_points, box_stroke(1, 0, 100, 130)}, {{1}}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ids(group_lines(c.strokes)), c.lines) << c.name;
}

// The rows and columns holding ink darker than half.
struct InkExtent {
  // Starts inside out, so the first dark pixel sets all four sides through min and max. An image
  // without ink keeps bottom and right at -1.
  int top = 48, bottom = -1, left = 1 << 20, right = -1;
};

InkExtent ink_extent(const LineImage& image) {
  InkExtent e;
  for (int y = 0; y < kLineImageHeight; ++y)
    for (int x = 0; x < image.width; ++x)
      if (image.pixels[size_t(y * image.width + x)] < 0.5f) {
        e.top = std::min(e.top, y);
        e.bottom = std::max(e.bottom, y);
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
      }
  return e;
}

TEST(RasterizeLine, InkScaledTo40PixelsAndPlacedAfterTheMargin) {
  // Height 10 is scaled by 4 to 40 pixels, so the ink's axis runs from y 4 to y 44 at x 4. The pen
  // is at its ceiling of 2.2. Pixel centres lie at .5, so rows 2 and 45 are 1.5 beyond the ends
  // and dark, while rows 1 and 46 are 2.5 beyond and stay lighter than half. Columns 2 and 5
  // follow in the same way.
  const Stroke short_stroke = line_stroke(1, 10, 10, 10, 20);
  const LineImage one = rasterize_line({&short_stroke});
  // The stroke has no width, and 0 + 8 columns would be too few: 48 is the least width.
  EXPECT_EQ(one.width, 48);
  const InkExtent e = ink_extent(one);
  EXPECT_EQ(e.top, 2);      // 4 rows of margin, less the pen radius
  EXPECT_EQ(e.bottom, 45);
  EXPECT_EQ(e.left, 2);
  EXPECT_EQ(e.right, 5);

  // Wider than 51 times its height: scaled to 2040 pixels, 2048 wide, less than 40 high.
  const Stroke wide = line_stroke(2, 0, 0, 1000, 10);
  const LineImage w = rasterize_line({&wide});
  EXPECT_EQ(w.width, 2048);
  const InkExtent we = ink_extent(w);
  // The scale is 2040 / 1000 = 2.04, which leaves the ink 20.4 pixels high. Centred in 48 rows it
  // spans about 13.8 to 34.2, plus the pen on either side; the two bounds leave 10 free rows above
  // and below.
  EXPECT_GE(we.top, 10);
  EXPECT_LE(we.bottom, 37);
  EXPECT_GE(we.right, 2040);

  // Widths are multiples of 8.
  const Stroke mid = line_stroke(3, 0, 0, 30, 10);  // 120 + 8 -> 128
  EXPECT_EQ(rasterize_line({&mid}).width, 128);
  const Stroke odd = line_stroke(4, 0, 0, 31, 10);  // 124 + 8 -> 136
  EXPECT_EQ(rasterize_line({&odd}).width, 136);
}

TEST(RasterizeLine, PenRadiusStaysBetweenOneAnd22Tenths) {
  auto dark_rows = [](float pen) {
    const Stroke a = line_stroke(1, 0, 0, 100, 0, pen);  // flat: ht 1, scale 40
    const Stroke b = line_stroke(2, 0, 1, 0, 1, pen);    // gives the line its height
    const LineImage image = rasterize_line({&a, &b});
    int rows = 0;
    // Column 1000 is far along the flat stroke and away from the dot at x 0, so only the flat
    // stroke's thickness is counted. The limit of 0.99 also takes in the partly covered rows at
    // its edge.
    for (int y = 0; y < kLineImageHeight; ++y) rows += image.pixels[size_t(y * image.width + 1000)] < 0.99f;
    return rows;
  };
  // Even 40 times larger, a pen of 0.01 is only 0.4, still below the floor.
  EXPECT_EQ(dark_rows(0.001f), dark_rows(0.01f));  // both at the floor of 1
  EXPECT_EQ(dark_rows(1000.0f), dark_rows(50.0f));  // both at the ceiling of 2.2
  EXPECT_LT(dark_rows(0.001f), dark_rows(1000.0f));
  // Ink fades out half a pixel beyond the radius: 2.7 to each side, 5.4 in all, which can hold at
  // most 6 pixel centres.
  EXPECT_LE(dark_rows(1000.0f), 6);
}

TEST(RasterizeSegment, CoverageFallsOffAtTheEdgeAndNeverLightens) {
  std::vector<float> image(size_t(48 * 48), 1.0f);
  image[size_t(10 * 48 + 12)] = 0.2f;
  // Start and end are the same point, the centre of pixel (10, 10). A segment without length must
  // still draw a round dot.
  rasterize_segment(image, 48, 10.5f, 10.5f, 10.5f, 10.5f, 2.0f);
  EXPECT_EQ(image[size_t(10 * 48 + 10)], 0.0f);   // centre: full ink
  EXPECT_EQ(image[size_t(10 * 48 + 11)], 0.0f);   // 1 away: still full
  EXPECT_EQ(image[size_t(10 * 48 + 12)], 0.2f);   // 2 away: half ink, but was darker
  EXPECT_EQ(image[size_t(12 * 48 + 10)], 0.5f);   // 2 away: half ink
  EXPECT_EQ(image[size_t(10 * 48 + 13)], 1.0f);   // 3 away: out of reach
  std::vector<float> untouched(size_t(48 * 48), 1.0f);
  rasterize_segment(untouched, 48, -100, -100, -50, -60, 2.0f);
  rasterize_segment(untouched, 48, NAN, 10, 20, NAN, 2.0f);
  // Converting 1e30 to an int is undefined in C++, so such coordinates must be clipped or rejected
  // while still floats.
  rasterize_segment(untouched, 48, 1e30f, 10, 1e30f, 10, 2.0f);
  EXPECT_EQ(untouched, std::vector<float>(size_t(48 * 48), 1.0f));
}

// Rows of scores in which `classes[t]` wins column t.
std::vector<float> one_hot(const std::vector<int>& classes, int k) {
  std::vector<float> scores(classes.size() * size_t(k), 0.0f);
  // Each class must be below k, or the 1 lands in a later row or past the end.
  for (size_t t = 0; t < classes.size(); ++t) scores[t * size_t(k) + size_t(classes[t])] = 1.0f;
  return scores;
}

TEST(CtcDecode, RepeatsCollapseBetweenBlanksAndSpacesAreTidied) {
  // Class 0 is the blank. The table has 10 entries but the rows have 12 scores, so classes 10 and
  // 11 can win without having a text. In the third case the raw text is a space, "a", four spaces,
  // "b" and a space; runs of spaces shrink to one and the ends are trimmed, giving "a b".
  const std::vector<std::string> table{"", "a", "b", "c", "d", "e", " ", "g", "  ", " "};
  struct Case {
    std::vector<int> classes;
    std::string text;
  };
  const Case cases[] = {
      {{0, 5, 5, 0, 5, 7, 7}, "eeg"},
      {{1, 10, 11, 2}, "ab"},  // beyond the table: nothing
      {{6, 1, 6, 6, 0, 6, 8, 2, 9}, "a b"},
      {{6, 9, 0, 8}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ctc_decode(one_hot(c.classes, 12), int64_t(c.classes.size()), 12, table), c.text);

  // The first of equal scores wins; NaN never wins; a row of minus infinity is the blank.
  const std::vector<float> scores{0, 1, 1, NAN, 0, 2, -INFINITY, -INFINITY, -INFINITY, 0, 1, 0};
  EXPECT_EQ(ctc_decode(scores, 4, 3, {"", "a", "b"}), "aba");
  // Two rows of two: with nothing but NaN the first falls back to the blank, and 0.5 makes the
  // second blank too.
  const std::vector<float> nan_row{NAN, NAN, 0.5f, 0.1f};
  EXPECT_EQ(ctc_decode(nan_row, 2, 2, {"", "a"}), "");
}

// Networks with the real input whose outputs are not what the decoder expects.
OcrModel tiny_model(const std::function<void(::onnx::ModelProto&)>& build) {
  ::onnx::ModelProto m = onnx::tiny::model(13);
  onnx::tiny::input(m, "x", {1, 3, 48, -1});
  // The builder must name its last result "y", which is declared as the output right after.
  build(m);
  onnx::tiny::output(m, "y");
  Result<onnx::Model, std::string> model = onnx::read_model_bytes(onnx::tiny::bytes(m));
  // ASSERT_ macros need a function returning void, hence EXPECT_ in this helper.
  EXPECT_TRUE(model.ok()) << model.error();
  // The width stays open as "W", since it differs from line to line and is known only at the run.
  EXPECT_TRUE(onnx::fix_input(*model, {{1, {}}, {3, {}}, {48, {}}, {-1, "W"}}).ok());
  EXPECT_TRUE(onnx::optimise(*model).ok());
  Result<onnx::Plan, std::string> plan = onnx::make_plan(std::move(*model));
  EXPECT_TRUE(plan.ok()) << plan.error();
  return OcrModel{build_char_table("a\nb\n"), std::move(*plan)};
}

// Per column of 8 pixels: the mean of each plane, scaled so paper reads "a" and ink the blank.
void paper_reads_a(::onnx::ModelProto& m) {
  // For a mean p the three scores are -p, 0.5p and 0. Positive p (paper) makes class 1 win, which
  // is "a"; negative p (ink) makes class 0 win, the blank.
  onnx::tiny::floats(m, "k", {1, 3, 1, 1}, {-1.0f, 0.5f, 0.0f});
  onnx::tiny::node(m, "Mul", {"x", "k"}, "s");
  auto& pool = onnx::tiny::node(m, "AveragePool", {"s"}, "p");
  onnx::tiny::attr(pool, "kernel_shape", std::vector<int64_t>{48, 8});
  onnx::tiny::attr(pool, "strides", std::vector<int64_t>{48, 8});
  onnx::tiny::ints(m, "shape", {1, 3, -1});
  // Drops the height, which pooling has brought down to 1: [1, 3, 1, T] becomes [1, 3, T], and the
  // transpose then gives the [1, T, 3] the decoder reads. An image 48 wide has T = 6, and its six
  // "a" collapse into one.
  onnx::tiny::node(m, "Reshape", {"p", "shape"}, "r");
  auto& t = onnx::tiny::node(m, "Transpose", {"r"}, "y");
  onnx::tiny::attr(t, "perm", std::vector<int64_t>{0, 2, 1});
}

TEST(RecogniseStrokes, LinesJoinWithLineFeedsAndOutputsAreChecked) {
  // Each stroke is a line of its own and narrow enough for the least width, so the network sees
  // [1, 3, 48, 48], 6912 values. The shapes in the expected errors follow from that, as 6912 / (2
  // * 3) = 1152.
  const std::vector<Stroke> two_lines{box_stroke(1, 0, 100, 130), box_stroke(2, 0, 200, 230)};
  struct Case {
    const char* name;
    std::function<void(::onnx::ModelProto&)> build;
    bool ok;
    std::string result;
  };
  const Case cases[] = {
      {"one text per line", paper_reads_a, true, "a\na"},
      {"output of four dimensions", [](auto& m) { onnx::tiny::node(m, "Relu", {"x"}, "y"); }, false,
       "Unerwartete ONNX-Ausgabeform: [1, 3, 48, 48]"},
      {"output of a batch of two",
       [](auto& m) {
         onnx::tiny::ints(m, "shape", {2, -1, 3});
         onnx::tiny::node(m, "Reshape", {"x", "shape"}, "y");
       },
       false, "Unerwartete ONNX-Ausgabeform: [2, 1152, 3]"},
      {"output of integers",
       [](auto& m) {
         onnx::tiny::node(m, "Shape", {"x"}, "s");
         // Three dimensions with a leading 1, so the shape passes and only the element type is
         // wrong.
         onnx::tiny::ints(m, "shape", {1, 1, 4});
         onnx::tiny::node(m, "Reshape", {"s", "shape"}, "y");
       },
       false, "ONNX-Ausgabe kein f32-Tensor: Elementtyp i64, verlangt f32"},
      {"no time steps: no text, no error",
       [](auto& m) {
         onnx::tiny::ints(m, "shape", {1, 3, -1});
         onnx::tiny::node(m, "Reshape", {"x", "shape"}, "r");
         onnx::tiny::ints(m, "zero", {0});
         onnx::tiny::ints(m, "one", {1});
         // Cuts axis 1 from 0 to 0, leaving [1, 0, 2304]. Both lines then read as empty, and the
         // expected result shows that no line feed is left between them.
         onnx::tiny::node(m, "Slice", {"r", "zero", "zero", "one"}, "y");
       },
       true, ""},
      {"a run that fails",
       [](auto& m) {
         // The planner accepts this because the width is open; only the run finds that 6912 values
         // do not fit into 5.
         onnx::tiny::ints(m, "shape", {1, 5});
         onnx::tiny::node(m, "Reshape", {"x", "shape"}, "y");
       },
       false, "ONNX-Inferenz fehlgeschlagen: Reshape: cannot reshape [1, 3, 48, 48] to [1, 5]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OcrModel model = tiny_model(c.build);
    Result<std::string, std::string> read = recognise_strokes(model, two_lines);
    ASSERT_EQ(read.ok(), c.ok) << (read.ok() ? *read : read.error());
    EXPECT_EQ(read.ok() ? *read : read.error(), c.result);
  }
}

TEST(RecogniseStrokes, NoHandwritingReadsAsEmptyWithoutRunning) {
  // The plan is empty and the only stroke is a highlighter's, so there is no line to read and
  // success must come before the network is needed.
  OcrModel no_plan{build_char_table("a\n"), onnx::Plan{}};
  Stroke marker = box_stroke(1, 0, 0, 10);
  marker.tool = StrokeTool::Highlighter;
  Result<std::string, std::string> read = recognise_strokes(no_plan, {marker});
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, "");
}

}  // namespace
}  // namespace tavrin
