// The toolkit as we build it: 32-bit characters and FreeType glyphs, usable without a GPU.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <filesystem>

namespace {

TEST(ImGuiBuild, WideCharactersAndFreeTypeAtlasWithoutGpu) {
  static_assert(sizeof(ImWchar) == 4, "astral characters need 32-bit ImWchar");
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (!std::filesystem::exists(font)) GTEST_FAIL() << "DejaVu Sans is not installed";
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // a test leaves no imgui.ini behind
  io.DisplaySize = ImVec2(800, 600);
  static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2212, 0x221A, 0x1F58A, 0x1F58A, 0};
  ASSERT_NE(io.Fonts->AddFontFromFileTTF(font, 18.0f, nullptr, ranges), nullptr);
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  EXPECT_GT(w, 0);
  EXPECT_NE(io.Fonts->Fonts[0]->FindGlyphNoFallback(0x221A), nullptr);  // √
  // A new window is measured in its first frame and drawn from the second on.
  for (int frame = 0; frame < 2; ++frame) {
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::Begin("Fenster");
    ImGui::TextUnformatted("Größe √ −");
    ImGui::End();
    ImGui::Render();
  }
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  ImGui::DestroyContext();
}

}  // namespace
