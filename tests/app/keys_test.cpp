/*
 * Feeds key presses to the handler against a whole application state and checks who takes them
 * when several could. With Escape the quit dialog comes first, then the six transient panels, then
 * the selection; an open text box keeps letters and Delete from the shortcuts. Each test builds
 * its own AppFixture, sends keys through press and reads the page, selection, tool or toast
 * afterwards. Strokes are told apart by id, with two_strokes supplying 1 and 2.
 */
#include "app/keys.h"

#include <gtest/gtest.h>

#include "app/app_fixture.h"
#include "interface/tool_style.h"

namespace tavrin {
namespace {

using test::AppFixture;
using test::two_strokes;

KeyPress named(NamedKey k) { return KeyPress{k, ""}; }
KeyPress chr(const char* text) { return KeyPress{NamedKey::None, text}; }

// The handler reads Control from the state, so it is set just for this call and cleared again, or
// the next plain letter would count as a shortcut with Control. Each key sent this way must be
// reported as Done, even one that changes nothing.
void press(AppFixture& f, const KeyPress& key, bool ctrl = false) {
  f.state.input.modifiers.control = ctrl;
  EXPECT_EQ(handle_key_press(f.state, key, true), KeyOutcome::Done);
  f.state.input.modifiers.control = false;
}

TEST(KeysWithASelection, EscapeClearsItOnceThePanelsAreClosed) {
  AppFixture f(two_strokes());
  f.select({1});
  f.state.ui.panels.pen_panel_open = true;
  press(f, named(NamedKey::Escape));
  EXPECT_FALSE(f.state.ui.panels.pen_panel_open);
  EXPECT_EQ(f.state.editing.selection.ids.size(), 1u);
  press(f, named(NamedKey::Escape));
  EXPECT_TRUE(f.state.editing.selection.ids.empty());
  EXPECT_EQ(f.page().strokes.size(), 2u);
}

TEST(KeysWithASelection, DeleteAndBackspaceRemoveItAndNothingWithoutOne) {
  for (const NamedKey key : {NamedKey::Delete, NamedKey::Backspace}) {
    AppFixture f(two_strokes());
    // Nothing is selected yet, so both strokes must survive; then, with 2 selected, the same key
    // leaves only 1.
    press(f, named(key));
    EXPECT_EQ(f.page().strokes.size(), 2u);
    f.select({2});
    press(f, named(key));
    EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1}));
    EXPECT_EQ(f.toast(), "1 Objekt(e) gelöscht");
  }
}

TEST(KeysWithASelection, ColourKeysRecolourItAndLeaveTheTool) {
  struct Case {
    const char* key;
    Rgba colour;
    const char* toast;
  };
  const Case cases[] = {
      {"b", kKeyBlack, "Auswahl auf Schwarz umgefärbt"},
      {"U", kKeyBlue, "Auswahl auf Blau umgefärbt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    AppFixture f({test::ink(1, {{0, 0}, {10, 10}}, Rgba{0, 1, 0, 1})});
    f.state.ui.tools.tool = Tool::Select;
    const Rgba pen_before = f.state.ui.tools.pen_colour;
    f.select({1});
    press(f, chr(c.key));
    EXPECT_EQ(f.page().strokes[0].color, c.colour);
    EXPECT_EQ(f.state.ui.tools.tool, Tool::Select);
    EXPECT_EQ(f.state.ui.tools.pen_colour, pen_before);
    EXPECT_FALSE(f.state.ui.settings_changed) << "the pen slots keep their colours";
    EXPECT_EQ(f.toast(), c.toast);
  }
}

TEST(KeysWithASelection, RTurnsItAndWithoutOneTakesTheRedPen) {
  AppFixture f(two_strokes());
  f.state.ui.tools.tool = Tool::Select;
  f.select({1});
  press(f, chr("r"));
  EXPECT_EQ(f.toast(), "Auswahl um 90° gedreht");
  // After the quarter turn the box has no width left; the tolerance takes up the rounding of a
  // rotation in floats.
  EXPECT_NEAR(f.page().strokes[0].bbox[2] - f.page().strokes[0].bbox[0], 0.0f, 1e-3);
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Select);

  f.state.editing.selection.ids.clear();
  press(f, chr("r"));
  EXPECT_EQ(f.state.ui.tools.tool, Tool::Pen);
  EXPECT_EQ(f.state.ui.tools.pen_colour, kKeyRed);
  // The active pen slot takes the colour; the next frame saves it.
  EXPECT_EQ(f.state.settings.pen_presets[0].color, kKeyRed);
  EXPECT_TRUE(f.state.ui.settings_changed);
}

TEST(KeysWithASelection, CtrlCAndCtrlVCopyAndPaste) {
  AppFixture f(two_strokes());
  f.select({1, 2});
  press(f, chr("c"), true);
  EXPECT_EQ(f.toast(), "2 Objekt(e) kopiert");
  press(f, chr("v"), true);
  // The pasted copies get new ids following 1 and 2, so they become 3 and 4, and the selection
  // moves from the originals to them.
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(f.state.editing.selection.ids, (std::vector<uint64_t>{3, 4}));
}

TEST(KeysWithASelection, AReadOnlyViewKeepsIt) {
  AppFixture f(two_strokes());
  f.state.ui.tools.read_only = true;
  f.select({1});
  press(f, named(NamedKey::Delete));
  press(f, chr("v"), true);
  EXPECT_EQ(f.page().strokes.size(), 2u);
}

// Escape closes six transient panels and windows at once, and only while one of them is open;
// the stamps panel, the eraser and text colour panels and the search window are not among
// them: with only those open, Escape goes on to the selection.
TEST(KeysEscape, ClosesTheSixTransientPanelsTogetherAndNoOthers) {
  using Flag = bool& (*)(UiState&);
  // Each entry returns a reference, so one table serves both to open a panel and to read whether
  // it is still open. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer Flag.
  const Flag six[] = {[](UiState& u) -> bool& { return u.panels.pages_panel_open; },
                      [](UiState& u) -> bool& { return u.panels.pen_panel_open; },
                      [](UiState& u) -> bool& { return u.panels.highlighter_panel_open; },
                      [](UiState& u) -> bool& { return u.windows.library_open; },
                      [](UiState& u) -> bool& { return u.windows.update_centre_open; },
                      [](UiState& u) -> bool& { return u.panels.more_open; }};
  const Flag others[] = {[](UiState& u) -> bool& { return u.panels.stamps_panel_open; },
                         [](UiState& u) -> bool& { return u.panels.eraser_panel_open; },
                         [](UiState& u) -> bool& { return u.panels.text_colours_open; },
                         [](UiState& u) -> bool& { return u.windows.search_open; }};
  {
    AppFixture f(two_strokes());
    f.select({1});
    for (const Flag open : six) open(f.state.ui) = true;
    for (const Flag open : others) open(f.state.ui) = true;
    press(f, named(NamedKey::Escape));
    for (const Flag closed : six) EXPECT_FALSE(closed(f.state.ui));
    for (const Flag kept : others) EXPECT_TRUE(kept(f.state.ui));
    EXPECT_EQ(f.state.editing.selection.ids.size(), 1u) << "the panels go first";
  }
  // Any one of the six by itself must hold Escape back from the selection; opening them all
  // together, as above, would not show which of them the handler had left out of its check.
  for (const Flag open : six) {
    AppFixture f(two_strokes());
    f.select({1});
    open(f.state.ui) = true;
    press(f, named(NamedKey::Escape));
    EXPECT_FALSE(open(f.state.ui));
    EXPECT_EQ(f.state.editing.selection.ids.size(), 1u);
  }
  for (const Flag open : others) {
    AppFixture f(two_strokes());
    f.select({1});
    open(f.state.ui) = true;
    press(f, named(NamedKey::Escape));
    EXPECT_TRUE(open(f.state.ui));
    EXPECT_TRUE(f.state.editing.selection.ids.empty()) << "nothing of the six was open";
  }
}

// Ctrl+F opens the search window and, with a query kept from before, finds its hits again: the
// notebooks may have changed since they were listed.
TEST(KeysSearch, CtrlFRunsTheKeptQueryAgain) {
  // Counts the searches waiting in pending_actions, each match adding 1. Nothing empties the queue
  // between the two presses, so the count runs on: 0 after the blank query, 1 after the second
  // press.
  const auto searches = [](const AppFixture& f) {
    size_t n = 0;
    for (const UiAction& a : f.state.ui.pending_actions) n += std::holds_alternative<action::Search>(a);
    return n;
  };
  AppFixture f;
  f.state.ui.windows.search_query = "  \t";
  press(f, chr("f"), true);
  EXPECT_TRUE(f.state.ui.windows.search_open);
  EXPECT_TRUE(f.state.ui.windows.search_focus);
  EXPECT_EQ(searches(f), 0u) << "a blank query finds nothing";
  f.state.ui.windows.search_open = false;
  f.state.ui.windows.search_query = "Integral";
  press(f, chr("f"), true);
  EXPECT_TRUE(f.state.ui.windows.search_open);
  EXPECT_EQ(searches(f), 1u);
}

// The quit dialog goes before everything; the panels stay for the next Escape.
TEST(KeysEscape, TheQuitDialogClosesAloneFirst) {
  AppFixture f(two_strokes());
  f.state.ui.windows.quit_dialog = AutosaveError{};
  f.state.ui.panels.pages_panel_open = true;
  press(f, named(NamedKey::Escape));
  EXPECT_FALSE(f.state.ui.windows.quit_dialog);
  EXPECT_TRUE(f.state.ui.panels.pages_panel_open);
  press(f, named(NamedKey::Escape));
  EXPECT_FALSE(f.state.ui.panels.pages_panel_open);
}

TEST(KeysWithAnOpenTextBox, LettersGoToTheBoxAndEscapeEndsTheEdit) {
  AppFixture f(two_strokes());
  f.state.ui.tools.tool = Tool::Text;
  f.state.editing.open_text = OpenTextBox{};
  f.select({1});
  // If they got past the box, b would recolour the selected stroke 1 and r would turn it. The
  // colour check below relies on that stroke being selected.
  for (const char* letter : {"e", "b", "r", "n"}) {
    press(f, chr(letter));
    EXPECT_EQ(f.state.ui.tools.tool, Tool::Text) << letter;
  }
  EXPECT_TRUE(f.state.ui.tools.refocus_edit);
  EXPECT_EQ(f.state.notebook.document.pages.size(), 1u);
  EXPECT_EQ(f.page().strokes[0].color, (Rgba{0, 0, 0, 1}));
  press(f, named(NamedKey::Delete));
  EXPECT_EQ(f.page().strokes.size(), 2u);

  press(f, named(NamedKey::Escape));
  EXPECT_TRUE(f.state.editing.finish_text_edit);
  // The edit ends first; the selection goes with the next Escape.
  EXPECT_EQ(f.state.editing.selection.ids.size(), 1u);
}

// Made space is one entry across pages; Ctrl+Z and Ctrl+Y step through it like any other, and
// the steps below it stay reachable.
TEST(KeysUndo, MadeSpaceUndoesAndRedoesAndTheStepsBelowItStayReachable) {
  AppFixture f({test::ink(1, {{100, 200}, {200, 200}})});
  Page& page = f.page();
  const Stroke drawn = test::ink(2, {{100, 50}, {200, 50}});
  page.strokes.push_back(drawn);
  page.history.push(HistoryEntry::StrokeAdded{drawn});
  // The band at y 200 was moved down to 700 by making space.
  PageSpaceChange change;
  // A move keeps the stroke before and after, each with its page. Both pages are the same here, as
  // the band moves within one page.
  change.moves.push_back(StrokeMove{test::ink(1, {{100, 200}, {200, 200}}), test::ink(1, {{100, 700}, {200, 700}}),
                                    page.id, page.id});
  // Pushing an entry records a change and does not carry it out, so the page is brought to the
  // state after the move by hand; undo and redo then start from matching content.
  page.strokes[0] = change.moves[0].after;
  page.history.push(HistoryEntry::PagesChanged{std::move(change)});
  // Finds the stroke by id, so its place in the list after undo and redo does not matter. If it is
  // missing the result is -1, which equals neither 200 nor 700.
  const auto band_y = [&f] {
    for (const Stroke& s : f.page().strokes) {
      if (s.id == 1) return s.points[0].y;
    }
    return -1.0f;
  };

  press(f, chr("z"), true);
  EXPECT_EQ(band_y(), 200.0f);
  press(f, chr("z"), true);
  EXPECT_EQ(f.page_ids(), (std::vector<uint64_t>{1})) << "the stroke drawn before is undone too";
  // Redo runs in the order of the edits: the first Ctrl+Y brings stroke 2 back, the second moves
  // the band from 200 to 700 again.
  press(f, chr("y"), true);
  press(f, chr("y"), true);
  EXPECT_EQ(band_y(), 700.0f);
  EXPECT_EQ(f.page().strokes.size(), 2u);
  EXPECT_TRUE(f.page().history.redo.empty());
}

}  // namespace
}  // namespace tavrin
