#include "ui/text_field.h"

#include "ui/style.h"

namespace tavrin::ui {
namespace {

int grow_string(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* text = static_cast<std::string*>(data->UserData);
    text->resize(static_cast<size_t>(data->BufTextLen));
    data->Buf = text->data();
  }
  return 0;
}

}  // namespace

TextFieldResponse text_field(const char* id, std::string& text, std::string_view hint, float width,
                             bool focus_on_appear, float margin) {
  TextFieldResponse r;
  const std::string hint_text(hint);
  const std::string before = text;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(margin, margin));
  ImGui::SetNextItemWidth(width);
  if (focus_on_appear) {
    // The toolkit's storage remembers the frame the field was last drawn in.
    ImGuiStorage* seen = ImGui::GetStateStorage();
    const ImGuiID key = ImGui::GetID(id) + 1;
    const int frame = ImGui::GetFrameCount();
    if (seen->GetInt(key, -2) != frame - 1) ImGui::SetKeyboardFocusHere();
    seen->SetInt(key, frame);
  }
  // The buffer is the string itself, grown by the toolkit through the callback.
  r.entered = ImGui::InputTextWithHint(id, hint_text.c_str(), text.data(), text.capacity() + 1,
                                       ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue |
                                           ImGuiInputTextFlags_AutoSelectAll,
                                       grow_string, &text);
  ImGui::PopStyleVar();
  // The field that has the keyboard is outlined, so that one sees where typing goes.
  if (ImGui::IsItemActive()) {
    ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
                                        im_colour(rgb8(100, 200, 255)), ImGui::GetStyle().FrameRounding,
                                        ImDrawFlags_None, 1.5f);
  }
  r.changed = text != before;
  return r;
}

TextFieldResponse password_field(const char* id, std::string& text, float width, float margin) {
  TextFieldResponse r;
  const std::string before = text;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(margin, margin));
  ImGui::SetNextItemWidth(width);
  r.entered = ImGui::InputText(id, text.data(), text.capacity() + 1,
                               ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_EnterReturnsTrue |
                                   ImGuiInputTextFlags_Password,
                               grow_string, &text);
  ImGui::PopStyleVar();
  r.changed = text != before;
  return r;
}

}  // namespace tavrin::ui
