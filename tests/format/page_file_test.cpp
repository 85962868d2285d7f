// The page file: what the writer produces, that it reads back, and loading from a directory.

#include "format/page_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "json/value.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

StrokeData ink(uint64_t id) {
  StrokeData s;
  s.id = id;
  s.color = {0.1f, 0.2f, 0.3f, 1.0f};
  s.samples = {SampleData{10.5f, 20.25f, 0.5f, 1700000000.123}, SampleData{11, 21, 1, 1700000000.125}};
  return s;
}

// Sets the optional page members and spreads the stroke members over three strokes: plain ink, a
// shape without samples, and a box with text and image. RoundTrip changes strokes[0].samples and
// strokes[1].shape by index, so the order of the strokes matters there too.
PageData full_page() {
  PageData p;
  p.format_version = 10;
  p.id = 12;
  p.background = Background::DotGrid;
  p.pdf_background = PdfBackground{"abc.pdf", 3, 595.0f, 842.0f};
  p.title = "Kapitel \"1\"\n";
  p.bookmarked = true;
  p.outline_level = 2;
  p.size = PageSize{2100.0f, 2971.0f};
  p.strokes.push_back(ink(1));
  StrokeData shape = ink(2);
  shape.samples.clear();
  shape.shape = RecognizedShape(CoordinateSystemShape{{0, 0}, {100, 0}, {0, -100}, true, std::nullopt});
  shape.tool = StrokeTool::Shape;
  shape.width = 2.5f;
  shape.finalized = false;
  shape.line_style = LineStyle::Dashed;
  shape.fill_color = Rgba{1, 0, 0, 0.5f};
  shape.fill_style = FillStyle::Hatched;
  p.strokes.push_back(shape);
  StrokeData box = ink(3);
  box.text = TextBox{"$x^2$ ä", 42.5f, FontFamily::Mono, 300};
  box.typeset = true;
  box.image = "f00.png";
  p.strokes.push_back(box);
  // done is false here and true in the next comment, so the expected bytes show the key once left
  // out and once written.
  p.comments.push_back(Comment{7, "laptop", 1700000000, 1.5f, 2.5f, "ok", false});
  p.comments.push_back(Comment{8, "tablet", 1700000001, 3, 4, "erledigt", true});
  return p;
}

// Even at their defaults a page keeps format_version, id, background and strokes, and a stroke
// keeps id, color, samples, tool, width and finalized.
TEST(PageWriter, LeavesOutAbsentAndDefaultMembers) {
  PageData p;
  p.format_version = 9;
  p.id = 1;
  EXPECT_EQ(serialize_page(p), R"({"format_version":9,"id":1,"background":"Blank","strokes":[]})");

  StrokeData s;
  s.id = 5;
  s.color = {0, 0, 0, 1};
  JsonWriter w;
  serialize_stroke(w, s);
  EXPECT_EQ(w.text(), R"({"id":5,"color":[0.0,0.0,0.0,1.0],"samples":[],"tool":"pen","width":5.0,"finalized":true})");
}

// Compares whole strings, so a moved, added or renamed key fails here. The order is the writer's,
// not that of the assignments: stroke 3 has image before text although full_page sets text first.
TEST(PageWriter, EveryMemberInDeclarationOrder) {
  EXPECT_EQ(serialize_page(full_page()),
            R"({"format_version":10,"id":12,"background":"DotGrid",)"
            R"("pdf_background":{"asset":"abc.pdf","page":3,"width_pt":595.0,"height_pt":842.0},)"
            R"("title":"Kapitel \"1\"\n","bookmarked":true,"outline_level":2,"size":[2100.0,2971.0],"strokes":[)"
            R"({"id":1,"color":[0.1,0.2,0.3,1.0],"samples":[{"x":10.5,"y":20.25,"p":0.5,"t":1700000000.123},)"
            R"({"x":11.0,"y":21.0,"p":1.0,"t":1700000000.125}],"tool":"pen","width":5.0,"finalized":true},)"
            R"({"id":2,"color":[0.1,0.2,0.3,1.0],"samples":[],"shape":{"CoordinateSystem":{"origin":[0.0,0.0],)"
            R"("x_axis_end":[100.0,0.0],"y_axis_end":[0.0,-100.0],"with_arrows":true}},"tool":"shape",)"
            R"("width":2.5,"finalized":false,"line_style":"Dashed","fill_color":[1.0,0.0,0.0,0.5],"fill_style":"Hatched"},)"
            R"({"id":3,"color":[0.1,0.2,0.3,1.0],"samples":[{"x":10.5,"y":20.25,"p":0.5,"t":1700000000.123},)"
            R"({"x":11.0,"y":21.0,"p":1.0,"t":1700000000.125}],"tool":"pen","width":5.0,"finalized":true,)"
            R"("image":"f00.png","text":{"content":"$x^2$ ä","size":42.5,"font":"Mono","wrap_width":300.0},"typeset":true}],)"
            R"("comments":[{"id":7,"author":"laptop","created":1700000000,"x":1.5,"y":2.5,"text":"ok"},)"
            R"({"id":8,"author":"tablet","created":1700000001,"x":3.0,"y":4.0,"text":"erledigt","done":true}]})");
}

TEST(PageWriter, ShapesAreExternallyTagged) {
  struct Case {
    RecognizedShape shape;
    const char* json;
  };
  const Case cases[] = {
      {LineShape{{0, 0}, {1, 2}}, R"({"Line":{"start":[0.0,0.0],"end":[1.0,2.0]}})"},
      {CircleShape{{1, 2}, 3}, R"({"Circle":{"center":[1.0,2.0],"radius":3.0}})"},
      {EllipseShape{{1, 2}, 3, 4, 0.5f}, R"({"Ellipse":{"center":[1.0,2.0],"radius_x":3.0,"radius_y":4.0,"rotation":0.5}})"},
      {ArrowShape{{0, 0}, {1, 1}, true}, R"({"Arrow":{"start":[0.0,0.0],"end":[1.0,1.0],"double":true}})"},
      {RectangleShape{{Vec2{0, 0}, Vec2{1, 0}, Vec2{1, 1}, Vec2{0, 1}}},
       R"({"Rectangle":{"corners":[[0.0,0.0],[1.0,0.0],[1.0,1.0],[0.0,1.0]]}})"},
      {CoordinateSystemShape{{0, 0}, {1, 0}, {0, 1}, false, std::array<Vec2, 2>{Vec2{-1, 0}, Vec2{0, -1}}},
       R"({"CoordinateSystem":{"origin":[0.0,0.0],"x_axis_end":[1.0,0.0],"y_axis_end":[0.0,1.0],"with_arrows":false,"negative_ends":[[-1.0,0.0],[0.0,-1.0]]}})"},
      {TriangleShape{{Vec2{0, 0}, Vec2{1, 0}, Vec2{0, 1}}},
       R"({"Triangle":{"corners":[[0.0,0.0],[1.0,0.0],[0.0,1.0]]}})"},
      {RhombusShape{{Vec2{0, 1}, Vec2{1, 0}, Vec2{0, -1}, Vec2{-1, 0}}},
       R"({"Rhombus":{"corners":[[0.0,1.0],[1.0,0.0],[0.0,-1.0],[-1.0,0.0]]}})"},
      {PolygonShape{}, R"({"Polygon":{"vertices":[]}})"},
      {OctahedronShape{{1, 2}, 3, 4, 5}, R"({"Octahedron":{"center":[1.0,2.0],"radius_x":3.0,"radius_y":4.0,"depth":5.0}})"},
  };
  for (const Case& c : cases) {
    StrokeData s;
    s.shape = c.shape;
    JsonWriter w;
    serialize_stroke(w, s);
    const std::string text = w.text();
    const size_t at = text.find("\"shape\":");
    // Must stop the test before the sum below: npos + 8 would wrap round to 7, and substr would
    // compare some other part of the text.
    ASSERT_NE(at, std::string::npos);
    // The key with its quotes and colon has 8 characters, so the value starts at at + 8. Only as
    // many characters as the expected text has are compared, which is enough because it ends with
    // the brace that closes the value.
    EXPECT_EQ(text.substr(at + 8, std::string(c.json).size()), c.json);
    // And each reads back as the same shape through all three readers.
    EXPECT_TRUE(recognized_shape_from_json_str(c.json).value() == c.shape) << c.json;
    EXPECT_TRUE(recognized_shape_from_json_slice(c.json).value() == c.shape) << c.json;
    EXPECT_TRUE(recognized_shape_from_json_value(parse_json_value(c.json).value()).value() == c.shape) << c.json;
  }
}

// Writing, reading and writing again gives the same bytes, by every reader.
TEST(PageFile, RoundTrip) {
  std::vector<PageData> pages;
  pages.push_back(full_page());
  PageData empty;
  // The largest u64, 2^64 - 1, which a reader going through a double or a signed integer could not
  // give back.
  empty.id = 18446744073709551615u;
  pages.push_back(empty);
  PageData odd = full_page();
  // Edge values: a negative zero, the largest float, and a time that only a double can hold. Since
  // -0.0 == 0.0, a lost sign is noticed by the byte comparison alone.
  odd.strokes[0].samples[0] = SampleData{-0.0f, 1e-7f, 3.4028235e38f, -1e300};
  odd.strokes[0].color = {1e13f, 1.17549435e-38f, 1e-45f, 0.3f};
  // The length is passed because a plain literal would end at its first zero byte. There are 13
  // characters up to and including \x1f; the 14th is the literal's terminator, so the title holds
  // two zero bytes.
  odd.title = std::string("tab\tnul\0 ctl\x1f", 14);
  odd.strokes[1].shape = RecognizedShape(PolygonShape{{Vec2{1, 2}, Vec2{3, 4}, Vec2{5, 6}}});
  odd.size = PageSize{100000, 100000};
  pages.push_back(odd);

  for (const PageData& page : pages) {
    const std::string once = serialize_page(page);
    const auto text = page_data_from_json_str(once);
    ASSERT_TRUE(text.ok()) << text.error().display();
    EXPECT_EQ(serialize_page(*text), once);
    const auto bytes = page_data_from_json_slice(once);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(serialize_page(*bytes), once);
    const auto value = page_data_from_json_value(parse_json_value(once).value());
    ASSERT_TRUE(value.ok());
    EXPECT_EQ(serialize_page(*value), once);
    // Equal bytes alone would not reveal a member the writer forgets, since both texts would lack
    // it; comparing with the original page does.
    EXPECT_TRUE(*text == page);

    // The pretty form holds the same content.
    const std::string pretty = serialize_page_pretty(page);
    const auto from_pretty = page_data_from_json_str(pretty);
    ASSERT_TRUE(from_pretty.ok()) << from_pretty.error().display();
    EXPECT_TRUE(*from_pretty == *text);
  }
}

// A value beyond f32 reads as infinity; the next save must not make the page unreadable.
TEST(PageFile, NonFiniteNumbersStayReadableAfterSaving) {
  // 1e39 lies above the largest float, about 3.4e38, so x reads as infinity and width as minus
  // infinity instead of failing.
  const char* doc =
      R"({"id": 1, "background": "Blank", "strokes": [{"id": 1, "color": [0, 0, 0, 1], "width": -1e39,)"
      R"( "samples": [{"x": 1e39, "y": 0, "p": 0, "t": 0}]}]})";
  const auto first = page_data_from_json_str(doc);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(std::isinf(first->strokes[0].samples[0].x));
  const std::string saved = serialize_page(*first);
  const auto again = page_data_from_json_str(saved);
  ASSERT_TRUE(again.ok()) << again.error().display();
  // JSON has no infinity, so the saved text holds the largest finite float of the same sign. From
  // then on the value is stable, and the second save gives the same bytes.
  EXPECT_EQ(again->strokes[0].samples[0].x, std::numeric_limits<float>::max());
  EXPECT_EQ(again->strokes[0].width, std::numeric_limits<float>::lowest());
  EXPECT_EQ(serialize_page(*again), saved);

  PageData nan_page;
  nan_page.strokes.push_back(ink(1));
  // NaN comes back as 0, for the double t and the float x alike, while the positive infinity in
  // the comment's y becomes the largest float.
  nan_page.strokes[0].samples[0].t = std::nan("");
  nan_page.comments.push_back(Comment{1, "a", 0, std::nanf(""), std::numeric_limits<float>::infinity(), "", false});
  const auto read = page_data_from_json_slice(serialize_page(nan_page));
  ASSERT_TRUE(read.ok()) << read.error().display();
  EXPECT_EQ(read->strokes[0].samples[0].t, 0.0);
  EXPECT_EQ(read->comments[0].x, 0.0f);
  EXPECT_EQ(read->comments[0].y, std::numeric_limits<float>::max());
}

TEST(PageFile, StringsThatAreNotUtf8StayReadable) {
  PageData p;
  // In UTF-8 the byte E9 opens a three-byte sequence, but nothing follows it. It comes back as
  // U+FFFD, bytes EF BF BD, and the rest of the title is kept.
  p.title = "caf\xE9";
  const auto read = page_data_from_json_slice(serialize_page(p));
  ASSERT_TRUE(read.ok()) << read.error().display();
  EXPECT_EQ(*read->title, "caf\xEF\xBF\xBD");
}

// An empty list stays on one line as [], while a filled one, even the color, takes a line for each
// element, two blanks deeper per level.
TEST(PagePretty, Layout) {
  PageData p;
  p.id = 2;
  EXPECT_EQ(serialize_page_pretty(p),
            "{\n  \"format_version\": 0,\n  \"id\": 2,\n  \"background\": \"Blank\",\n  \"strokes\": []\n}");
  p.strokes.push_back(ink(1));
  p.strokes[0].samples.resize(1);
  EXPECT_EQ(serialize_page_pretty(p),
            "{\n"
            "  \"format_version\": 0,\n"
            "  \"id\": 2,\n"
            "  \"background\": \"Blank\",\n"
            "  \"strokes\": [\n"
            "    {\n"
            "      \"id\": 1,\n"
            "      \"color\": [\n"
            "        0.1,\n"
            "        0.2,\n"
            "        0.3,\n"
            "        1.0\n"
            "      ],\n"
            "      \"samples\": [\n"
            "        {\n"
            "          \"x\": 10.5,\n"
            "          \"y\": 20.25,\n"
            "          \"p\": 0.5,\n"
            "          \"t\": 1700000000.123\n"
            "        }\n"
            "      ],\n"
            "      \"tool\": \"pen\",\n"
            "      \"width\": 5.0,\n"
            "      \"finalized\": true\n"
            "    }\n"
            "  ]\n"
            "}");

  JsonWriter w(JsonWriter::Layout::Pretty);
  w.begin_object();
  w.key("name");
  w.write_string("Stempel");
  // Writes the strokes key together with its list into the object that is already open, so
  // begin_object and end_object stay with the caller.
  json_pretty_write_strokes(w, {});
  w.end_object();
  EXPECT_EQ(w.text(), "{\n  \"name\": \"Stempel\",\n  \"strokes\": []\n}");
}

// The compact file puts its samples together in one go; its bytes are the pretty layout's
// without the blanks, whatever the numbers (signed zeros, non-finite values, either form).
TEST(PageWriter, CompactSamplesAreThePrettyOnesWithoutBlanks) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const double dinf = std::numeric_limits<double>::infinity();
  PageData p;
  p.id = 3;
  StrokeData s = ink(1);
  // The third sample puts infinities and a NaN into the float members and an infinity into the
  // double. 1e-300 would be 0 as a float, so t has to be written as a double.
  s.samples = {SampleData{0.0f, -0.0f, 1e-7f, 0.0},   SampleData{-1.5f, 3e12f, 2e13f, -0.0},
               SampleData{inf, -inf, nan, dinf},      SampleData{1.17549435e-38f, 0.1f, 1.0f, 1e-300},
               SampleData{2100.0f, 0.5f, 0.0f, 1700000000.125}};
  p.strokes = {s, ink(2)};
  p.strokes[1].samples.clear();
  std::string pretty = serialize_page_pretty(p);
  // This strips blanks inside strings as well, which works only because no string of this page has
  // one; a title such as "A B" would make the comparison fail.
  std::erase_if(pretty, [](char c) { return c == ' ' || c == '\n'; });
  EXPECT_EQ(serialize_page(p), pretty);
}

TEST(IsBlankPage, Cases) {
  struct Case {
    const char* bytes;
    bool blank;
  };
  // Content decides, not looks: a Lined pattern, a title, a size or format_version 99 leave a page
  // blank, while a PDF background, a comment or a stroke without any samples does not. Bytes that
  // cannot be read count as not blank.
  const Case cases[] = {
      {R"({"id": 1, "background": "Blank", "strokes": []})", true},
      {R"({"id": 1, "background": "Lined", "strokes": [], "title": "T", "size": [1, 2], "format_version": 99})", true},
      {R"({"id": 1, "background": "Blank", "strokes": [], "title": "T", "pdf_background": {"asset": "a.pdf", "page": 0, "width_pt": 1, "height_pt": 1}})",
       false},
      {R"({"id": 1, "background": "Blank", "strokes": [{"id": 1, "color": [0, 0, 0, 1], "samples": []}]})", false},
      {R"({"id": 1, "background": "Blank", "strokes": [], "comments": [{"id": 1, "author": "a", "created": 0, "x": 0, "y": 0, "text": ""}]})",
       false},
      {"not json", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_blank_page(c.bytes), c.blank) << c.bytes;
}

}  // namespace
}  // namespace tavrin
