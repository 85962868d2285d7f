// Copy and paste with other programs, in the built program on Xvfb against xclip (and the
// start-up line of the tablet layer, which is not active on X11): a copied
// selection reaches xclip as a PNG; our own copy pastes back as strokes; a text and a picture
// that xclip puts on the clipboard paste as a text box and as a picture. Each step waits for
// what xclip reads or for page_1.json of the "default" notebook.
#include <sys/wait.h>

#include <fstream>
#include <functional>

#include "gui/notebook_session.h"
#include "support/picture_files.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

class ClipboardOnXvfb : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    xclip = find_program("xclip");
    if (xclip.empty()) GTEST_FAIL() << "xclip is not installed";
  }

  std::string page() const { return test::read_file(notebook() / "page_1.json"); }

  bool within(std::chrono::milliseconds limit, const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (pred()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return pred();
  }
  bool page_within(const std::function<bool(const std::string&)>& pred) {
    return within(10s, [&] { return pred(page()); });
  }

  void key(const std::string& name) { xdo("windowfocus --sync " + std::to_string(window) + " key " + name); }

  std::string xclip_out(const std::string& type) {
    return capture("DISPLAY=" + display_name + " " + xclip + " -selection clipboard -t " + type + " -o 2>/dev/null")
        .value_or("");
  }
  // xclip offers the file's bytes under the type; returns once xclip itself reads them back.
  bool xclip_offer(const std::string& bytes, const std::string& type) {
    const std::filesystem::path file = dir / "offer";
    std::ofstream(file, std::ios::binary) << bytes;
    capture("DISPLAY=" + display_name + " " + xclip + " -selection clipboard -t " + type + " -i " + file.string() + " >/dev/null 2>&1");
    return within(10s, [&] { return xclip_out(type) == bytes; });
  }

  std::string xclip;
  unsigned long window = 0;
};

TEST_F(ClipboardOnXvfb, CopyReachesOtherProgramsAndTheirTextAndPicturesPaste) {
  app = spawn(program, env(), dir / "out.txt", dir / "err.txt");
  ASSERT_GT(app.pid, 0);
  auto found = find_window();
  ASSERT_TRUE(found) << "no window; stderr: " << test::read_file(dir / "err.txt");
  window = *found;
  ASSERT_TRUE(within(10s, [&] { return test::read_file(dir / "out.txt").find(kBannerFirstLine) != std::string::npos; }));
  // On X11 the tablet layer says at start-up that it is not active.
  EXPECT_NE(test::read_file(dir / "out.txt")
                .find("[Input] Hinweis: wl-tablet-v2: Tablet-Manager nicht aktiv (handle doesn't contain a supported "
                      "display type). Nutze Standard-Event-Pipeline.\n"),
            std::string::npos)
      << test::read_file(dir / "out.txt");

  // A bow with the pen, selected with a marquee and copied.
  drag(window, 1, bow(30, 100));
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 1; })) << page();
  key("v");
  drag(window, 1, line({480, 250}, {800, 450}));
  key("ctrl+c");
  std::string png;
  ASSERT_TRUE(within(10s, [&] {
    png = xclip_out("image/png");
    return png.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
  })) << "xclip read no PNG; stderr: " << test::read_file(dir / "err.txt");
  EXPECT_NE(xclip_out("TARGETS").find("image/png"), std::string::npos);

  // Our own picture on the clipboard: the paste brings the copied strokes.
  key("ctrl+v");
  ASSERT_TRUE(page_within([](const std::string& p) { return count_of(p, "\"samples\":") == 2; })) << page();

  // A text from xclip becomes a text box, its line breaks made LF.
  ASSERT_TRUE(xclip_offer("Hallo\r\nWelt", "UTF8_STRING"));
  key("ctrl+v");
  ASSERT_TRUE(page_within([](const std::string& p) { return p.find("Hallo\\nWelt") != std::string::npos; })) << page();

  // A picture from xclip becomes a picture stroke with its file in the assets.
  std::vector<uint8_t> rgba(40 * 30 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  ASSERT_TRUE(xclip_offer(test::png_file(40, 30, rgba), "image/png"));
  key("ctrl+v");
  ASSERT_TRUE(page_within([](const std::string& p) { return p.find("\"image\":") != std::string::npos; })) << page();
  EXPECT_TRUE(within(10s, [&] {
    std::error_code ec;
    return std::filesystem::exists(notebook() / "assets", ec) && !std::filesystem::is_empty(notebook() / "assets", ec);
  }));

  request_close(window);
  ASSERT_TRUE(app.wait_for(20s));
  ASSERT_TRUE(WIFEXITED(*app.status));
  EXPECT_EQ(WEXITSTATUS(*app.status), 0);
}

}  // namespace
}  // namespace tavrin
