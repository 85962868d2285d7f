// A text box typed as a user would, in the built program on Xvfb: the text tool (T), a click on
// the zoomed-in page, a line with an inline fraction typed into the editor, Escape. The editor
// shows its caret right after the click, before any key, and the first key typed then is in the
// text. The page file holds the text, the screen shows the fraction typeset (a bar with a digit
// above and below, narrower than the typed source), and after a restart the page shows it again.
// A word typed in the same moment as the click that opens a box reaches that box whole.
#include <functional>
#include <optional>

#include "gui/notebook_session.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;
using namespace gui_test;

// A rectangle of window pixels, its edges included.
struct Area {
  uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

constexpr Area kAroundClick{340, 200, 939, 649};

bool dark(const Rgb& c) { return c[0] + c[1] + c[2] < 3 * 180; }
// The editor's outline is the accent blue.
bool bluish(const Rgb& c) { return c[2] > 150 && c[2] > c[0] + 50; }

struct InkBox {
  uint32_t x0 = kAroundClick.x1, y0 = kAroundClick.y1, x1 = 0, y1 = 0;
  int pixels = 0;
  int longest_run = 0;  // the longest horizontal run of ink pixels
};

class TextBoxOnXvfb : public NotebookSession {
 protected:
  // The rectangle the editor's outline spans: bluish now and not in `before`, around the click.
  static std::optional<Area> outline(const std::string& now, const std::string& before) {
    std::optional<Area> o;
    for (uint32_t y = kAroundClick.y0; y <= kAroundClick.y1; ++y) {
      for (uint32_t x = kAroundClick.x0; x <= kAroundClick.x1; ++x) {
        if (!bluish(pixel(now, kWidth, x, y)) || bluish(pixel(before, kWidth, x, y))) continue;
        if (!o) o = Area{x, y, x, y};
        o->x0 = std::min(o->x0, x);
        o->y0 = std::min(o->y0, y);
        o->x1 = std::max(o->x1, x);
        o->y1 = std::max(o->y1, y);
      }
    }
    return o;
  }

  // Pixels dark now and not in `before`, in `within`; the editor's outline is no ink.
  static InkBox ink(const std::string& now, const std::string& before, const Area& within = kAroundClick) {
    InkBox box;
    for (uint32_t y = within.y0; y <= within.y1; ++y) {
      int run = 0;
      for (uint32_t x = within.x0; x <= within.x1; ++x) {
        const Rgb c = pixel(now, kWidth, x, y);
        const bool new_ink = dark(c) && !bluish(c) && !dark(pixel(before, kWidth, x, y));
        run = new_ink ? run + 1 : 0;
        box.longest_run = std::max(box.longest_run, run);
        if (!new_ink) continue;
        ++box.pixels;
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
    }
    return box;
  }

  // Typeset: taller than wide (numerator over denominator), with a bar across most of it.
  static bool typeset_fraction(const InkBox& b) {
    if (b.pixels < 50) return false;
    const uint32_t w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
    return h > w && b.longest_run * 10 >= static_cast<int>(w) * 7;
  }

  void start() {
    ASSERT_NO_FATAL_FAILURE(launch(env()));
    ASSERT_TRUE(screen_within(60s, page_shown)) << "the page is not on the screen";
    // Zoomed in, so that the fraction is many pixels tall; the view is the same at each start.
    std::string presses;
    for (int i = 0; i < 10; ++i) presses += " ctrl+equal";
    key(presses);
  }

  // Waits until the zoomed view settles (two screenshots in a row agree) and gives that picture.
  bool settled_screen(std::string& before) {
    return screen_within(30s, [&](const std::string& s) {
      const bool same = s == before;
      before = s;
      return same && page_shown(s);
    });
  }
};

TEST_F(TextBoxOnXvfb, TypedFractionIsSavedTypesetAndShownAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string before;
  ASSERT_TRUE(settled_screen(before));

  key("t");
  // X delivers the key before the click, so the click meets the text tool.
  const Point click{640, 400};
  move_to(window, click);
  xdo("click --window " + std::to_string(window) + " 1");
  // The editor opens with its blue outline and, before any key, shows its caret inside it: the
  // field has the keyboard already. The caret blinks; it is shown 0.8 s of every 1.2 s.
  std::optional<Area> box;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    box = outline(s, before);
    return box && ink(s, before, *box).pixels >= 5;
  })) << "no caret in the editor after the click (" << (box ? "outline" : "no outline")
       << " shown); stderr: " << stderr_text();

  // Key by key with their key symbols, to the focused window (not as sent events): xdotool's
  // "type" remaps keys for symbols, which the program may read after the mapping changed back.
  // The first key, typed right after the caret appeared, must give its character.
  key("--delay 40 dollar backslash f r a c braceleft 1 braceright braceleft 2 braceright dollar");
  // The editor shows the source as typed: a wide line.
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    const InkBox b = ink(s, before);
    return b.pixels > 0 && b.x1 - b.x0 > 200;
  })) << "the typed source is not in the editor";
  key("Escape");

  ASSERT_TRUE(page_within(30s, [](const std::string& p) { return p.find("$\\\\frac{1}{2}$") != std::string::npos; }))
      << "the page file lacks the text after 30 s: " << page();
  InkBox shown;
  EXPECT_TRUE(screen_within(30s, [&](const std::string& s) {
    shown = ink(s, before);
    return typeset_fraction(shown);
  })) << "not typeset on the screen: ink " << shown.x0 << "," << shown.y0 << " .. " << shown.x1 << "," << shown.y1
      << ", longest run " << shown.longest_run;

  key("ctrl+q");
  ASSERT_TRUE(app.wait_for(60s)) << "the program did not end after Ctrl+Q";
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(screen_within(60s, [&](const std::string& s) {
    shown = ink(s, before);
    return typeset_fraction(shown);
  })) << "not shown after the restart: ink " << shown.x0 << "," << shown.y0 << " .. " << shown.x1 << "," << shown.y1;
  EXPECT_NE(page().find("$\\\\frac{1}{2}$"), std::string::npos);
}

// A click opens a box and a word follows at once, as a fast typist's hand does: the keys come
// before the box's field has the keyboard, and every one of them must reach it, in order. Twice:
// the first box of the run, and one after a box was finished (no field has wanted text since).
TEST_F(TextBoxOnXvfb, KeysTypedAtOnceAfterTheClickAllReachTheNewBox) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string before;
  ASSERT_TRUE(settled_screen(before));
  key("t");

  struct Typed {
    Point click;
    const char* word;
  };
  const Typed typed[] = {{{640, 330}, "tastatur"}, {{640, 560}, "wolkenbruch"}};
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.word);
    // Click and keys in one xdotool run, with no wait between them.
    ASSERT_TRUE(xdo("mousemove --window " + std::to_string(window) + " " + std::to_string(t.click.x) + " " +
                    std::to_string(t.click.y) + " click 1 type --delay 12 " + t.word));
    // The field has the keyboard once its caret or text shows; Escape then comes after every key
    // the field was given.
    std::optional<Area> box;
    ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
      box = outline(s, before);
      return box && ink(s, before, *box).pixels >= 5;
    })) << "the editor shows no caret; stderr: " << stderr_text();
    key("Escape");
    const std::string saved = std::string("\"content\":\"") + t.word + "\"";
    EXPECT_TRUE(page_within(30s, [&](const std::string& p) { return p.find(saved) != std::string::npos; }))
        << "the page file lacks " << saved << ": " << page();
    // The finished box is part of the page the next box is compared with.
    std::string last;
    ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
      const bool same = s == last;
      last = s;
      return same && !outline(s, before);
    }));
    before = last;
  }
}

// A frame that comes late (a busy machine) gets the text tool's key and the click that opens a
// box at once: the box opens after the key and does not take it as text. The program is stopped
// while both are sent.
TEST_F(TextBoxOnXvfb, TheToolKeyBeforeALateClickIsNotTypedIntoTheBox) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string before;
  ASSERT_TRUE(settled_screen(before));
  ASSERT_EQ(kill(app.pid, SIGSTOP), 0);
  const bool sent = key("t") && xdo("mousemove --window " + std::to_string(window) + " 640 400 click 1");
  ASSERT_EQ(kill(app.pid, SIGCONT), 0);
  ASSERT_TRUE(sent);
  std::optional<Area> box;
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) {
    box = outline(s, before);
    return box && ink(s, before, *box).pixels >= 5;
  })) << "no caret in the editor after the click; stderr: " << stderr_text();
  key("--delay 40 w o l k e");
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) { return ink(s, before).x1 - ink(s, before).x0 > 60; }))
      << "the word is not in the editor";
  key("Escape");
  EXPECT_TRUE(page_within(60s, [](const std::string& p) { return p.find("\"content\":\"") != std::string::npos; }))
      << page();
  EXPECT_NE(page().find("\"content\":\"wolke\""), std::string::npos) << "the box holds more than the word: " << page();
}

// The same late frame with a word typed right after the click: the click waits for the tool's
// key, and the word, sent after the click, waits for the box the click opens and is its text.
TEST_F(TextBoxOnXvfb, KeysTypedAfterALateClickGoToTheBoxItOpens) {
  ASSERT_NO_FATAL_FAILURE(start());
  std::string before;
  ASSERT_TRUE(settled_screen(before));
  ASSERT_EQ(kill(app.pid, SIGSTOP), 0);
  const bool sent = key("t") && xdo("mousemove --window " + std::to_string(window) + " 640 400 click 1") &&
                    key("w o l k e");
  ASSERT_EQ(kill(app.pid, SIGCONT), 0);
  ASSERT_TRUE(sent);
  ASSERT_TRUE(screen_within(60s, [&](const std::string& s) {
    const std::optional<Area> box = outline(s, before);
    return box && ink(s, before).x1 - ink(s, before).x0 > 60;
  })) << "the word is not in the editor; stderr: " << stderr_text();
  key("Escape");
  EXPECT_TRUE(page_within(60s, [](const std::string& p) { return p.find("\"content\":\"") != std::string::npos; }))
      << page();
  EXPECT_NE(page().find("\"content\":\"wolke\""), std::string::npos) << page();
}

// Hebrew and Arabic typed into text boxes, each with its keyboard layout: the page file keeps
// the characters in the order typed, and the page draws them as a reader reads them. The Hebrew
// word's full stop, typed last, stands at the left end of the word, low; the three Arabic behs
// are joined into one line along the baseline (three unjoined ones are three separate bowls).
TEST_F(TextBoxOnXvfb, HebrewAndArabicTypedIntoBoxesAreSavedInOrderAndDrawnRightToLeftAndJoined) {
  const auto layout = [&](const char* name) {
    return capture("DISPLAY=" + display_name + " setxkbmap " + name + " 2>&1").has_value();
  };
  struct Typed {
    const char* layout;
    const char* keys;
    const char* content;  // as the page file holds it
    Point click;
  };
  const Typed typed[] = {
      {"il", "hebrew_shin hebrew_lamed hebrew_waw hebrew_finalmem period", "שלום.", {560, 330}},
      {"ara", "Arabic_beh Arabic_beh Arabic_beh", "ببب", {560, 560}},
  };
  for (const Typed& t : typed) {
    SCOPED_TRACE(t.layout);
    // The tool key and the shortcuts on the Latin layout, the word on its own.
    ASSERT_TRUE(layout("us"));
    ASSERT_NO_FATAL_FAILURE(start());
    std::string before;
    ASSERT_TRUE(settled_screen(before));
    key("t");
    move_to(window, t.click);
    xdo("click --window " + std::to_string(window) + " 1");
    std::optional<Area> box;
    ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
      box = outline(s, before);
      return box && ink(s, before, *box).pixels >= 5;
    })) << "no caret in the editor after the click; stderr: " << stderr_text();
    ASSERT_TRUE(layout(t.layout));
    key(std::string("--delay 40 ") + t.keys);
    ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
      const InkBox b = ink(s, before);
      return b.pixels > 0 && b.x1 - b.x0 > 40;
    })) << "the typed word is not in the editor";
    key("Escape");
    ASSERT_TRUE(layout("us"));
    const std::string saved = std::string("\"content\":\"") + t.content + "\"";
    ASSERT_TRUE(page_within(30s, [&](const std::string& p) { return p.find(saved) != std::string::npos; }))
        << "the page file lacks " << saved << ": " << page();
    // The finished box as the page draws it, the editor gone.
    std::string last;
    ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
      const bool same = s == last;
      last = s;
      return same && !outline(s, before);
    }));
    const Area near{t.click.x > 100 ? t.click.x - 100 : 0, t.click.y - 60, t.click.x + 500, t.click.y + 120};
    const InkBox word = ink(last, before, near);
    keep_png(std::string("text-box-") + t.layout + ".png");
    ASSERT_GT(word.pixels, 50) << "the word is not drawn";
    const uint32_t w = word.x1 - word.x0 + 1, h = word.y1 - word.y0 + 1;
    if (std::string_view(t.layout) == "il") {
      // The leftmost tenth of the word holds only the full stop, in the lower third.
      const InkBox left = ink(last, before, Area{word.x0, word.y0, word.x0 + w / 10, word.y1});
      EXPECT_GT(left.pixels, 0);
      EXPECT_GT(left.y0, word.y0 + h * 2 / 3) << "the full stop is not at the left end: " << left.y0 << " in "
                                              << word.y0 << ".." << word.y1;
    } else {
      EXPECT_GE(word.longest_run * 10, static_cast<int>(w) * 7)
          << "the letters are not joined: longest run " << word.longest_run << " of " << w;
    }
    key("ctrl+q");
    ASSERT_TRUE(app.wait_for(60s)) << "the program did not end after Ctrl+Q";
  }
}

// In the editor a Hebrew word runs from right to left, and so does its caret: after the word is
// typed the caret stands at its left end, two steps of the right arrow take it back over the
// last two letters, and a letter typed there goes between them and the first two.
TEST_F(TextBoxOnXvfb, ArrowKeysMoveTheCaretInTheVisualOrderOfAHebrewWord) {
  const auto layout = [&](const char* name) {
    return capture("DISPLAY=" + display_name + " setxkbmap " + name + " 2>&1").has_value();
  };
  ASSERT_TRUE(layout("us"));
  ASSERT_NO_FATAL_FAILURE(start());
  std::string before;
  ASSERT_TRUE(settled_screen(before));
  key("t");
  move_to(window, Point{560, 330});
  xdo("click --window " + std::to_string(window) + " 1");
  std::optional<Area> box;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    box = outline(s, before);
    return box && ink(s, before, *box).pixels >= 5;
  })) << "no caret in the editor after the click; stderr: " << stderr_text();
  ASSERT_TRUE(layout("il"));
  key("--delay 40 hebrew_shin hebrew_lamed hebrew_waw hebrew_finalmem Right Right hebrew_he");
  ASSERT_TRUE(layout("us"));
  EXPECT_TRUE(screen_within(30s, [&](const std::string& s) { return ink(s, before).x1 - ink(s, before).x0 > 40; }))
      << "the word is not in the editor";
  key("Escape");
  const std::string saved = "\"content\":\"שלהום\"";
  EXPECT_TRUE(page_within(30s, [&](const std::string& p) { return p.find(saved) != std::string::npos; }))
      << "the page file lacks " << saved << ": " << page();
}

// Up goes to what stands above the caret on the screen: after a Hebrew word typed under a Latin
// line the caret stands at the word's left end, and Up takes it to the start of the Latin line
// above, not to the column its stored position would give (the end of that line).
TEST_F(TextBoxOnXvfb, UpGoesToWhatStandsAboveOnTheScreen) {
  const auto layout = [&](const char* name) {
    return capture("DISPLAY=" + display_name + " setxkbmap " + name + " 2>&1").has_value();
  };
  ASSERT_TRUE(layout("us"));
  ASSERT_NO_FATAL_FAILURE(start());
  std::string before;
  ASSERT_TRUE(settled_screen(before));
  key("t");
  move_to(window, Point{560, 330});
  xdo("click --window " + std::to_string(window) + " 1");
  std::optional<Area> box;
  ASSERT_TRUE(screen_within(30s, [&](const std::string& s) {
    box = outline(s, before);
    return box && ink(s, before, *box).pixels >= 5;
  })) << "no caret in the editor after the click; stderr: " << stderr_text();
  key("--delay 40 a b Return");
  ASSERT_TRUE(layout("il"));
  key("--delay 40 hebrew_shin hebrew_lamed hebrew_waw hebrew_finalmem Up");
  ASSERT_TRUE(layout("us"));
  key("--delay 40 x");
  EXPECT_TRUE(screen_within(30s, [&](const std::string& s) { return ink(s, before).x1 - ink(s, before).x0 > 40; }))
      << "the text is not in the editor";
  key("Escape");
  const std::string saved = "\"content\":\"xab\\nשלום\"";
  EXPECT_TRUE(page_within(30s, [&](const std::string& p) { return p.find(saved) != std::string::npos; }))
      << "the page file lacks " << saved << ": " << page();
}

}  // namespace
}  // namespace tavrin
