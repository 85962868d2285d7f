// The imports of the peers' notebooks and the insertion of PDF pages as a user reaches them: a
// Rnote or Saber file in the Downloads folder is chosen through the further-functions popover's
// import entry and the file browser, and opens as a new notebook with its ink on the screen; a
// PDF with an outline is put after the current page through "PDF-Seiten einfügen …", and its
// pages arrive with their PDF pages, titles and bookmarks. The peers' files are read where they
// lie: the Downloads folder holds links to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "support/pdf_fixtures.h"
// Last: it brings Xlib, whose macros would break the headers above.
#include "gui/import_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Window points of the widgets (1280 × 850 window, tool bar on the left).
constexpr Point kInsertPdfEntry{212, 447};  // "PDF-Seiten einfügen …", further down

const fs::path kPeers = fs::path(TAVRIN_SHARED_FIXTURES) / "peers";

class PeersOnXvfb : public ImportSession {
 protected:
  void start() {
    rest_pointer();
    ASSERT_NO_FATAL_FAILURE(launch_on_page(x11_env()));
  }

  // The peer's file among the Downloads folder's entries, as a link to where it lies.
  void offer(const fs::path& peer_file) {
    fs::create_directories(downloads());
    ASSERT_TRUE(fs::is_regular_file(peer_file)) << peer_file;
    fs::create_symlink(peer_file, downloads() / peer_file.filename());
  }

  // Imports the offered file from the browser and waits for its notebook on the screen, titled
  // after the file.
  fs::path import_first_file(const std::string& stem) {
    click_and_rest(kFirstFile);
    std::optional<fs::path> made;
    EXPECT_TRUE(until(30s, [&] { return (made = new_notebook()).has_value(); }))
        << "no notebook was made; stderr: " << stderr_text();
    if (!made) return {};
    EXPECT_TRUE(until(30s, [&] { return title().find(stem) != std::string::npos; })) << title();
    return *made;
  }

  // Coloured ink on the canvas beside the tool bar and below the tab strip.
  static bool coloured_ink_shown(const std::string& s) {
    return count_where(s, 60, 50, int(kWidth) - 10, int(kHeight) - 10, [](const Rgb& p) {
             return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) > 80;
           }) > 300;
  }
};

TEST_F(PeersOnXvfb, ARnoteFileChosenInTheFileBrowserOpensWithItsInk) {
  ASSERT_NO_FATAL_FAILURE(offer(kPeers / "rnote" / "lecture_note_1.rnote"));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_FALSE(coloured_ink_shown(*last_shot)) << "the first page holds no ink";
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  const fs::path made = import_first_file("lecture_note_1");
  ASSERT_FALSE(made.empty());
  EXPECT_NE(test::read_file(made / "page_1.json").find("\"samples\":"), std::string::npos) << "no strokes imported";
  // The endless page of the note, its coloured headings and lines on the screen.
  EXPECT_TRUE(screen_within(30s, coloured_ink_shown)) << "the imported ink is not on the screen";
  EXPECT_TRUE(fs::is_symlink(downloads() / "lecture_note_1.rnote")) << "the file is read where it lies";
}

TEST_F(PeersOnXvfb, ASaberNotebookChosenInTheFileBrowserOpensWithItsPages) {
  ASSERT_NO_FATAL_FAILURE(offer(kPeers / "saber" / "v9_single_stroke.sbn"));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
  const fs::path made = import_first_file("v9_single_stroke");
  ASSERT_FALSE(made.empty());
  // Two pages, the stroke on the first.
  EXPECT_TRUE(until(30s, [&] { return fs::exists(made / "page_2.json"); }));
  EXPECT_NE(test::read_file(made / "page_1.json").find("\"samples\":"), std::string::npos) << "no stroke imported";
  EXPECT_TRUE(screen_within(30s, page_shown));
}

TEST_F(PeersOnXvfb, PdfPagesAreInsertedAfterTheCurrentPageWithTheirOutline) {
  fs::create_directories(downloads());
  // Two pages; the outline names both, the second one level deeper.
  test::write_file(downloads() / "blatt.pdf",
                   test::hand_pdf_with(2, "/Outlines 5 0 R",
                                       {"<< /Type /Outlines /First 6 0 R >>",
                                        "<< /Title (Aufgabe 1) /Dest [3 0 R /Fit] /First 7 0 R >>",
                                        "<< /Title <FEFF004C00F600730075006E0067> /Dest [4 0 R /Fit] >>"}));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kInsertPdfEntry));
  click_and_rest(kFirstFile);

  // The two pages follow the first, each showing its page of one stored PDF.
  ASSERT_TRUE(until(30s, [&] { return fs::exists(page_file(2)) && fs::exists(page_file(3)); }))
      << "no pages were inserted; stderr: " << stderr_text() << [&] {
           std::string names;
           for (const auto& e : fs::directory_iterator(notebook())) names += e.path().filename().string() + " ";
           return names + test::read_file(notebook() / "manifest.json");
         }();
  EXPECT_TRUE(page_within(30s, [](const std::string& p) { return p.find("\"pdf_background\"") != std::string::npos; }, 2));
  EXPECT_TRUE(page_within(30s, [](const std::string& p) { return p.find("\"pdf_background\"") != std::string::npos; }, 3));
  const auto manifest_has = [&](const std::string& text) {
    return until(30s, [&] { return test::read_file(notebook() / "manifest.json").find(text) != std::string::npos; });
  };
  EXPECT_TRUE(manifest_has("\"title\":\"Aufgabe 1\"")) << test::read_file(notebook() / "manifest.json");
  EXPECT_TRUE(manifest_has("\"title\":\"Lösung\"")) << test::read_file(notebook() / "manifest.json");
  const std::string manifest = test::read_file(notebook() / "manifest.json");
  EXPECT_EQ(count_of(manifest, "\"background\":"), 3u) << manifest;
  EXPECT_EQ(count_of(manifest, "\"bookmarked\":true"), 2u) << manifest;
  EXPECT_EQ(count_of(manifest, "\"outline_level\":1"), 1u) << manifest;
  // The first inserted page is the current one, in the title and in the manifest, and stays so.
  EXPECT_TRUE(until(30s, [&] { return title().find("Seite 2 / 3 – Aufgabe 1 |") != std::string::npos; }, 100ms))
      << title();
  EXPECT_TRUE(manifest_has("\"current_page_index\":1")) << test::read_file(notebook() / "manifest.json");
  ASSERT_TRUE(screen_within(30s, page_shown));
  EXPECT_NE(title().find("Seite 2 / 3 – Aufgabe 1 |"), std::string::npos) << title();
  EXPECT_NE(test::read_file(notebook() / "manifest.json").find("\"current_page_index\":1"), std::string::npos);
}

// Pages much shorter than the notebook's: after the insertion the first of them is the current
// page, though the window's middle reaches down to the second.
TEST_F(PeersOnXvfb, AfterInsertingShortPdfPagesTheFirstOfThemIsCurrent) {
  fs::create_directories(downloads());
  test::write_file(downloads() / "streifen.pdf",
                   test::hand_pdf_objects({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 150] /Resources << >> >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 150] /Resources << >> >>",
                                           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 150] /Resources << >> >>"}));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(open_browser_through(kInsertPdfEntry));
  click_and_rest(kFirstFile);
  ASSERT_TRUE(until(30s, [&] { return fs::exists(page_file(4)); })) << "stderr: " << stderr_text();
  EXPECT_TRUE(until(30s, [&] { return title().find("Seite 2 / 4 |") != std::string::npos; }, 100ms)) << title();
  ASSERT_TRUE(screen_within(30s, page_shown));
  EXPECT_NE(title().find("Seite 2 / 4 |"), std::string::npos) << title();
  EXPECT_TRUE(until(30s, [&] {
    return test::read_file(notebook() / "manifest.json").find("\"current_page_index\":1") != std::string::npos;
  })) << test::read_file(notebook() / "manifest.json");
}

}  // namespace
}  // namespace tavrin::gui_test
