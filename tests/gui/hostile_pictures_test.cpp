// A page holding the tiny files found by fuzzing that claim pictures of 58 to 115 million pixels:
// the built program on Xvfb draws the page with the placeholder where they stand, reports each
// once, ends promptly at Ctrl+Q and leaves every file of the notebook as it was.
#include <sys/wait.h>

#include <map>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

const char* const kFixtures[] = {"small-file-huge-picture-1.jpg", "small-file-huge-picture-2.gif",
                                 "small-file-huge-picture-3.jpg", "small-file-huge-picture-4.gif"};

// A picture stroke: its four corners in page units, the picture's asset name.
std::string picture_stroke(int id, int x0, int y0, int x1, int y1, const std::string& name) {
  std::string samples;
  const int corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    if (!samples.empty()) samples += ",";
    samples += "{\"x\":" + std::to_string(c[0]) + ",\"y\":" + std::to_string(c[1]) + ",\"p\":1,\"t\":0}";
  }
  return "{\"id\":" + std::to_string(id) + ",\"color\":[1,1,1,1],\"samples\":[" + samples +
         "],\"width\":0,\"image\":\"" + name + "\"}";
}

// Every regular file below `dir` with its bytes.
std::map<std::string, std::string> files_below(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().lexically_relative(dir).string()] = test::read_file(entry.path());
  }
  return files;
}

// Pixels of the placeholder's light grey.
int placeholder_pixels(const std::string& rgb) {
  int n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    n += std::abs(static_cast<uint8_t>(rgb[i]) - 200) <= 2 && std::abs(static_cast<uint8_t>(rgb[i + 1]) - 200) <= 2 &&
         std::abs(static_cast<uint8_t>(rgb[i + 2]) - 200) <= 2;
  }
  return n;
}

class HostilePicturesOnXvfb : public NotebookSession {
 protected:
  // The notebook "default": one blank page with the four pictures in a 2 x 2 grid. The asset
  // names end in jpg or png; the decoder goes by the content.
  void write_notebook() {
    const std::filesystem::path hostile = std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "hostile";
    const std::filesystem::path assets = notebook() / "assets";
    std::filesystem::create_directories(assets);
    std::string strokes;
    for (int i = 0; i < 4; ++i) {
      const std::string bytes = test::read_file(hostile / kFixtures[i]);
      ASSERT_FALSE(bytes.empty()) << "missing fixture " << (hostile / kFixtures[i]);
      names.push_back(std::string(64, static_cast<char>('a' + i)) + (i % 2 == 0 ? ".jpg" : ".png"));
      test::write_file(assets / names.back(), bytes);
      const int x = 200 + i % 2 * 900;
      const int y = 300 + i / 2 * 1200;
      if (!strokes.empty()) strokes += ",";
      strokes += picture_stroke(i + 1, x, y, x + 800, y + 1000, names.back());
    }
    test::write_file(notebook() / "page_1.json",
                     "{\"format_version\":9,\"id\":1,\"background\":\"Blank\",\"strokes\":[" + strokes + "]}");
    test::write_file(notebook() / "manifest.json",
                     "{\"format_version\":9,\"id\":\"default\",\"title\":\"Bilder\",\"created_at\":1,"
                     "\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":5,\"next_page_id\":2,"
                     "\"page_ids\":[1],\"layout\":\"Paged\"}");
  }

  std::vector<std::string> names;
};

TEST_F(HostilePicturesOnXvfb, PlaceholdersAreShownAndCtrlQEndsPromptlyWithTheFilesUnchanged) {
  ASSERT_NO_FATAL_FAILURE(write_notebook());
  const std::map<std::string, std::string> before = files_below(notebook());

  ASSERT_NO_FATAL_FAILURE(launch(env()));

  // Each picture is reported, and the page is drawn with the four placeholders.
  auto reported = [&] {
    const std::string err = stderr_text();
    for (const std::string& name : names) {
      if (err.find("[Bilder] '" + name + "' kann nicht angezeigt werden: ") == std::string::npos) return false;
    }
    return true;
  };
  const bool shown = until(
      20s,
      [&] {
        if (!reported()) return false;
        const std::optional<std::string> s = shot();
        return s && placeholder_pixels(*s) > 40000;
      },
      100ms);
  const std::string err = stderr_text();
  ASSERT_TRUE(reported()) << err;
  ASSERT_TRUE(shown) << "the placeholders are not on the screen";
  for (const std::string& name : names) {
    EXPECT_EQ(count_of(err, "[Bilder] '" + name + "'"), 1u) << err;
  }

  ASSERT_NO_FATAL_FAILURE(end_cleanly(Quit::CtrlQ));
  std::map<std::string, std::string> after = files_below(notebook());
  after.erase(".lock");  // the lock's file, left empty once the lock is released
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace tavrin
