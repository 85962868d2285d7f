// The one text field on a std::string: single-line with a hint (the library's name and rename
// fields, the stamp name, the page title) or several lines tall (the comment editor), the
// string growing as the toolkit writes into it. Each caller chooses width, margin and the few
// behaviours that differ between them in a TextFieldOptions. Right-to-left and joined text is
// shown, and its caret placed, as the shared text layout orders and joins it (ui/shaped_field.h).
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

namespace tavrin::ui {

struct TextFieldResponse {
  bool changed = false;
  bool entered = false;  // Enter ended the editing in this frame (single-line fields only)
};

struct TextFieldOptions {
  std::string_view hint;       // shown while the text is empty
  float width = 0.0f;          // points; 0 leaves the toolkit's item width
  ImVec2 margin{8.0f, 8.0f};   // inner margin around the text
  float lines = 0.0f;          // above 0: a multi-line field this many lines tall (Enter breaks the line)
  // The field takes the keyboard in the first frame it is drawn (after one without it): a rename
  // field that a button just opened.
  bool focus_on_appear = false;
  // The field asks for the keyboard while it is empty and no widget is in use: a new comment
  // starts with the cursor in it, while a button being pressed elsewhere keeps the pointer.
  bool focus_while_empty = false;
  bool select_all = false;     // taking the keyboard selects the whole text, so typing replaces it
  bool outline_active = false;  // the field with the keyboard is outlined, so one sees where typing goes
  bool password = false;        // a secret: its characters are never shown in clear
  // Escape only gives the keyboard back: the toolkit would put back the text the field had when
  // it took the keyboard, and a field whose every change is saved would save that revert.
  bool keep_text_on_escape = false;
};

TextFieldResponse text_field(const char* id, std::string& text, const TextFieldOptions& options);

// The library's form: a single-line field with `hint`, `width` wide, that selects its whole text
// when it takes the keyboard and is outlined while it has it.
TextFieldResponse text_field(const char* id, std::string& text, std::string_view hint, float width,
                             bool focus_on_appear = false, float margin = 8.0f);

// The toolkit's resize callback for a buffer that is a std::string (its user data): fields that
// need flags of their own, like the text box editor, pass it to the toolkit themselves.
int grow_string(ImGuiInputTextCallbackData* data);
// The single-line field for a secret: its characters are never shown in clear.
TextFieldResponse password_field(const char* id, std::string& text, float width, float margin = 8.0f);

}  // namespace tavrin::ui
