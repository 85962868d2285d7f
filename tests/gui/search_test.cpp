// The search window as a user meets it on Xvfb: Ctrl+F opens it with the cursor in the field,
// typing a word lists where it occurs, a click on a hit lands on its page; with "all notebooks"
// a hit in another notebook opens that notebook at its page.
#include <functional>

#include "format/page_file.h"
#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;
namespace fs = std::filesystem;

constexpr Point kFieldEdge{600, 155};      // the query field's outline while it has the keyboard
constexpr Point kAllNotebooks{659, 214};
constexpr Point kFieldInside{800, 169};   // the scope button "Alle Notizbücher"
constexpr Point kFirstHit{684, 267};    // the first hit's button
constexpr Point kHitCorner{470, 280};   // inside the first hit's button, left of its text

// A page of one notebook: a text box and, to recognise the page on screen, a thick stroke in
// one colour across its middle.
PageData marked_page(uint64_t id, const std::string& text, Rgba colour) {
  PageData page;
  page.format_version = 10;
  page.id = id;
  StrokeData box;
  box.id = 1;
  box.samples = {SampleData{300, 300}, SampleData{1500, 300}, SampleData{1500, 400}, SampleData{300, 400}};
  box.text = TextBox{text, 40.0f, FontFamily::Sans, 0.0f};
  page.strokes.push_back(box);
  StrokeData ink;
  ink.id = 2;
  ink.color = colour;
  ink.width = 60.0f;
  for (int i = 0; i <= 20; ++i) ink.samples.push_back(SampleData{300.0f + 70.0f * i, 1500.0f, 1.0f, 0.01 * i});
  page.strokes.push_back(ink);
  return page;
}

// `modified_at` decides which notebook the start opens (the newest); equal times would leave it
// to the order the file system lists folders in, which tmpfs and ext4 do not share.
void write_notebook(const fs::path& dir, const std::string& title, const PageData& second, int modified_at) {
  fs::create_directories(dir);
  test::write_file(dir / "manifest.json", R"({"format_version":9,"id":")" + dir.filename().string() +
                                              R"(","title":")" + title + R"(","created_at":1,"modified_at":)" +
                                              std::to_string(modified_at) + R"(,"current_page_index":0,)"
                                              R"("next_stroke_id":10,"next_page_id":3,"pages":[{"id":1},{"id":2}]})");
  PageData first;
  first.format_version = 10;
  first.id = 1;
  test::write_file(page_file_path(dir, 1), serialize_page(first));
  test::write_file(page_file_path(dir, 2), serialize_page(second));
}

class SearchOnXvfb : public NotebookSession {
 protected:
  fs::path root() const { return dir / "data" / "tavrin" / "notebooks"; }

  bool shows(const std::function<bool(const std::string&)>& pred) { return screen_within(60s, pred); }
  static bool focused(const std::string& s) { return focus_outline_at(s, kFieldEdge); }
  // Pixels of the query field that differ between two shots.
  static int field_change(const std::string& a, const std::string& b) {
    int n = 0;
    for (uint32_t y = 158; y < 181; ++y) {
      for (uint32_t x = 468; x < 900; ++x) n += pixel(a, kWidth, x, y) != pixel(b, kWidth, x, y);
    }
    return n;
  }
  static bool hit_listed(const std::string& s) { return pixel(s, kWidth, kHitCorner.x, kHitCorner.y) != kWindowFill; }
  // The first hit button's pixels.
  static std::string hit_region(const std::string& s) {
    std::string out;
    for (uint32_t y = 250; y < 286; ++y) out.append(s, (y * kWidth + 470) * 3, (900 - 470) * 3);
    return out;
  }
  // Pixels of the page stroke's colour in the lower half of the canvas.
  static int coloured(const std::string& s, bool red) {
    int n = 0;
    for (uint32_t y = 420; y < 800; y += 2) {
      for (uint32_t x = 300; x < 1000; x += 2) {
        const Rgb p = pixel(s, kWidth, x, y);
        n += red ? (p[0] > 180 && p[1] < 80 && p[2] < 80) : (p[2] > 180 && p[0] < 80 && p[1] < 120);
      }
    }
    return n;
  }
};

TEST_F(SearchOnXvfb, AWordIsFoundAndItsHitOpensItsPageInThisAndAnotherNotebook) {
  write_notebook(root() / "default", "Heft", marked_page(2, "Das Zielwort steht hier", Rgba{0, 0, 1, 1}), 3);
  write_notebook(root() / "zweites", "Zweites Heft", marked_page(2, "Ein Fernziel dort", Rgba{1, 0, 0, 1}), 2);
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(shows([](const std::string& s) { return page_shown(s) && coloured(s, false) == 0; }));

  ASSERT_TRUE(key("ctrl+f"));
  ASSERT_TRUE(shows(focused)) << "the search field did not take the keyboard";
  ASSERT_TRUE(type("zielwort"));
  // The list follows the typed word letter by letter: the hit is clicked once it stands still.
  std::string listed;
  ASSERT_TRUE(shows([&](const std::string& s) {
    const bool settled = hit_listed(s) && !listed.empty() && hit_region(s) == hit_region(listed);
    listed = s;
    return settled;
  })) << "no hit listed";
  ASSERT_TRUE(click_at(kFirstHit));
  ASSERT_TRUE(shows([](const std::string& s) { return coloured(s, false) > 200; }))
      << "not on the hit's page; screenshot " << keep_last_shot("search_hit");

  // Reopened, the window shows the last search; the other scope and a new word.
  ASSERT_TRUE(key("ctrl+f"));
  ASSERT_TRUE(shows(focused));
  ASSERT_TRUE(shows(hit_listed));
  ASSERT_TRUE(click_at(kAllNotebooks));
  // The button took the keyboard from the field: a click gives it back, as a user does. Each
  // step waits for its frame, so that Ctrl+A meets the field it selects in.
  ASSERT_TRUE(shows([](const std::string& s) { return !focused(s); })) << "the scope button left the field the keyboard";
  ASSERT_TRUE(click_at(kFieldInside));
  ASSERT_TRUE(shows(focused));
  // Ctrl+A marks the old word (more pixels change than a blinking caret does); typing replaces it.
  const std::string unmarked = *last_shot;
  ASSERT_TRUE(key("ctrl+a"));
  ASSERT_TRUE(shows([&](const std::string& s) { return field_change(unmarked, s) > 300; }))
      << "Ctrl+A marked nothing in the field";
  ASSERT_TRUE(type("fernziel"));
  // Typing is over once xdotool returns: the list settles on the other notebook's hit.
  std::string last;
  ASSERT_TRUE(shows([&](const std::string& s) {
    const bool settled = !last.empty() && hit_region(s) == hit_region(last) && hit_region(s) != hit_region(listed);
    last = s;
    return settled && hit_listed(s);
  })) << "the other notebook's hit is not listed";
  ASSERT_TRUE(click_at(kFirstHit));
  ASSERT_TRUE(shows([](const std::string& s) { return coloured(s, true) > 200; }))
      << "the other notebook's page is not shown";
  ASSERT_TRUE(shows([](const std::string& s) { return coloured(s, false) == 0; }));
}

// Hebrew typed into the search field with its keyboard layout reads right to left there: the
// full stop typed last stands at the word's left end, low. The caret follows the screen: two
// steps of the right arrow from the end of a word take it back over its last two letters, and a
// letter typed there goes between them in the query, which then finds the page holding the word.
TEST_F(SearchOnXvfb, HebrewTypedIntoTheFieldIsShownRightToLeftAndEditedWhereTheCaretShows) {
  write_notebook(root() / "default", "Heft", marked_page(2, "שלהום", Rgba{0, 0, 1, 1}), 2);
  const auto layout = [&](const char* name) {
    return capture("DISPLAY=" + display_name + " setxkbmap " + name + " 2>&1").has_value();
  };
  ASSERT_TRUE(layout("us"));
  ASSERT_NO_FATAL_FAILURE(launch(env()));
  ASSERT_TRUE(shows([](const std::string& s) { return page_shown(s) && coloured(s, false) == 0; }));
  ASSERT_TRUE(key("ctrl+f"));
  ASSERT_TRUE(shows(focused)) << "the search field did not take the keyboard";
  ASSERT_TRUE(layout("il"));
  ASSERT_TRUE(key("--delay 40 hebrew_shin hebrew_lamed hebrew_waw hebrew_finalmem period Home"));
  ASSERT_TRUE(layout("us"));

  // The field's text is light on its dark fill; its outline is no text.
  struct Ink {
    uint32_t x0 = 900, y0 = 181, x1 = 0, y1 = 0;
    int pixels = 0;
  };
  const auto ink = [](const std::string& s, uint32_t x_from, uint32_t x_to) {
    Ink b;
    for (uint32_t y = 158; y < 181; ++y) {
      for (uint32_t x = x_from; x <= x_to; ++x) {
        const Rgb c = pixel(s, kWidth, x, y);
        if (c[0] + c[1] + c[2] < 3 * 150 || (c[2] > 150 && c[2] > c[0] + 50)) continue;
        ++b.pixels;
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
    }
    return b;
  };
  Ink word, left;
  const bool drawn = shows([&](const std::string& s) {
    word = ink(s, 472, 896);
    if (word.pixels < 50 || word.x1 - word.x0 < 30) return false;
    // The leftmost tenth of the word holds only the full stop, in the lower third.
    left = ink(s, word.x0, word.x0 + (word.x1 - word.x0) / 10);
    return left.pixels > 0 && left.y0 > word.y0 + (word.y1 - word.y0) * 2 / 3;
  });
  keep_png("search-hebrew.png");
  EXPECT_TRUE(drawn) << "the full stop is not at the word's left end: " << left.y0 << " in " << word.y0 << ".."
                     << word.y1 << ", word " << word.x0 << ".." << word.x1;

  // A new query over the old one: the word, the caret back over two letters, a letter there.
  ASSERT_TRUE(key("ctrl+a"));
  ASSERT_TRUE(layout("il"));
  ASSERT_TRUE(key("--delay 40 hebrew_shin hebrew_lamed hebrew_waw hebrew_finalmem Right Right hebrew_he"));
  ASSERT_TRUE(layout("us"));
  // A hit's button, lighter than the window, stands where "Keine Treffer gefunden." leaves the
  // window's fill.
  EXPECT_TRUE(shows([](const std::string& s) {
    const Rgb c = pixel(s, kWidth, kFirstHit.x, kFirstHit.y);
    return c[0] + c[1] + c[2] > 3 * 45;
  })) << "the query does not find the page holding its word";
}

}  // namespace
}  // namespace tavrin
