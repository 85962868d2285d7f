// A single-line text field on a std::string with a hint, a fixed width and an inner margin, as
// the library window's name and rename fields use it.
#pragma once

#include <string>
#include <string_view>

#include <imgui.h>

namespace tavrin::ui {

struct TextFieldResponse {
  bool changed = false;
  bool entered = false;  // Enter ended the editing in this frame (the field lost the focus)
};

// `id` gives the field its identity within the current scope. With `focus_on_appear` the field
// takes the keyboard in the first frame it is drawn (after one without it), its whole text
// selected, so that typing replaces it: a rename field that a button just opened.
TextFieldResponse text_field(const char* id, std::string& text, std::string_view hint, float width,
                             bool focus_on_appear = false, float margin = 8.0f);

// The same field for a secret: its characters are never shown in clear.
TextFieldResponse password_field(const char* id, std::string& text, float width, float margin = 8.0f);

}  // namespace tavrin::ui
