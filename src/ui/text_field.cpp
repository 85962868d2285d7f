#include "ui/text_field.h"

#include <imgui_internal.h>

#include "ui/shaped_field.h"
#include "ui/style.h"

namespace tavrin::ui {
namespace {

constexpr Rgba8 kHintGrey = rgb8(128, 128, 128);

// Asks for the keyboard in the first frame the field is shown after one without it; the
// toolkit's storage remembers the frame the field was last shown in. A window that sizes itself
// to its content is measured, hidden, in its first frame and takes no focus then: the frames it
// is hidden in do not count as shown, so the request comes again when it is.
// A field of several lines is activated directly: the toolkit's focus request does not reach it.
void focus_when_appearing(const char* id, bool multiline) {
  ImGuiStorage* seen = ImGui::GetStateStorage();
  const ImGuiID key = ImGui::GetID(id) + 1;
  const int frame = ImGui::GetFrameCount();
  if (seen->GetInt(key, -2) != frame - 1) {
    if (multiline) {
      ImGui::ActivateItemByID(ImGui::GetID(id));
    } else {
      ImGui::SetKeyboardFocusHere();
    }
  }
  if (!ImGui::GetCurrentWindow()->Hidden) seen->SetInt(key, frame);
}

}  // namespace

int grow_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

TextFieldResponse text_field(const char* id, std::string& text, const TextFieldOptions& options) {
  TextFieldResponse r;
  const std::string hint(options.hint);
  const std::string before = text;
  const bool multiline = options.lines > 0.0f;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, options.margin);
  if (options.focus_on_appear) focus_when_appearing(id, multiline);
  if (options.focus_while_empty && text.empty() && ImGui::GetActiveID() == 0) ImGui::ActivateItemByID(ImGui::GetID(id));
  if (options.keep_text_on_escape && ImGui::GetActiveID() == ImGui::GetID(id) &&
      ImGui::IsKeyPressed(ImGuiKey_Escape, false)) {
    ImGui::ClearActiveID();
  }
  ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
  if (options.select_all) flags |= ImGuiInputTextFlags_AutoSelectAll;
  if (options.password) flags |= ImGuiInputTextFlags_Password;
  // Right-to-left and joined text is shown in visual order (ui/shaped_field.h); a secret shows
  // none of its characters.
  ShapedFieldLook look;
  look.margin = options.margin;
  look.multiline = multiline;
  const ShapedField shaped = begin_shaped_field(id, text, look, true, options.password);
  // The buffer is the string itself, grown by the toolkit through the callback.
  if (multiline) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float height = ImGui::GetTextLineHeight() * options.lines + options.margin.y * 2.0f;
    ImGui::InputTextMultiline(id, text.data(), text.capacity() + 1, ImVec2(options.width, height), flags, grow_string,
                              &text);
    end_shaped_field(shaped, text);
    // The toolkit has no hint for a multi-line field: it is drawn where the text would start.
    if (text.empty() && !hint.empty()) {
      ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + options.margin.x, at.y + options.margin.y), im_colour(kHintGrey),
                                          hint.c_str());
    }
  } else {
    if (options.width > 0.0f) ImGui::SetNextItemWidth(options.width);
    r.entered = ImGui::InputTextWithHint(id, hint.c_str(), text.data(), text.capacity() + 1,
                                         flags | ImGuiInputTextFlags_EnterReturnsTrue, grow_string, &text);
    end_shaped_field(shaped, text);
  }
  ImGui::PopStyleVar();
  if (options.outline_active && ImGui::IsItemActive()) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        im_colour(rgb8(100, 200, 255)), ImGui::GetStyle().FrameRounding,
                                        ImDrawFlags_None, 1.5f);
  }
  r.changed = text != before;
  return r;
}

TextFieldResponse text_field(const char* id, std::string& text, std::string_view hint, float width,
                             bool focus_on_appear, float margin) {
  TextFieldOptions options;
  options.hint = hint;
  options.width = width;
  options.margin = ImVec2(margin, margin);
  options.focus_on_appear = focus_on_appear;
  options.select_all = true;
  options.outline_active = true;
  return text_field(id, text, options);
}

TextFieldResponse password_field(const char* id, std::string& text, float width, float margin) {
  TextFieldOptions options;
  options.width = width;
  options.margin = ImVec2(margin, margin);
  options.password = true;
  return text_field(id, text, options);
}

}  // namespace tavrin::ui
