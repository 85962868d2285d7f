#include "interface/shortcuts.h"

namespace tavrin {
namespace {

// The key's single byte, lower-cased when it is an ASCII letter; 0 for anything else.
char key_char(const KeyPress& key) {
  if (key.named != NamedKey::None || key.text.size() != 1) return 0;
  const char c = key.text[0];
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

Shortcut named_shortcut(NamedKey named, ShortcutModifiers mods) {
  switch (named) {
    case NamedKey::Tab:
      if (!mods.ctrl) return Shortcut::None;
      return mods.shift ? Shortcut::PreviousTab : Shortcut::NextTab;
    case NamedKey::End: return Shortcut::LastPage;
    case NamedKey::Home: return Shortcut::FirstPage;
    case NamedKey::PageDown: return Shortcut::PageDown;
    case NamedKey::PageUp: return Shortcut::PageUp;
    case NamedKey::Backspace:
    case NamedKey::Delete: return Shortcut::DeleteSelection;
    case NamedKey::Escape:
    case NamedKey::BrowserBack: return Shortcut::Escape;
    case NamedKey::Space:
    case NamedKey::Other:
    case NamedKey::None: return Shortcut::None;
  }
  return Shortcut::None;
}

Shortcut char_shortcut(char c, ShortcutModifiers mods) {
  const bool ctrl = mods.ctrl;
  if (ctrl) {
    switch (c) {
      case 'z': return mods.shift ? Shortcut::Redo : Shortcut::Undo;
      case 'y': return Shortcut::Redo;
      case 'c': return Shortcut::Copy;
      case 'v': return Shortcut::Paste;
      case 'i': return Shortcut::InsertPicture;
      case 's': return Shortcut::Save;
      case 'e': return Shortcut::ExportPdf;
      case '0': return Shortcut::ZoomReset;
      case '+':
      case '=': return Shortcut::ZoomIn;
      case '-':
      case '_': return Shortcut::ZoomOut;
      case 'w': return Shortcut::CloseTab;
      case 'f': return Shortcut::OpenSearch;
      case 'd': return Shortcut::ToggleBookmark;
      case 'q': return Shortcut::Quit;
      default: return Shortcut::None;
    }
  }
  switch (c) {
    case 'l': return Shortcut::ToggleRuler;
    case 'e': return Shortcut::ToggleEraser;
    case 'v': return Shortcut::ToggleSelect;
    case 'b': return Shortcut::Black;
    case 'u': return Shortcut::Blue;
    case 'r': return Shortcut::RedOrRotate;
    case 'g': return Shortcut::CycleBackground;
    case 'n': return Shortcut::NextPage;
    case 't': return Shortcut::ToggleText;
    case 's':
    case 'f': return Shortcut::ToggleShape;
    default: return Shortcut::None;
  }
}

}  // namespace

Shortcut shortcut_for(const KeyPress& key, ShortcutModifiers mods) {
  if (key.named != NamedKey::None) return named_shortcut(key.named, mods);
  const char c = key_char(key);
  return c == 0 ? Shortcut::None : char_shortcut(c, mods);
}

bool is_read_only_shortcut(const KeyPress& key, bool ctrl) {
  switch (key.named) {
    case NamedKey::Space:
    case NamedKey::End:
    case NamedKey::Home:
    case NamedKey::PageDown:
    case NamedKey::PageUp:
    case NamedKey::Escape: return true;
    case NamedKey::Tab: return ctrl;
    case NamedKey::None: break;
    case NamedKey::Backspace:
    case NamedKey::Delete:
    case NamedKey::BrowserBack:
    case NamedKey::Other: return false;
  }
  if (!ctrl) return false;
  switch (key_char(key)) {
    case '0':
    case '+':
    case '=':
    case '-':
    case '_':
    case 's':
    case 'e':
    case 'q':
    case 'f': return true;
    default: return false;
  }
}

KeyRoute route_key(KeyPress key, const KeyContext& context) {
  using Kind = KeyRoute::Kind;
  const bool browser_back = key.named == NamedKey::BrowserBack;
  if (browser_back) key.named = NamedKey::Escape;
  if (context.ui_text_focus && !browser_back) return {};
  if (!context.pressed || !context.text_box_edit) {
    if (key.named == NamedKey::Space) return {context.pressed ? Kind::SpaceHeld : Kind::SpaceReleased};
    if (!context.pressed) return {};
  }
  if (context.text_box_edit && key.named != NamedKey::Escape) return {Kind::RefocusTextBox};
  if (context.read_only && !is_read_only_shortcut(key, context.mods.ctrl)) return {};
  const Shortcut shortcut = shortcut_for(key, context.mods);
  if (shortcut == Shortcut::None) return {};
  return {Kind::Run, shortcut};
}

EscapeStep escape_step(const EscapeContext& context) {
  if (context.quit_dialog) return EscapeStep::CloseQuitDialog;
  if (context.panel_open) return EscapeStep::ClosePanels;
  if (context.text_box_edit) return EscapeStep::FinishTextEdit;
  if (context.selection) return EscapeStep::ClearSelection;
  return EscapeStep::Nothing;
}

}  // namespace tavrin
