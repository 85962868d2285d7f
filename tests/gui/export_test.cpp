// The PDF export as a user reaches it: draw on the page, press Ctrl+E, see the success toast,
// and find the PDF in the Documents folder at the path the program reports. The file is then
// read by its peers: qpdf checks it and poppler renders the drawn ink.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "gui/notebook_session.h"

namespace tavrin::gui_test {
namespace {

using namespace std::chrono_literals;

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

TEST_F(ExportOnXvfb, CtrlEWritesThePdfWhereTheToastSays) {
  const std::string qpdf = find_program("qpdf"), pdftoppm = find_program("pdftoppm");
  ASSERT_FALSE(qpdf.empty()) << "qpdf is not installed";
  ASSERT_FALSE(pdftoppm.empty()) << "pdftoppm (poppler-utils) is not installed";

  ASSERT_NO_FATAL_FAILURE(launch_on_page(export_env()));

  drag(window, 1, bow(30, 120));
  const std::filesystem::path page = notebook() / "page_1.json";
  ASSERT_TRUE(until(10s, [&] { return test::read_file(page).find("\"samples\":") != std::string::npos; }))
      << "the stroke was not drawn";

  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+e"));
  const std::regex done("\\[Export\\] PDF erfolgreich exportiert: '([^']+)' \\([^)]+ für 1 Seiten\\)");
  // The toast lives 4 s and may come before the line reaches the file: the screen is watched
  // while waiting for the line, and after it.
  std::smatch m;
  std::string text;
  bool toast_seen = false;
  ASSERT_TRUE(until(20s, [&] {
    if (!toast_seen) {
      const std::optional<std::string> s = shot();
      toast_seen = s && success_toast_shown(*s);
    }
    text = stdout_text();
    return std::regex_search(text, m, done);
  })) << "no export line; stdout:\n" << text << "\nstderr:\n" << stderr_text();
  const std::filesystem::path pdf = m[1].str();
  EXPECT_TRUE(toast_seen || screen_within(10s, success_toast_shown)) << "no success toast";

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

}  // namespace
}  // namespace tavrin::gui_test
