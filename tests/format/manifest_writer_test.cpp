// The compact form of manifest.json.

#include <gtest/gtest.h>

#include "support/sample_manifest.h"

#include "json/value.h"
#include "format/manifest_file.h"

namespace tavrin {
namespace {

// Members the tests do not set come from the shared sample and show up in the expected bytes, such
// as next_stroke_id 10 and the first page with id 1 and a Lined background.
NotebookManifest notebook(std::string title) { return test::sample_manifest(std::move(title)); }

// ---- the JSON form ----

TEST(SerializeManifest, KeysInDeclarationOrderAndOmissions) {
  NotebookManifest m = notebook("Mathe \"1\"");
  PageMeta second;
  second.id = 7;
  second.title = "Zusammenfassung";
  second.bookmarked = true;
  second.outline_level = 2;
  second.size = PageSize{2100.0f, 2971.5f};
  m.pages.push_back(second);
  // An unset background is written as null, whereas unset title, bookmarked, outline_level and
  // size leave no key at all.
  PageMeta unknown;
  unknown.id = 8;
  m.pages.push_back(unknown);
  m.page_ids = {1, 7, 8};
  m.layout = Layout::Continuous;
  EXPECT_EQ(serialize_manifest(m),
            R"({"format_version":9,"id":"nb","title":"Mathe \"1\"","created_at":1700000000,"modified_at":1700000100,)"
            R"("current_page_index":0,"pages":[{"id":1,"background":"Lined"},)"
            R"({"id":7,"background":null,"title":"Zusammenfassung","bookmarked":true,"outline_level":2,"size":[2100.0,2971.5]},)"
            R"({"id":8,"background":null}],"page_ids":[1,7,8],"next_stroke_id":10,"next_page_id":2,"layout":"Continuous"})");
}

// Empty lists and an empty title keep their keys; only the absent layout drops its key.
TEST(SerializeManifest, NoLayoutKeyWithoutLayoutAndEmptyLists) {
  NotebookManifest m = notebook("");
  m.pages.clear();
  m.page_ids.clear();
  EXPECT_EQ(serialize_manifest(m),
            R"({"format_version":9,"id":"nb","title":"","created_at":1700000000,"modified_at":1700000100,)"
            R"("current_page_index":0,"pages":[],"page_ids":[],"next_stroke_id":10,"next_page_id":2})");
}

TEST(SerializeManifest, ReadsBackInEitherKeyOrder) {
  NotebookManifest m = notebook("Ä ö ü");
  m.layout = Layout::Endless;
  m.pages[0].size = PageSize{100000.0f, 100000.0f};
  const std::string bytes = serialize_manifest(m);
  EXPECT_EQ(manifest_from_json_str(bytes).value(), m);
  // The merged form: the same document with its keys in byte order.
  const std::string sorted = json_value_to_vec(parse_json_value(bytes).value());
  // With position 0, rfind is a prefix test. created_at sorts before current_page_index, so
  // finding it first shows that the keys really were reordered and that the last check does not
  // read the same text twice.
  EXPECT_EQ(sorted.rfind(R"({"created_at":)", 0), 0u) << sorted;
  EXPECT_EQ(manifest_from_json_str(sorted).value(), m);
}

}  // namespace
}  // namespace tavrin
