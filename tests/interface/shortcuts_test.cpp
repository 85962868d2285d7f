/*
 * Checks how a key press becomes an action. shortcut_for maps key and modifiers to a command,
 * is_read_only_shortcut says which keys still work in a read-only view, and route_key combines
 * these with focus, text editing and press or release into one decision. Escape is routed as a
 * single command, and escape_step then picks what it closes from the state of the interface. The
 * tables hold the full expected mapping for the keys they list, so a changed binding must be
 * changed here too.
 */
#include "interface/shortcuts.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A press carries either a text or a named key. The two helpers leave the other part empty, so no
// case mixes them.
KeyPress ch(const char* text) { return {NamedKey::None, text}; }
KeyPress named(NamedKey key) { return {key, ""}; }
constexpr ShortcutModifiers kNone{};
// The first flag is Ctrl and the second Shift; swapping them would silently change what the tables
// test.
constexpr ShortcutModifiers kCtrl{true, false};
constexpr ShortcutModifiers kShift{false, true};
constexpr ShortcutModifiers kCtrlShift{true, true};

TEST(ShortcutFor, Table) {
  struct Case {
    KeyPress key;
    ShortcutModifiers mods;
    Shortcut expected;
  };
  // The same letter can mean different things with and without Ctrl: "v" pastes or toggles
  // selecting, "s" saves or toggles shapes, "f" searches or toggles shapes. Shift can deliver the
  // capital, so "E" must act like "e", and Ctrl+Shift with "Z" is Redo where Ctrl with "z" is
  // Undo. "=" zooms in like "+", and "_" zooms out like "-", because a keyboard layout may place
  // them on the same key.
  const Case cases[] = {
      {named(NamedKey::Tab), kCtrl, Shortcut::NextTab},
      {named(NamedKey::Tab), kCtrlShift, Shortcut::PreviousTab},
      {named(NamedKey::Tab), kNone, Shortcut::None},
      {named(NamedKey::End), kNone, Shortcut::LastPage},
      {named(NamedKey::Home), kCtrl, Shortcut::FirstPage},
      {named(NamedKey::PageDown), kNone, Shortcut::PageDown},
      {named(NamedKey::PageUp), kNone, Shortcut::PageUp},
      {named(NamedKey::Backspace), kNone, Shortcut::DeleteSelection},
      {named(NamedKey::Delete), kNone, Shortcut::DeleteSelection},
      {named(NamedKey::Escape), kNone, Shortcut::Escape},
      {named(NamedKey::BrowserBack), kNone, Shortcut::Escape},
      {named(NamedKey::Space), kNone, Shortcut::None},
      {named(NamedKey::Other), kCtrl, Shortcut::None},
      {ch("z"), kCtrl, Shortcut::Undo},
      {ch("Z"), kCtrlShift, Shortcut::Redo},
      {ch("y"), kCtrl, Shortcut::Redo},
      {ch("Y"), kCtrlShift, Shortcut::Redo},
      {ch("c"), kCtrl, Shortcut::Copy},
      {ch("v"), kCtrl, Shortcut::Paste},
      {ch("v"), kNone, Shortcut::ToggleSelect},
      {ch("l"), kNone, Shortcut::ToggleRuler},
      {ch("l"), kCtrl, Shortcut::None},
      {ch("i"), kCtrl, Shortcut::InsertPicture},
      {ch("s"), kCtrl, Shortcut::Save},
      {ch("e"), kCtrl, Shortcut::ExportPdf},
      {ch("e"), kNone, Shortcut::ToggleEraser},
      {ch("E"), kShift, Shortcut::ToggleEraser},
      {ch("b"), kNone, Shortcut::Black},
      {ch("u"), kNone, Shortcut::Blue},
      {ch("r"), kNone, Shortcut::RedOrRotate},
      {ch("g"), kNone, Shortcut::CycleBackground},
      {ch("n"), kNone, Shortcut::NextPage},
      {ch("0"), kCtrl, Shortcut::ZoomReset},
      {ch("+"), kCtrl, Shortcut::ZoomIn},
      {ch("="), kCtrl, Shortcut::ZoomIn},
      {ch("-"), kCtrl, Shortcut::ZoomOut},
      {ch("_"), kCtrlShift, Shortcut::ZoomOut},
      {ch("t"), kNone, Shortcut::ToggleText},
      {ch("s"), kNone, Shortcut::ToggleShape},
      {ch("f"), kNone, Shortcut::ToggleShape},
      {ch("w"), kCtrl, Shortcut::CloseTab},
      {ch("f"), kCtrl, Shortcut::OpenSearch},
      {ch("d"), kCtrl, Shortcut::ToggleBookmark},
      {ch("q"), kCtrl, Shortcut::Quit},
      {ch("q"), kNone, Shortcut::None},
      {ch("ee"), kNone, Shortcut::None},      // only one-byte texts count
      {ch("\xc3\xa4"), kNone, Shortcut::None},  // ä is two bytes
      {ch(""), kNone, Shortcut::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shortcut_for(c.key, c.mods), c.expected)
        << "key '" << c.key.text << "' named " << int(c.key.named) << " ctrl " << c.mods.ctrl << " shift "
        << c.mods.shift;
  }
}

TEST(IsReadOnlyShortcut, AcceptsOnlyKeysThatChangeNothing) {
  struct Case {
    KeyPress key;
    // Only Ctrl is passed, not Shift, so "_" and "S" are accepted by their text alone.
    bool ctrl;
    bool accepted;
  };
  // Ctrl decides for several keys: with it "f" opens the search and "e" exports, without it both
  // switch a tool and are refused. Tab also needs Ctrl. Space is accepted although shortcut_for
  // has no command for it, since route_key reports it as held. Ctrl+D and Ctrl+W are refused here.
  const Case cases[] = {
      {named(NamedKey::Space), false, true},     {named(NamedKey::End), true, true},
      {named(NamedKey::Home), false, true},      {named(NamedKey::PageDown), false, true},
      {named(NamedKey::PageUp), true, true},     {named(NamedKey::Escape), false, true},
      {named(NamedKey::Tab), true, true},        {named(NamedKey::Tab), false, false},
      {named(NamedKey::Backspace), false, false}, {named(NamedKey::Delete), false, false},
      {named(NamedKey::Other), true, false},     {ch("e"), false, false},
      {ch("z"), true, false},                    {ch("v"), true, false},
      {ch("0"), true, true},                     {ch("+"), true, true},
      {ch("="), true, true},                     {ch("-"), true, true},
      {ch("_"), true, true},                     {ch("S"), true, true},
      {ch("e"), true, true},                     {ch("Q"), true, true},
      {ch("f"), true, true},                     {ch("f"), false, false},
      {ch("d"), true, false},                    {ch("w"), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_read_only_shortcut(c.key, c.ctrl), c.accepted)
        << "key '" << c.key.text << "' named " << int(c.key.named) << " ctrl " << c.ctrl;
  }
}

// A default KeyContext is a release with no gate set, which the Gates test uses directly; this
// helper turns it into a press.
KeyContext pressed(ShortcutModifiers mods = kNone) {
  KeyContext context;
  context.pressed = true;
  context.mods = mods;
  return context;
}

using Kind = KeyRoute::Kind;

TEST(RouteKey, ReadOnlyViewDropsEditingKeysAndKeepsViewingKeys) {
  KeyContext ro = pressed();
  ro.read_only = true;
  KeyContext ro_ctrl = pressed(kCtrl);
  ro_ctrl.read_only = true;

  // For dropped keys only the kind is compared; a Run route is compared together with its
  // shortcut.
  EXPECT_EQ(route_key(named(NamedKey::Backspace), ro).kind, Kind::Ignore);
  EXPECT_EQ(route_key(ch("e"), ro).kind, Kind::Ignore);
  EXPECT_EQ(route_key(ch("z"), ro_ctrl).kind, Kind::Ignore);
  EXPECT_EQ(route_key(ch("v"), ro_ctrl).kind, Kind::Ignore);

  EXPECT_EQ(route_key(named(NamedKey::PageDown), ro), (KeyRoute{Kind::Run, Shortcut::PageDown}));
  EXPECT_EQ(route_key(named(NamedKey::Tab), ro_ctrl), (KeyRoute{Kind::Run, Shortcut::NextTab}));
  EXPECT_EQ(route_key(ch("s"), ro_ctrl), (KeyRoute{Kind::Run, Shortcut::Save}));
  EXPECT_EQ(route_key(ch("q"), ro_ctrl), (KeyRoute{Kind::Run, Shortcut::Quit}));
  // Space passes the read-only filter but yields its own kind, not a Run.
  EXPECT_EQ(route_key(named(NamedKey::Space), ro).kind, Kind::SpaceHeld);
}

TEST(RouteKey, Gates) {
  KeyContext focus = pressed();
  focus.ui_text_focus = true;
  // Focus in an interface text field drops even Escape, unlike an open text box on the page, which
  // lets Escape through below.
  EXPECT_EQ(route_key(ch("e"), focus).kind, Kind::Ignore);
  EXPECT_EQ(route_key(named(NamedKey::Escape), focus).kind, Kind::Ignore);
  // Browser-back acts as Escape even while an interface text field has the focus.
  EXPECT_EQ(route_key(named(NamedKey::BrowserBack), focus), (KeyRoute{Kind::Run, Shortcut::Escape}));

  KeyContext released;
  EXPECT_EQ(route_key(ch("e"), released).kind, Kind::Ignore);
  // The release of Space is reported while that of "e" is ignored, because only Space has a held
  // state that must end.
  EXPECT_EQ(route_key(named(NamedKey::Space), released).kind, Kind::SpaceReleased);
  EXPECT_EQ(route_key(named(NamedKey::Space), pressed()).kind, Kind::SpaceHeld);

  KeyContext editing = pressed(kCtrl);
  editing.text_box_edit = true;
  // While a text box is edited, keys go back to it instead of running: Ctrl+Z does not become
  // Undo, and Space does not become SpaceHeld.
  EXPECT_EQ(route_key(ch("z"), editing).kind, Kind::RefocusTextBox);
  EXPECT_EQ(route_key(named(NamedKey::Space), editing).kind, Kind::RefocusTextBox);
  EXPECT_EQ(route_key(named(NamedKey::Escape), editing), (KeyRoute{Kind::Run, Shortcut::Escape}));
  // A release of Space is reported even during an edit, so a Space pressed before the edit began
  // does not stay held.
  KeyContext edit_released = editing;
  edit_released.pressed = false;
  EXPECT_EQ(route_key(named(NamedKey::Space), edit_released).kind, Kind::SpaceReleased);

  // A key without a shortcut gives Ignore, not a Run carrying Shortcut::None.
  EXPECT_EQ(route_key(named(NamedKey::Other), pressed()).kind, Kind::Ignore);
}

TEST(EscapeStep, FirstMatchWins) {
  struct Case {
    EscapeContext context;
    EscapeStep expected;
  };
  // The flags are positional: quit dialog, panels, text edit, selection. Each row clears one more
  // from the front while the later ones stay set, which proves the order of precedence; one press
  // of Escape takes one step.
  const Case cases[] = {
      {{true, true, true, true}, EscapeStep::CloseQuitDialog},
      {{false, true, true, true}, EscapeStep::ClosePanels},
      {{false, false, true, true}, EscapeStep::FinishTextEdit},
      {{false, false, false, true}, EscapeStep::ClearSelection},
      {{false, false, false, false}, EscapeStep::Nothing},
  };
  for (const Case& c : cases) EXPECT_EQ(escape_step(c.context), c.expected);
}

}  // namespace
}  // namespace tavrin
