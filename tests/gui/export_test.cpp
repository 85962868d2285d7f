// The PDF export as a user reaches it: draw on the page, press Ctrl+E, see the success toast,
// and find the PDF in the Documents folder at the path the program reports. The file is then
// read by its peers: qpdf checks it and poppler renders the drawn ink. The page pictures as a
// user reaches them: the popover's "Seite als" row writes the page as a PNG on its paper, a
// transparent PNG of the ink alone and an SVG on its paper, each read back by ImageMagick.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <regex>
#include <thread>

#include "gui/notebook_session.h"
#include "support/big_notebook.h"

namespace tavrin::gui_test {
namespace {

using namespace std::chrono_literals;

// Window points of the page picture buttons in the popover's page tab ("Seite als" row).
constexpr Point kPngButton{146, 264};
constexpr Point kTransparentPngButton{227, 264};
constexpr Point kSvgButton{307, 264};

class ExportOnXvfb : public NotebookSession {
 protected:
  std::filesystem::path documents() const { return dir / "Dokumente"; }

  std::map<std::string, std::string> export_env() const {
    auto e = env();
    e["XDG_DOCUMENTS_DIR"] = documents().string();
    return e;
  }

  // The success toast's green outline in the band above the window's bottom edge.
  static bool success_toast_shown(const std::string& s) {
    return count_where(s, 240, int(kHeight) - 140, 1039, int(kHeight) - 21,
                       [](const Rgb& p) { return p[1] - p[0] > 60 && p[1] > 120; }) > 400;
  }
};

// The SVG's own tag is 595 pt wide (an A4 page) and a rectangle after it is filled white
// ("fill:" or "fill=\"", then "rgb(100%, 100%, 100%)" with or without the spaces). Searched
// step by step: a regular expression over the whole file recurses once per character and
// overflows the stack on a page of ink.
bool svg_shows_white_a4_paper(const std::string& svg) {
  const auto tag_at = [&](size_t at) { return svg.substr(at, svg.find('>', at) - at); };
  const size_t root = svg.find("<svg");
  if (root == std::string::npos) return false;
  const std::string root_tag = tag_at(root);
  const size_t width = root_tag.find("width=\"595");
  if (width == std::string::npos) return false;
  size_t i = width + std::strlen("width=\"595");
  if (i < root_tag.size() && root_tag[i] == '.') {
    do ++i;
    while (i < root_tag.size() && std::isdigit(static_cast<unsigned char>(root_tag[i])));
  }
  if (root_tag.compare(i, 3, "pt\"") != 0) return false;
  const auto white_at = [](const std::string& tag, size_t at) {
    for (const char* part : {"rgb(100%,", "100%,", "100%)"}) {
      if (at < tag.size() && tag[at] == ' ' && part[0] != 'r') ++at;
      if (tag.compare(at, std::strlen(part), part) != 0) return false;
      at += std::strlen(part);
    }
    return true;
  };
  for (size_t rect = svg.find("<rect", root); rect != std::string::npos; rect = svg.find("<rect", rect + 5)) {
    const std::string tag = tag_at(rect);
    for (size_t fill = tag.find("fill"); fill != std::string::npos; fill = tag.find("fill", fill + 4)) {
      size_t at = fill + 4;
      if (tag.compare(at, 1, ":") == 0) {
        at += 1;
      } else if (tag.compare(at, 2, "=\"") == 0) {
        at += 2;
      } else {
        continue;
      }
      if (at < tag.size() && tag[at] == ' ') ++at;
      if (white_at(tag, at)) return true;
    }
  }
  return false;
}

TEST_F(ExportOnXvfb, CtrlEWritesThePdfWhereTheToastSays) {
  const std::string qpdf = find_program("qpdf"), pdftoppm = find_program("pdftoppm");
  ASSERT_FALSE(qpdf.empty()) << "qpdf is not installed";
  ASSERT_FALSE(pdftoppm.empty()) << "pdftoppm (poppler-utils) is not installed";

  ASSERT_NO_FATAL_FAILURE(launch_on_page(export_env()));

  drag(window, 1, bow(30, 120));
  const std::filesystem::path page = notebook() / "page_1.json";
  ASSERT_TRUE(until(60s, [&] { return test::read_file(page).find("\"samples\":") != std::string::npos; }))
      << "the stroke was not drawn";

  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+e"));
  const std::regex done("\\[Export\\] PDF erfolgreich exportiert: '([^']+)' \\([^)]+ für 1 Seiten\\)");
  // The toast lives 4 s and may come before the line reaches the file: the screen is watched
  // while waiting for the line, and after it.
  std::smatch m;
  std::string text;
  bool toast_seen = false;
  ASSERT_TRUE(until(60s, [&] {
    if (!toast_seen) {
      const std::optional<std::string> s = shot();
      toast_seen = s && success_toast_shown(*s);
    }
    text = stdout_text();
    return std::regex_search(text, m, done);
  })) << "no export line; stdout:\n" << text << "\nstderr:\n" << stderr_text();
  const std::filesystem::path pdf = m[1].str();
  EXPECT_TRUE(toast_seen || screen_within(60s, success_toast_shown)) << "no success toast";

  EXPECT_EQ(pdf.parent_path(), documents());
  EXPECT_EQ(pdf.extension(), ".pdf");
  ASSERT_TRUE(std::filesystem::is_regular_file(pdf)) << pdf;
  EXPECT_TRUE(capture(qpdf + " --check '" + shell_quoted(pdf.string()) + "'").has_value()) << "qpdf --check fails";
  // Only the PDF itself is left in the folder: no temporary beside it.
  size_t entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(documents())) entries += e.exists();
  EXPECT_EQ(entries, 1u);

  // The exported page carries the ink: poppler's rendering has dark pixels.
  ASSERT_TRUE(capture(pdftoppm + " -r 72 -gray -singlefile '" + shell_quoted(pdf.string()) + "' '" +
                      shell_quoted((dir / "shot").string()) + "'"));
  const std::optional<std::string> ppm = test::read_file(dir / "shot.pgm");
  size_t dark = 0;
  for (size_t i = 20; i < ppm->size(); ++i) dark += static_cast<uint8_t>((*ppm)[i]) < 150;  // past the header
  EXPECT_GT(dark, 10u) << "no ink on the exported page";
}

// The one file in the folder whose name ends in `suffix`, once it is complete (no temporary
// beside it).
std::optional<std::filesystem::path> finished_file(const std::filesystem::path& folder, const std::string& suffix) {
  std::optional<std::filesystem::path> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) return std::nullopt;
    if (name.ends_with(suffix) && e.file_size(ec) > 0) found = e.path();
  }
  return found;
}

TEST_F(ExportOnXvfb, ThePageAsPngTransparentPngAndSvgFromThePopover) {
  const std::string convert = find_program("convert");
  ASSERT_FALSE(convert.empty()) << "ImageMagick's convert is not installed";
  ASSERT_NO_FATAL_FAILURE(launch_on_page(export_env()));
  drag(window, 1, bow(30, 120));
  ASSERT_TRUE(until(60s, [&] { return test::read_file(notebook() / "page_1.json").find("\"samples\":") != std::string::npos; }))
      << "the stroke was not drawn";

  // What ImageMagick reads of a picture: its size, its corner pixel and how much of it is dark.
  struct Read {
    std::string size, corner;
    size_t dark = 0;
  };
  const auto read = [&](const std::filesystem::path& file) -> std::optional<Read> {
    const std::string f = "'" + shell_quoted(file.string()) + "'";
    const std::optional<std::string> size = capture(convert + " " + f + " -format '%wx%h' info:");
    const std::optional<std::string> corner =
        capture(convert + " -background black " + f + " -flatten -alpha off -format '%[hex:p{2,2}]' info:");
    const std::optional<std::string> dark =
        capture(convert + " -background white " + f + " -flatten -colorspace gray -threshold 50% -negate "
                "-format '%[fx:int(mean*w*h)]' info:");
    if (!size || !corner || !dark) return std::nullopt;
    return Read{*size, *corner, static_cast<size_t>(std::stoul(*dark))};
  };

  struct Case {
    Point button;
    const char* suffix;
    const char* corner;  // on black: the paper is white, a transparent page stays black
  };
  const Case cases[] = {
      {kPngButton, "Seite_1.png", "FFFFFF"},
      {kTransparentPngButton, "Seite_1_transparent.png", "000000"},
      {kSvgButton, "Seite_1.svg", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    click_and_rest(kMenuButton);
    ASSERT_TRUE(screen_within(30s, popover_shown)) << "the popover did not open";
    click_and_rest(c.button);
    std::optional<std::filesystem::path> file;
    ASSERT_TRUE(until(30s, [&] { return (file = finished_file(documents(), c.suffix)).has_value(); }))
        << "no " << c.suffix << "; stderr:\n" << stderr_text();
    EXPECT_TRUE(screen_within(60s, success_toast_shown)) << "no success toast";
    if (c.corner != nullptr) {
      const std::optional<Read> r = read(*file);
      ASSERT_TRUE(r) << "ImageMagick cannot read " << *file;
      EXPECT_EQ(r->size, "1654x2339") << "an A4 page at 200 dpi";
      EXPECT_EQ(r->corner, c.corner);
      EXPECT_GT(r->dark, 50u) << "the drawn ink is in the picture";
    } else {
      // ImageMagick here reads no SVG: the text shows the page's paper, then the ink's paths.
      const std::string svg = test::read_file(*file);
      EXPECT_TRUE(svg_shows_white_a4_paper(svg)) << svg.substr(0, 2000);
      EXPECT_NE(svg.find("<path"), std::string::npos) << "no ink in the SVG";
    }
    // The toast goes before the next export, so that each is seen for its own.
    ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !success_toast_shown(s); }));
  }
}

// Ctrl+Q while a long PDF export runs: the program ends at once, and the Documents folder holds
// no partial file, neither an empty PDF under the export's name nor its hidden temporary.
TEST_F(ExportOnXvfb, QuittingDuringAnExportLeavesNoPartialFile) {
  ASSERT_TRUE(test::write_big_notebook(notebook(), {.pages = 400, .strokes_per_page = 200, .samples_per_stroke = 100}));
  ASSERT_NO_FATAL_FAILURE(launch_on_page(export_env()));
  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+e"));
  const std::regex started("\\[Export\\] Starte PDF-Vektorexport nach '([^']+)'");
  std::smatch m;
  std::string text;
  ASSERT_TRUE(until(20s, [&] {
    text = stdout_text();
    return std::regex_search(text, m, started);
  })) << "the export did not start; stdout:\n" << text;
  const std::filesystem::path pdf = m[1].str();
  // The export has begun its file: the reserved name is there.
  ASSERT_TRUE(until(20s, [&] { return std::filesystem::exists(pdf); })) << pdf;
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
  ASSERT_EQ(stdout_text().find("PDF erfolgreich exportiert"), std::string::npos)
      << "the export finished before the quit: the notebook is too small to show anything";
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(documents())) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "left in Documents: " << testing::PrintToString(left);
}

// A long PDF export shows which page it is at, with a cancel button: the cancel stops it, its
// toast says so, and the Documents folder is left empty.
TEST_F(ExportOnXvfb, ALongExportShowsItsPagesAndStopsWhenCancelled) {
  ASSERT_TRUE(test::write_big_notebook(notebook(), {.pages = 400, .strokes_per_page = 200, .samples_per_stroke = 100}));
  ASSERT_NO_FATAL_FAILURE(launch_on_page(export_env()));
  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+e"));
  std::optional<Point> cancel;
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) { return (cancel = progress_cancel_button(s)).has_value(); }))
      << "no progress panel; screenshot " << keep_last_shot("export_progress");
  keep_png("export_progress.png");
  click_at(*cancel);
  ASSERT_TRUE(until(30s, [&] { return stdout_text().find("[Export] PDF-Export abgebrochen: '") != std::string::npos; }))
      << "the export did not stop; stdout:\n" << stdout_text() << "\nstderr:\n" << stderr_text();
  EXPECT_EQ(stdout_text().find("PDF erfolgreich exportiert"), std::string::npos);
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) { return !progress_cancel_button(s) && success_toast_shown(s); }))
      << "screenshot " << keep_last_shot("export_cancelled");
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(documents())) left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << "left in Documents: " << testing::PrintToString(left);
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
}

}  // namespace
}  // namespace tavrin::gui_test
