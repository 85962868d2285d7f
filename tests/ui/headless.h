// A toolkit context without a GPU for the interface tests: our font atlas, a screen of a given
// size, frames of draw_ui at a chosen time, and scripted pointer input.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>
#include <string>

#include "model/document.h"
#include "ui/fonts.h"
#include "ui/frame.h"
#include "ui/widgets.h"
#include "interface/action.h"
#include "interface/ui_state.h"

namespace tavrin::test {

class Headless {
 public:
  Headless(float width, float height) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(width, height);
    ui::apply_theme(ImGui::GetStyle());
    ui::build_ui_fonts(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~Headless() { ImGui::DestroyContext(context_); }
  Headless(const Headless&) = delete;
  Headless& operator=(const Headless&) = delete;

  void resize(float width, float height) { ImGui::GetIO().DisplaySize = ImVec2(width, height); }

  // One interface pass; its actions are appended to `actions`.
  void frame(UiState& ui, const Document& doc, ToastClock::time_point now = {}) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    const ui::FrameInputs in{doc, SaveStatus::Saved, false, now, nullptr, page_form};
    ActionList a = ui::draw_ui(ui, settings, in, bodies);
    ImGui::Render();
    for (UiAction& x : a) actions.push_back(std::move(x));
  }

  void frames(UiState& ui, const Document& doc, int n, ToastClock::time_point now = {}) {
    for (int i = 0; i < n; ++i) frame(ui, doc, now);
  }

  void move(UiState& ui, const Document& doc, float x, float y) {
    ImGui::GetIO().AddMousePosEvent(x, y);
    frame(ui, doc);
  }
  void press(UiState& ui, const Document& doc) {
    ImGui::GetIO().AddMouseButtonEvent(0, true);
    frame(ui, doc);
  }
  void release(UiState& ui, const Document& doc) {
    ImGui::GetIO().AddMouseButtonEvent(0, false);
    frame(ui, doc);
  }
  void click(UiState& ui, const Document& doc, float x, float y) {
    move(ui, doc, x, y);
    press(ui, doc);
    release(ui, doc);
  }

  // The rectangle of a root window drawn in the last frame, by its name.
  std::optional<UiRect> window_rect(const char* name) const {
    ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (w == nullptr || !w->WasActive || w->Hidden) return std::nullopt;
    return UiRect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
  }

  ActionList actions;
  ui::FrameBodies bodies;  // none unless a test gives some
  UiSettings settings;     // the settings the passes read and edit
  PageFlags page_form;     // the page form the passes show

 private:
  ImGuiContext* context_ = nullptr;
};

// The names of the actions, for compact expectations.
inline std::vector<std::string> action_names(const ActionList& actions) {
  std::vector<std::string> names;
  for (const UiAction& a : actions) names.emplace_back(ui_action_name(a));
  return names;
}

}  // namespace tavrin::test
