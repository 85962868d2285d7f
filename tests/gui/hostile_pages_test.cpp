// A notebook of many pages with hostile page files, in the built program on Xvfb: page 2 is a
// FIFO, page 3 a valid page whose geometry would be far over the budget of render vertices.
// Turning onto them keeps the window drawing the paper, each ends as an empty read-only page
// with its line on standard error, Ctrl+Q quits while the big page is still being read, and
// no page file is changed, moved or added.
#include <sys/stat.h>
#include <sys/wait.h>

#include <map>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

constexpr int kPages = 400;
// Samples of the big page's one stroke: each adds 32 render vertices, 38 million in all, above
// the budget of 32 million; the file is about 40 MB.
constexpr int kBigSamples = 1'200'000;

std::string small_page(int id) {
  return "{\"format_version\":9,\"id\":" + std::to_string(id) +
         ",\"background\":\"Blank\",\"strokes\":[{\"id\":" + std::to_string(id) +
         ",\"color\":[0.1,0.1,0.1,1],\"width\":8,\"samples\":[{\"x\":300,\"y\":300,\"p\":1,\"t\":0},"
         "{\"x\":900,\"y\":320,\"p\":1,\"t\":1}]}]}";
}

std::string big_page(int id) {
  std::string text = "{\"format_version\":9,\"id\":" + std::to_string(id) +
                     ",\"background\":\"Blank\",\"strokes\":[{\"id\":9000,\"color\":[0.1,0.1,0.1,1],\"width\":5,"
                     "\"samples\":[";
  text.reserve(size_t{kBigSamples} * 34);
  for (int i = 0; i < kBigSamples; ++i) {
    if (i > 0) text += ',';
    // Steps of one unit: no corners, the plain 32 vertices per sample.
    text += "{\"x\":" + std::to_string(100 + i % 1800) + ",\"y\":" + std::to_string(100 + i / 1800) +
            ",\"p\":1,\"t\":0}";
  }
  text += "]}]}";
  return text;
}

// What a page file is: its kind and, for a regular file, its size and content.
struct Entry {
  bool fifo = false;
  std::string content;
  friend bool operator==(const Entry&, const Entry&) = default;
};

class HostilePagesOnXvfb : public NotebookSession {
 protected:
  void SetUp() override {
    NotebookSession::SetUp();
    std::filesystem::create_directories(notebook());
    std::string ids;
    for (int id = 1; id <= kPages; ++id) {
      if (id > 1) ids += ",";
      ids += std::to_string(id);
      if (id == 2) {
        ASSERT_EQ(::mkfifo((notebook() / "page_2.json").c_str(), 0600), 0);
      } else {
        test::write_file(notebook() / ("page_" + std::to_string(id) + ".json"), id == 3 ? big_page(id) : small_page(id));
      }
    }
    test::write_file(notebook() / "manifest.json",
                     "{\"format_version\":9,\"id\":\"default\",\"title\":\"Feindlich\",\"created_at\":1,"
                     "\"modified_at\":2,\"current_page_index\":0,\"next_stroke_id\":9001,\"next_page_id\":" +
                         std::to_string(kPages + 1) + ",\"page_ids\":[" + ids + "],\"layout\":\"Paged\"}");
    before = page_files();
  }

  // Every file of the notebook except the manifest and its backups, which turning pages rewrites.
  std::map<std::string, Entry> page_files() const {
    std::map<std::string, Entry> out;
    for (const auto& e : std::filesystem::directory_iterator(notebook())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("manifest.json", 0) == 0 || name.rfind("page_", 0) != 0) continue;
      struct stat st {};
      if (::lstat(e.path().c_str(), &st) != 0) continue;
      Entry entry;
      entry.fifo = S_ISFIFO(st.st_mode);
      if (!entry.fifo) entry.content = test::read_file(e.path());
      out[name] = std::move(entry);
    }
    return out;
  }

  // Waits up to 30 s until the title names the page and the window shows paper.
  bool shows_page(int number) {
    const std::string page = "Seite " + std::to_string(number) + " / " + std::to_string(kPages);
    return until(
        30s,
        [&] {
          if (title().find(page) == std::string::npos) return false;
          const std::optional<std::string> s = shot();
          return s && page_shown(*s);
        },
        100ms);
  }

  bool stderr_has(const std::string& line, std::chrono::seconds limit) {
    return until(limit, [&] { return stderr_text("1").find(line) != std::string::npos; });
  }

  // Ctrl+Q ends the program, within a bound far above a clean quit and far below a parse of
  // the big page with its geometry (which took tens of seconds before the budget).
  void quit() { end_cleanly(Quit::CtrlQ); }

  std::map<std::string, Entry> before;
};

TEST_F(HostilePagesOnXvfb, TurningOntoAFifoAndAnOversizedPageKeepsDrawingAndChangesNoFile) {
  ASSERT_NO_FATAL_FAILURE(launch(env(), "1"));
  ASSERT_TRUE(shows_page(1)) << "title " << title();

  ASSERT_TRUE(key("Next"));
  EXPECT_TRUE(shows_page(2)) << "title " << title();
  EXPECT_TRUE(stderr_has("[Storage] I/O-Fehler beim Lazy Loading von Seite 2: Keine reguläre Datei\n", 20s))
      << stderr_text("1");

  ASSERT_TRUE(key("Next"));
  EXPECT_TRUE(shows_page(3)) << "title " << title();
  EXPECT_TRUE(stderr_has("[Storage] I/O-Fehler beim Lazy Loading von Seite 3: Die Datei ist zu groß\n", 60s))
      << stderr_text("1");
  // Read-only and empty now: still the paper, and the window still answers.
  EXPECT_TRUE(shows_page(3)) << "title " << title();
  ASSERT_TRUE(key("Prior"));
  EXPECT_TRUE(shows_page(2)) << "title " << title();
  ASSERT_NO_FATAL_FAILURE(quit());

  EXPECT_EQ(page_files(), before) << "a page file was changed, moved or added";
  EXPECT_NE(test::read_file(notebook() / "manifest.json").find(",400]"), std::string::npos);
}

TEST_F(HostilePagesOnXvfb, CtrlQQuitsWhileTheOversizedPageIsBeingRead) {
  ASSERT_NO_FATAL_FAILURE(launch(env(), "1"));
  ASSERT_TRUE(shows_page(1)) << "title " << title();
  ASSERT_TRUE(key("Next"));
  ASSERT_TRUE(key("Next"));
  ASSERT_TRUE(shows_page(3)) << "title " << title();
  ASSERT_NO_FATAL_FAILURE(quit());
  EXPECT_EQ(page_files(), before) << "a page file was changed, moved or added";
}

}  // namespace
}  // namespace tavrin
