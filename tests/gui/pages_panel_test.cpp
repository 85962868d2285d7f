// The pages sidebar in the built program on Xvfb, used as a user would: a notebook of two pages
// with different ink (a red band on page 1, a blue one on page 2) is opened, the sidebar is
// opened from the tool bar and its tiles must show each page's ink; then the current page is
// moved back, duplicated, and another page is chosen by its tile, and after each step the
// manifest and the page files on disk must say so and the tiles must show the new order.
// Screenshots are kept in gui-screenshots/ of the working directory.
#include <functional>

#include "gui/notebook_session.h"
#include "support/pdf_fixtures.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

// The tool bar at 1280 × 850 (buttons of 26 from (16, 16)): the button showing "1/2". The
// sidebar opens beside it, moved up to stay on the screen; with up to four pages (one row of
// tiles) it keeps one height, so its buttons and tiles stand here.
constexpr Point kPagesButton{29, 567};
constexpr Point kMoveOn{180, 611};      // "▶"
constexpr Point kDuplicate{225, 607};   // "⧉"
constexpr Point kNewPage{214, 820};     // "➕  Neue Seite einfügen"
constexpr uint32_t kTileLeft = 70;      // the first tile; each next one 74 to the right
constexpr uint32_t kTileTop = 679;
constexpr uint32_t kTilePitch = 74;
constexpr uint32_t kTileWidth = 66;
constexpr uint32_t kPictureHeight = 80;  // above the page number

// The ink a tile's picture shows.
struct TileInk {
  int red = 0;
  int blue = 0;
};

TileInk tile_ink(const std::string& rgb, uint32_t tile) {
  TileInk ink;
  const uint32_t x0 = kTileLeft + tile * kTilePitch;
  for (uint32_t y = kTileTop; y < kTileTop + kPictureHeight; ++y) {
    for (uint32_t x = x0; x < x0 + kTileWidth; ++x) {
      const Rgb c = pixel(rgb, kWidth, x, y);
      ink.red += c[0] > 180 && c[1] < 90 && c[2] < 90;
      ink.blue += c[2] > 180 && c[0] < 90 && c[1] < 90;
    }
  }
  return ink;
}

bool red(const TileInk& i) { return i.red > 40 && i.blue == 0; }
bool blue(const TileInk& i) { return i.blue > 40 && i.red == 0; }

// The page ids of the manifest's list, as written: "[2,1,3]".
std::string page_ids(const std::string& manifest) {
  const std::string key = "\"page_ids\":";
  const size_t at = manifest.find(key);
  if (at == std::string::npos) return {};
  const size_t end = manifest.find(']', at);
  return end == std::string::npos ? std::string() : manifest.substr(at + key.size(), end + 1 - at - key.size());
}

class PagesPanelOnXvfb : public NotebookSession {
 protected:
  // Waits up to 60 s for a screenshot that satisfies `ready`; the last one is kept in `last_shot`.
  bool screen_shows(const std::function<bool(const std::string&)>& ready) { return screen_within(60s, ready); }

  // Waits up to 60 s until the notebook's files satisfy `ready`.
  static bool disk_shows(const std::function<bool()>& ready) { return until(60s, ready); }

  std::string manifest() { return test::read_file(notebook() / "manifest.json"); }
};

TEST_F(PagesPanelOnXvfb, ReorderDuplicateAndChooseWithThumbnailsShown) {
  write_band_notebook("Paged");
  ASSERT_NO_FATAL_FAILURE(launch(env()));

  ASSERT_TRUE(screen_shows(page_shown)) << "the page never appeared";
  // Opened from the tool bar, the sidebar shows each page's ink on its tile.
  click_at(kPagesButton);
  ASSERT_TRUE(screen_shows([](const std::string& s) { return red(tile_ink(s, 0)) && blue(tile_ink(s, 1)); }))
      << "tiles: red " << tile_ink(*last_shot, 0).red << ", blue " << tile_ink(*last_shot, 1).blue;
  keep_png("pages-panel-tiles.png");

  // "▶" moves the current page (the red one) behind the blue one.
  click_at(kMoveOn);
  EXPECT_TRUE(disk_shows([&] { return page_ids(manifest()) == "[2,1]"; })) << manifest();
  EXPECT_TRUE(screen_shows([](const std::string& s) { return blue(tile_ink(s, 0)) && red(tile_ink(s, 1)); }));
  keep_png("pages-panel-moved.png");

  // "⧉" copies it, ink and all, into a new page after it.
  click_at(kDuplicate);
  EXPECT_TRUE(disk_shows([&] {
    const std::string copy = test::read_file(notebook() / "page_3.json");
    return page_ids(manifest()) == "[2,1,3]" && copy.find("\"color\":[0.9,0.05,0.05,1.0]") != std::string::npos;
  })) << manifest();
  EXPECT_TRUE(screen_shows(
      [](const std::string& s) { return blue(tile_ink(s, 0)) && red(tile_ink(s, 1)) && red(tile_ink(s, 2)); }));
  keep_png("pages-panel-duplicated.png");

  // A tap on the first tile goes there and closes the sidebar; the canvas then shows blue ink.
  click_at({static_cast<int>(kTileLeft + kTileWidth / 2), static_cast<int>(kTileTop + kPictureHeight / 2)});
  EXPECT_TRUE(disk_shows([&] { return manifest().find("\"current_page_index\":0") != std::string::npos; }))
      << manifest();
  EXPECT_TRUE(screen_shows([](const std::string& s) {
    const Rgb panel_spot = pixel(s, kWidth, 300, 720);  // the panel's fill while it is open
    const Rgb band = pixel(s, kWidth, kWidth / 2, 402);
    return panel_spot != kWindowFill && band[2] > 180 && band[0] < 90;
  })) << "the sidebar closed and the blue page shown";

  // Opened again, its button inserts an empty page after the current one.
  click_at(kPagesButton);
  EXPECT_TRUE(screen_shows([](const std::string& s) { return blue(tile_ink(s, 0)); }));
  click_at(kNewPage);
  EXPECT_TRUE(disk_shows([&] { return page_ids(manifest()) == "[2,4,1,3]"; })) << manifest();

  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

// The further-functions popover deletes the current page once its question is answered: the
// page leaves the manifest and the sidebar shows only the other page's tile.
constexpr Point kMenuButton{29, 656};  // "☰" with the page arrows of two pages above it
constexpr Point kDeletePage{212, 523};  // "🗑  Seite 1 löschen …" on the page tab
constexpr Point kConfirm{138, 545};     // "Löschen" of the question in its place

TEST_F(PagesPanelOnXvfb, PopoverDeletesTheCurrentPageAfterItsQuestion) {
  write_band_notebook("Paged");
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(screen_shows(page_shown)) << "the page never appeared";
  click_at(kMenuButton);
  // The popover's frame beside the tool bar.
  ASSERT_TRUE(screen_shows([](const std::string& s) { return pixel(s, kWidth, 365, 300) == kWindowFill; }));
  click_at(kDeletePage);
  // The question stands where the button was, its "Löschen" in red; nothing is deleted yet.
  ASSERT_TRUE(screen_shows([](const std::string& s) {
    const Rgb p = pixel(s, kWidth, kConfirm.x - 40, kConfirm.y);
    return p[0] > 140 && p[1] < 80 && p[2] < 80;
  }));
  EXPECT_EQ(page_ids(manifest()), "[1,2]");
  click_at(kConfirm);
  EXPECT_TRUE(disk_shows([&] { return page_ids(manifest()) == "[2]"; })) << manifest();

  click_at(kPagesButton);
  EXPECT_TRUE(screen_shows([](const std::string& s) {
    const TileInk second = tile_ink(s, 1);
    return blue(tile_ink(s, 0)) && second.red == 0 && second.blue == 0;
  })) << "tiles: blue " << tile_ink(*last_shot, 0).blue << ", second tile " << tile_ink(*last_shot, 1).red << "/"
      << tile_ink(*last_shot, 1).blue;
  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

// A page written on a PDF page: its tile shows the placeholder until the render thread has
// drawn the PDF page, then the page itself (its top half red).
TEST_F(PagesPanelOnXvfb, PdfPageAppearsOnItsTile) {
  const std::string asset = std::string(64, 'e') + ".pdf";
  std::filesystem::create_directories(notebook() / "assets");
  test::write_file(notebook() / "assets" / asset, test::hand_pdf("/MediaBox [0 0 595 842]", "1 0 0 rg 0 421 595 421 re f"));
  test::write_file(notebook() / "page_1.json",
                   "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"pdf_background\":{\"asset\":\"" + asset +
                       "\",\"page\":0,\"width_pt\":595,\"height_pt\":842},\"strokes\":[]}");
  test::write_file(notebook() / "page_2.json", band_page(2, "0.05,0.05,0.9,1"));
  test::write_file(notebook() / "manifest.json",
                   "{\"format_version\":9,\"id\":\"default\",\"title\":\"PDF\",\"created_at\":1,"
                   "\"modified_at\":2,\"current_page_index\":1,\"next_stroke_id\":3,\"next_page_id\":3,"
                   "\"page_ids\":[1,2],\"layout\":\"Paged\"}");
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(screen_shows(page_shown)) << "the page never appeared";
  click_at(kPagesButton);
  // The red half covers about 66 × 46 points of the first tile.
  EXPECT_TRUE(screen_shows([](const std::string& s) { return tile_ink(s, 0).red > 1500 && blue(tile_ink(s, 1)); }))
      << "red on the PDF tile: " << tile_ink(*last_shot, 0).red << "; stderr: " << stderr_text();
  keep_png("pages-panel-pdf.png");
  request_close(window);
  EXPECT_TRUE(app.wait_for(60s));
}

}  // namespace
}  // namespace tavrin
