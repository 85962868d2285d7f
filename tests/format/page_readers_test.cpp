// Every page record through its three readers: text, bytes and parsed value.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "format/page_file.h"
#include "support/three_readers.h"

namespace tavrin {
namespace {

using testing::ReaderCase;
using testing::ThreeReaders;
using testing::expect_three_readers;

// Leaves the other fields at their defaults, so a row that expects page(...) also fixes what an
// omitted member means. The array row that starts with 0, 7, "Blank" equals page(7,
// Background::Blank) only if the default format_version is 0.
PageData page(uint64_t id, Background bg) {
  PageData p;
  p.id = id;
  p.background = bg;
  return p;
}

// Sets just the id and the colour. The 13-element array row in the stroke table gives finalized as
// true while its expected record never sets the field, so that default has to be true.
StrokeData stroke(uint64_t id, Rgba color) {
  StrokeData s;
  s.id = id;
  s.color = color;
  return s;
}

// ---- PageData ----

TEST(PageDataReaders, Cases) {
  // The readers are listed in the order text, bytes, parsed value. A row holds the document, the
  // message with its position, the value reader's own message where the wording differs, and the
  // expected record. A parsed value no longer knows where it stood in the text, so the messages
  // written for it alone carry no line or column.
  const ThreeReaders<PageData> r{page_data_from_json_str, page_data_from_json_slice, page_data_from_json_value};
  PageData titled = page(3, Background::Lined);
  // This record and the ones below differ from a plain page in a single member, so a mismatch
  // points to that member.
  titled.title = "Hallo";
  PageData sized = page(3, Background::Lined);
  sized.size = PageSize{2100.0f, 2970.0f};
  PageData with_comment = page(1, Background::Blank);
  // The row for this comment leaves done out, which has to give false, and writes y as -2 without
  // a fraction: an integer is accepted where a float is stored.
  with_comment.comments.push_back(Comment{4, "anna", 1700000000, 10.5f, -2.0f, "sieh her", false});
  PageData with_pdf = page(1, Background::Blank);
  with_pdf.pdf_background = PdfBackground{"ab.pdf", 2, 595.0f, 842.0f};
  PageData infinite = page(1, Background::Blank);
  infinite.strokes.push_back(stroke(1, {0, 0, 0, 1}));
  // The value 1e39 fits in a double, whose largest value is about 1.8e308, but exceeds the largest
  // float, about 3.4e38. Infinity equals itself, so the record can still be compared with ==.
  infinite.strokes[0].samples.push_back(SampleData{std::numeric_limits<float>::infinity(), 0, 0, 0});

  // A column counts the characters read when the fault is noticed. The name "lined" fails at its
  // closing quote, column 31, while the number 2 in the same place fails on sight at column 25.
  // For arrays that are too short, the reported length is the index of the first missing element
  // without a default: [] gives 1, because format_version at index 0 may be absent but id at index
  // 1 may not, and [0, 7, "Blank"] gives 8, the place of strokes, because indices 3 to 7 have
  // defaults.
  const std::vector<ReaderCase<PageData>> cases = {
      {R"({"id": 3, "background": "Lined", "strokes": []})", nullptr, nullptr, page(3, Background::Lined)},
      {R"({"id": 3, "background": {"Lined": null}, "strokes": []})", nullptr, nullptr, page(3, Background::Lined)},
      {R"({"id": 3, "background": "lined", "strokes": []})",
       "unknown variant `lined`, expected one of `Blank`, `Grid5mm`, `Lined`, `DotGrid` at line 1 column 31"},
      {R"({"id": 3, "background": 2, "strokes": []})", "expected value at line 1 column 25",
       "invalid type: integer `2`, expected string or map"},
      {R"({"background": {"Lined": 1}, "id": 3, "strokes": []})",
       "invalid type: integer `1`, expected unit at line 1 column 26"},
      {R"({"background": {"Lined": null, "Blank": null}, "id": 3, "strokes": []})",
       "expected value at line 1 column 29", "invalid value: map, expected map with a single key"},
      // Unknown keys are skipped with any value, wherever they stand.
      {R"({"x": [{"a": [1, {"b": null}]}], "id": 3, "background": "Lined", "strokes": [], "y": "z"})", nullptr,
       nullptr, page(3, Background::Lined)},
      {R"({"id": 3, "id": 4, "background": "Lined", "strokes": []})", "duplicate field `id` at line 1 column 14", "",
       page(4, Background::Lined)},
      {R"({"format_version": null, "id": 3, "background": "Lined", "strokes": []})",
       "invalid type: null, expected u32 at line 1 column 23"},
      {R"({"id": 3, "background": "Lined", "strokes": [], "title": null})", nullptr, nullptr,
       page(3, Background::Lined)},
      {R"({"id": 3, "background": "Lined", "strokes": [], "title": "Hallo"})", nullptr, nullptr, titled},
      {R"({"format_version": 10.0, "id": 3, "background": "Lined", "strokes": []})",
       "invalid type: floating point `10.0`, expected u32 at line 1 column 23"},
      {R"({"outline_level": 256, "id": 3, "background": "Lined", "strokes": []})",
       "invalid value: integer `256`, expected u8 at line 1 column 21"},
      {R"({"id": -1, "background": "Lined", "strokes": []})",
       "invalid value: integer `-1`, expected u64 at line 1 column 9"},
      {R"({"id": 18446744073709551616, "background": "Lined", "strokes": []})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 27"},
      {R"({"id": 3, "background": "Lined", "strokes": [], "size": [2100, 2970]})", nullptr, nullptr, sized},
      {R"({"id": 3, "background": "Lined", "strokes": [], "size": [2100]})",
       "invalid length 1, expected an array of length 2 at line 1 column 62"},
      {R"({"id": 3, "background": "Lined", "strokes": [], "size": [1, 2, 3]})",
       "trailing characters at line 1 column 64", "invalid length 3, expected fewer elements in array"},
      {R"({"id": 3, "background": "Lined", "strokes": null})",
       "invalid type: null, expected a sequence at line 1 column 48"},
      {R"({"id": 1, "background": "Blank", "strokes": [{"id": 1, "color": [0, 0, 0, 1], "samples": [{"x": null, "y": 0, "p": 0, "t": 0}]}]})",
       "invalid type: null, expected f32 at line 1 column 100"},
      // 1e39 is beyond f32: infinity; 1e400 is beyond f64.
      {R"({"id": 1, "background": "Blank", "strokes": [{"id": 1, "color": [0, 0, 0, 1], "samples": [{"x": 1e39, "y": 0, "p": 0, "t": 0}]}]})",
       nullptr, nullptr, infinite},
      {R"({"id": 1, "background": "Blank", "strokes": [{"id": 1, "color": [0, 0, 0, 1], "samples": [{"x": 1e400, "y": 0, "p": 0, "t": 0}]}]})",
       "number out of range at line 1 column 101"},
      // Array form.
      {R"([0, 7, "Blank", null, null, false, 0, null, []])", nullptr, nullptr, page(7, Background::Blank)},
      {R"([0, 7, "Blank"])", "invalid length 8, expected struct PageData with 10 elements at line 1 column 15"},
      {R"([0])", "invalid length 1, expected struct PageData with 10 elements at line 1 column 3"},
      {R"([0, 7])", "invalid length 2, expected struct PageData with 10 elements at line 1 column 6"},
      {R"([])", "invalid length 1, expected struct PageData with 10 elements at line 1 column 2"},
      {R"([0, 7, "Blank", null, null, false, 0, null, [], [], 5])", "trailing characters at line 1 column 53",
       "invalid length 11, expected fewer elements in array"},
      {R"([0, 7, "Blank", null, null, false, 0, null, [], [],])", "trailing comma at line 1 column 52"},
      // Required fields in order of precedence.
      {R"({})", "missing field `id` at line 1 column 2"},
      {R"({"strokes": []})", "missing field `id` at line 1 column 15"},
      {R"({"id": 1, "strokes": []})", "missing field `background` at line 1 column 24"},
      {"{\n  \"id\": 1,\n  \"background\": \"Blank\"\n}", "missing field `strokes` at line 4 column 1"},
      {R"(5)", "invalid type: integer `5`, expected struct PageData at line 1 column 1"},
      {R"("page")", "invalid type: string \"page\", expected struct PageData at line 1 column 6"},
      // Documents.
      {R"({"id": 3, "background": "Lined", "strokes": []} {})", "trailing characters at line 1 column 49"},
      {R"({"id": 3, "background": "Lined", "strokes": []} x)", "trailing characters at line 1 column 49"},
      {" \t\r\n{\"id\": 3, \"background\": \"Lined\", \"strokes\": []}\n ", nullptr, nullptr,
       page(3, Background::Lined)},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n ", "EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      // Comments and the PDF background.
      {R"({"id": 1, "background": "Blank", "strokes": [], "comments": [{"id": 4, "author": "anna", "created": 1700000000, "x": 10.5, "y": -2, "text": "sieh her"}]})",
       nullptr, nullptr, with_comment},
      {R"({"id": 1, "background": "Blank", "strokes": [], "comments": [{"id": 4, "created": 1, "x": 0, "y": 0, "text": ""}]})",
       "missing field `author` at line 1 column 112"},
      {R"({"id": 1, "background": "Blank", "strokes": [], "pdf_background": {"asset": "ab.pdf", "page": 2, "width_pt": 595, "height_pt": 842}})",
       nullptr, nullptr, with_pdf},
      {R"({"id": 1, "background": "Blank", "strokes": [], "pdf_background": null})", nullptr, nullptr,
       page(1, Background::Blank)},
      // With several faults the text reader reports the first in the text, the value reader
      // the first in key order.
      {R"({"title": 5, "format_version": 1.5, "id": 1, "background": "Blank", "strokes": []})",
       "invalid type: integer `5`, expected a string at line 1 column 11",
       "invalid type: floating point `1.5`, expected u32"},
  };
  // The same row goes to the three readers, so a new row needs the second message as soon as the
  // value reader words the fault differently.
  for (const auto& c : cases) expect_three_readers(r, c);
}

TEST(PageDataReaders, ByteReaderRefusesInvalidUtf8InStrings) {
  // FF can never occur in UTF-8. It stands at column 60, yet the error names 61, the closing
  // quote, because the string is judged once it has been read to its end.
  const std::string doc = "{\"id\": 1, \"background\": \"Blank\", \"strokes\": [], \"title\": \"a\xFF\"}";
  const auto bytes = page_data_from_json_slice(doc);
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(bytes.error().display(), "invalid unicode code point at line 1 column 61");
  // The general parser has to report the same message and place as the page reader, so a caller
  // sees the same fault whichever way the bytes come in.
  const auto parsed = parse_json_value(doc);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().display(), "invalid unicode code point at line 1 column 61");
  // Also in a key and in a skipped value.
  EXPECT_EQ(page_data_from_json_slice("{\"\xC3\x28\": 1}").error().display(),
            "invalid unicode code point at line 1 column 5");
  // ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids. The bytes fill columns 9 to
  // 11, so 12 is again the closing quote. The page has no member x, so this also shows that a
  // value is checked even when it is then thrown away.
  EXPECT_EQ(page_data_from_json_slice("{\"x\": [\"\xED\xA0\x80\"], \"id\": 1}").error().display(),
            "invalid unicode code point at line 1 column 12");
  // Outside strings only JSON's own characters can occur.
  EXPECT_EQ(page_data_from_json_slice("\xFF").error().display(), "expected value at line 1 column 1");
}

// ---- StrokeData (a list of strokes) ----

TEST(StrokeDataReaders, Cases) {
  // These readers take a list of strokes, so the rows wrap a single stroke in brackets and expect
  // a vector with one element.
  const ThreeReaders<std::vector<StrokeData>> r{strokes_from_json_str, strokes_from_json_slice,
                                                strokes_from_json_value};
  using Strokes = std::vector<StrokeData>;
  const StrokeData plain = stroke(7, {0, 0, 0, 1});
  // Each copy from here to mono_box changes one field of plain, so the matching row proves that
  // this field, and no other, was taken from the JSON.
  StrokeData not_final = plain;
  not_final.finalized = false;
  StrokeData zero_width = plain;
  zero_width.width = 0.0f;
  StrokeData highlighter = plain;
  highlighter.tool = StrokeTool::Highlighter;
  StrokeData solid_fill = plain;
  solid_fill.fill_style = FillStyle::Solid;
  StrokeData text_box = plain;
  // The row for this box names no font, so Sans is the expected default. A wrap_width of 0 still
  // has to be written out, because that member is required.
  text_box.text = TextBox{"x", 40.0f, FontFamily::Sans, 0.0f};
  StrokeData mono_box = plain;
  mono_box.text = TextBox{"x", 40.0f, FontFamily::Mono, 300.0f};
  // Fills the fields that the array row sets to something other than their default; text is null
  // there and stays empty here. The fractions used, such as 0.5, 0.25 and 0.125, are exact in
  // binary, so comparing with == is reliable.
  StrokeData everything = stroke(9, {0.5f, 0.25f, 1, 1});
  everything.samples.push_back(SampleData{1, 2, 0.5f, 0.125});
  // The row that expects this record writes the circle as an object with center and radius. With
  // the content as an array the value reader refuses the shape, as the row before it shows.
  everything.shape = RecognizedShape(CircleShape{{1, 2}, 3});
  everything.tool = StrokeTool::Shape;
  everything.width = 2.5f;
  everything.line_style = LineStyle::Dotted;
  everything.fill_color = Rgba{1, 0, 0, 0.5f};
  everything.fill_style = FillStyle::CrossHatched;
  everything.image = "a.png";
  everything.typeset = true;

  // Together with the opening [{ this takes up 47 columns, so extra begins at column 48. For ,
  // "width": null the word null then ends at column 62, the place in the expected message. Any
  // change to this text shifts the columns in the rows that use it.
  const char* const kBase = R"("id": 7, "color": [0, 0, 0, 1], "samples": [])";
  // extra has to begin with a comma, since it directly follows the samples member.
  const auto with = [&](const std::string& extra) { return "[{" + std::string(kBase) + extra + "}]"; };

  // Absent, null and wrong are three different things here. The optional members fill_color,
  // image, text and shape accept null, but width and tool have a default only when they are absent
  // and refuse null. An array needs just its first three elements, id, color and samples, as the
  // other ten have defaults. With too many elements the text reader stops at the first surplus one
  // and reports trailing characters, while the value reader knows the full count and names it:
  // five colour values give invalid length 5.
  const std::vector<ReaderCase<Strokes>> cases = {
      {with(""), nullptr, nullptr, Strokes{plain}},
      {with(R"(, "finalized": false)"), nullptr, nullptr, Strokes{not_final}},
      {with(R"(, "width": null)"), "invalid type: null, expected f32 at line 1 column 62"},
      {with(R"(, "width": 0)"), nullptr, nullptr, Strokes{zero_width}},
      {with(R"(, "tool": "highlighter")"), nullptr, nullptr, Strokes{highlighter}},
      {with(R"(, "tool": {"highlighter": null})"), nullptr, nullptr, Strokes{highlighter}},
      {with(R"(, "tool": "Pen")"),
       "unknown variant `Pen`, expected one of `pen`, `highlighter`, `shape` at line 1 column 62"},
      {with(R"(, "tool": 1)"), "expected value at line 1 column 58",
       "invalid type: integer `1`, expected string or map"},
      {with(R"(, "tool": {"pen": 1})"), "invalid type: integer `1`, expected unit at line 1 column 66"},
      {with(R"(, "tool": null)"), "expected value at line 1 column 58", "invalid type: null, expected string or map"},
      {with(R"(, "line_style": "solid")"),
       "unknown variant `solid`, expected one of `Solid`, `Dashed`, `Dotted` at line 1 column 70"},
      {with(R"(, "fill_style": "Solid")"), nullptr, nullptr, Strokes{solid_fill}},
      {with(R"(, "fill_style": "none")"),
       "unknown variant `none`, expected one of `None`, `Solid`, `Hatched`, `CrossHatched` at line 1 column 69"},
      {R"([{"id": 7, "color": [1, 0, 0], "samples": []}])",
       "invalid length 3, expected an array of length 4 at line 1 column 29"},
      {R"([{"id": 7, "color": [1, 0, 0, 1, 0], "samples": []}])", "trailing characters at line 1 column 34",
       "invalid length 5, expected fewer elements in array"},
      {with(R"(, "fill_color": null, "image": null, "text": null, "shape": null)"), nullptr, nullptr,
       Strokes{plain}},
      {R"([{"samples": []}])", "missing field `id` at line 1 column 16"},
      {R"([{"id": 1, "samples": []}])", "missing field `color` at line 1 column 25"},
      {R"([{"id": 1, "color": [0, 0, 0, 1]}])", "missing field `samples` at line 1 column 33"},
      {with(R"(, "text": null, "text": null)"), "duplicate field `text` at line 1 column 69", "", Strokes{plain}},
      {with(R"(, "pressure_curve": {"a": [1, 2]})"), nullptr, nullptr, Strokes{plain}},
      {R"([[7, [0, 0, 0, 1], []]])", nullptr, nullptr, Strokes{plain}},
      {R"([[7, [0, 0, 0, 1]]])", "invalid length 2, expected struct StrokeData with 13 elements at line 1 column 18"},
      {R"([[7]])", "invalid length 1, expected struct StrokeData with 13 elements at line 1 column 4"},
      {R"([[]])", "invalid length 0, expected struct StrokeData with 13 elements at line 1 column 3"},
      {R"([[9, [0.5, 0.25, 1, 1], [[1, 2, 0.5, 0.125]], {"Circle": [[1, 2], 3]}, "shape", 2.5, true, "Dotted", [1, 0, 0, 0.5], "CrossHatched", "a.png", null, true]])",
       nullptr, "invalid type: sequence, expected struct variant"},
      {R"([[9, [0.5, 0.25, 1, 1], [[1, 2, 0.5, 0.125]], {"Circle": {"center": [1, 2], "radius": 3}}, "shape", 2.5, true, "Dotted", [1, 0, 0, 0.5], "CrossHatched", "a.png", null, true]])",
       nullptr, nullptr, Strokes{everything}},
      {R"([[9, [0.5, 0.25, 1, 1], [], null, "pen", 5, true, "Solid", null, "None", null, null, false, 1]])",
       "trailing characters at line 1 column 93", "invalid length 14, expected fewer elements in array"},
      {with(R"(, "text": {"content": "x", "size": 40, "wrap_width": 0})"), nullptr, nullptr, Strokes{text_box}},
      {with(R"(, "text": {"content": "x", "size": 40, "wrap_width": 0, "font": "Serif"})"),
       "unknown variant `Serif`, expected `Sans` or `Mono` at line 1 column 118"},
      {with(R"(, "text": {"content": "x", "wrap_width": 0})"), "missing field `size` at line 1 column 90"},
      {with(R"(, "text": {"wrap_width": 0})"), "missing field `content` at line 1 column 74"},
      {with(R"(, "text": ["x", 40])"),
       "invalid length 3, expected struct TextBox with 4 elements at line 1 column 66"},
      {with(R"(, "text": ["x", 40, "Mono"])"),
       "invalid length 3, expected struct TextBox with 4 elements at line 1 column 74"},
      {with(R"(, "text": ["x"])"), "invalid length 1, expected struct TextBox with 4 elements at line 1 column 62"},
      {with(R"(, "text": [])"), "invalid length 0, expected struct TextBox with 4 elements at line 1 column 59"},
      {with(R"(, "text": ["x", 40, "Mono", 300])"), nullptr, nullptr, Strokes{mono_box}},
      {with(R"(, "text": 5)"), "invalid type: integer `5`, expected struct TextBox at line 1 column 58"},
      {R"([{"id": 1, "id": 7, "color": [0, 0, 0, 1], "samples": []}])", "duplicate field `id` at line 1 column 15", "",
       Strokes{plain}},
      {R"([5])", "invalid type: integer `5`, expected struct StrokeData at line 1 column 2"},
      {R"({})", "invalid type: map, expected a sequence at line 1 column 0"},
      {R"([])", nullptr, nullptr, Strokes{}},
      // One bad stroke fails the whole list.
      {"[" + std::string(R"({"id": 1, "color": [0, 0, 0, 1], "samples": []})") + ", {\"id\": 2}]",
       "missing field `color` at line 1 column 59"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

// ---- TextBox (the `text` field: null is no text box) ----

TEST(TextBoxReaders, Cases) {
  using Box = std::optional<TextBox>;
  // The readers return an optional because the member itself may be null, which is a successful
  // read without a text box and not an error.
  const ThreeReaders<Box> r{text_box_from_json_str, text_box_from_json_slice, text_box_from_json_value};
  // With only content and size given, the message names wrap_width and passes over font, which has
  // a default. Text is not converted to a number: "40" in quotes is refused for size. The enum may
  // also be written as a map with a null value, as the row with {"Mono": null} shows.
  const std::vector<ReaderCase<Box>> cases = {
      {"null", nullptr, nullptr, Box{}},
      {R"({"content": "$x^2$", "size": 40, "font": {"Mono": null}, "wrap_width": 300.5})", nullptr, nullptr,
       Box{TextBox{"$x^2$", 40, FontFamily::Mono, 300.5f}}},
      {R"({"content": "x", "size": 40})", "missing field `wrap_width` at line 1 column 28"},
      {R"({"content": "x", "size": "40", "wrap_width": 1})",
       "invalid type: string \"40\", expected f32 at line 1 column 29"},
      {R"({"content": 5, "size": 40, "wrap_width": 1})",
       "invalid type: integer `5`, expected a string at line 1 column 13"},
      {R"(true)", "invalid type: boolean `true`, expected struct TextBox at line 1 column 4"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

// ---- SampleData, Comment, PdfBackground ----

TEST(SampleDataReaders, Cases) {
  // These readers take a single sample, without the page and stroke around it, so the columns
  // count from the start of the sample.
  const ThreeReaders<SampleData> r{sample_from_json_str, sample_from_json_slice,
                                   sample_from_json_value};
  // Where a number is expected, a wrong scalar is placed at its last character and a wrong array
  // or map just before its bracket. The text in front of the value of t is 30 columns long, so the
  // string "1" gives column 33, while [1] and {} both give 30. t is read as a double and keeps
  // 1e308, which the float fields could not hold; 1e400 is too large even for t.
  const std::vector<ReaderCase<SampleData>> cases = {
      {R"({"x": 1, "y": -2.5, "p": 0.5, "t": 1700000000.123})", nullptr, nullptr,
       SampleData{1, -2.5f, 0.5f, 1700000000.123}},
      {R"({"x": 1e3, "y": 3, "p": 1, "t": 2})", nullptr, nullptr, SampleData{1000, 3, 1, 2}},
      {R"([1, 2, 0.5, 3])", nullptr, nullptr, SampleData{1, 2, 0.5f, 3}},
      {R"([1, 2])", "invalid length 2, expected struct SampleData with 4 elements at line 1 column 6"},
      {R"({"x": 1, "y": 2, "p": 0})", "missing field `t` at line 1 column 24"},
      {R"({"x": 1, "y": 2, "p": 0, "t": 1e400})", "number out of range at line 1 column 35"},
      {R"({"x": 1, "y": 2, "p": 0, "t": 1e308})", nullptr, nullptr, SampleData{1, 2, 0, 1e308}},
      {R"({"x": true, "y": 2, "p": 0, "t": 1})", "invalid type: boolean `true`, expected f32 at line 1 column 10"},
      {R"({"x": 1, "y": 2, "p": 0, "t": "1"})", "invalid type: string \"1\", expected f64 at line 1 column 33"},
      {R"({"x": 1, "y": 2, "p": 0, "t": [1]})", "invalid type: sequence, expected f64 at line 1 column 30"},
      {R"({"x": 1, "y": 2, "p": 0, "t": {}})", "invalid type: map, expected f64 at line 1 column 30"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

TEST(CommentReaders, Cases) {
  const ThreeReaders<Comment> r{comment_from_json_str, comment_from_json_slice, comment_from_json_value};
  // done is written out as false because the first row leaves it away and must still produce this
  // record.
  const Comment open{1, "bo", 5, 1, 2, "t", false};
  Comment done = open;
  done.done = true;
  // done may be missing, so the array form is complete with six elements, and five give invalid
  // length 5, the index of text. An explicit null is still refused, because the default covers
  // only absence. created is an integer, so 1.5 is an error and is not rounded.
  const std::vector<ReaderCase<Comment>> cases = {
      {R"({"id": 1, "author": "bo", "created": 5, "x": 1, "y": 2, "text": "t"})", nullptr, nullptr, open},
      {R"({"id": 1, "author": "bo", "created": 5, "x": 1, "y": 2, "text": "t", "done": true})", nullptr, nullptr,
       done},
      {R"({"id": 1, "author": "bo", "created": 5, "x": 1, "y": 2, "text": "t", "done": null})",
       "invalid type: null, expected a boolean at line 1 column 81"},
      {R"({"id": 1, "created": 5, "x": 1, "y": 2, "text": "t"})", "missing field `author` at line 1 column 52"},
      {R"([1, "bo", 5, 1, 2, "t"])", nullptr, nullptr, open},
      {R"([1, "bo", 5, 1, 2])", "invalid length 5, expected struct Comment with 7 elements at line 1 column 18"},
      {R"({"id": 1, "author": "bo", "created": 1.5, "x": 1, "y": 2, "text": "t"})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 40"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

TEST(PdfBackgroundReaders, Cases) {
  const ThreeReaders<PdfBackground> r{pdf_background_from_json_str, pdf_background_from_json_slice,
                                      pdf_background_from_json_value};
  // The width 595.5 is exact in a float, so the read value can be compared without a tolerance.
  const PdfBackground bg{"ab.pdf", 3, 595.5f, 842};
  // page is an unsigned 32-bit number: 4294967295 is the largest one accepted, and 4294967296 is
  // refused as out of range rather than wrapped to 0. The notation counts too: 2e3 is a floating
  // point number although its value is whole, so it is refused and shown as 2000.0.
  const std::vector<ReaderCase<PdfBackground>> cases = {
      {R"({"asset": "ab.pdf", "page": 3, "width_pt": 595.5, "height_pt": 842})", nullptr, nullptr, bg},
      {R"(["ab.pdf", 3, 595.5, 842])", nullptr, nullptr, bg},
      {R"(["ab.pdf", 3, 595.5])", "invalid length 3, expected struct PdfBackground with 4 elements at line 1 column 20"},
      {R"({"asset": "ab.pdf", "width_pt": 1, "height_pt": 2})", "missing field `page` at line 1 column 50"},
      {R"({"asset": "ab.pdf", "page": 4294967296, "width_pt": 1, "height_pt": 2})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 38"},
      {R"({"asset": "ab.pdf", "page": 4294967295, "width_pt": 1, "height_pt": 2})", nullptr, nullptr,
       PdfBackground{"ab.pdf", 4294967295u, 1, 2}},
      {R"({"asset": "ab.pdf", "page": 2e3, "width_pt": 1, "height_pt": 2})",
       "invalid type: floating point `2000.0`, expected u32 at line 1 column 31"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

// ---- RecognizedShape and Vec2 ----

TEST(RecognizedShapeReaders, Cases) {
  // A shape is written as a map with one key, its kind, whose value holds the members of that
  // kind.
  const ThreeReaders<RecognizedShape> r{recognized_shape_from_json_str, recognized_shape_from_json_slice,
                                        recognized_shape_from_json_value};
  const RecognizedShape line = LineShape{{0, 0}, {100, 0}};
  // Two rows expect this record, one without negative_ends and one with it set to null: both mean
  // that there are none.
  const RecognizedShape axes = CoordinateSystemShape{{0, 0}, {10, 0}, {0, 10}, true, std::nullopt};
  const RecognizedShape axes_neg =
      CoordinateSystemShape{{0, 0}, {10, 0}, {0, 10}, false, std::array<Vec2, 2>{Vec2{-10, 0}, Vec2{0, -10}}};
  // A polygon without vertices is accepted and gives an empty list. A null list is an error.
  const RecognizedShape empty_polygon = PolygonShape{};
  const RecognizedShape circle = CircleShape{{1, 2}, 3};
  // The message lists the kinds in a fixed order, so a new or moved kind changes this text and the
  // two messages built from it.
  const char* const kAllTen =
      "expected one of `Line`, `Circle`, `Ellipse`, `Arrow`, `Rectangle`, `CoordinateSystem`, `Triangle`, "
      "`Rhombus`, `Polygon`, `Octahedron`";
  const std::string square = std::string("unknown variant `Square`, ") + kAllTen;
  // These are named strings and not temporaries because the table takes pointers from c_str(),
  // which must stay valid until the loop has run. The columns differ by one: the bare name
  // "Square" ends at column 8, and as a key it stands behind a brace and ends at column 9.
  const std::string square_bare = square + " at line 1 column 8";
  const std::string square_key = square + " at line 1 column 9";

  // The text reader also takes the members of a shape as an array, while the value reader insists
  // on a map and answers with expected struct variant. That is why array rows have a message for
  // the value reader even where the text reads well. Only one kind may be named: with Line and
  // Circle together the text reader stops at column 43, the end of the first shape, and the value
  // reader complains about the number of keys. An empty map breaks the same rule.
  const std::vector<ReaderCase<RecognizedShape>> cases = {
      {R"({"Line": {"start": [0, 0], "end": [100, 0]}})", nullptr, nullptr, line},
      {R"({"Line": [[0, 0], [100, 0]]})", nullptr, "invalid type: sequence, expected struct variant", line},
      {R"("Circle")", "invalid type: unit variant, expected struct variant"},
      {R"("Square")", square_bare.c_str()},
      {R"({"Square": {}})", square_key.c_str()},
      {R"({"Arrow": {"start": [0, 0], "end": [1, 1]}})", "missing field `double` at line 1 column 42"},
      {R"({"Arrow": {"double": true}})", "missing field `start` at line 1 column 26"},
      {R"({"CoordinateSystem": {"origin": [0, 0], "x_axis_end": [10, 0], "y_axis_end": [0, 10], "with_arrows": true}})",
       nullptr, nullptr, axes},
      {R"({"CoordinateSystem": {"origin": [0, 0], "x_axis_end": [10, 0], "y_axis_end": [0, 10], "with_arrows": true, "negative_ends": null}})",
       nullptr, nullptr, axes},
      {R"({"CoordinateSystem": [[0, 0], [10, 0], [0, 10], true]})", nullptr,
       "invalid type: sequence, expected struct variant", axes},
      {R"({"CoordinateSystem": [[0, 0], [10, 0], [0, 10], false, [[-10, 0], [0, -10]]]})", nullptr,
       "invalid type: sequence, expected struct variant", axes_neg},
      {R"({"CoordinateSystem": {"origin": [0, 0], "x_axis_end": [10, 0], "y_axis_end": [0, 10], "with_arrows": true, "negative_ends": [[1, 1]]}})",
       "invalid length 1, expected an array of length 2 at line 1 column 132"},
      {R"({"Rectangle": {"corners": [[0, 0], [1, 0], [1, 1]]}})",
       "invalid length 3, expected an array of length 4 at line 1 column 50"},
      {R"({"Triangle": {"corners": [[0, 0], [1, 0], [1, 1], [0, 1]]}})", "trailing characters at line 1 column 51",
       "invalid length 4, expected fewer elements in array"},
      {R"({"Rectangle": []})",
       "invalid length 0, expected struct variant RecognizedShape::Rectangle with 1 element at line 1 column 16",
       "invalid type: sequence, expected struct variant"},
      {R"({"Ellipse": [[0, 0], 1, 2]})",
       "invalid length 3, expected struct variant RecognizedShape::Ellipse with 4 elements at line 1 column 26",
       "invalid type: sequence, expected struct variant"},
      {R"({"Line": {"start": [0], "end": [1, 1]}})", "invalid length 1, expected struct Vec2 at line 1 column 22"},
      {R"({"Line": {"start": {"x": 1, "y": 2}, "end": [1, 1]}})",
       "invalid type: map, expected struct Vec2 at line 1 column 19"},
      {R"({"Line": {"start": ["a", 1], "end": [1, 1]}})",
       "invalid type: string \"a\", expected f32 at line 1 column 23"},
      {R"({"Polygon": {"vertices": []}})", nullptr, nullptr, empty_polygon},
      {R"({"Polygon": {"vertices": null}})", "invalid type: null, expected a sequence at line 1 column 29"},
      {R"({"Circle": {"center": [1, 2], "color": [1, {"x": 2}], "radius": 3}})", nullptr, nullptr, circle},
      {R"({"Circle": {"center": [1, 2], "radius": 1, "radius": 3}})",
       "duplicate field `radius` at line 1 column 51", "", circle},
      {R"({"Line": {"start": [0, 0], "end": [100, 0]}, "Circle": {"center": [1, 2], "radius": 3}})",
       "expected value at line 1 column 43", "invalid value: map, expected map with a single key"},
      {R"({})", "expected value at line 1 column 2", "invalid value: map, expected map with a single key"},
      {R"(5)", "expected value at line 1 column 1", "invalid type: integer `5`, expected string or map"},
      {R"({"Line": 5})", "invalid type: integer `5`, expected struct variant RecognizedShape::Line at line 1 column 10",
       "invalid type: integer `5`, expected struct variant"},
      // A shape holds what was read: no check of radii or corners.
      {R"({"Circle": {"center": [0, 0], "radius": -4}})", nullptr, nullptr, RecognizedShape(CircleShape{{0, 0}, -4})},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

TEST(RecognizedShapeReaders, BareNameInsideAStrokeIsPlacedByTheStroke) {
  // Read on its own, the bare name "Circle" gives this error without any position, as the table
  // above shows. Here the name fills columns 59 to 66.
  const auto r = strokes_from_json_str(R"([{"id": 1, "color": [0, 0, 0, 1], "samples": [], "shape": "Circle"}])");
  ASSERT_FALSE(r.ok());
  // Column 67 is the closing brace of the stroke, the character right behind the name, so the
  // place was added while the stroke was being read.
  EXPECT_EQ(r.error().display(), "invalid type: unit variant, expected struct variant at line 1 column 67");
}

TEST(Vec2Readers, Cases) {
  // A point has only the array form. A map with x and y is refused, unlike for a sample, which
  // takes either form.
  const ThreeReaders<Vec2> r{vec2_from_json_str, vec2_from_json_slice, vec2_from_json_value};
  // Both numbers are required and null does not stand for 0. The map is refused at column 0,
  // before its brace is consumed. With three numbers the text reader stops at the third, in column
  // 8, and the value reader reports the length 3.
  const std::vector<ReaderCase<Vec2>> cases = {
      {"[1, -2.5]", nullptr, nullptr, Vec2{1, -2.5f}},
      {"[1]", "invalid length 1, expected struct Vec2 at line 1 column 3"},
      {"[]", "invalid length 0, expected struct Vec2 at line 1 column 2"},
      {"[1, 2, 3]", "trailing characters at line 1 column 8", "invalid length 3, expected fewer elements in array"},
      {R"({"x": 1, "y": 2})", "invalid type: map, expected struct Vec2 at line 1 column 0"},
      {"[1, null]", "invalid type: null, expected f32 at line 1 column 8"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

// ---- enums ----

TEST(EnumReaders, Background) {
  // A background is read as a plain name or as a map from the name to null; both forms give the
  // same value.
  const ThreeReaders<Background> r{background_from_json_str, background_from_json_slice, background_from_json_value};
  // Names are matched with their exact case, so "grid5mm" fails at its closing quote in column 9.
  // The value beside the name must be null: an empty array is refused as well. A map that is not
  // closed fails as unfinished text at column 14, where the input ends.
  const std::vector<ReaderCase<Background>> cases = {
      {R"("Blank")", nullptr, nullptr, Background::Blank},
      {R"("Grid5mm")", nullptr, nullptr, Background::Grid5mm},
      {R"("Lined")", nullptr, nullptr, Background::Lined},
      {R"({"DotGrid": null})", nullptr, nullptr, Background::DotGrid},
      {R"("grid5mm")",
       "unknown variant `grid5mm`, expected one of `Blank`, `Grid5mm`, `Lined`, `DotGrid` at line 1 column 9"},
      {R"(1)", "expected value at line 1 column 1", "invalid type: integer `1`, expected string or map"},
      {R"({"Blank": []})", "invalid type: sequence, expected unit at line 1 column 10"},
      {R"({"Blank": null)", "EOF while parsing an object at line 1 column 14"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
  // The index counts from 0 in the order in which the error message lists the names: Blank 0,
  // Grid5mm 1, Lined 2, DotGrid 3.
  EXPECT_EQ(background_variant_index("Lined"), 2);
  EXPECT_EQ(background_variant_index("DotGrid"), 3);
  // An unknown name gives no index at all, so it cannot be mistaken for 0, which belongs to a real
  // variant.
  EXPECT_EQ(background_variant_index("lined"), std::nullopt);
  EXPECT_EQ(fill_style_variant_index("Solid"), 1);
  EXPECT_EQ(fill_style_variant_index("none"), std::nullopt);
}

TEST(EnumReaders, StrokeEnums) {
  // Tool names are written in lower case, while line styles, fill styles and fonts start with a
  // capital. Changing the case of a name would make stored pages unreadable.
  EXPECT_EQ(stroke_tool_from_json_str(R"("shape")").value(), StrokeTool::Shape);
  EXPECT_EQ(stroke_tool_from_json_slice(R"({"pen": null})").value(), StrokeTool::Pen);
  EXPECT_EQ(line_style_from_json_str(R"("Dashed")").value(), LineStyle::Dashed);
  EXPECT_EQ(fill_style_from_json_str(R"("Hatched")").value(), FillStyle::Hatched);
  EXPECT_EQ(font_family_from_json_str(R"("Mono")").value(), FontFamily::Mono);
  // A list of two names is worded with "or"; longer lists use "one of".
  EXPECT_EQ(font_family_from_json_str(R"("Serif")").error().display(),
            "unknown variant `Serif`, expected `Sans` or `Mono` at line 1 column 7");
  const auto v = parse_json_value(R"({"highlighter": 1})");
  ASSERT_TRUE(v.ok());
  // The value reader's message ends without a line and column, since the tree it reads does not
  // carry them.
  EXPECT_EQ(stroke_tool_from_json_value(*v).error().display(), "invalid type: integer `1`, expected unit");
  EXPECT_EQ(line_style_from_json_str(R"("solid")").error().display(),
            "unknown variant `solid`, expected one of `Solid`, `Dashed`, `Dotted` at line 1 column 7");
}

// The readers are one engine: on thousands of damaged variants of a page they agree. The text
// and byte readers give the same outcome; whenever the text reader reads a page, the value
// reader reads the same page (the value tree refuses only a number beyond f64 in a skipped
// value); and the value reader reads a page the text reader refuses only for a repeated key.
TEST(PageDataReaders, AgreeOnDamagedDocuments) {
  // The page mixes the accepted forms on purpose: samples, strokes and comments appear both as
  // maps and as arrays, a tool once as a name and once as a map, and zz is an unknown member with
  // nested content. Random damage can thus reach many different branches of the readers.
  const std::string base =
      R"({"format_version":10,"id":12,"background":"DotGrid","pdf_background":{"asset":"a.pdf","page":3,)"
      R"("width_pt":595.0,"height_pt":842.0},"title":"K\"1\"\n","bookmarked":true,"outline_level":2,)"
      R"("size":[2100.0,2971.0],"strokes":[{"id":1,"color":[0.1,0.2,0.3,1.0],"samples":[{"x":10.5,"y":20.25,)"
      R"("p":0.5,"t":1700000000.123},[11,21,1,2]],"tool":"pen","width":5.0,"finalized":true},{"id":2,)"
      R"("color":[0.1,0.2,0.3,1.0],"samples":[],"shape":{"CoordinateSystem":{"origin":[0.0,0.0],)"
      R"("x_axis_end":[100.0,0.0],"y_axis_end":[0.0,-100.0],"with_arrows":true}},"tool":{"shape":null},)"
      R"("line_style":"Dashed","fill_color":[1.0,0.0,0.0,0.5],"fill_style":"Hatched"},[3,[0,0,0,1],[],null,)"
      R"("pen",5,true,"Solid",null,"None","f.png",["x",1,"Mono",3],true]],"comments":[{"id":7,"author":"l",)"
      R"("created":1700000000,"x":1.5,"y":2.5,"text":"ok"},[8,"t",1,3,4,"e",true]],"zz":[1,{"a":[]}]})";
  // If the undamaged page were refused, nearly everything below would merely compare errors, so
  // the test stops here in that case.
  ASSERT_TRUE(page_data_from_json_str(base).ok());
  // Besides JSON's punctuation and digits it holds the letters of null, true and false, so that a
  // damaged text often stays close to valid JSON and gets past the first checks.
  const char alphabet[] = "{}[],:\"\\ 0123456789.eE-+ntrufalsxyz";
  // The seed is fixed and the C++ standard defines the sequence of mt19937. The choices below use
  // the remainder instead of a library distribution, whose results may differ between
  // implementations, so a failing document comes up again in the next run.
  std::mt19937 rng(7);
  for (int iteration = 0; iteration < 5000; ++iteration) {
    std::string doc = base;
    // Makes one to three changes; n is drawn once, before the first of them.
    for (unsigned m = 0, n = 1 + rng() % 3; m < n; ++m) {
      // The remainder needs a text that is not empty. At most three changes of at most three
      // characters are erased, nine in all, and the page is far longer.
      const size_t at = rng() % doc.size();
      // The 1 taken off leaves out the terminating zero of the character array.
      const char c = alphabet[rng() % (sizeof alphabet - 1)];
      switch (rng() % 3) {
        // Removes one to three characters; near the end of the text erase takes only what is left.
        case 0: doc.erase(at, 1 + rng() % 3); break;
        case 1: doc.insert(at, 1, c); break;
        // The new character can equal the old one, so a document may stay undamaged. The checks
        // below hold for it too.
        default: doc[at] = c; break;
      }
    }
    // Adds the damaged text to the message of a failing check; without it a failure would not show
    // which document caused it.
    SCOPED_TRACE(doc);
    const auto text = page_data_from_json_str(doc);
    const auto bytes = page_data_from_json_slice(doc);
    ASSERT_EQ(text.ok(), bytes.ok());
    if (!text.ok()) {
      // The displayed error includes line and column, so the two readers must agree on the place
      // and not just on the kind of fault.
      ASSERT_EQ(text.error().display(), bytes.error().display());
    }
    const auto tree = parse_json_value(doc);
    if (!tree.ok()) {
      if (text.ok()) {
        // The page was read although the tree was refused, which can only be right for a number
        // that the page reader skipped without converting it.
        ASSERT_EQ(tree.error().message, "number out of range");
      }
      // Without a tree there is nothing to hand to the value reader.
      continue;
    }
    const auto value = page_data_from_json_value(*tree);
    if (text.ok()) {
      // Comes before the comparison because the value may only be read from a successful result;
      // the message shows the reason for a refusal.
      ASSERT_TRUE(value.ok()) << value.error().display();
      ASSERT_TRUE(*value == *text);
    } else if (value.ok()) {
      // rfind with start 0 can match only at the beginning, so 0 means that the message starts
      // with these words. If both readers refuse the page nothing is compared, since with several
      // faults they may name different ones.
      ASSERT_EQ(text.error().message.rfind("duplicate field", 0), 0u) << text.error().display();
    }
  }
}

}  // namespace
}  // namespace tavrin
