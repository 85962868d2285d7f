// The manifest records through their three readers: text, bytes and parsed value.

#include <gtest/gtest.h>

#include "json/value.h"
#include "format/manifest_file.h"
#include "support/three_readers.h"

namespace tavrin {
namespace {

using testing::ReaderCase;
using testing::ThreeReaders;
using testing::expect_three_readers;

// The seven required members; the tests append what they vary.
constexpr const char* kRequired =
    R"("id": "nb", "title": "T", "created_at": 1, "modified_at": 2, "current_page_index": 0, )"
    R"("next_stroke_id": 5, "next_page_id": 3)";

// The extra text lands behind the required members, so the columns in the expected errors can be
// worked out: the brace is column 1, kRequired fills 2 to 125, the comma and blank are 126 and
// 127, and extra starts at 128. With "layout": "continuous" the closing quote of the name is
// therefore at 149, where the unknown variant is reported. Making kRequired longer or shorter
// moves these columns.
std::string manifest_json(const std::string& extra) {
  std::string out = "{";
  out += kRequired;
  // Without the check an empty extra would leave a comma before the closing brace, which JSON does
  // not allow.
  if (!extra.empty()) out += ", " + extra;
  return out + "}";
}

// What kRequired alone must read as. Members not set here keep the struct's defaults, so comparing
// against this record also checks what the readers fill in for a missing format_version, pages,
// page_ids and layout. current_page_index is not set either: the text gives 0, which must match
// the default.
NotebookManifest required_only() {
  NotebookManifest m;
  m.id = "nb";
  m.title = "T";
  m.created_at = 1;
  m.modified_at = 2;
  m.next_stroke_id = 5;
  m.next_page_id = 3;
  return m;
}

// Only the id is set, so this is the expected record for {"id": 7} and equally for a page whose
// background, title and size are null.
PageMeta meta(uint64_t id) {
  PageMeta p;
  p.id = id;
  return p;
}

TEST(NotebookManifestReaders, Cases) {
  const ThreeReaders<NotebookManifest> r{manifest_from_json_str, manifest_from_json_slice,
                                         manifest_from_json_value};
  NotebookManifest v10 = required_only();
  v10.format_version = 10;
  NotebookManifest v99 = required_only();
  v99.format_version = 99;
  NotebookManifest endless = required_only();
  endless.layout = Layout::Endless;
  NotebookManifest with_pages = required_only();
  // The two lists disagree: pages gives ids 1 and 2, page_ids gives 2 and 5. A reader that rebuilt
  // one from the other would fail the comparison.
  with_pages.pages = {meta(1), meta(2)};
  with_pages.page_ids = {2, 5};
  NotebookManifest ten_elements = required_only();
  // In the array form format_version comes first, so the leading 9 lands here. Ten elements are
  // enough because only the eleventh, the layout, is missing, and it is optional.
  ten_elements.format_version = 9;

  // A case holds the input, the text readers' error, the value reader's message where it is a
  // different one, and the record expected on success. Of a doubled key the parsed value shows
  // only the last entry, hence the complaint about -1 instead of the duplicate. The lengths in
  // array errors point at the first required element that is missing: [] gives 1 because
  // format_version at index 0 has a default and id at index 1 has none; six elements give 8
  // because pages and page_ids are defaulted too.
  const std::vector<ReaderCase<NotebookManifest>> cases = {
      {manifest_json(""), nullptr, nullptr, required_only()},
      // No version limit in the record readers.
      {manifest_json(R"("format_version": 10)"), nullptr, nullptr, v10},
      {manifest_json(R"("format_version": 99)"), nullptr, nullptr, v99},
      // Both lists come back as given; no reconciliation here.
      {manifest_json(R"("pages": [{"id": 1}, {"id": 2}], "page_ids": [2, 5])"), nullptr, nullptr, with_pages},
      {R"({"title": "T", "created_at": 1, "modified_at": 2, "current_page_index": 0, "next_stroke_id": 5, "next_page_id": 3})",
       "missing field `id` at line 1 column 114"},
      {R"({"id": "nb", "title": "T", "modified_at": 2, "current_page_index": 0, "next_stroke_id": 5, "next_page_id": 3})",
       "missing field `created_at` at line 1 column 109"},
      {R"({"id": 5, "title": "T", "created_at": 1, "modified_at": 2, "current_page_index": 0, "next_stroke_id": 5, "next_page_id": 3})",
       "invalid type: integer `5`, expected a string at line 1 column 8"},
      {manifest_json(R"("current_page_index": -1)"), "duplicate field `current_page_index` at line 1 column 147",
       "invalid value: integer `-1`, expected u64"},
      {R"({"id": "nb", "title": "T", "created_at": 1.5, "modified_at": 2, "current_page_index": 0, "next_stroke_id": 5, "next_page_id": 3})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 44"},
      // The value reader visits members in key order: created_at before title.
      {R"({"title": 5, "id": "nb", "created_at": 1.5, "modified_at": 2, "current_page_index": 0, "next_stroke_id": 5, "next_page_id": 3})",
       "invalid type: integer `5`, expected a string at line 1 column 11",
       "invalid type: floating point `1.5`, expected u64"},
      // Layouts: a name, {"Name": null}, null or missing; names are case-sensitive.
      {manifest_json(R"("layout": {"Endless": null})"), nullptr, nullptr, endless},
      {manifest_json(R"("layout": "Endless")"), nullptr, nullptr, endless},
      {manifest_json(R"("layout": null)"), nullptr, nullptr, required_only()},
      {manifest_json(R"("layout": "continuous")"),
       "unknown variant `continuous`, expected one of `Paged`, `Continuous`, `Endless` at line 1 column 149"},
      {manifest_json(R"("pages": null)"), "invalid type: null, expected a sequence at line 1 column 140"},
      {manifest_json(R"("page_ids": [1, -2])"), "invalid value: integer `-2`, expected u64 at line 1 column 145"},
      // A bad page entry fails the whole manifest.
      {manifest_json(R"("pages": [{"id": 1}, {}])"), "missing field `id` at line 1 column 150"},
      // A key that names no field is skipped.
      {manifest_json(R"("extra": {"a": [1, 2]})"), nullptr, nullptr, required_only()},
      {"[]", "invalid length 1, expected struct NotebookManifest with 11 elements at line 1 column 2"},
      {R"([0, "nb", "T", 1, 2, 0])",
       "invalid length 8, expected struct NotebookManifest with 11 elements at line 1 column 23"},
      {R"([9, "nb", "T", 1, 2, 0, [], [], 5, 3])", nullptr, nullptr, ten_elements},
      {R"([9, "nb", "T", 1, 2, 0, [], [], 5, 3, null, 1])", "trailing characters at line 1 column 45",
       "invalid length 12, expected fewer elements in array"},
      {"5", "invalid type: integer `5`, expected struct NotebookManifest at line 1 column 1"},
      // Only white space may follow; a byte-order mark is not JSON.
      {manifest_json("") + " x", "trailing characters at line 1 column 128"},
      {"\xEF\xBB\xBF" + manifest_json(""), "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

TEST(PageMetaReaders, Cases) {
  const ThreeReaders<PageMeta> r{page_meta_from_json_str, page_meta_from_json_slice, page_meta_from_json_value};
  PageMeta bookmarked = meta(7);
  bookmarked.bookmarked = true;
  // Read from the map form {"DotGrid": null} and a size whose 2100 is an integer in the text;
  // 2971.5 is exact in a float, so plain equality holds.
  PageMeta full = meta(2);
  full.background = Background::DotGrid;
  full.title = "Kapitel";
  full.outline_level = 3;
  full.size = PageSize{2100.0f, 2971.5f};

  // As an array the order is id, background, title, bookmarked, outline_level, size, and only id
  // is required: [4] is a whole entry, while [] fails with length 0. Null is accepted for
  // background, title and size but not for bookmarked. 256 is one more than a u8 can hold.
  const std::vector<ReaderCase<PageMeta>> cases = {
      {R"({"id": 7})", nullptr, nullptr, meta(7)},
      {R"([7, null, null, true])", nullptr, nullptr, bookmarked},
      {R"([4])", nullptr, nullptr, meta(4)},
      {R"({"id": 2, "background": {"DotGrid": null}, "title": "Kapitel", "outline_level": 3, "size": [2100, 2971.5]})",
       nullptr, nullptr, full},
      {R"({"id": 7, "background": null, "title": null, "size": null})", nullptr, nullptr, meta(7)},
      {"{}", "missing field `id` at line 1 column 2"},
      {"[]", "invalid length 0, expected struct PageMeta with 6 elements at line 1 column 2"},
      {R"([7, null, null, false, 0, null, 1])", "trailing characters at line 1 column 33",
       "invalid length 7, expected fewer elements in array"},
      {R"({"id": 7, "bookmarked": null})", "invalid type: null, expected a boolean at line 1 column 28"},
      {R"({"id": 7, "outline_level": 256})", "invalid value: integer `256`, expected u8 at line 1 column 30"},
      {R"({"id": 7, "background": "grid5mm"})",
       "unknown variant `grid5mm`, expected one of `Blank`, `Grid5mm`, `Lined`, `DotGrid` at line 1 column 33"},
      {R"({"id": 7, "size": [1]})", "invalid length 1, expected an array of length 2 at line 1 column 21"},
      {"true", "invalid type: boolean `true`, expected struct PageMeta at line 1 column 4"},
  };
  for (const auto& c : cases) expect_three_readers(r, c);
}

TEST(LayoutReaders, NamesAndNull) {
  EXPECT_EQ(layout_from_json_str(R"("Paged")").value(), Layout::Paged);
  EXPECT_EQ(layout_from_json_slice(R"({"Continuous": null})").value(), Layout::Continuous);
  // Null is a successful read of no layout, not an error, which is why "layout": null in a
  // manifest equals leaving the key out.
  EXPECT_EQ(layout_from_json_value(JsonValue::make_null()).value(), std::nullopt);
  EXPECT_EQ(layout_from_json_value(JsonValue::make_string("Endless")).value(), Layout::Endless);
  EXPECT_EQ(layout_from_json_value(JsonValue::make_u64(2)).error().display(),
            "invalid type: integer `2`, expected string or map");
  EXPECT_EQ(layout_name(Layout::Continuous), "Continuous");
}

}  // namespace
}  // namespace tavrin
