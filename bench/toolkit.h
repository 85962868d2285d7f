// The interface benchmarks' Dear ImGui context: a 1280 x 850 display with the program's theme and
// fonts and its atlas built, as a window's first frame has it; dropped with the object.
#pragma once

#include <imgui.h>

#include "ui/fonts.h"
#include "ui/widgets.h"

namespace tavrin::bench {

class ToolkitContext {
 public:
  ToolkitContext() {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 850);
    io.DeltaTime = 1.0f / 60.0f;
    ui::apply_theme(ImGui::GetStyle());
    ui::build_ui_fonts(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~ToolkitContext() { ImGui::DestroyContext(context_); }
  ToolkitContext(const ToolkitContext&) = delete;
  ToolkitContext& operator=(const ToolkitContext&) = delete;

 private:
  ImGuiContext* context_ = nullptr;
};

}  // namespace tavrin::bench
