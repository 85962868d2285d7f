// The library as a new user meets it, with the mouse and the keyboard on Xvfb: the library
// window creates a notebook, the user writes in it, makes a folder and moves the notebook
// there, renames both, switches between the two notebooks through the tabs (each shows its own
// strokes), deletes the notebook to the trash and takes it back. library.json, the notebook
// folders and the trash say the same after every step, and again after a restart.
#include <cmath>
#include <functional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;
namespace fs = std::filesystem;

// Where the library window puts its controls at 1280 x 850 with the tool bar on the left.
constexpr Point kNotebooksButton{29, 29};
constexpr Point kNameField{555, 215};
constexpr Point kCreateFolder{803, 218};
constexpr Point kCloseLibrary{862, 103};
constexpr int kRowsTop = 311;       // the first row's card
constexpr int kRowCentre = 25;      // a button's centre below the card's top
constexpr Point kMoveTargetFirstFolder{505, 398};
// Buttons of a row from its right edge: the bin, the folder, the pencil.
constexpr int kBinX = 850;
constexpr int kFolderRenameX = 754;
constexpr int kNotebookRenameX = 758;
constexpr int kNotebookMoveX = 804;
constexpr int kRowTextX = 520;
constexpr Point kUndo{596, 354};  // below "Dieser Ordner ist leer."
// The outlines a text field shows while it has the keyboard: the name field, a row's rename field.
constexpr Point kNameFieldEdge{555, 200};
constexpr Point kRenameFieldEdge{590, 311};
const Rgb kFocusOutline{100, 200, 255};

bool ink_at(const std::string& shot, Point p) {
  for (int dy = -4; dy <= 4; ++dy) {
    for (int dx = -4; dx <= 4; ++dx) {
      const Rgb c = pixel(shot, kWidth, static_cast<uint32_t>(p.x + dx), static_cast<uint32_t>(p.y + dy));
      if (c[0] + c[1] + c[2] < 3 * 120) return true;
    }
  }
  return false;
}

// The points of the stroke the test draws, below where the library window stands.
std::vector<Point> stroke_path() { return line({520, 600}, {760, 640}); }

int inked(const std::string& shot) {
  int n = 0;
  const std::vector<Point> path = stroke_path();
  for (size_t i = 2; i + 2 < path.size(); ++i) n += ink_at(shot, path[i]);
  return n;
}

class Library : public NotebookSession {
 protected:
  fs::path root() const { return dir / "data" / "tavrin" / "notebooks"; }
  std::string library_json() const { return test::read_file(root() / "library.json"); }

  // Polls until `done` holds, for up to 20 s.
  static bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  std::string shot_now() {
    auto s = screenshot(window);
    return s && s->size() == size_t{kWidth} * kHeight * 3 ? *s : std::string();
  }

  bool shows(const std::function<bool(const std::string&)>& pred) {
    return eventually([&] {
      const std::string s = shot_now();
      return !s.empty() && pred(s);
    });
  }

  // The library window stands over the canvas: its dark fill beside the heading.
  static bool library_shown(const std::string& s) {
    const Rgb p = pixel(s, kWidth, 700, 102);
    return p == Rgb{30, 30, 34};
  }

  void click(Point p) {
    ASSERT_TRUE(xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(p.x) + " " +
                    std::to_string(p.y) + " click 1"));
  }
  // Typing goes to a field only once it has the keyboard (before, letters are tool shortcuts):
  // the field's outline says so.
  void wait_for_focus(Point edge) {
    ASSERT_TRUE(shows([&](const std::string& s) {
      for (int dy = -2; dy <= 2; ++dy) {
        const Rgb p = pixel(s, kWidth, static_cast<uint32_t>(edge.x), static_cast<uint32_t>(edge.y + dy));
        if (std::abs(p[0] - kFocusOutline[0]) + std::abs(p[1] - kFocusOutline[1]) + std::abs(p[2] - kFocusOutline[2]) < 40) {
          return true;
        }
      }
      return false;
    })) << "the field did not take the keyboard";
  }
  void type(const std::string& text) { ASSERT_TRUE(xdo("type --delay 40 '" + text + "'")); }
  void key(const std::string& name) { ASSERT_TRUE(xdo("key " + name)); }

  void open_library() {
    click(kNotebooksButton);
    ASSERT_TRUE(shows(library_shown)) << "the library window did not open";
  }

  std::string window_title() {
    auto t = capture("DISPLAY=" + display_name + " " + xdotool + " getwindowname " + std::to_string(window));
    return t ? *t : std::string();
  }

  // The notebook directory whose manifest carries this title; empty when there is none.
  fs::path notebook_titled(const std::string& title) const {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root(), ec)) {
      if (!e.is_directory() || e.path().filename().string().starts_with(".")) continue;
      if (test::read_file(e.path() / "manifest.json").find("\"title\":\"" + title + "\"") != std::string::npos) {
        return e.path();
      }
    }
    return {};
  }

  void start(const std::string& tag) {
    app = spawn(program, env(), dir / ("out-" + tag + ".txt"), dir / ("err-" + tag + ".txt"));
    ASSERT_GT(app.pid, 0);
    auto w = find_window();
    ASSERT_TRUE(w) << "no window; stderr: " << test::read_file(dir / ("err-" + tag + ".txt"));
    window = *w;
    ASSERT_TRUE(shows(page_shown));
  }

  void stop() {
    request_close(window);
    ASSERT_TRUE(app.wait_for(20s));
    ASSERT_TRUE(WIFEXITED(*app.status) && WEXITSTATUS(*app.status) == 0);
  }

  unsigned long window = 0;
};

TEST_F(Library, NotebooksAndFoldersFromTheLibraryWindowLiveOnDisk) {
  ASSERT_NO_FATAL_FAILURE(start("1"));

  // A new notebook from the library window: typed name, Enter.
  ASSERT_NO_FATAL_FAILURE(open_library());
  click(kNameField);
  ASSERT_NO_FATAL_FAILURE(wait_for_focus(kNameFieldEdge));
  type("Physik");
  key("Return");
  ASSERT_TRUE(eventually([&] { return !notebook_titled("Physik").empty(); }));
  const fs::path physik = notebook_titled("Physik");
  const std::string physik_name = physik.filename().string();
  ASSERT_TRUE(eventually([&] { return window_title().find("Physik") != std::string::npos; })) << window_title();

  // Writing in it; the autosave stores the stroke.
  ASSERT_TRUE(shows([](const std::string& s) { return !library_shown(s) && page_shown(s); }));
  drag(window, 1, stroke_path());
  ASSERT_TRUE(eventually([&] { return test::read_file(physik / "page_1.json").find("\"strokes\":[{") != std::string::npos; }));
  ASSERT_TRUE(shows([](const std::string& s) { return inked(s) > 10; }));

  // A folder, and the notebook moved into it. Rows: the folder first, then the notebooks.
  ASSERT_NO_FATAL_FAILURE(open_library());
  click(kNameField);
  ASSERT_NO_FATAL_FAILURE(wait_for_focus(kNameFieldEdge));
  type("Uni");
  click(kCreateFolder);
  ASSERT_TRUE(eventually([&] { return library_json() == R"({"folders":["Uni"],"notebooks":{}})"; })) << library_json();
  const int physik_row = kRowsTop + 64 + kRowCentre;  // below the folder's card
  click({kNotebookMoveX, physik_row});
  // The move dialog in place of the list: the window's own fill where the notebook's row stood,
  // and the folder's button.
  ASSERT_TRUE(shows([](const std::string& s) {
    return pixel(s, kWidth, 700, 398) == Rgb{30, 30, 34} && pixel(s, kWidth, 484, 390) != Rgb{30, 30, 34};
  }));
  click(kMoveTargetFirstFolder);
  const std::string filed = R"({"folders":["Uni"],"notebooks":{")" + physik_name + R"(":"Uni"}})";
  ASSERT_TRUE(eventually([&] { return library_json() == filed; })) << library_json();

  // The folder renamed: its field opens with the name selected, so typing replaces it.
  click({kFolderRenameX, kRowsTop + kRowCentre});
  ASSERT_NO_FATAL_FAILURE(wait_for_focus(kRenameFieldEdge));
  type("Hochschule");
  key("Return");
  const std::string renamed = R"({"folders":["Hochschule"],"notebooks":{")" + physik_name + R"(":"Hochschule"}})";
  ASSERT_TRUE(eventually([&] { return library_json() == renamed; })) << library_json();

  // Into the folder, and the notebook renamed from its row there.
  click({kRowTextX, kRowsTop + kRowCentre});
  ASSERT_TRUE(shows([](const std::string& s) { return library_shown(s); }));
  click({kNotebookRenameX, kRowsTop + kRowCentre});
  ASSERT_NO_FATAL_FAILURE(wait_for_focus(kRenameFieldEdge));
  type("Mechanik");
  key("Return");
  ASSERT_TRUE(eventually([&] {
    return test::read_file(physik / "manifest.json").find("\"title\":\"Mechanik\"") != std::string::npos;
  }));
  ASSERT_TRUE(eventually([&] { return window_title().find("Mechanik") != std::string::npos; })) << window_title();
  click(kCloseLibrary);
  ASSERT_TRUE(shows([](const std::string& s) { return !library_shown(s) && inked(s) > 10; }));

  // The tabs: the default notebook first (empty page), then back (the stroke).
  click({120, 28});
  ASSERT_TRUE(eventually([&] { return window_title().find("Standard-Notizbuch") != std::string::npos; }))
      << window_title();
  ASSERT_TRUE(shows([](const std::string& s) { return page_shown(s) && inked(s) == 0; }));
  click({240, 28});
  ASSERT_TRUE(eventually([&] { return window_title().find("Mechanik") != std::string::npos; })) << window_title();
  ASSERT_TRUE(shows([](const std::string& s) { return inked(s) > 10; }));
  EXPECT_EQ(test::read_file(root() / "default" / "page_1.json").find("\"strokes\":[{"), std::string::npos);

  // Deleting the open notebook: it goes to the trash whole and the default notebook takes over.
  ASSERT_NO_FATAL_FAILURE(open_library());  // it shows the open notebook's folder
  click({kBinX, kRowsTop + kRowCentre});
  ASSERT_TRUE(eventually([&] { return !fs::exists(physik); }));
  ASSERT_TRUE(eventually([&] { return window_title().find("Standard-Notizbuch") != std::string::npos; }));
  fs::path trashed;
  for (const auto& e : fs::directory_iterator(root() / ".trash")) trashed = e.path();
  ASSERT_TRUE(trashed.filename().string().starts_with(physik_name + "_")) << trashed;
  EXPECT_NE(test::read_file(trashed / "page_1.json").find("\"strokes\":[{"), std::string::npos);
  // Nothing writes the deleted notebook's folder back.
  EXPECT_FALSE(fs::exists(physik));

  // "↩ Rückgängig" below the now empty folder brings it back under its own name.
  ASSERT_TRUE(shows(library_shown));
  click(kUndo);
  ASSERT_TRUE(eventually([&] { return fs::exists(physik / "manifest.json"); }));
  EXPECT_FALSE(fs::exists(trashed));
  EXPECT_EQ(library_json(), renamed);

  ASSERT_NO_FATAL_FAILURE(stop());

  // After a restart: the same folders, both notebooks, the stroke in the restored one.
  ASSERT_NO_FATAL_FAILURE(start("2"));
  EXPECT_EQ(library_json(), renamed);
  EXPECT_NE(test::read_file(physik / "manifest.json").find("\"title\":\"Mechanik\""), std::string::npos);
  EXPECT_NE(test::read_file(physik / "page_1.json").find("\"strokes\":[{"), std::string::npos);
  EXPECT_TRUE(fs::exists(root() / "default" / "manifest.json"));
  ASSERT_NO_FATAL_FAILURE(stop());
}

}  // namespace
}  // namespace tavrin
