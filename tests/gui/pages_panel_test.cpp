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

// A page holding one thick horizontal stroke across the middle.
std::string band_page(int id, const char* rgba) {
  std::string samples;
  for (int i = 0; i <= 30; ++i) {
    if (i > 0) samples += ",";
    samples += "{\"x\":" + std::to_string(300 + i * 50) + ",\"y\":1400,\"p\":1,\"t\":" + std::to_string(i) + "}";
  }
  return "{\"format_version\":9,\"id\":" + std::to_string(id) +
         ",\"background\":\"Blank\",\"strokes\":[{\"id\":" + std::to_string(id) + ",\"color\":[" + rgba +
         "],\"width\":80,\"samples\":[" + samples + "]}]}";
}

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
  void write_notebook() {
    std::filesystem::create_directories(notebook());
    test::write_file(notebook() / "page_1.json", band_page(1, "0.9,0.05,0.05,1"));
    test::write_file(notebook() / "page_2.json", band_page(2, "0.05,0.05,0.9,1"));
    test::write_file(notebook() / "manifest.json",
                     "{\"format_version\":9,\"id\":\"default\",\"title\":\"Zwei Seiten\",\"created_at\":1,"
                     "\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":3,\"next_page_id\":3,"
                     "\"page_ids\":[1,2],\"layout\":\"Paged\"}");
  }

  void start() {
    app = spawn(program, env(), dir / "out.txt", dir / "err.txt");
    ASSERT_GT(app.pid, 0);
    auto found = find_window();
    ASSERT_TRUE(found) << "no window; stderr: " << test::read_file(dir / "err.txt");
    window = *found;
  }

  void click(Point p) {
    xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
        " click 1");
  }

  // Polls `ready` on fresh screenshots for up to 20 s; the last one is kept in `shot`.
  bool screen_shows(const std::function<bool(const std::string&)>& ready) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      auto s = screenshot(window);
      if (s && s->size() == size_t{kWidth} * kHeight * 3) {
        shot = std::move(*s);
        if (ready(shot)) return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // Polls the notebook's files for up to 20 s until `ready` holds.
  bool disk_shows(const std::function<bool()>& ready) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      if (ready()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return ready();
  }

  std::string manifest() { return test::read_file(notebook() / "manifest.json"); }

  void keep_png(const std::string& name) {
    const std::filesystem::path out = std::filesystem::current_path() / "gui-screenshots";
    std::filesystem::create_directories(out);
    capture("DISPLAY=" + display_name + " " + import + " -window " + std::to_string(window) + " " +
            (out / name).string() + " 2>/dev/null");
  }

  unsigned long window = 0;
  std::string shot;
};

TEST_F(PagesPanelOnXvfb, ReorderDuplicateAndChooseWithThumbnailsShown) {
  write_notebook();
  start();
  if (HasFatalFailure()) return;

  ASSERT_TRUE(screen_shows(page_shown)) << "the page never appeared";
  // Opened from the tool bar, the sidebar shows each page's ink on its tile.
  click(kPagesButton);
  ASSERT_TRUE(screen_shows([](const std::string& s) { return red(tile_ink(s, 0)) && blue(tile_ink(s, 1)); }))
      << "tiles: red " << tile_ink(shot, 0).red << ", blue " << tile_ink(shot, 1).blue;
  keep_png("pages-panel-tiles.png");

  // "▶" moves the current page (the red one) behind the blue one.
  click(kMoveOn);
  EXPECT_TRUE(disk_shows([&] { return page_ids(manifest()) == "[2,1]"; })) << manifest();
  EXPECT_TRUE(screen_shows([](const std::string& s) { return blue(tile_ink(s, 0)) && red(tile_ink(s, 1)); }));
  keep_png("pages-panel-moved.png");

  // "⧉" copies it, ink and all, into a new page after it.
  click(kDuplicate);
  EXPECT_TRUE(disk_shows([&] {
    const std::string copy = test::read_file(notebook() / "page_3.json");
    return page_ids(manifest()) == "[2,1,3]" && copy.find("\"color\":[0.9,0.05,0.05,1.0]") != std::string::npos;
  })) << manifest();
  EXPECT_TRUE(screen_shows(
      [](const std::string& s) { return blue(tile_ink(s, 0)) && red(tile_ink(s, 1)) && red(tile_ink(s, 2)); }));
  keep_png("pages-panel-duplicated.png");

  // A tap on the first tile goes there and closes the sidebar; the canvas then shows blue ink.
  click({static_cast<int>(kTileLeft + kTileWidth / 2), static_cast<int>(kTileTop + kPictureHeight / 2)});
  EXPECT_TRUE(disk_shows([&] { return manifest().find("\"current_page_index\":0") != std::string::npos; }))
      << manifest();
  EXPECT_TRUE(screen_shows([](const std::string& s) {
    const Rgb panel_spot = pixel(s, kWidth, 300, 720);  // the panel's fill while it is open
    const Rgb band = pixel(s, kWidth, kWidth / 2, 402);
    return panel_spot != Rgb{30, 30, 34} && band[2] > 180 && band[0] < 90;
  })) << "the sidebar closed and the blue page shown";

  // Opened again, its button inserts an empty page after the current one.
  click(kPagesButton);
  EXPECT_TRUE(screen_shows([](const std::string& s) { return blue(tile_ink(s, 0)); }));
  click(kNewPage);
  EXPECT_TRUE(disk_shows([&] { return page_ids(manifest()) == "[2,4,1,3]"; })) << manifest();

  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
}

// The further-functions popover deletes the current page once its question is answered: the
// page leaves the manifest and the sidebar shows only the other page's tile.
constexpr Point kMenuButton{29, 656};  // "☰" with the page arrows of two pages above it
constexpr Point kDeletePage{212, 523};  // "🗑  Seite 1 löschen …" on the page tab
constexpr Point kConfirm{138, 545};     // "Löschen" of the question in its place

TEST_F(PagesPanelOnXvfb, PopoverDeletesTheCurrentPageAfterItsQuestion) {
  write_notebook();
  start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(screen_shows(page_shown)) << "the page never appeared";
  click(kMenuButton);
  // The popover's frame beside the tool bar.
  ASSERT_TRUE(screen_shows([](const std::string& s) { return pixel(s, kWidth, 365, 300) == Rgb{30, 30, 34}; }));
  click(kDeletePage);
  // The question stands where the button was, its "Löschen" in red; nothing is deleted yet.
  ASSERT_TRUE(screen_shows([](const std::string& s) {
    const Rgb p = pixel(s, kWidth, kConfirm.x - 40, kConfirm.y);
    return p[0] > 140 && p[1] < 80 && p[2] < 80;
  }));
  EXPECT_EQ(page_ids(manifest()), "[1,2]");
  click(kConfirm);
  EXPECT_TRUE(disk_shows([&] { return page_ids(manifest()) == "[2]"; })) << manifest();

  click(kPagesButton);
  EXPECT_TRUE(screen_shows([](const std::string& s) {
    const TileInk second = tile_ink(s, 1);
    return blue(tile_ink(s, 0)) && second.red == 0 && second.blue == 0;
  })) << "tiles: blue " << tile_ink(shot, 0).blue << ", second tile " << tile_ink(shot, 1).red << "/"
      << tile_ink(shot, 1).blue;
  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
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
  start();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(screen_shows(page_shown)) << "the page never appeared";
  click(kPagesButton);
  // The red half covers about 66 × 46 points of the first tile.
  EXPECT_TRUE(screen_shows([](const std::string& s) { return tile_ink(s, 0).red > 1500 && blue(tile_ink(s, 1)); }))
      << "red on the PDF tile: " << tile_ink(shot, 0).red << "; stderr: " << test::read_file(dir / "err.txt");
  keep_png("pages-panel-pdf.png");
  request_close(window);
  EXPECT_TRUE(app.wait_for(20s));
}

}  // namespace
}  // namespace tavrin
