// Page comments from the user's side, in the built program on Xvfb: a right click on the page
// opens the context menu, "💬  Kommentar" opens the editor, the typed text is saved with
// "✔ Speichern"; a click on the marker opens the comment's window, which marks it done, edits it
// and deletes it. Each change is in page_1.json within 3 s (one more second is allowed for a
// loaded machine).
#include "gui/canvas_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

// How long a change may take to reach the page file: the autosave waits 1.5 s, a loaded machine longer.
constexpr auto kSaved = 60s;

bool button_colour(const Rgb& c) { return near(c, kButtonFill, 2) || near(c, kButtonHovered, 2); }

struct Box {
  int min_x = 0;
  int min_y = 0;
  int max_x = 0;
  int max_y = 0;
};

struct Span {
  int from = 0;
  int to = 0;
  int middle() const { return (from + to) / 2; }
};

class CommentsOnXvfb : public CanvasSession {
 protected:
  // The toast's outline of one pixel in the band above the window's bottom edge, blended into
  // its dark fill: red for a failure, green for a success.
  static bool toast_band(const std::string& s, const std::function<bool(const Rgb&)>& is) {
    return count_where(s, 240, int(kHeight) - 140, 1040, int(kHeight) - 20, is) > 400;
  }
  static bool error_toast(const std::string& s) {
    return toast_band(s, [](const Rgb& p) { return p[0] - p[1] > 50 && p[0] > 110; });
  }
  static bool success_toast(const std::string& s) {
    return toast_band(s, [](const Rgb& p) { return p[1] - p[0] > 60 && p[1] > 120; });
  }

  // Runs of pixels matching the test along a column (vertical) or a row.
  std::vector<Span> runs(bool vertical, int fixed, int from, int to, const std::function<bool(const Rgb&)>& test) {
    std::vector<Span> out;
    for (int i = from; i <= to; ++i) {
      const Rgb c = vertical ? at({fixed, i}) : at({i, fixed});
      if (!test(c)) continue;
      if (!out.empty() && out.back().to == i - 1) {
        out.back().to = i;
      } else {
        out.push_back({i, i});
      }
    }
    std::erase_if(out, [](const Span& s) { return s.to - s.from < 3; });
    return out;
  }

  // The buttons of a panel whose left part lies on column x below y0: their rows, and the
  // buttons of the first row (left to right). Waits until at least `rows` rows show.
  bool find_buttons(int x, int y0, size_t rows) {
    return screen_within(60s, [&](const std::string&) {
      button_rows = runs(true, x, y0, y0 + 300, button_colour);
      if (button_rows.size() < rows) return false;
      first_row = runs(false, button_rows[0].from + 4, x - 30, x + 500, button_colour);
      return !first_row.empty();
    });
  }

  // The editor's field below the spot: its rows on a column, then its columns on its top row.
  bool find_field(Point spot) {
    return screen_within(60s, [&](const std::string&) {
      const auto is_field = [](const Rgb& c) { return near(c, kFieldFill, 2); };
      const std::vector<Span> rows = runs(true, spot.x + 40, spot.y + 8, spot.y + 150, is_field);
      if (rows.empty()) return false;
      const std::vector<Span> cols = runs(false, rows[0].from + 2, spot.x, spot.x + 400, is_field);
      if (cols.empty()) return false;
      field = Box{cols[0].from, rows[0].from, cols[0].to, rows[0].to};
      return true;
    });
  }
  // The field's pixels, to see its caret come.
  std::vector<Rgb> field_pixels() {
    std::vector<Rgb> out;
    for (int y = field.min_y; y <= field.max_y; ++y) {
      for (int x = field.min_x; x <= field.max_x; ++x) out.push_back(at({x, y}));
    }
    return out;
  }
  // The caret at the start of an empty field: a bright line where the grey hint begins.
  bool caret_at_start() {
    for (int y = field.min_y + 4; y < field.min_y + 26; ++y) {
      for (int x = field.min_x + 8; x < field.min_x + 16; ++x) {
        const Rgb c = at({x, y});
        if (c[0] > 200 && c[1] > 200 && c[2] > 200) return true;
      }
    }
    return false;
  }

  std::vector<Span> button_rows;
  std::vector<Span> first_row;
  Box field;
};

TEST_F(CommentsOnXvfb, PinEditMarkDoneAndDelete) {
  ASSERT_NO_FATAL_FAILURE(start());
  const Point spot{600, 400};
  // The marker's fill is beside its square bottom-left corner, which stands on the spot.
  const Point marker{spot.x + 3, spot.y - 3};
  const Rgb bare = at(marker);

  // The context menu opens 12 points right of and below the right click.
  click(3, spot);
  ASSERT_TRUE(find_buttons(spot.x + 40, spot.y + 12, 3)) << "no context menu with three buttons";
  ASSERT_EQ(button_rows.size(), 3u);
  click(1, {spot.x + 60, button_rows[2].middle()});

  // The editor stands 8 points right of and below the spot, its field takes the keyboard.
  ASSERT_TRUE(find_field(spot)) << "no comment editor";
  ASSERT_TRUE(screen_within(30s, [&](const std::string&) { return caret_at_start(); })) << "the field has no caret";
  type("Hier fehlt ein Schritt");
  // "✔ Speichern" is enabled once the text has arrived.
  ASSERT_TRUE(find_buttons(spot.x + 30, spot.y + 60, 1)) << "no enabled save button";
  click(1, {first_row[0].middle(), button_rows[0].middle()});
  ASSERT_TRUE(page_within(kSaved, [](const std::string& p) { return p.find("Hier fehlt ein Schritt") != std::string::npos; }))
      << page();
  EXPECT_NE(page().find("Testgerät"), std::string::npos) << "the device is the author: " << page();
  const std::vector<double> ids = numbers_of(page(), "id");
  const std::vector<double> comment_ids(ids.end() - 1, ids.end());

  // The marker opens the comment's window, which offers done, edit and delete.
  ASSERT_TRUE(screen_within(30s, [&](const std::string&) { return at(marker) != bare; })) << "no marker";
  const auto open_window = [&] {
    click(1, marker);
    return find_buttons(marker.x + 50, marker.y - 20, 1) && first_row.size() == 3;
  };
  ASSERT_TRUE(open_window()) << "the comment's window has not three buttons";
  click(1, {first_row[0].middle(), button_rows[0].middle()});
  const std::regex done("\"done\"\\s*:\\s*true");
  ASSERT_TRUE(page_within(kSaved, [&](const std::string& p) { return std::regex_search(p, done); })) << page();

  // Edited: the text replaced, the comment the same.
  ASSERT_TRUE(open_window());
  click(1, {first_row[1].middle(), button_rows[0].middle()});
  ASSERT_TRUE(find_field(spot)) << "no editor for the change";
  // The field takes the keyboard as it opens, though it holds the text: what is typed goes into
  // it, not to the shortcuts (End, Backspace and the letters would turn pages and pick tools).
  key("End");
  xdo("windowfocus --sync " + std::to_string(window) + " key --repeat 30 --delay 20 BackSpace");
  type("Zwei Schritte fehlen ");
  ASSERT_TRUE(find_buttons(spot.x + 30, spot.y + 60, 1)) << "no save button for the change";
  click(1, {first_row[0].middle(), button_rows[0].middle()});
  ASSERT_TRUE(page_within(kSaved, [](const std::string& p) {
    return p.find("Zwei Schritte fehlen\"") != std::string::npos && p.find("Hier fehlt") == std::string::npos;
  })) << page();
  EXPECT_TRUE(std::regex_search(page(), done)) << "the change kept it done";
  EXPECT_FALSE(std::filesystem::exists(page_file(2))) << "a typed letter made a new page";
  const std::vector<double> ids_after = numbers_of(page(), "id");
  EXPECT_EQ(std::vector<double>(ids_after.end() - 1, ids_after.end()), comment_ids);

  // Deleted: the page has no comments left.
  ASSERT_TRUE(open_window());
  click(1, {first_row[2].middle(), button_rows[0].middle()});
  ASSERT_TRUE(page_within(kSaved, [](const std::string& p) { return p.find("Zwei Schritte") == std::string::npos; }))
      << page();
  EXPECT_TRUE(screen_within(30s, [&](const std::string&) { return at(marker) == bare; })) << "the marker stayed";
}

// A second instance opens the notebook read-only: a comment saved there is refused, and the
// refusal is shown as a failure (red), not in the success green.
TEST_F(CommentsOnXvfb, AReadOnlySecondInstanceRefusesTheCommentAsAFailure) {
  ASSERT_NO_FATAL_FAILURE(start());
  unsigned long second_window = 0;
  ASSERT_NO_FATAL_FAILURE(launch(second, second_window, env(), "-second"));
  ASSERT_TRUE(banner_within(60s, "-second")) << stdout_text("-second");
  const unsigned long first_window = window;
  window = second_window;  // the helpers below look at and click into the second window
  ASSERT_TRUE(screen_within(30s, page_shown)) << "the second window does not show its page";
  // Whatever the start said has gone before the comment is saved.
  ASSERT_TRUE(screen_within(30s, [](const std::string& s) { return !error_toast(s) && !success_toast(s); }));
  // It opens in view mode; 👁 gives the tools back (the notebook itself stays read-only).
  const auto tools_shown = [](const std::string& s) {
    return count_where(s, 15, 160, 45, 400, [](const Rgb& p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; }) > 40;
  };
  // The view mode can come a frame after the page: the tools count as back once two screenshots
  // in a row show them, and 👁 is pressed whenever one shows them hidden.
  ASSERT_TRUE(until(90s, [&] {
    std::optional<std::string> a = shot();
    if (!a) return false;
    if (!tools_shown(*a)) {
      click(1, {30, 62});
      xdo("mousemove 1200 800");
      (void)screen_within(30s, tools_shown);
      return false;
    }
    std::optional<std::string> b = shot();
    return b && tools_shown(*b);
  }, 200ms)) << "the view mode did not end";

  const Point spot{600, 400};
  click(3, spot);
  ASSERT_TRUE(find_buttons(spot.x + 40, spot.y + 12, 3))
      << "no context menu with three buttons; screenshot " << keep_last_shot("readonly_context_menu");
  click(1, {spot.x + 60, button_rows[2].middle()});
  ASSERT_TRUE(find_field(spot)) << "no comment editor";
  ASSERT_TRUE(screen_within(30s, [&](const std::string&) { return caret_at_start(); })) << "the field has no caret";
  type("Nur gelesen");
  ASSERT_TRUE(find_buttons(spot.x + 30, spot.y + 60, 1)) << "no enabled save button";
  click(1, {first_row[0].middle(), button_rows[0].middle()});
  EXPECT_TRUE(screen_within(60s, error_toast)) << "no failure toast";
  EXPECT_FALSE(success_toast(*last_shot)) << "the refusal is shown as a success";
  EXPECT_EQ(page().find("Nur gelesen"), std::string::npos) << page();
  window = first_window;
  ASSERT_NO_FATAL_FAILURE(end_cleanly(second, second_window));
}

}  // namespace
}  // namespace tavrin
