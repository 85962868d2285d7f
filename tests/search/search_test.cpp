/*
 * Checks text search from a single string up to a whole library of notebooks. The helpers build
 * what is searched: page files, manifests and PDF assets in a temporary folder, and loaded pages
 * in memory. search_notebook takes a page's text from memory when it is loaded and from its file
 * otherwise, adding PDF text and cached handwriting; search_library puts the open notebook first
 * and then goes through the other folders. The text of PDFs is kept in a cache shared by the whole
 * process, so the test that counts its entries clears it before and after.
 */
#include "search/search.h"

#include <gtest/gtest.h>

#include <cairo/cairo-pdf.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "storage/assets.h"
#include "format/page_file.h"
#include "support/model_fakes.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

}  // namespace

// Lets gtest print a readable hit when a comparison fails. gtest finds it by argument-dependent
// lookup, so it has to sit in the namespace of SearchHit; inside the unnamed namespace it would
// not be found, which is why that namespace is closed and reopened around it.
void PrintTo(const SearchHit& h, std::ostream* os) {
  *os << "{" << h.notebook << ", " << h.title << ", " << h.snippet << ", " << h.page_index << ", " << h.page_id << "}";
}

namespace {

using test::write_file;

// A PDF whose pages each carry one line of text.
std::string text_pdf(const std::vector<std::string>& lines) {
  std::string out;
  // Cairo takes a plain function pointer, so the lambda captures nothing and reaches the output
  // string through the closure argument.
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &out, 595, 842);
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 14);
  for (const std::string& line : lines) {
    // Showing text moves the current point, so each page sets its start again.
    cairo_move_to(cr, 72, 100);
    cairo_show_text(cr, line.c_str());
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  // Finishing writes the rest of the document into the string. It must come before the return, or
  // the PDF would be incomplete.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

// Stores the bytes as an asset of the notebook under their digest; returns the asset's name.
std::string put_pdf_asset(const fs::path& dir, const std::string& bytes) {
  // The name depends on the content alone: equal bytes share one file, different bytes never
  // overwrite each other.
  const std::string name = hex_digest(sha256(bytes)) + ".pdf";
  fs::create_directories(dir / "assets");
  write_file(dir / "assets" / name, bytes);
  return name;
}

// The four samples are the corners of a 100 × 50 box; the text itself sits in the separate text
// member.
StrokeData text_box_record(uint64_t id, std::string content) {
  StrokeData s;
  s.id = id;
  s.samples = {SampleData{0, 0}, SampleData{100, 0}, SampleData{100, 50}, SampleData{0, 50}};
  s.text = TextBox{std::move(content), 20.0f, FontFamily::Sans, 0.0f};
  return s;
}

// Takes the page by value, so setting the version leaves the caller's copy alone. The id must be
// set beforehand, because it chooses the file name.
void write_page(const fs::path& dir, PageData page) {
  page.format_version = 10;
  write_file(page_file_path(dir, page.id), serialize_page(page));
}

// A notebook folder with a manifest of the given title and "pages" entries (JSON text).
void write_notebook(const fs::path& dir, const std::string& title, const std::string& pages_member) {
  fs::create_directories(dir);
  // The folder name doubles as the notebook id. pages_member is spliced in after the last member,
  // so it has to begin with a comma, or be empty for a manifest that lists no pages. The title
  // goes in unescaped and must not contain quotes or backslashes.
  write_file(dir / "manifest.json", R"({"format_version":9,"id":")" + dir.filename().string() + R"(","title":")" +
                                        title + R"(","created_at":1,"modified_at":2,"current_page_index":0,)" +
                                        R"("next_stroke_id":50,"next_page_id":50)" + pages_member + "}");
}

// Setting loaded makes the search use these strokes, so no page file is needed. Stroke ids count
// from 1 on each page.
Page loaded_page(uint64_t id, std::vector<std::string> boxes, std::optional<std::string> title = {}) {
  Page page;
  page.id = id;
  page.loaded = true;
  page.title = std::move(title);
  uint64_t stroke_id = 1;
  for (std::string& content : boxes) {
    Stroke s = test::ink(stroke_id++, {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    s.text = TextBox{std::move(content), 20.0f, FontFamily::Sans, 0.0f};
    page.strokes.push_back(std::move(s));
  }
  return page;
}

// find_match returns the text around the first match, or nothing. The queries here are already in
// lower case, whereas search_notebook and search_library are also given capitals. Each line break
// character becomes one blank, so "\r\n" leaves two. The "ÄRGER" case needs case folding beyond
// ASCII.
TEST(FindMatch, ExcerptsAroundTheFirstOccurrence) {
  struct Case {
    const char* text;
    const char* query;
    std::optional<std::string> excerpt;
  };
  const std::string before24 = "abcdefghijklmnopqrstuvwx";  // 24 characters
  const std::string after36 = "123456789012345678901234567890123456";
  const Case cases[] = {
      {"Mathe", "mathe", "Mathe"},
      {"MATHE heute", "mathe", "MATHE heute"},
      {"  kurz Mathe ", "mathe", "kurz Mathe"},  // the whole short text, trimmed
      {"Physik", "mathe", std::nullopt},
      {"Zeile\nMathe\r\nmehr", "mathe", "Zeile Mathe  mehr"},  // line breaks become blanks
      {"Zeile\nMathe", "zeile\nmathe", std::nullopt},           // only the text is flattened
      {"Größe ÄRGER", "ärger", "Größe ÄRGER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(find_match(c.text, c.query), c.excerpt);
  }
  // Exactly 24 characters before and 36 after: no ellipsis; one more on either side: cut.
  EXPECT_EQ(find_match(before24 + "Ziel" + after36, "ziel"), before24 + "Ziel" + after36);
  // The outer X and Y fall outside the window of 24 and 36 characters and are each replaced by an
  // ellipsis.
  EXPECT_EQ(find_match("X" + before24 + "Ziel" + after36 + "Y", "ziel"), "…" + before24 + "Ziel" + after36 + "…");
  // Three occurrences: the excerpt is about the first.
  // Two characters more than 24 before it: the excerpt starts at the third.
  EXPECT_EQ(find_match(before24 + "ä Ziel, Ziel und Ziel", "ziel"), "…cdefghijklmnopqrstuvwxä Ziel, Ziel und Ziel");
}

// Covers each source of text in one notebook: page title, text boxes, PDF background and cached
// handwriting. A box gives one hit even if the word occurs twice in it. Hits follow page order,
// and on a page the title precedes the boxes and the boxes precede the PDF. PDF and handwriting
// snippets carry a prefix that tells them apart.
TEST(SearchNotebook, TitlesTextBoxesFilesPdfAndHandwritingInPageOrder) {
  TempDir dir;
  const std::string pdf = put_pdf_asset(dir.path(), text_pdf({"Erste Seite", "Mathe im PDF"}));
  // Page 2 is not loaded: it is read from its file, with a PDF background on its second page.
  PageData unloaded;
  unloaded.id = 2;
  unloaded.strokes.push_back(text_box_record(1, "Mathe aus der Datei"));
  // The PDF page number counts from 0, so 1 selects "Mathe im PDF".
  unloaded.pdf_background = PdfBackground{pdf, 1, 595, 842};
  write_page(dir.path(), unloaded);
  OcrCache ocr;
  // The first number is the page id, not the index: page id 3 appears as index 2 in the hits.
  ocr_cache_insert(ocr, 3, 99, "geschriebene mathe");  // outdated or not, it is found
  ocr_cache_insert(ocr, 1, 98, "nichts");
  ASSERT_TRUE(save_ocr_cache(dir.path(), ocr));

  PageList pages;
  pages.push_back(loaded_page(1, {"Mathe eins, Mathe zwei", "ohne", "MATHE drei"}, "Mathe-Kapitel"));
  Page placeholder;
  placeholder.id = 2;
  pages.push_back(std::move(placeholder));
  pages.push_back(loaded_page(3, {}));
  pages.push_back(loaded_page(4, {"Mathe"}));
  // Being read-only does not exclude a page from the search.
  pages.back().read_only = true;

  // The blanks around the query are trimmed and its case is ignored.
  const auto hits = search_notebook("nb", "Heft", pages, dir.path(), "  Mathe ");
  std::vector<std::pair<size_t, std::string>> got;
  for (const SearchHit& h : hits) {
    EXPECT_EQ(h.notebook, "nb");
    EXPECT_EQ(h.title, "Heft");
    EXPECT_EQ(h.page_id, pages[h.page_index].id);
    got.emplace_back(h.page_index, h.snippet);
  }
  const std::vector<std::pair<size_t, std::string>> want = {
      {0, "Mathe-Kapitel"},  {0, "Mathe eins, Mathe zwei"}, {0, "MATHE drei"}, {1, "Mathe aus der Datei"},
      {1, "PDF: Mathe im PDF"}, {2, "✍: geschriebene mathe"}, {3, "Mathe"},
  };
  EXPECT_EQ(got, want);
  // A query of white space alone trims to nothing and must give no hits, rather than match every
  // text.
  EXPECT_TRUE(search_notebook("nb", "Heft", pages, dir.path(), " \t\n").empty());
}

TEST(SearchNotebook, PageFilesFindTextHoweverItIsWritten) {
  // Written by hand: escapes the page writer does not use, a line break, the Kelvin sign (its
  // lower case is an ASCII "k").
  TempDir dir;
  // An unfinished stroke object that stops right after the "text" key. Each use below appends the
  // text object and a second brace to close the stroke.
  const std::string box = R"({"id":1,"color":[0,0,0,1],"samples":[],"tool":"pen","width":0,"finalized":true,"text":)";
  // In the raw strings "\n" stays a JSON escape for the reader to decode. The last box uses an
  // ordinary literal, so the compiler puts the Kelvin sign itself into the file.
  write_file(page_file_path(dir.path(), 1),
             R"({"format_version":10,"id":1,"background":"Blank","strokes":[)" + box +
                 R"({"content":"Abc ärger","size":20,"font":"Sans","wrap_width":0}},)" + box +
                 R"({"content":"Zeile\nMathe","size":20,"font":"Sans","wrap_width":0}},)" + box +
                 "{\"content\":\"3 \u212A\",\"size\":20,\"font\":\"Sans\",\"wrap_width\":0}}]}");
  Page page;
  page.id = 1;
  const PageList pages(std::vector<Page>{page});
  struct Case {
    const char* query;
    const char* snippet;
  };
  // The snippet keeps the original spelling: "3 k" finds the Kelvin sign and shows it unchanged.
  // That sign takes three bytes in UTF-8 and its lower case one, so positions in the folded text
  // do not carry over to the original.
  const Case cases[] = {{"ABC", "Abc ärger"}, {"zeile mathe", "Zeile Mathe"}, {"3 k", "3 \u212A"}, {"MATHE", "Zeile Mathe"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto hits = search_notebook("nb", "Heft", pages, dir.path(), c.query);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].snippet, c.snippet);
  }
  EXPECT_TRUE(search_notebook("nb", "Heft", pages, dir.path(), "xyz").empty());
}

// The query "a" occurs in "{ damaged" itself, so a search that fell back to the raw bytes of a
// broken file would show up as a hit.
TEST(SearchNotebook, UnreadableThingsGiveNoHits) {
  TempDir dir;
  write_file(page_file_path(dir.path(), 2), "{ damaged");
  write_file(dir / ".ocr_cache.json", "{ damaged");
  PageList pages;
  Page missing;
  missing.id = 1;  // no file at all
  pages.push_back(std::move(missing));
  Page damaged;
  damaged.id = 2;
  pages.push_back(std::move(damaged));
  Page bad_asset = loaded_page(3, {});
  // Not a digest followed by ".pdf", unlike the names put_pdf_asset makes; such a background
  // simply adds no text.
  bad_asset.pdf_background = PdfBackground{"../../etc/passwd", 0, 595, 842};
  pages.push_back(std::move(bad_asset));
  EXPECT_TRUE(search_notebook("nb", "Heft", pages, dir.path(), "a").empty());
  // The damaged file stays where it is: the search marks and moves nothing.
  EXPECT_TRUE(fs::exists(page_file_path(dir.path(), 2)));
}

// The open notebook is searched through the pages passed in, and its folder under the root is not
// searched a second time. Its own title matches as well but gives no hit, while the titles of the
// other notebooks do.
TEST(SearchLibrary, OpenNotebookFirstThenTheOthersWithTheirTitles) {
  TempDir root;
  const fs::path open_dir = root / "offen";
  fs::create_directories(open_dir);
  write_notebook(open_dir, "Mathe offen", R"(,"pages":[{"id":1}])");
  PageList pages;
  pages.push_back(loaded_page(1, {"mathe im offenen"}));

  // Page 7 has no file, yet the notebook's title hit points at it as the first page. The title of
  // page 8 comes from the manifest, its text from the page file.
  write_notebook(root / "zweites", "Mathe zwei", R"(,"pages":[{"id":7},{"id":8,"title":"Mathe-Titel"}])");
  PageData p8;
  p8.id = 8;
  p8.strokes.push_back(text_box_record(1, "Mathe auf acht"));
  write_page(root / "zweites", p8);
  // Here the pages are a plain list of ids. Page 5 has no file and adds nothing but still takes
  // index 0, so page 4 is reported at index 1.
  write_notebook(root / "alt", "Mathe alt", R"(,"page_ids":[5,4])");
  PageData p4;
  p4.id = 4;
  p4.strokes.push_back(text_box_record(1, "mathe vier"));
  write_page(root / "alt", p4);
  fs::create_directories(root / "kaputt");
  // An unreadable manifest drops only its own notebook; the others are still searched.
  write_file(root / "kaputt" / "manifest.json", "{ not json");

  const auto hits = search_library(root.path(), "offen", "Mathe offen", pages, open_dir, "MATHE");
  ASSERT_FALSE(hits.empty());
  EXPECT_EQ(hits[0], (SearchHit{"offen", "Mathe offen", "mathe im offenen", 0, 1}));
  std::vector<SearchHit> others(hits.begin() + 1, hits.end());
  // The order in which folders are visited is not fixed, so the hits are sorted before comparing.
  // Snippets compare by bytes, and a blank sorts before "-", which puts "Mathe auf acht" ahead of
  // "Mathe-Titel".
  std::sort(others.begin(), others.end(), [](const SearchHit& a, const SearchHit& b) {
    return std::tie(a.notebook, a.page_index, a.snippet) < std::tie(b.notebook, b.page_index, b.snippet);
  });
  const std::vector<SearchHit> want = {
      {"alt", "Mathe alt", "Mathe alt", 0, 1},        // no "pages": the title hit points at page id 1
      {"alt", "Mathe alt", "mathe vier", 1, 4},       // pages in the order of "page_ids"
      {"zweites", "Mathe zwei", "Mathe zwei", 0, 7},
      {"zweites", "Mathe zwei", "Mathe auf acht", 1, 8},
      {"zweites", "Mathe zwei", "Mathe-Titel", 1, 8},
  };
  EXPECT_EQ(others, want);
  // Within one notebook the title comes first, then page by page.
  for (size_t i = 1; i + 1 < hits.size(); ++i) {
    // Checked on the unsorted hits, since sorting would hide a wrong order within a notebook.
    if (hits[i].notebook == hits[i + 1].notebook) EXPECT_LE(hits[i].page_index, hits[i + 1].page_index);
  }
}

// Reaches the limit in two ways: 100 matching titles in other notebooks, then 90 matching pages in
// the open one.
TEST(SearchLibrary, StopsAtEightyHits) {
  TempDir root;
  const fs::path open_dir = root / "offen";
  write_notebook(open_dir, "Offen", "");
  for (int i = 0; i < 100; ++i) write_notebook(root / ("nb" + std::to_string(i)), "Treffer " + std::to_string(i), "");
  const auto hits = search_library(root.path(), "offen", "Offen", {}, open_dir, "treffer");
  EXPECT_EQ(hits.size(), kMaxSearchHits);
  PageList many;
  for (uint64_t id = 1; id <= 90; ++id) many.push_back(loaded_page(id, {"treffer"}));
  const auto own = search_library(root.path(), "offen", "Offen", many, open_dir, "treffer");
  ASSERT_EQ(own.size(), kMaxSearchHits);
  // The open notebook comes first, so if the last hit is its own, all the hits before it are too.
  EXPECT_EQ(own.back().notebook, "offen");  // the open notebook's hits alone fill the list
}

TEST(PdfTextCache, HugeFilesAreNotReadAndTheCacheHoldsAtMostThirtyTwo) {
  // Earlier tests in the same process may have left entries, and the counts below need an empty
  // cache.
  clear_pdf_text_cache();
  TempDir dir;
  // A sparse file of 200 MiB under a valid asset name.
  const std::string huge = std::string(64, 'a') + ".pdf";
  fs::create_directories(dir / "assets");
  { std::ofstream(dir / "assets" / huge).put('%'); }
  // Growing the file by resizing sets its length without writing 200 MiB of data.
  fs::resize_file(dir / "assets" / huge, 200ull * 1024 * 1024);
  std::vector<SearchHit> hits;
  search_pdf_text(hits, dir.path(), "nb", "T", 0, 1, PdfBackground{huge, 0, 1, 1}, "a");
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(pdf_text_cache_size(), 1u);  // the refusal is remembered

  for (int i = 0; i < 31; ++i) {
    // Each text differs, so each PDF gets its own digest and its own cache entry. Together with
    // the remembered refusal, 31 files make 32 entries.
    const std::string name = put_pdf_asset(dir.path(), text_pdf({"Seite " + std::to_string(i)}));
    search_pdf_text(hits, dir.path(), "nb", "T", 0, 1, PdfBackground{name, 0, 1, 1}, "seite");
  }
  EXPECT_EQ(pdf_text_cache_size(), 32u);
  // Hits are appended to the list passed in: one from each of the 31 PDFs, none from the huge
  // file.
  EXPECT_EQ(hits.size(), 31u);
  const std::string last = put_pdf_asset(dir.path(), text_pdf({"Letzte"}));
  search_pdf_text(hits, dir.path(), "nb", "T", 0, 1, PdfBackground{last, 0, 1, 1}, "letzte");
  EXPECT_EQ(pdf_text_cache_size(), 1u);  // emptied before the 33rd went in
  EXPECT_EQ(hits.back().snippet, "PDF: Letzte");
  // A page past the document's end gives nothing.
  search_pdf_text(hits, dir.path(), "nb", "T", 0, 1, PdfBackground{last, 5, 1, 1}, "letzte");
  // Still the 31 earlier hits plus "Letzte": page 5 of a one-page document adds none.
  EXPECT_EQ(hits.size(), 32u);
  clear_pdf_text_cache();
}

}  // namespace
}  // namespace tavrin
