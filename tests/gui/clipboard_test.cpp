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

class ClipboardOnXvfb : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    xclip = find_program("xclip");
    if (xclip.empty()) GTEST_FAIL() << "xclip is not installed";
  }


  std::string xclip_out(const std::string& type) {
    return capture("DISPLAY=" + display_name + " " + xclip + " -selection clipboard -t " + type + " -o 2>/dev/null")
        .value_or("");
  }
  // xclip offers the file's bytes under the type; returns once xclip itself reads them back.
  bool xclip_offer(const std::string& bytes, const std::string& type) {
    const std::filesystem::path file = dir / "offer";
    std::ofstream(file, std::ios::binary) << bytes;
    capture("DISPLAY=" + display_name + " " + xclip + " -selection clipboard -t " + type + " -i " + file.string() + " >/dev/null 2>&1");
    return until(60s, [&] { return xclip_out(type) == bytes; });
  }

  std::string xclip;
};

TEST_F(ClipboardOnXvfb, CopyReachesOtherProgramsAndTheirTextAndPicturesPaste) {
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(banner_within(60s)) << stdout_text();
  // On X11 the tablet layer says at start-up that it is not active.
  EXPECT_NE(stdout_text()
                .find("[Input] Hinweis: wl-tablet-v2: Tablet-Manager nicht aktiv (handle doesn't contain a supported "
                      "display type). Nutze Standard-Event-Pipeline.\n"),
            std::string::npos)
      << stdout_text();

  // A bow with the pen, selected with a marquee and copied.
  drag(window, 1, bow(30, 100));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 1; }))
      << page();
  key("v");
  drag(window, 1, line({480, 250}, {800, 450}));
  key("ctrl+c");
  std::string png;
  ASSERT_TRUE(until(60s, [&] {
    png = xclip_out("image/png");
    return png.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
  })) << "xclip read no PNG; stderr: " << stderr_text();
  EXPECT_NE(xclip_out("TARGETS").find("image/png"), std::string::npos);

  // Our own picture on the clipboard: the paste brings the copied strokes.
  key("ctrl+v");
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 2; })) << page();

  // A text from xclip becomes a text box, its line breaks made LF.
  ASSERT_TRUE(xclip_offer("Hallo\r\nWelt", "UTF8_STRING"));
  key("ctrl+v");
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return p.find("Hallo\\nWelt") != std::string::npos; })) << page();

  // A picture from xclip becomes a picture stroke with its file in the assets.
  std::vector<uint8_t> rgba(40 * 30 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  ASSERT_TRUE(xclip_offer(test::png_file(40, 30, rgba), "image/png"));
  key("ctrl+v");
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return p.find("\"image\":") != std::string::npos; })) << page();
  EXPECT_TRUE(until(60s, [&] {
    std::error_code ec;
    return std::filesystem::exists(notebook() / "assets", ec) && !std::filesystem::is_empty(notebook() / "assets", ec);
  }));

  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

// A change from another device arrives between copy and paste: the copy still pastes as
// strokes, twice, and not as the picture it left on the clipboard.
TEST_F(ClipboardOnXvfb, TheCopyStillPastesAsStrokesAfterAChangeFromAnotherDevice) {
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(banner_within(60s)) << stdout_text();
  drag(window, 1, bow(30, 100));
  ASSERT_TRUE(page_within(60s, [](const std::string& p) { return count_of(p, "\"samples\":") == 1; })) << page();
  key("v");
  drag(window, 1, line({480, 250}, {800, 450}));
  key("ctrl+c");
  ASSERT_TRUE(until(10s, [&] { return xclip_out("image/png").rfind("\x89PNG\r\n\x1a\n", 0) == 0; }))
      << "xclip read no PNG; stderr: " << stderr_text();

  // Another device renames the notebook; the title shows it taken in.
  const std::filesystem::path manifest = notebook() / "manifest.json";
  std::string m = test::read_file(manifest);
  const std::string old_title = "\"title\":\"Standard-Notizbuch\"";
  ASSERT_NE(m.find(old_title), std::string::npos) << m;
  m.replace(m.find(old_title), old_title.size(), "\"title\":\"Von aussen\"");
  test::write_file(manifest, m);
  ASSERT_TRUE(until(60s, [&] { return title().find("[Von aussen]") != std::string::npos; }, 100ms)) << title();

  key("ctrl+v");
  ASSERT_TRUE(page_within(30s, [](const std::string& p) { return count_of(p, "\"samples\":") == 2; })) << page();
  key("ctrl+v");
  ASSERT_TRUE(page_within(30s, [](const std::string& p) { return count_of(p, "\"samples\":") == 3; })) << page();
  EXPECT_EQ(page().find("\"image\":"), std::string::npos) << "a picture was pasted: " << page();
  ASSERT_NO_FATAL_FAILURE(end_cleanly());
}

}  // namespace
}  // namespace tavrin
