// The content operations of an exported page, byte for byte where the layout of the file is
// fixed: the pattern, the operators of each kind of stroke, the text runs, the number forms.
#include "export/page_content.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "model/record_build.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

// The operators of encoded operations, one per line, in order.
std::vector<std::string> operators(const std::string& ops) {
  std::vector<std::string> out;
  std::istringstream in(ops);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.rfind(' ');
    out.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return out;
}

size_t count_of(const std::vector<std::string>& ops, const std::string& op) {
  return static_cast<size_t>(std::count(ops.begin(), ops.end(), op));
}

std::vector<std::string> ops_list(std::initializer_list<const char*> names) { return {names.begin(), names.end()}; }

Page page_with(std::vector<StrokeData> strokes, PageSize size = PageSize{2100.0f, 2970.0f},
               Background background = Background::Blank) {
  PageData d;
  d.format_version = 9;
  d.id = 1;
  d.background = background;
  if (size != PageSize{2100.0f, 2970.0f}) d.size = size;
  d.strokes = std::move(strokes);
  return page_from_record(d, BuiltinTextLayouter{});
}

StrokeData shape_stroke(RecognizedShape shape, float width = 5.0f, Rgba colour = {0, 0, 0, 1}) {
  StrokeData s;
  s.color = colour;
  s.width = width;
  s.tool = StrokeTool::Shape;
  s.shape = std::move(shape);
  s.samples.push_back({100, 100, 0.5f, 0.0});
  s.samples.push_back({200, 200, 0.5f, 0.01});
  return s;
}

Stroke raw_stroke(std::vector<Vec2> vertex_positions, Rgba colour = {0, 0, 0, 1}, float pressure = 0.5f) {
  std::vector<Vertex> v;
  for (Vec2 p : vertex_positions) v.push_back(Vertex{{p.x, p.y}, {0, 0, 0, 1}});
  return Stroke::create(1, {StrokePoint{1000, 1000, 0.0, pressure}}, std::move(v), colour);
}

std::string ink_of(std::span<const Stroke> strokes) {
  std::string out;
  draw_page_ink(out, strokes);
  return out;
}

TEST(PageToPdf, CornersOfTheA4Sheet) {
  const PathPoint top_left = page_to_pdf(0, 0), bottom_right = page_to_pdf(2100, 2970);
  EXPECT_FLOAT_EQ(top_left.x, 0.0f);
  EXPECT_NEAR(top_left.y, 841.89f, 0.005f);
  EXPECT_NEAR(bottom_right.x, 595.28f, 0.005f);
  EXPECT_FLOAT_EQ(bottom_right.y, 0.0f);
  EXPECT_EQ(layer_shift(2970.0f), 0.0f);
  std::string shift;
  append_real(shift, layer_shift(3000.0f));
  EXPECT_EQ(shift, "8.503938");
}

TEST(AppendReal, ShortestFormWithoutExponent) {
  const std::pair<float, const char*> cases[] = {{2.0f, "2"}, {-1.0f, "-1"}, {0.5f, "0.5"}, {71.55f, "71.55"},
                                                 {0.9452768f, "0.9452768"}, {1e-7f, "0.0000001"}, {-0.0f, "0"},
                                                 {std::numeric_limits<float>::quiet_NaN(), "0"}};
  for (auto [v, text] : cases) {
    std::string out;
    append_real(out, v);
    EXPECT_EQ(out, text) << v;
  }
}

TEST(PathOperators, EmptyPathsPaintNothingAndContoursShareOnePaint) {
  const std::pair<float, const char*> coordinates[] = {{56.692913f, "56.69"}, {600.0f, "600"}, {-0.001f, "0"},
                                                       {0.5f, "0.5"}, {-12.345f, "-12.35"}};
  for (auto [v, text] : coordinates) {
    std::string c;
    append_coordinate(c, v);
    EXPECT_EQ(c, text) << v;
  }
  std::string out;
  stroke_path(out, {});
  EXPECT_EQ(out, "");
  const PathPoint one[] = {{1, 2}};
  stroke_path(out, one);
  EXPECT_EQ(out, "1 2 m\nS\n");
  out.clear();
  const std::vector<PathPoint> empty[] = {{}, {}};
  fill_path(out, empty, false);
  EXPECT_EQ(out, "");
  const std::vector<PathPoint> two[] = {{{0, 0}, {1, 0}, {1, 1}}, {}, {{5, 5}, {6.5f, 5}}};
  fill_path(out, two, true);
  EXPECT_EQ(out, "0 0 m\n1 0 l\n1 1 l\n5 5 m\n6.5 5 l\ns\n");
}

TEST(PageBackground, PatternsOfAnA4Sheet) {
  struct Case {
    Background background;
    PageSize size;
    size_t strokes, fills;
  };
  const Case cases[] = {
      {Background::Blank, {2100, 2970}, 0, 0},     {Background::Grid5mm, {2100, 2970}, 41 + 59, 0},
      {Background::Lined, {2100, 2970}, 36, 0},    {Background::DotGrid, {2100, 2970}, 0, 41 * 59},
      {Background::Lined, {2100, 300}, 1, 0},      {Background::Lined, {2100, 299}, 0, 0},
      {Background::Grid5mm, {50, 2970}, 59, 0},
  };
  for (const Case& c : cases) {
    std::string out;
    Page page = page_with({}, {2100, 2970}, c.background);
    page.size = c.size;
    draw_page_background(out, page, export_pattern_colour(0));
    const auto ops = operators(out);
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(out.substr(0, out.find('\n', out.find("w\n") + 2) + 1),
              "0.9452768 0.9452768 0.9452768 RG\n0.4 w\n0.9452768 0.9452768 0.9452768 rg\n");
    EXPECT_EQ(count_of(ops, "S"), c.strokes) << static_cast<int>(c.background) << " " << c.size[1];
    EXPECT_EQ(count_of(ops, "f"), c.fills) << static_cast<int>(c.background);
  }
  // Lines are measured from the bottom edge: the first at 15 mm, the last at 277.5 mm.
  std::string lined;
  draw_page_background(lined, page_with({}, {2100, 2970}, Background::Lined), export_pattern_colour(3));
  EXPECT_NE(lined.find("0.6262097 0.7673756 0.9776915 RG\n"), std::string::npos);
  EXPECT_NE(lined.find("0 42.52 m\n595.28 42.52 l\nS\n"), std::string::npos) << lined.substr(0, 200);
  EXPECT_NE(lined.find("0 786.61 m\n"), std::string::npos);
}

TEST(InkLayer, OpacityStatesByPercentage) {
  const std::pair<float, const char*> cases[] = {{1.0f, nullptr},      {0.995f, nullptr},
                                                 {2.0f, nullptr},      {0.994f, "TavrinAlpha99"},
                                                 {0.35f, "TavrinAlpha35"}, {-0.5f, "TavrinAlpha0"},
                                                 {std::numeric_limits<float>::quiet_NaN(), "TavrinAlpha0"}};
  for (auto [alpha, state] : cases) {
    const Stroke s = raw_stroke({}, {0, 0, 0, alpha});
    const std::string out = ink_of(std::span(&s, 1));
    EXPECT_EQ(out, state ? "q\n/" + std::string(state) + " gs\nQ\n" : "") << alpha;
  }
}

TEST(InkLayer, ShapeLineWidths) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, const char*> cases[] = {
      {5.0f, "1.4173229 w"}, {2.0f, "0.56692916 w"}, {1.0f, "0.56692916 w"}, {0.0f, "1.5 w"}, {-3.0f, "1.5 w"},
      {inf, "1.5 w"}};
  for (auto [width, line] : cases) {
    Page page = page_with({shape_stroke(LineShape{{200, 300}, {1800, 300}})});
    page.strokes[0].width = width;
    const std::string out = ink_of(page.strokes);
    EXPECT_NE(out.find(std::string("\n") + line + "\n0 J\n0 j\n"), std::string::npos) << width << "\n" << out;
  }
}

TEST(InkLayer, OperatorsOfEachShape) {
  struct Case {
    const char* what;
    RecognizedShape shape;
    std::vector<std::string> ops;
  };
  const std::vector<std::string> head = ops_list({"RG", "w", "J", "j"});
  const auto with_head = [&](std::initializer_list<const char*> rest) {
    std::vector<std::string> v = head;
    v.insert(v.end(), rest.begin(), rest.end());
    return v;
  };
  std::vector<std::string> circle = head, ellipse = head, octahedron = head;
  circle.push_back("m");
  for (int i = 1; i < 64; ++i) circle.push_back("l");
  circle.push_back("s");
  ellipse.push_back("m");
  for (int i = 1; i < 72; ++i) ellipse.push_back("l");
  ellipse.push_back("s");
  for (int i = 0; i < 12; ++i) octahedron.insert(octahedron.end(), {"m", "l", "S"});
  const Case cases[] = {
      {"line", LineShape{{200, 300}, {1800, 300}}, with_head({"m", "l", "S"})},
      {"arrow", ArrowShape{{200, 300}, {1800, 300}, false}, with_head({"m", "l", "S", "rg", "m", "l", "l", "f"})},
      {"double arrow", ArrowShape{{200, 300}, {1800, 300}, true},
       with_head({"m", "l", "S", "rg", "m", "l", "l", "f", "m", "l", "l", "f"})},
      {"degenerate arrow", ArrowShape{{500, 500}, {500, 500}, false},
       with_head({"m", "l", "S", "rg", "m", "l", "l", "f"})},
      {"rectangle", RectangleShape{{Vec2{0, 0}, {10, 0}, {10, 10}, {0, 10}}}, with_head({"m", "l", "l", "l", "s"})},
      {"triangle", TriangleShape{{Vec2{0, 0}, {10, 0}, {5, 10}}}, with_head({"m", "l", "l", "s"})},
      {"empty polygon", PolygonShape{}, head},
      {"circle", CircleShape{{1000, 1000}, 300}, circle},
      {"ellipse", EllipseShape{{1000, 1000}, 300, 100, 0.5f}, ellipse},
      {"octahedron", OctahedronShape{{1000, 1000}, 300, 400, 100}, octahedron},
      {"axes", CoordinateSystemShape{{500, 500}, {900, 500}, {500, 100}, true, std::nullopt},
       with_head({"m", "l", "l", "S", "rg", "m", "l", "l", "f", "m", "l", "l", "f"})},
      {"axes both ways", CoordinateSystemShape{{500, 500}, {900, 500}, {500, 100}, false, std::array<Vec2, 2>{Vec2{100, 500}, Vec2{500, 900}}},
       with_head({"m", "l", "S", "m", "l", "S"})},
  };
  for (const Case& c : cases) {
    const Page page = page_with({shape_stroke(c.shape)});
    EXPECT_EQ(operators(ink_of(page.strokes)), c.ops) << c.what;
  }
  // The degenerate arrow's heads collapse onto the tip.
  const Page degenerate = page_with({shape_stroke(ArrowShape{{500, 500}, {500, 500}, false})});
  const std::string out = ink_of(degenerate.strokes);
  const std::string tip = "141.73 700.16";
  EXPECT_NE(out.find(tip + " m\n" + tip + " l\n" + tip + " l\nf\n"), std::string::npos) << out;
}

TEST(InkLayer, OutlineIsOneSideForwardsAndTheOtherBack) {
  // Five vertices: the contour is 0, 2, 3, 1; the odd last vertex is left out.
  const Stroke s = raw_stroke({{0, 0}, {0, 100}, {500, 0}, {500, 100}, {900, 900}});
  std::string expected = "0 0 0 rg\n";
  bool first = true;
  for (Vec2 v : {Vec2{0, 0}, Vec2{500, 0}, Vec2{500, 100}, Vec2{0, 100}}) {
    const PathPoint p = page_to_pdf(v.x, v.y);
    std::string line;
    append_coordinate(line, p.x);
    line += ' ';
    append_coordinate(line, p.y);
    expected += line + (first ? " m\n" : " l\n");
    first = false;
  }
  EXPECT_EQ(ink_of(std::span(&s, 1)), expected + "f\n");
}

TEST(InkLayer, FewVerticesGiveADotSizedByPressure) {
  const std::pair<float, float> cases[] = {{1.0f, 1.0f}, {0.0f, 0.25f}, {-1.0f, 0.2f}};
  for (auto [pressure, radius_mm] : cases) {
    const Stroke s = raw_stroke({{1000, 1000}, {1000, 1000}}, {0, 0, 0, 1}, pressure);
    const std::string out = ink_of(std::span(&s, 1));
    const auto ops = operators(out);
    ASSERT_EQ(ops.size(), 14u) << out;
    EXPECT_EQ(ops.front(), "rg");
    EXPECT_EQ(ops.back(), "f");
    // The first point lies on the circle's right: its x is the centre's plus the radius.
    const float x = std::stof(out.substr(out.find('\n') + 1));
    EXPECT_NEAR(x, (100.0f + radius_mm) * 72.0f / 25.4f, 0.006f) << pressure;
  }
}

TEST(InkLayer, PicturesAndTextBoxesDrawNoInk) {
  Page page = page_with({});
  page.strokes.push_back(stroke_from_points(1, std::string(64, 'a') + ".png", {Vec2{0, 0}, {10, 0}, {10, 10}, {0, 10}}));
  page.strokes.back().color[3] = 0.5f;
  EXPECT_EQ(ink_of(page.strokes), "");
}

TEST(SimplifyClosedPolyline, KeepsWhatLiesFartherThanATenthOfAUnit) {
  const std::vector<Vec2> three{{0, 0}, {1, 5}, {2, 0}};
  EXPECT_EQ(simplify_closed_polyline(three), three);
  const std::vector<Vec2> flat{{0, 0}, {10, 0.05f}, {20, -0.05f}, {30, 0}, {20, 0.02f}, {10, 0}};
  EXPECT_EQ(simplify_closed_polyline(flat), (std::vector<Vec2>{{0, 0}, {30, 0}}));
  const std::vector<Vec2> exactly{{0, 0}, {8, 0.1f}, {16, 0}, {8, -0.125f}};
  EXPECT_EQ(simplify_closed_polyline(exactly), (std::vector<Vec2>{{0, 0}, {16, 0}, {8, -0.125f}}));
}

StrokeData text_stroke(std::array<Vec2, 4> corners, std::string content, FontFamily font, Rgba colour = {0, 0, 0, 1},
                       float size = 40.0f) {
  StrokeData s;
  s.color = colour;
  s.width = 0;
  for (Vec2 c : corners) s.samples.push_back({c.x, c.y, 1.0f, 0.0});
  s.text = TextBox{std::move(content), size, font, 500.0f};
  s.typeset = true;
  return s;
}

std::string text_of(const Page& page, TextFonts& fonts) {
  register_text_fonts(fonts, page.strokes);
  std::string out;
  draw_page_text(out, page.strokes, fonts);
  return out;
}

constexpr std::array<Vec2, 4> kUpright{Vec2{100, 200}, {600, 200}, {600, 500}, {100, 500}};

TEST(TextLayer, EmptyBoxAndOpaqueColour) {
  TextFonts fonts;
  const Page page = page_with({text_stroke(kUpright, "", FontFamily::Sans, {1, 0, 0, 0.5f})});
  const std::string out = text_of(page, fonts);
  EXPECT_EQ(operators(out), ops_list({"q", "cm", "rg", "BT", "ET", "Q"}));
  EXPECT_NE(out.find(" 28.346458 785.1969 cm\n1 0 0 rg\n"), std::string::npos) << out;
}

TEST(TextLayer, RunsFontsAndStretching) {
  TextFonts fonts;
  const Page page = page_with({text_stroke(kUpright, "int $x^2$", FontFamily::Mono),
                               text_stroke(kUpright, "a $x^2$", FontFamily::Sans)});
  const std::string out = text_of(page, fonts);
  // The Mono box comes first, so Mono is F0; its LaTeX stays text in one run.
  EXPECT_EQ(fonts.face_of_number, (std::vector<uint8_t>{1, 0}));
  const std::string mono = out.substr(0, out.find("Q\n") + 2), sans = out.substr(out.find("Q\n") + 2);
  EXPECT_EQ(count_of(operators(mono), "Tf"), 1u) << mono;
  EXPECT_NE(mono.find("/F0 40 Tf\n1 0 0 1 0 "), std::string::npos) << mono;
  EXPECT_GE(count_of(operators(sans), "Tf"), 2u) << "the raised 2 is a run of its own:\n" << sans;
  EXPECT_NE(sans.find("/F1 "), std::string::npos);
  EXPECT_FALSE(fonts.used_glyphs[0].empty());
  EXPECT_FALSE(fonts.used_glyphs[1].empty());

  // Twice as wide by its corners: the frame's first entry doubles, the text stays the same.
  TextFonts again;
  const Page wide = page_with({text_stroke({Vec2{100, 200}, {1100, 200}, {1100, 500}, {100, 500}}, "a", FontFamily::Sans)});
  const Page narrow = page_with({text_stroke(kUpright, "a", FontFamily::Sans)});
  const std::string w = text_of(wide, again), n = text_of(narrow, again);
  const float aw = std::stof(w.substr(2)), an = std::stof(n.substr(2));
  EXPECT_FLOAT_EQ(aw, 2 * an);
  EXPECT_EQ(w.substr(w.find("cm\n")), n.substr(n.find("cm\n")));
}

TEST(TextLayer, GlyphsAtTheirAdvanceNeedNoAdjustment) {
  TextFonts fonts;
  const Page page = page_with({text_stroke(kUpright, "AB", FontFamily::Mono)});
  const std::string out = text_of(page, fonts);
  const size_t tj = out.find("] TJ");
  ASSERT_NE(tj, std::string::npos) << out;
  const std::string array = out.substr(out.rfind('[', tj), tj - out.rfind('[', tj) + 1);
  // One string per glyph, two-byte ids in upper-case hex; B sits where A's advance ends.
  EXPECT_EQ(std::count(array.begin(), array.end(), '<'), 2) << array;
  EXPECT_EQ(array.size(), std::string("[<0024> <0025>]").size()) << array;
  EXPECT_EQ(array.find('-'), std::string::npos) << array;
}

TEST(PlacePicture, UnitSquareOntoTheCorners) {
  std::string out;
  place_picture(out, {Vec2{0, 0}, {2100, 0}, {2100, 2970}, {0, 2970}}, 3);
  EXPECT_EQ(out, "q\n595.27563 0 0 841.8898 0 0 cm\n/X3 Do\nQ\n");
}

}  // namespace
}  // namespace tavrin
