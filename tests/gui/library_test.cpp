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
// Points of the window that tell what it shows: a card's fill right of its texts (blue for the
// open notebook's row), the first row's bin button above its glyph, the breadcrumb after
// "📚 Alle" (blue while it is the shown folder), and "↩ Rückgängig" left of its text.
constexpr int kCardFillX = 700;
constexpr Point kFirstRowBin{840, 322};
constexpr Point kSecondCrumb{545, 160};
constexpr Point kUndoFill{566, 340};

bool blue(const Rgb& p) { return p[2] > p[0] + 60; }
bool button_fill(const Rgb& p) { return near(p, kButtonFill, 4) || near(p, kButtonHovered, 4); }
// The card of row n (0 first) is the open notebook's.
bool active_row(const std::string& s, int n) { return blue(pixel(s, kWidth, kCardFillX, kRowsTop + 64 * n + 10)); }

// The points of the stroke the test draws, below where the library window stands.
std::vector<Point> stroke_path() { return line({520, 600}, {760, 640}); }

int inked(const std::string& shot) {
  int n = 0;
  const std::vector<Point> path = stroke_path();
  for (size_t i = 2; i + 2 < path.size(); ++i) n += ink_near(shot, path[i]);
  return n;
}

class Library : public NotebookSession {
 protected:
  fs::path root() const { return dir / "data" / "tavrin" / "notebooks"; }
  std::string library_json() const { return test::read_file(root() / "library.json"); }

  // Polls until `done` holds, for up to 60 s.
  static bool eventually(const std::function<bool()>& done) { return until(60s, done); }

  bool shows(const std::function<bool(const std::string&)>& pred) { return screen_within(60s, pred); }

  // The library window stands over the canvas: its dark fill beside the heading.
  static bool library_shown(const std::string& s) {
    const Rgb p = pixel(s, kWidth, 700, 102);
    return p == kWindowFill;
  }

  // The toolkit gives a press to a control only when the frame before it had drawn the control
  // where the press lands: a list that comes back (after the move dialog) or a control that
  // appears is not there for a press in the frame that first draws it. So every click waits
  // until the screen shows its control.
  bool click_shown(Point p, const std::function<bool(const std::string&)>& shown) {
    return shows(shown) && click_at(p);
  }

  // Typing goes to a field only once it has the keyboard (before, letters are tool shortcuts):
  // the field's outline says so. A click that came while the window was still being laid out
  // (a loaded machine draws its first frames late) is not the field's: the field is clicked again
  // until it shows the outline, for as long as the machine needs.
  void focus_field(Point field, Point edge) {
    const auto focused = [&](const std::string& s) { return focus_outline_at(s, edge); };
    const auto end = std::chrono::steady_clock::now() + 180s;
    while (std::chrono::steady_clock::now() < end) {
      ASSERT_TRUE(click_at(field));
      if (screen_within(5s, focused)) return;
    }
    FAIL() << "the field did not take the keyboard";
  }
  // A rename field opens focused from its row's button, which is clicked once (a second click
  // could land on the field's own buttons): its outline is waited for as long as the machine needs.
  void open_rename_field(Point button, Point edge, const std::function<bool(const std::string&)>& shown) {
    ASSERT_TRUE(click_shown(button, shown)) << "the row is not shown";
    ASSERT_TRUE(screen_within(180s, [&](const std::string& s) { return focus_outline_at(s, edge); }))
        << "the rename field did not take the keyboard";
  }
  // Keys to the window that has the keyboard, as they come.
  bool press(const std::string& names) { return xdo("key " + names); }

  void open_library() {
    ASSERT_TRUE(click_at(kNotebooksButton));
    ASSERT_TRUE(shows(library_shown)) << "the library window did not open";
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
    ASSERT_NO_FATAL_FAILURE(launch(env(), tag));
    ASSERT_TRUE(shows(page_shown));
  }

  void stop() { end_cleanly(); }
};

TEST_F(Library, NotebooksAndFoldersFromTheLibraryWindowLiveOnDisk) {
  ASSERT_NO_FATAL_FAILURE(start("1"));

  // A new notebook from the library window: typed name, Enter.
  ASSERT_NO_FATAL_FAILURE(open_library());
  ASSERT_NO_FATAL_FAILURE(focus_field(kNameField, kNameFieldEdge));
  ASSERT_TRUE(type("Physik"));
  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(eventually([&] { return !notebook_titled("Physik").empty(); }));
  const fs::path physik = notebook_titled("Physik");
  const std::string physik_name = physik.filename().string();
  ASSERT_TRUE(eventually([&] { return title().find("Physik") != std::string::npos; })) << title();

  // Writing in it; the autosave stores the stroke.
  ASSERT_TRUE(shows([](const std::string& s) { return !library_shown(s) && page_shown(s); }));
  drag(window, 1, stroke_path());
  ASSERT_TRUE(eventually([&] { return test::read_file(physik / "page_1.json").find("\"strokes\":[{") != std::string::npos; }));
  ASSERT_TRUE(shows([](const std::string& s) { return inked(s) > 10; }));

  // A folder, and the notebook moved into it. Rows: the folder first, then the notebooks.
  ASSERT_NO_FATAL_FAILURE(open_library());
  ASSERT_NO_FATAL_FAILURE(focus_field(kNameField, kNameFieldEdge));
  ASSERT_TRUE(type("Uni"));
  ASSERT_TRUE(click_at(kCreateFolder));
  ASSERT_TRUE(eventually([&] { return library_json() == R"({"folders":["Uni"],"notebooks":{}})"; })) << library_json();
  const int physik_row = kRowsTop + 64 + kRowCentre;  // below the folder's card
  ASSERT_TRUE(click_shown({kNotebookMoveX, physik_row},
                          [](const std::string& s) { return !active_row(s, 0) && active_row(s, 1); }));
  // The move dialog in place of the list: the window's own fill where the notebook's row stood,
  // and the folder's button.
  ASSERT_TRUE(shows([](const std::string& s) {
    return pixel(s, kWidth, 700, 398) == kWindowFill && pixel(s, kWidth, 484, 390) != kWindowFill;
  }));
  ASSERT_TRUE(click_at(kMoveTargetFirstFolder));
  const std::string filed = R"({"folders":["Uni"],"notebooks":{")" + physik_name + R"(":"Uni"}})";
  ASSERT_TRUE(eventually([&] { return library_json() == filed; })) << library_json();

  // The folder renamed: its field opens with the name selected, so typing replaces it.
  // The list back in place of the move dialog: the folder's row with its buttons.
  ASSERT_NO_FATAL_FAILURE(open_rename_field({kFolderRenameX, kRowsTop + kRowCentre}, kRenameFieldEdge,
                                            [](const std::string& s) {
                                              return button_fill(pixel(s, kWidth, kFirstRowBin.x, kFirstRowBin.y)) &&
                                                     !active_row(s, 0);
                                            }));
  ASSERT_TRUE(type("Hochschule"));
  ASSERT_TRUE(press("Return"));
  const std::string renamed = R"({"folders":["Hochschule"],"notebooks":{")" + physik_name + R"(":"Hochschule"}})";
  ASSERT_TRUE(eventually([&] { return library_json() == renamed; })) << library_json();

  // Into the folder, and the notebook renamed from its row there.
  ASSERT_TRUE(click_shown({kRowTextX, kRowsTop + kRowCentre},
                          [](const std::string& s) { return button_fill(pixel(s, kWidth, kFirstRowBin.x, kFirstRowBin.y)); }));
  // The folder shown (its breadcrumb selected), the notebook's row first.
  ASSERT_NO_FATAL_FAILURE(open_rename_field({kNotebookRenameX, kRowsTop + kRowCentre}, kRenameFieldEdge,
                                            [](const std::string& s) {
                                              return blue(pixel(s, kWidth, kSecondCrumb.x, kSecondCrumb.y)) && active_row(s, 0);
                                            }));
  ASSERT_TRUE(type("Mechanik"));
  ASSERT_TRUE(press("Return"));
  ASSERT_TRUE(eventually([&] {
    return test::read_file(physik / "manifest.json").find("\"title\":\"Mechanik\"") != std::string::npos;
  }));
  ASSERT_TRUE(eventually([&] { return title().find("Mechanik") != std::string::npos; })) << title();
  ASSERT_TRUE(click_at(kCloseLibrary));
  ASSERT_TRUE(shows([](const std::string& s) { return !library_shown(s) && inked(s) > 10; }));

  // The tabs: the default notebook first (empty page), then back (the stroke).
  ASSERT_TRUE(click_at({120, 28}));
  ASSERT_TRUE(eventually([&] { return title().find("Standard-Notizbuch") != std::string::npos; }))
      << title();
  ASSERT_TRUE(shows([](const std::string& s) { return page_shown(s) && inked(s) == 0; }));
  ASSERT_TRUE(click_at({240, 28}));
  ASSERT_TRUE(eventually([&] { return title().find("Mechanik") != std::string::npos; })) << title();
  ASSERT_TRUE(shows([](const std::string& s) { return inked(s) > 10; }));
  EXPECT_EQ(test::read_file(root() / "default" / "page_1.json").find("\"strokes\":[{"), std::string::npos);

  // Deleting the open notebook: it goes to the trash whole and the default notebook takes over.
  ASSERT_NO_FATAL_FAILURE(open_library());  // it shows the open notebook's folder
  ASSERT_TRUE(click_shown({kBinX, kRowsTop + kRowCentre}, [](const std::string& s) { return active_row(s, 0); }));
  ASSERT_TRUE(eventually([&] { return !fs::exists(physik); }));
  ASSERT_TRUE(eventually([&] { return title().find("Standard-Notizbuch") != std::string::npos; }));
  fs::path trashed;
  for (const auto& e : fs::directory_iterator(root() / ".trash")) trashed = e.path();
  ASSERT_TRUE(trashed.filename().string().starts_with(physik_name + "_")) << trashed;
  EXPECT_NE(test::read_file(trashed / "page_1.json").find("\"strokes\":[{"), std::string::npos);
  // Nothing writes the deleted notebook's folder back.
  EXPECT_FALSE(fs::exists(physik));

  // "↩ Rückgängig" below the now empty folder brings it back under its own name.
  ASSERT_TRUE(click_shown(kUndo, [](const std::string& s) { return button_fill(pixel(s, kWidth, kUndoFill.x, kUndoFill.y)); }));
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
