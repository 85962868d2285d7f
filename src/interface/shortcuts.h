// The keyboard shortcuts: which command a key press means, which keys a read-only view still
// accepts, and what Escape does first. Pure decisions; the window-event handling carries them
// out.
#pragma once

#include <cstdint>
#include <string>

namespace tavrin {

// The named keys the shortcuts look at; every other named key is Other.
enum class NamedKey : uint8_t {
  None,  // a character key: see KeyPress::text
  Escape,
  Tab,
  Space,
  End,
  Home,
  PageDown,
  PageUp,
  Backspace,
  Delete,
  BrowserBack,
  Other,
};

// The logical key of a key event: a named key, or a character key with its text (with Shift
// held the shifted character, "Z").
struct KeyPress {
  NamedKey named = NamedKey::None;
  std::string text;
};

// What a key press asks for. The conditions that depend on the state (a selection exists, two
// tabs are open, the view is read-only on the last page) are checked by the handler.
enum class Shortcut : uint8_t {
  None,
  NextTab,          // Ctrl+Tab
  PreviousTab,      // Ctrl+Shift+Tab
  LastPage,         // End
  FirstPage,        // Home
  PageDown,         // the next page, appending at the end
  PageUp,           // the previous page
  DeleteSelection,  // Backspace, Delete
  Escape,           // also the browser-back key
  Undo,             // Ctrl+Z
  Redo,             // Ctrl+Y, Ctrl+Shift+Z
  Copy,             // Ctrl+C
  Paste,            // Ctrl+V
  ToggleRuler,      // L
  InsertPicture,    // Ctrl+I
  Save,             // Ctrl+S
  ExportPdf,        // Ctrl+E
  ToggleEraser,     // E
  ToggleSelect,     // V
  Black,            // B: black pen, or the selection recoloured black
  Blue,             // U: blue pen, or the selection recoloured blue
  RedOrRotate,      // R: red pen, or the selection turned by a quarter
  CycleBackground,  // G
  NextPage,         // N, the same step as PageDown
  ZoomReset,        // Ctrl+0
  ZoomIn,           // Ctrl++ or Ctrl+=
  ZoomOut,          // Ctrl+- or Ctrl+_
  ToggleText,       // T
  ToggleShape,      // S or F
  CloseTab,         // Ctrl+W
  OpenSearch,       // Ctrl+F
  ToggleBookmark,   // Ctrl+D
  Quit,             // Ctrl+Q
};

// Only Control and Shift matter; Alt and Super are not looked at.
struct ShortcutModifiers {
  bool ctrl = false;
  bool shift = false;
};

// The command of a pressed key; first match wins. A character key counts only when its text is
// one byte; letters match in either case.
Shortcut shortcut_for(const KeyPress& key, ShortcutModifiers mods);

// The keys a read-only view accepts, because they change nothing: Space, End, Home, PageDown,
// PageUp and Escape with or without Ctrl; Tab only with Ctrl; with Ctrl the characters
// 0 + = - _ s e q f (letters in either case).
bool is_read_only_shortcut(const KeyPress& key, bool ctrl);

// The state a key event meets.
struct KeyContext {
  bool pressed = false;
  bool ui_text_focus = false;  // a text field of the interface has the keyboard focus
  bool text_box_edit = false;  // a text box of the page is being edited in place
  bool read_only = false;
  ShortcutModifiers mods;
};

// How the handler treats a key event, after the gates that come before the tables.
struct KeyRoute {
  enum class Kind : uint8_t {
    Ignore,          // nothing happens
    SpaceHeld,       // Space went down: panning is armed
    SpaceReleased,   // Space went up: panning is disarmed and a running pan ends
    RefocusTextBox,  // the key belongs to the text box being edited: give it the focus back
    Run,             // carry out `shortcut`
  };
  Kind kind = Kind::Ignore;
  Shortcut shortcut = Shortcut::None;
  friend bool operator==(const KeyRoute&, const KeyRoute&) = default;
};

// The gates in order: browser-back counts as Escape; a focused interface text field keeps the
// key (but for browser-back); releases only matter for Space; a press while a page text box is
// edited only refocuses it (but for Escape); a read-only view drops what
// `is_read_only_shortcut` rejects; then the table.
KeyRoute route_key(KeyPress key, const KeyContext& context);

// What Escape does, first match.
enum class EscapeStep : uint8_t {
  CloseQuitDialog,     // the quit dialog is shown: close it, nothing else
  ClosePanels,         // a transient popover or panel is open: close them all
  FinishTextEdit,      // a page text box is edited: ask the next frame to commit it
  ClearSelection,      // something is selected: deselect
  Nothing,
};
struct EscapeContext {
  bool quit_dialog = false;
  bool panel_open = false;
  bool text_box_edit = false;
  bool selection = false;
};
EscapeStep escape_step(const EscapeContext& context);

}  // namespace tavrin
