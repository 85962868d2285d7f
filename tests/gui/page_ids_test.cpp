// A notebook whose manifest a faulty or hostile writer left with the highest page id listed and
// the page counter at it (and a stroke of the highest id), in the built program on Xvfb: a page
// added at the end and drawn on takes an id no page holds, its file is a file of its own, and
// the old page's ink stays on disk, byte for byte, and on the screen.
#include <cstdint>
#include <string>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

const std::string kMax = std::to_string(UINT64_MAX);
const std::string kBelowMax = std::to_string(UINT64_MAX - 1);

// A page holding one thick blue horizontal stroke across the middle (band_page's, with ids
// beyond int).
std::string blue_band_page(const std::string& id, const std::string& stroke_id) {
  std::string samples;
  for (int i = 0; i <= 30; ++i) {
    if (i > 0) samples += ",";
    samples += "{\"x\":" + std::to_string(300 + i * 50) + ",\"y\":1400,\"p\":1,\"t\":" + std::to_string(i) + "}";
  }
  return "{\"format_version\":9,\"id\":" + id + ",\"background\":\"Blank\",\"strokes\":[{\"id\":" + stroke_id +
         ",\"color\":[0.05,0.05,0.9,1],\"width\":80,\"samples\":[" + samples + "]}]}";
}

bool blue_band_shown(const std::string& s) {
  const Rgb band = pixel(s, kWidth, kWidth / 2, 402);
  return band[2] > 180 && band[0] < 90;
}

bool blank_page_shown(const std::string& s) { return page_shown(s) && pixel(s, kWidth, kWidth / 2, 402) == kPaper; }

class PageIdsOnXvfb : public NotebookSession {
 protected:
  std::filesystem::path file_of(const std::string& id) const { return notebook() / ("page_" + id + ".json"); }
  std::string manifest() const { return test::read_file(notebook() / "manifest.json"); }
};

TEST_F(PageIdsOnXvfb, ANewPageAfterTheHighestIdTakesAFreeIdAndTheOldInkStays) {
  std::filesystem::create_directories(notebook());
  test::write_file(page_file(1), band_page(1, "0.9,0.05,0.05,1"));
  const std::string old_page = blue_band_page(kMax, kMax);
  test::write_file(file_of(kMax), old_page);
  test::write_file(notebook() / "manifest.json",
                   "{\"format_version\":9,\"id\":\"default\",\"title\":\"Am Ende\",\"created_at\":1,\"modified_at\":2,"
                   "\"current_page_index\":1,\"next_stroke_id\":" + kMax + ",\"next_page_id\":" + kMax +
                       ",\"page_ids\":[1," + kMax + "],\"layout\":\"Paged\"}");

  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(screen_within(30s, blue_band_shown)) << "the old page's ink is not on the screen";

  // Page Down on the last page adds a page at the end; the pen draws on it.
  ASSERT_TRUE(key("Next"));
  ASSERT_TRUE(screen_within(30s, blank_page_shown)) << "the new page is not shown";
  drag(window, 1, line({520, 300}, {760, 330}));
  ASSERT_TRUE(until(30s, [&] { return numbers_of(test::read_file(file_of(kBelowMax)), "x").size() >= 2; }))
      << "the new page's stroke did not reach page_" << kBelowMax << ".json; manifest: " << manifest();
  EXPECT_TRUE(until(30s, [&] {
    return manifest().find("\"page_ids\":[1," + kMax + "," + kBelowMax + "]") != std::string::npos;
  })) << manifest();
  // The new stroke's id is not the old stroke's.
  const std::string new_page = test::read_file(file_of(kBelowMax));
  EXPECT_EQ(new_page.find("\"id\":" + kMax), std::string::npos) << new_page;
  EXPECT_EQ(test::read_file(file_of(kMax)), old_page);

  // Back on the old page, its ink is there.
  ASSERT_TRUE(key("Prior"));
  EXPECT_TRUE(screen_within(30s, blue_band_shown)) << "the old page's ink is gone from the screen";
  keep_png("page-ids-old-page.png");

  request_close(window);
  ASSERT_TRUE(app.wait_for(30s)) << "the program did not end";
  EXPECT_EQ(test::read_file(file_of(kMax)), old_page);
  EXPECT_NE(manifest().find("\"page_ids\":[1," + kMax + "," + kBelowMax + "]"), std::string::npos) << manifest();
}

}  // namespace
}  // namespace tavrin
