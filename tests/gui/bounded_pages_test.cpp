// No notebook freezes the program, from the user's side on Xvfb: every peer's file of the shared
// fixtures, chosen in the file browser, opens with each of its pages drawn in turn and the
// program ends on Ctrl+Q; a Xournal++ notebook whose formulas hold line breaks opens with the
// formulas typeset, their rows one under the other; and a stored page holding a text box laid
// out far beyond anything drawable (as an earlier import wrote them: 4 · 10^37 units wide) opens
// drawn, with the rest of its ink, a grey stand-in for that box and the notice saying so.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// Last: it brings Xlib, whose macros would break the headers above.
#include "gui/import_session.h"

namespace tavrin::gui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kPeers = fs::path(TAVRIN_SHARED_FIXTURES) / "peers";

// The pixels of the canvas (right of the tool bar, below the tab strip) that are neither black
// nor the interface's fill: a page drawn, whatever its paper or background picture holds. A
// window that never drew a frame stays black.
int drawn_pixels(const std::string& s) {
  return count_where(s, 70, 60, int(kWidth) - 10, int(kHeight) - 10, [](const Rgb& p) {
    return p[0] + p[1] + p[2] > 90 && !near(p, kWindowFill, 6);
  });
}
bool canvas_drawn(const std::string& s) { return drawn_pixels(s) > (int(kWidth) - 80) * (int(kHeight) - 70) / 3; }

// The number of page ids in a manifest's "page_ids".
size_t page_count(const std::string& manifest) {
  std::smatch m;
  if (!std::regex_search(manifest, m, std::regex("\"page_ids\":\\[([0-9,]*)\\]"))) return 0;
  const std::string ids = m[1].str();
  return ids.empty() ? 0 : static_cast<size_t>(std::count(ids.begin(), ids.end(), ',')) + 1;
}

// What the notice of text that cannot be drawn writes on standard error.
constexpr const char* kPlaceholderLine = "[Darstellung] Seite ";

class BoundedPagesOnXvfb : public ImportSession {
 protected:
  void start() {
    rest_pointer();
    ASSERT_NO_FATAL_FAILURE(launch_on_page(x11_env()));
  }

  // A file among the Downloads folder's entries, as a link to where it lies.
  void offer(const fs::path& file) {
    fs::create_directories(downloads());
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    fs::create_symlink(file, downloads() / file.filename());
  }

  // Imports the browser's first file and waits for its notebook, titled after the file, on
  // the screen; the notebook's folder.
  fs::path import_first_file(const std::string& stem) {
    EXPECT_NO_FATAL_FAILURE(open_browser_through(kImportEntry));
    click_and_rest(kFirstFile);
    std::optional<fs::path> made;
    EXPECT_TRUE(until(60s, [&] { return (made = new_notebook()).has_value(); }))
        << "no notebook was made; stderr: " << stderr_text();
    if (!made) return {};
    EXPECT_TRUE(until(60s, [&] { return title().find(stem) != std::string::npos; })) << title();
    return *made;
  }

  // Waits until the title names page k of n and a frame shows the page drawn, unlike the page
  // before it (`before`, none for the first).
  bool page_drawn(size_t k, size_t n, const std::optional<std::string>& before) {
    const std::string page = "Seite " + std::to_string(k) + " / " + std::to_string(n);
    return until(
        60s,
        [&] {
          if (n > 1 && title().find(page) == std::string::npos) return false;
          std::optional<std::string> s = shot();
          if (!s) return false;
          last_shot = std::move(s);
          return canvas_drawn(*last_shot) && (!before || *before != *last_shot);
        },
        200ms);
  }
};

// --- Every peer's file --------------------------------------------------------------------

// The notebooks among the peers' fixtures, folder by folder: every file but the manifests and
// the page background Xournal++'s pages.xopp names beside it (offered with that file).
std::vector<fs::path> peer_notebooks() {
  std::vector<fs::path> out;
  for (const char* folder : {"xournalpp", "rnote", "saber"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(kPeers / folder, ec)) {
      const std::string ext = e.path().extension().string();
      if (ext == ".xopp" || ext == ".xoj" || ext == ".rnote" || ext == ".sbn" || ext == ".sbn2" || ext == ".sba") {
        out.push_back(e.path());
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

class PeerFileOnXvfb : public BoundedPagesOnXvfb, public testing::WithParamInterface<fs::path> {};

TEST_P(PeerFileOnXvfb, OpensWithEveryPageDrawnAndQuitsOnCtrlQ) {
  const fs::path file = GetParam();
  ASSERT_NO_FATAL_FAILURE(offer(file));
  // The page background pages.xopp names lies beside it, after it in the browser's order.
  const fs::path beside = file.string() + ".bg_1.png";
  if (fs::exists(beside)) ASSERT_NO_FATAL_FAILURE(offer(beside));
  ASSERT_NO_FATAL_FAILURE(start());
  const fs::path made = import_first_file(file.stem().string());
  ASSERT_FALSE(made.empty());
  const size_t n = page_count(test::read_file(made / "manifest.json"));
  ASSERT_GE(n, 1u) << test::read_file(made / "manifest.json");
  std::optional<std::string> before;
  for (size_t k = 1; k <= n; ++k) {
    if (k > 1) ASSERT_TRUE(key("Next"));
    EXPECT_TRUE(page_drawn(k, n, before)) << "page " << k << " of " << n << " is not drawn; title " << title()
                                          << "; screenshot " << keep_last_shot("peer-" + file.filename().string());
    before = last_shot;
  }
  EXPECT_EQ(stderr_text().find(kPlaceholderLine), std::string::npos)
      << "the import wrote text the canvas cannot draw: " << stderr_text();
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
}

INSTANTIATE_TEST_SUITE_P(Peers, PeerFileOnXvfb, testing::ValuesIn(peer_notebooks()),
                         [](const testing::TestParamInfo<fs::path>& info) {
                           std::string name = info.param.parent_path().filename().string() + "_" +
                                              info.param.filename().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

// --- Formulas with line breaks --------------------------------------------------------------

// A page with one formula of two aligned rows at (100, 100) .. (300, 180) points, its LaTeX
// broken over two lines as Xournal++ stores it, and display math around a line break lower down.
constexpr const char* kFormulas =
    "<?xml version=\"1.0\"?><xournal creator=\"Xournal++ 1.2.8\" fileversion=\"4\">"
    "<page width=\"595.27559\" height=\"841.88976\"><background type=\"solid\" color=\"#ffffffff\" style=\"plain\"/>"
    "<layer>"
    "<teximage text=\"\\begin{aligned}a &amp;= b + c\\\\&#10;d &amp;= e\\end{aligned}\" left=\"100\" top=\"100\" "
    "right=\"300\" bottom=\"180\">JVBERi0=</teximage>"
    "<teximage text=\"\\[{x}&#10;\\]\" left=\"100\" top=\"600\" right=\"130\" bottom=\"630\">JVBERi0=</teximage>"
    "</layer></page></xournal>";

// The page's rectangle on the screen, found from its paper: its sides on the middle row, its
// bottom near its left edge (beside the toasts), its top from its height (the tab strip may
// cover it). For an upright A4 page that the window shows whole.
struct PageRect {
  int left = 0, top = 0, right = 0;
  float scale = 0.0f;  // pixels per point
};
std::optional<PageRect> page_rect(const std::string& s) {
  const auto light = [&](int x, int y) {
    const Rgb p = pixel(s, kWidth, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
    return p[0] > 230 && p[1] > 230 && p[2] > 230;
  };
  const int mid = int(kHeight) / 2;
  PageRect r;
  for (r.left = 60; r.left < int(kWidth) && !light(r.left, mid); ++r.left) {}
  for (r.right = int(kWidth) - 1; r.right > r.left && !light(r.right, mid); --r.right) {}
  if (r.right - r.left < 100) return std::nullopt;
  r.scale = static_cast<float>(r.right - r.left) / 595.27559f;
  int bottom = int(kHeight) - 1;
  for (; bottom > mid && !light(r.left + 3, bottom); --bottom) {}
  r.top = bottom - int(841.88976f * r.scale);
  return r;
}

// The runs of rows holding dark ink in the window rectangle, and the dark pixels in all.
struct Ink {
  int pixels = 0;
  int row_runs = 0;
};
Ink dark_ink(const std::string& s, int x0, int y0, int x1, int y1) {
  Ink ink;
  bool in_run = false;
  for (int y = std::max(y0, 0); y <= std::min(y1, int(kHeight) - 1); ++y) {
    int row = 0;
    for (int x = std::max(x0, 0); x <= std::min(x1, int(kWidth) - 1); ++x) {
      const Rgb p = pixel(s, kWidth, static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      row += p[0] + p[1] + p[2] < 3 * 110;
    }
    ink.pixels += row;
    if (row > 0 && !in_run) ++ink.row_runs;
    in_run = row > 0;
  }
  return ink;
}

TEST_F(BoundedPagesOnXvfb, AXournalFormulaWithLineBreaksOpensTypesetOnTwoRows) {
  fs::create_directories(downloads());
  test::write_file(downloads() / "Formeln.xopp", kFormulas);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(import_first_file("Formeln"));

  std::optional<PageRect> page;
  Ink formula;
  const bool shown = screen_within(60s, [&](const std::string& s) {
    if (!canvas_drawn(s) || !(page = page_rect(s))) return false;
    const PageRect& r = *page;
    // The picture's place, a third of its size around it to spare.
    formula = dark_ink(s, r.left + int(70 * r.scale), r.top + int(75 * r.scale), r.left + int(330 * r.scale),
                       r.top + int(205 * r.scale));
    return formula.pixels > 150 && formula.row_runs >= 2;
  });
  EXPECT_TRUE(shown) << "the formula is not typeset on two rows at its place: " << formula.pixels
                     << " dark pixels in " << formula.row_runs << " runs of rows; screenshot "
                     << keep_last_shot("formula-rows") << "; stderr: " << stderr_text();
  EXPECT_EQ(stderr_text().find(kPlaceholderLine), std::string::npos) << stderr_text();
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
}

// --- A stored box beyond the bounds ----------------------------------------------------------

// Page 1 holds a thick red band and, above it, a formula box as an earlier import measured it,
// with its centring on an unbounded width; page 2 only a band.
std::string page_with_unbounded_box() {
  std::string band;
  for (int i = 0; i <= 30; ++i) {
    if (i > 0) band += ",";
    band += "{\"x\":" + std::to_string(300 + i * 50) + ",\"y\":1400,\"p\":1,\"t\":" + std::to_string(i) + "}";
  }
  return "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"strokes\":["
         "{\"id\":1,\"color\":[0.9,0.05,0.05,1],\"width\":80,\"samples\":[" + band + "]},"
         "{\"id\":2,\"color\":[0,0,0,1],\"width\":0,\"samples\":["
         "{\"x\":300,\"y\":600,\"p\":1,\"t\":0},{\"x\":4.25e37,\"y\":600,\"p\":1,\"t\":0},"
         "{\"x\":4.25e37,\"y\":680,\"p\":1,\"t\":0},{\"x\":300,\"y\":680,\"p\":1,\"t\":0}],"
         "\"text\":{\"content\":\"\\\\[{.\\n}\\\\]\",\"size\":14.1,\"font\":\"Sans\",\"wrap_width\":4.25e37},"
         "\"typeset\":true}]}";
}

TEST_F(BoundedPagesOnXvfb, AStoredBoxBeyondTheBoundsOpensAsAGreyStandInWithANotice) {
  fs::create_directories(notebook());
  test::write_file(page_file(1), page_with_unbounded_box());
  test::write_file(page_file(2), band_page(2, "0.05,0.05,0.9,1"));
  test::write_file(notebook() / "manifest.json",
                   "{\"format_version\":9,\"id\":\"default\",\"title\":\"Alt\",\"created_at\":1,"
                   "\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":3,\"next_page_id\":3,"
                   "\"page_ids\":[1,2],\"layout\":\"Paged\"}");
  const std::string before = test::read_file(page_file(1));
  ASSERT_NO_FATAL_FAILURE(launch(x11_env()));
  ASSERT_TRUE(banner_within(60s)) << "no banner; stderr: " << stderr_text();
  // The page with its red band, and the notice in the error toast's red outline.
  const auto red_band = [](const std::string& s) {
    return count_where(s, 70, 60, int(kWidth) - 10, int(kHeight) - 10,
                       [](const Rgb& p) { return p[0] > 180 && p[1] < 90 && p[2] < 90; }) > 2000;
  };
  const auto error_toast = [](const std::string& s) {
    return count_where(s, 240, int(kHeight) - 140, 1040, int(kHeight) - 20,
                       [](const Rgb& p) { return p[0] - p[1] > 50 && p[0] > 110; }) > 400;
  };
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) { return page_shown(s) && red_band(s) && error_toast(s); }))
      << "screenshot " << keep_last_shot("unbounded-box") << "; stderr: " << stderr_text();
  EXPECT_TRUE(until(20s, [&] {
    return stderr_text().find("[Darstellung] Seite 1: 1 Textfeld(er) lassen sich nicht zeichnen\n") != std::string::npos;
  })) << stderr_text();
  // The grey stand-in: along the box's row, from its left edge to the page's right.
  const std::optional<PageRect> r = page_rect(*last_shot);
  ASSERT_TRUE(r);
  const float px_per_unit = r->scale * 595.27559f / 2100.0f;
  const int y = r->top + int(640 * px_per_unit);
  const Rgb grey = pixel(*last_shot, kWidth, static_cast<uint32_t>(r->right - 20), static_cast<uint32_t>(y));
  EXPECT_TRUE(grey[0] < 235 && grey[0] > 120 && near(grey, Rgb{grey[0], grey[0], grey[0]}, 8))
      << grey[0] << " " << grey[1] << " " << grey[2] << " at " << r->right - 20 << ", " << y << "; screenshot "
      << keep_last_shot("unbounded-box-grey");

  // The rest of the notebook works: the next page turns and is drawn.
  ASSERT_TRUE(key("Next"));
  EXPECT_TRUE(until(30s, [&] { return title().find("Seite 2 / 2") != std::string::npos; })) << title();
  EXPECT_TRUE(screen_within(30s, page_shown));
  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
  EXPECT_EQ(test::read_file(page_file(1)), before) << "the stored page was changed";
}

}  // namespace
}  // namespace tavrin::gui_test
