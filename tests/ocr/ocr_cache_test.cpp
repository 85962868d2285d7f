/*
 * Checks the OCR cache, which maps a page id, written as a decimal string, to a fingerprint of the
 * page's ink and the text read from it. The tests go from parsing the JSON, through saving and
 * loading the file in a notebook folder, to the rules for single entries and for the fingerprint.
 * Loading has no error to report: a file that cannot be used gives an empty cache, so its pages
 * count as not yet read. The fingerprint ties the parts together, because an entry is current just
 * as long as its stored value equals that of the page.
 */
#include "ocr/ocr_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <sys/stat.h>

#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

// Each text is read twice: by the parser, which reports failure, and from a file, where the same
// failure turns into an empty version 1 cache.
TEST(OcrCache, FilesThatBreakTheRulesReadAsAnEmptyCache) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
    size_t pages;
  };
  // Numbers are judged by how they are written, so 1.0 and 5e0 fail although their values are
  // whole. Unknown members are skipped, while a repeated "version" or "text" fails; a repeated
  // page key is allowed. One bad entry costs the whole file: in "entry without text" page 8 is
  // sound, yet no page is kept. The 100000 open brackets must end in a failure and not exhaust the
  // stack.
  const Case cases[] = {
      {"empty object", "{}", true, 0},
      {"version only", R"({"version":1})", true, 0},
      {"pages only", R"({"pages":{"7":{"fingerprint":5,"text":"a"}}})", true, 1},
      {"extra members", R"({"x":[1,{"y":2}],"version":1,"pages":{"7":{"fingerprint":5,"text":"a","z":null}}})", true, 1},
      {"later key wins", R"({"pages":{"7":{"fingerprint":5,"text":"a"},"7":{"fingerprint":6,"text":"b"}}})", true, 1},
      {"trailing white space", "{}\n\t \r", true, 0},
      {"empty file", "", false, 0},
      {"version 2", R"({"version":2})", false, 0},
      {"version as a fraction", R"({"version":1.0})", false, 0},
      {"fingerprint with an exponent", R"({"pages":{"7":{"fingerprint":5e0,"text":"a"}}})", false, 0},
      {"negative fingerprint", R"({"pages":{"7":{"fingerprint":-5,"text":"a"}}})", false, 0},
      {"entry without text", R"({"pages":{"7":{"fingerprint":5},"8":{"fingerprint":5,"text":"a"}}})", false, 0},
      {"entry without fingerprint", R"({"pages":{"7":{"text":"a"}}})", false, 0},
      {"duplicate top member", R"({"version":1,"version":1})", false, 0},
      {"duplicate entry member", R"({"pages":{"7":{"fingerprint":5,"text":"a","text":"b"}}})", false, 0},
      {"trailing text", "{} x", false, 0},
      {"an array", "[1,{}]", false, 0},
      {"an entry as an array", R"({"pages":{"7":[5,"a"]}})", false, 0},
      {"deep nesting in a skipped member", "{\"x\":" + std::string(100000, '['), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = ocr_cache_from_json(c.text);
    EXPECT_EQ(read.ok(), c.valid);
    // A failed result holds no cache to look into, hence the condition.
    if (read) EXPECT_EQ(read->pages.size(), c.pages);
    test::TempDir dir;
    test::write_file(dir / ".ocr_cache.json", c.text);
    const OcrCache loaded = load_ocr_cache(dir.path());
    EXPECT_EQ(loaded.version, 1u);
    EXPECT_EQ(loaded.pages.size(), c.valid ? c.pages : 0u);
  }
  // The table just counts pages, and both duplicates would give 1, so the surviving entry is
  // looked at here.
  auto later = ocr_cache_from_json(R"({"pages":{"7":{"fingerprint":5,"text":"a"},"7":{"fingerprint":6,"text":"b"}}})");
  ASSERT_TRUE(later);
  EXPECT_EQ(later->pages.at("7"), (PageOcrEntry{6, "b"}));
}

TEST(OcrCache, SavedFileIsPrettyAndReadsBackExactly) {
  test::TempDir dir;
  OcrCache cache;
  EXPECT_EQ(ocr_cache_to_json(cache), "{\n  \"version\": 1,\n  \"pages\": {}\n}");
  // The largest 64-bit value has no exact double, so a detour through floating point would alter
  // it. The text mixes characters that need an escape (newline, quote, \x01) with two that stay as
  // they are (slash, ä).
  ocr_cache_insert(cache, 7, std::numeric_limits<uint64_t>::max(), "Zeile 1\nZeile \"2\"/ä\x01");
  EXPECT_EQ(ocr_cache_to_json(cache),
            "{\n  \"version\": 1,\n  \"pages\": {\n    \"7\": {\n      \"fingerprint\": 18446744073709551615,\n"
            "      \"text\": \"Zeile 1\\nZeile \\\"2\\\"/ä\\u0001\"\n    }\n  }\n}");
  // Page 0 and the text "null" are ordinary values and must not be taken for a missing entry.
  ocr_cache_insert(cache, 0, 3, "null");
  ASSERT_TRUE(save_ocr_cache(dir.path(), cache));
  EXPECT_EQ(load_ocr_cache(dir.path()), cache);
  EXPECT_EQ(ocr_cache_get(cache, 0), "null");
  struct stat st{};
  ASSERT_EQ(::stat((dir / ".ocr_cache.json").c_str(), &st), 0);
  // The mask drops the file type bits; what is left must allow the owner alone to read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(OcrCache, SaveIntoAMissingFolderSaysWhy) {
  test::TempDir dir;
  test::write_file(dir / "a file", "");  // a notebook path whose parent is a file
  const auto saved = save_ocr_cache(dir / "a file", OcrCache{});
  ASSERT_FALSE(saved);
  // rfind from position 0 can match just at the start, so this is a prefix test. The system's
  // reason behind the prefix is left open.
  EXPECT_EQ(saved.error().rfind("OCR-Cache konnte nicht gespeichert werden: ", 0), 0u) << saved.error();
}

TEST(OcrCache, SizeLimitAndNonRegularFiles) {
  test::TempDir dir;
  // Exactly 16 MiB is read (padded with white space after the object), one byte more is not.
  std::string text = R"({"pages":{"1":{"fingerprint":1,"text":"x"}}})";
  // The parser accepts white space after the object, so the two files differ in length and not in
  // validity.
  text.resize(kMaxOcrCacheBytes, ' ');
  test::write_file(dir / ".ocr_cache.json", text);
  EXPECT_EQ(load_ocr_cache(dir.path()).pages.size(), 1u);
  text.push_back(' ');
  test::write_file(dir / ".ocr_cache.json", text);
  EXPECT_TRUE(load_ocr_cache(dir.path()).pages.empty());
  std::filesystem::remove(dir / ".ocr_cache.json");
  std::filesystem::create_directory(dir / ".ocr_cache.json");
  EXPECT_TRUE(load_ocr_cache(dir.path()).pages.empty());
  std::filesystem::remove(dir / ".ocr_cache.json");
  ASSERT_EQ(::mkfifo((dir / ".ocr_cache.json").c_str(), 0600), 0);
  EXPECT_TRUE(load_ocr_cache(dir.path()).pages.empty());  // neither waits for a writer nor reads
}

TEST(OcrCache, InsertGetAndCurrent) {
  OcrCache cache;
  ocr_cache_insert(cache, 7, 0, "nothing");  // no entry to remove: nothing happens
  EXPECT_TRUE(cache.pages.empty());
  // Text of white space alone is stored as empty together with its fingerprint. The lookup then
  // finds no text, but the page still counts as current and need not be recognised again.
  ocr_cache_insert(cache, 7, 42, " \n\t ");
  EXPECT_EQ(cache.pages.at("7").text, "");
  EXPECT_FALSE(ocr_cache_get(cache, 7));
  EXPECT_TRUE(ocr_cache_is_current(cache, 7, 42));
  EXPECT_FALSE(ocr_cache_is_current(cache, 7, 43));
  ocr_cache_insert(cache, 7, 43, "  Hallo \n");
  EXPECT_EQ(ocr_cache_get(cache, 7), "  Hallo \n");  // stored untrimmed
  // Fingerprint 0 is what a page without handwriting gives, so inserting with it removes the entry
  // whatever the text is.
  ocr_cache_insert(cache, 7, 0, "");
  EXPECT_FALSE(ocr_cache_get(cache, 7));
  EXPECT_FALSE(ocr_cache_is_current(cache, 7, 43));
}

TEST(OcrCache, FingerprintOfHandwritingOnly) {
  using test::ink;
  // The exact value is pinned because saved caches hold it: a change to the calculation would make
  // their entries stale.
  EXPECT_EQ(page_fingerprint(std::vector<Stroke>{ink(1, {{0, 0}, {10, 5}})}), 0xd64c0f3f2150e247ull);
  // Live strokes and stored records give the same value.
  StrokeData record;
  record.id = 1;
  record.samples = {SampleData{0, 0}, SampleData{10, 5}};
  EXPECT_EQ(page_fingerprint(std::vector<StrokeData>{record}), 0xd64c0f3f2150e247ull);

  // Each of these strokes has points but also one trait that keeps it out of the handwriting;
  // stroke 6 below has no points at all.
  Stroke highlighter = ink(2, {{0, 0}, {3, 3}});
  highlighter.tool = StrokeTool::Highlighter;
  Stroke shape = ink(3, {{0, 0}, {3, 3}});
  shape.shape = RecognizedShape{};
  Stroke picture = ink(4, {{0, 0}, {3, 3}});
  picture.image = "x.png";
  Stroke text = ink(5, {{0, 0}, {3, 3}});
  text.text = TextBox{};
  const std::vector<Stroke> none{highlighter, shape, picture, text, ink(6, {})};
  EXPECT_EQ(page_fingerprint(none), 0u);
  EXPECT_EQ(page_fingerprint(std::vector<Stroke>{}), 0u);

  // The box runs from (0,0) to (10,9), and the middle point alone sets its height. Moving that
  // point's x from 4 to 5 leaves the box as it was, while y = 12 stretches it.
  const std::vector<Stroke> base{ink(1, {{0, 0}, {4, 9}, {10, 5}})};
  const uint64_t f = page_fingerprint(base);
  // Every edit works on a fresh copy of the base, so the checks below do not build on each other.
  auto changed = [&](auto edit) {
    std::vector<Stroke> s = base;
    edit(s);
    return page_fingerprint(s) != f;
  };
  EXPECT_FALSE(changed([](auto& s) { s[0].points[1].x = 5; }));             // inside the box
  EXPECT_FALSE(changed([](auto& s) { s[0].color = Rgba{1, 0, 0, 1}; }));    // colour does not count
  // A drift of 0.2 is absorbed, a shift of 1.0 is not.
  EXPECT_FALSE(changed([](auto& s) { for (auto& p : s[0].points) p.x += 0.2f; }));
  EXPECT_TRUE(changed([](auto& s) { for (auto& p : s[0].points) p.x += 1.0f; }));
  EXPECT_TRUE(changed([](auto& s) { s[0].points[1].y = 12; }));             // the box grows
  // The last point is doubled: the box stays the same, so more than the box has to enter the
  // value.
  EXPECT_TRUE(changed([](auto& s) { s[0].points.push_back(s[0].points.back()); }));
  EXPECT_TRUE(changed([](auto& s) { s.push_back(s[0]); s[1].id = 2; }));
  // The highlighter moved to the front counts for nothing, so the change comes from the added
  // stroke, which has a single point.
  EXPECT_TRUE(changed([&](auto& s) { s.push_back(highlighter); std::swap(s[0], s[1]); s.push_back(ink(9, {{1, 1}})); }));
}

}  // namespace
}  // namespace tavrin
