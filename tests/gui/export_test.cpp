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

  std::string out() const { return test::read_file(dir / "out.txt"); }

  // Polls until the predicate holds, at most `limit`.
  static bool within(std::chrono::milliseconds limit, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return pred();
  }

  // The success toast's green outline in the band above the window's bottom edge.
  bool success_toast_shown() {
    auto shot = screenshot(window);
    if (!shot || shot->size() != size_t{kWidth} * kHeight * 3) return false;
    int green = 0;
    for (uint32_t y = kHeight - 140; y < kHeight - 20; ++y) {
      for (uint32_t x = 240; x < 1040; ++x) {
        const Rgb p = pixel(*shot, kWidth, x, y);
        green += p[1] - p[0] > 60 && p[1] > 120;
      }
    }
    return green > 400;
  }

  unsigned long window = 0;
};

TEST_F(ExportOnXvfb, CtrlEWritesThePdfWhereTheToastSays) {
  const std::string qpdf = find_program("qpdf"), pdftoppm = find_program("pdftoppm");
  ASSERT_FALSE(qpdf.empty()) << "qpdf is not installed";
  ASSERT_FALSE(pdftoppm.empty()) << "pdftoppm (poppler-utils) is not installed";

  app = spawn(program, export_env(), dir / "out.txt", dir / "err.txt");
  ASSERT_GT(app.pid, 0);
  auto found = find_window();
  ASSERT_TRUE(found) << "no window; stderr: " << test::read_file(dir / "err.txt");
  window = *found;
  ASSERT_TRUE(within(10s, [&] { return out().find(kBannerFirstLine) != std::string::npos; })) << out();
  ASSERT_TRUE(within(10s, [&] {
    auto shot = screenshot(window);
    return shot && shot->size() == size_t{kWidth} * kHeight * 3 && page_shown(*shot);
  })) << "the page is not on the screen";

  drag(window, 1, bow(30, 120));
  const std::filesystem::path page = notebook() / "page_1.json";
  ASSERT_TRUE(within(10s, [&] { return test::read_file(page).find("\"samples\":") != std::string::npos; }))
      << "the stroke was not drawn";

  ASSERT_TRUE(xdo("windowfocus --sync " + std::to_string(window) + " key --clearmodifiers ctrl+e"));
  const std::regex done("\\[Export\\] PDF erfolgreich exportiert: '([^']+)' \\([^)]+ für 1 Seiten\\)");
  std::smatch m;
  std::string text;
  ASSERT_TRUE(within(20s, [&] {
    text = out();
    return std::regex_search(text, m, done);
  })) << "no export line; stdout:\n" << text << "\nstderr:\n" << test::read_file(dir / "err.txt");
  const std::filesystem::path pdf = m[1].str();
  EXPECT_TRUE(within(10s, [&] { return success_toast_shown(); })) << "no success toast";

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
