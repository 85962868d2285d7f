// The two atlases of the interface: the first one draws every text of the program itself as
// the complete one does, with the same sizes and metrics, so that taking over the complete
// atlas changes no layout; the complete one, built on another thread while frames go on,
// brings the scripts of titles and typed text and replaces the first between frames; a build
// dropped before it is done is not waited for.
#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "i18n/i18n.h"
#include "media/builtin_faces.h"
#include "ui/font_tables.h"
#include "ui/fonts.h"
#include "ui/symbols.h"
#include "ui/widgets.h"

namespace tavrin::ui {
namespace {

// Every code point of the program's own texts, once.
std::vector<ImWchar> interface_code_points() {
  ImFontGlyphRangesBuilder b;
  for (const TranslationRow& row : translation_table()) {
    b.AddText(row.german.data(), row.german.data() + row.german.size());
    b.AddText(row.english.data(), row.english.data() + row.english.size());
  }
  b.AddText(interface_symbol_text());
  std::vector<ImWchar> out;
  for (ImWchar c = 0; c <= IM_UNICODE_CODEPOINT_MAX; ++c) {
    if (b.GetBit(c)) out.push_back(c);
  }
  return out;
}

struct Atlases {
  ImFontAtlas first;
  ImFontAtlas complete;
  UiFontSet first_set = build_ui_font_atlas(first, 1.0f, GlyphCoverage::Interface);
  UiFontSet complete_set = build_ui_font_atlas(complete, 1.0f, GlyphCoverage::Complete);
};

TEST(UiFonts, TheFirstAtlasDrawsTheInterfacesTextsAsTheCompleteOneWithTheSameMetrics) {
  Atlases a;
  const std::vector<ImWchar> points = interface_code_points();
  ASSERT_GT(points.size(), 100u);
  for (size_t i = 0; i < kUiSansSizes.size(); ++i) {
    const ImFont* first = a.first_set.sans[i];
    const ImFont* complete = a.complete_set.sans[i];
    ASSERT_NE(first, nullptr);
    ASSERT_NE(complete, nullptr);
    EXPECT_EQ(first->FontSize, complete->FontSize);
    EXPECT_EQ(first->Ascent, complete->Ascent);
    EXPECT_EQ(first->Descent, complete->Descent);
    for (ImWchar c : points) {
      const ImFontGlyph* g1 = first->FindGlyphNoFallback(c);
      const ImFontGlyph* g2 = complete->FindGlyphNoFallback(c);
      ASSERT_EQ(g1 != nullptr, g2 != nullptr) << "U+" << std::hex << c << " at " << kUiSansSizes[i];
      if (g1 != nullptr) {
        EXPECT_EQ(g1->AdvanceX, g2->AdvanceX) << "U+" << std::hex << c;
      }
    }
  }
  for (size_t i = 0; i < kUiMonoSizes.size(); ++i) {
    ASSERT_NE(a.first_set.mono[i], nullptr);
    ASSERT_NE(a.complete_set.mono[i], nullptr);
    EXPECT_EQ(a.first_set.mono[i]->FontSize, a.complete_set.mono[i]->FontSize);
  }
  EXPECT_EQ(a.first_set.default_font, a.first_set.sans[7]);
}

TEST(UiFonts, EverySizeIsTrueAndStrongTextsHaveTheBoldFace) {
  ImFontAtlas atlas;
  const UiFontSet set = build_ui_font_atlas(atlas, 2.0f, GlyphCoverage::Interface);
  use_ui_fonts(set);
  const std::string text = "Importieren (PDF, Xournal++, Rnote, Saber)";
  for (float size : kUiSansSizes) {
    SCOPED_TRACE(size);
    ImFont* regular = ui_font(size);
    ASSERT_NE(regular, nullptr);
    EXPECT_EQ(regular->FontSize, size) << "the size itself, not the whole size below it";
    const ImFontGlyph* m = regular->FindGlyph('M');
    ASSERT_NE(m, nullptr);
    EXPECT_LE(m->Y1 - m->Y0, size) << "glyphs measured at the size";
  }
  for (float size : {11.0f, 11.5f, 15.0f}) EXPECT_EQ(ui_font(size)->FontSize, size);
  for (float size : kUiBoldSizes) {
    SCOPED_TRACE(size);
    ImFont* bold = ui_bold_font(size);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->FontSize, size);
    const float w = ui_font(size)->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
    const float b = bold->CalcTextSizeA(size, FLT_MAX, 0.0f, text.c_str()).x;
    EXPECT_GT(b, w * 1.05f) << "the bold face is wider";
  }
  use_ui_fonts(UiFontSet{});
}

TEST(UiFonts, TitlesAndTypedTextInOtherScriptsNeedTheCompleteAtlas) {
  Atlases a;
  for (ImWchar c : {ImWchar(0x03B1), ImWchar(0x0416), ImWchar(0x2211), ImWchar(0x2502)}) {  // α Ж ∑ │
    EXPECT_EQ(a.first_set.default_font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
    EXPECT_NE(a.complete_set.default_font->FindGlyphNoFallback(c), nullptr) << std::hex << c;
  }
  // The complete atlas is the larger texture: the first one stays cheap to build and upload.
  EXPECT_LT(a.first.TexWidth * a.first.TexHeight, a.complete.TexWidth * a.complete.TexHeight);
}

// The characters of a notebook's texts beyond the complete coverage: Hebrew from the text face,
// Chinese, Japanese and Korean from the system face that has them, each only as far as the
// texts hold them; a character no face has is the white square, never nothing.
TEST(UiFonts, ExtraCharactersComeFromTheFaceThatHasThemAndTheRestIsTheSquare) {
  const std::u32string extra = U"测试テスト한국어שלום\u0378";
  ImFontAtlas plain;
  build_ui_font_atlas(plain, 1.0f, GlyphCoverage::Complete);
  ImFontAtlas atlas;
  const UiFontSet set = build_ui_font_atlas(atlas, 1.0f, GlyphCoverage::Complete,
                                            std::span<const char32_t>(extra.data(), extra.size()));
  for (ImFont* font : {set.default_font, set.bold[0], set.mono[0], set.sans[1]}) {
    ASSERT_NE(font, nullptr);
    for (char32_t c : std::u32string_view(extra).substr(0, extra.size() - 1)) {
      const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
      ASSERT_NE(g, nullptr) << std::hex << static_cast<uint32_t>(c);
      EXPECT_TRUE(g->Visible) << std::hex << static_cast<uint32_t>(c);
      EXPECT_GT(g->AdvanceX, 0.0f);
    }
    EXPECT_EQ(font->FindGlyphNoFallback(0x0378), nullptr);
    const ImFontGlyph* missing = font->FindGlyph(0x0378);
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Codepoint, kMissingGlyphBox) << "the square, not the replacement character";
  }
  // A Chinese character is wider than a Latin one: measured in the face that draws it.
  EXPECT_GT(set.default_font->FindGlyph(U'测')->AdvanceX, set.default_font->FindGlyph('n')->AdvanceX);
  // Only the characters the texts hold: the atlas grows by little, not by a whole script.
  EXPECT_LT(atlas.TexWidth * atlas.TexHeight, plain.TexWidth * plain.TexHeight * 3 / 2);
  EXPECT_TRUE(atlas_lacks(U'测'));
  EXPECT_TRUE(atlas_lacks(U'ש'));
  EXPECT_FALSE(atlas_lacks(U'Ж'));
  EXPECT_FALSE(atlas_lacks('a'));
}

TEST(UiFonts, ABuiltAtlasKeepsNeitherTheFacesNorACopyOfThem) {
  ImFontAtlas atlas;
  build_ui_font_atlas(atlas, 1.0f, GlyphCoverage::Interface);
  EXPECT_TRUE(atlas.ConfigData.empty());
  EXPECT_TRUE(atlas.IsBuilt());
  atlas.Clear();  // must not free the binary's bytes
  const std::span<const uint8_t> sans = builtin_face_bytes(BuiltinFace::Sans);
  ASSERT_GE(sans.size(), 4u);
  EXPECT_EQ(sans[0], 0x00);
  EXPECT_EQ(sans[1], 0x01);
  // Filled anew, the same atlas object builds again.
  build_ui_font_atlas(atlas, 1.0f, GlyphCoverage::Interface);
  EXPECT_TRUE(atlas.IsBuilt());
}

// A context that starts with the first atlas, as the window does.
class StartingContext : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(800, 600);
    use_ui_fonts(build_ui_font_atlas(*io.Fonts, 1.0f, GlyphCoverage::Interface));
    upload();
  }
  void TearDown() override { ImGui::DestroyContext(context_); }

  // What the renderer does with a new atlas: take the pixels, then drop the processor's copy.
  static void upload() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ASSERT_NE(pixels, nullptr);
    ImGui::GetIO().Fonts->ClearTexData();
  }

  // One frame with a label at each size; the vertices it made.
  static int frame(const char* text) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::Begin("Fenster");
    for (float size : kUiSansSizes) label(text, size, Rgba8{255, 255, 255, 255});
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData()->TotalVtxCount;
  }

  ImGuiContext* context_ = nullptr;
};

TEST_F(StartingContext, TheCompleteAtlasBuiltOnAThreadReplacesTheFirstBetweenFrames) {
  BuiltUiFonts built;
  std::thread worker([&built] { built = build_separate_ui_fonts(1.0f, GlyphCoverage::Complete); });
  // Frames go on meanwhile (a new window is measured in its first frame, drawn from the second).
  for (int i = 0; i < 20; ++i) {
    const int vertices = frame("Größe √ −");
    if (i > 0) {
      EXPECT_GT(vertices, 0);
    }
  }
  worker.join();
  ASSERT_NE(built.atlas, nullptr);
  ImFontAtlas* complete = built.atlas.get();

  adopt_ui_fonts(ImGui::GetIO(), std::move(built));
  upload();
  EXPECT_EQ(ImGui::GetIO().Fonts, complete);
  for (float size : kUiSansSizes) {
    ImFont* font = ui_font(size);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->ContainerAtlas, complete);
    EXPECT_EQ(font->FontSize, size);
    EXPECT_NE(font->FindGlyphNoFallback(0x03B1), nullptr);  // α
  }
  EXPECT_EQ(ui_mono_font(13.0f)->ContainerAtlas, complete);
  EXPECT_EQ(ImGui::GetIO().FontDefault, ui_font(kUiDefaultSize));
  // Texts still render, the interface's own and a title in Greek.
  for (int i = 0; i < 2; ++i) {
    EXPECT_GT(frame("Größe √ −"), 0);
    EXPECT_GT(frame("Σημειώσεις"), 0);
  }
}

// A build on its thread hands over its atlas once. Dropped while the thread still builds (the
// program quitting early on a machine so busy that a build at the lowest priority takes
// minutes), it does not wait for the thread, which ends on its own afterwards.
// Each found glyph is the one of its code point, at the advance the font measures it with.
void expect_consistent(const ImFont& font, const std::vector<ImWchar>& points) {
  for (ImWchar c : points) {
    const ImFontGlyph* g = font.FindGlyph(c);
    ASSERT_NE(g, nullptr);
    if (g == font.FallbackGlyph) continue;
    ASSERT_EQ(g->Codepoint, c) << font.GetDebugName();
    EXPECT_EQ(g->AdvanceX, font.GetCharAdvance(c)) << font.GetDebugName();
  }
}

TEST(UiFonts, TheSizesOfAFaceShareOneLookupTableThatGoesWithTheLastOfThem) {
  const size_t before = shared_lookup_tables();
  std::vector<ImWchar> points = interface_code_points();
  for (ImWchar c : {0x41, 0xE4, 0x3A9, 0x2211, 0xFFFD, 0x1F4DA, 0x1F6AA, 0x05D0}) points.push_back(c);
  auto first = std::make_unique<ImFontAtlas>();
  const UiFontSet set = build_ui_font_atlas(*first, 1.0f, GlyphCoverage::Complete);
  // One table each for the regular, bold and monospace sizes.
  EXPECT_EQ(shared_lookup_tables(), before + 3);
  for (const ImFont* f : set.sans) EXPECT_EQ(f->IndexLookup.Data, set.sans[0]->IndexLookup.Data);
  for (const ImFont* f : set.bold) EXPECT_EQ(f->IndexLookup.Data, set.bold[0]->IndexLookup.Data);
  EXPECT_NE(set.sans[0]->IndexLookup.Data, set.bold[0]->IndexLookup.Data);
  for (const ImFont* f : first->Fonts) expect_consistent(*f, points);

  // A second atlas, then the first one gone: the second draws on, and its tables go with it.
  auto second = std::make_unique<ImFontAtlas>();
  const UiFontSet again = build_ui_font_atlas(*second, 1.5f, GlyphCoverage::Interface);
  EXPECT_EQ(shared_lookup_tables(), before + 6);
  first.reset();
  EXPECT_EQ(shared_lookup_tables(), before + 3);
  for (const ImFont* f : second->Fonts) expect_consistent(*f, points);
  EXPECT_EQ(again.sans[3]->FindGlyph(0x1F4DA)->Codepoint, 0x1F4DAu);
  // Cleared and filled anew, as a changed scale does.
  (void)build_ui_font_atlas(*second, 1.0f, GlyphCoverage::Complete);
  EXPECT_EQ(shared_lookup_tables(), before + 3);
  second.reset();
  EXPECT_EQ(shared_lookup_tables(), before);
}

TEST(UiFonts, ABackgroundBuildIsTakenOnceAndADroppedOneIsNotWaitedFor) {
  using namespace std::chrono_literals;
  {
    auto built = std::make_shared<std::promise<void>>();
    std::future<void> ready = built->get_future();
    BackgroundFontsBuild build([] { return build_separate_ui_fonts(1.0f, GlyphCoverage::Interface); },
                               [built] { built->set_value(); });
    ASSERT_EQ(ready.wait_for(60s), std::future_status::ready);
    std::optional<BuiltUiFonts> taken = build.take();
    ASSERT_TRUE(taken);
    EXPECT_NE(taken->atlas, nullptr);
    EXPECT_FALSE(build.take());
  }

  std::promise<void> release;
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> thread_ended = ended->get_future();
  auto build = std::make_unique<BackgroundFontsBuild>(
      [released = release.get_future().share(), ended] {
        released.wait();
        ended->set_value();
        return BuiltUiFonts{};
      },
      nullptr);
  EXPECT_TRUE(build->building());
  EXPECT_FALSE(build->take());
  std::future<void> dropped = std::async(std::launch::async, [&build] { build.reset(); });
  const bool returned = dropped.wait_for(30s) == std::future_status::ready;
  release.set_value();
  EXPECT_TRUE(returned) << "dropping the build waited for its thread";
  dropped.wait();
  EXPECT_EQ(thread_ended.wait_for(30s), std::future_status::ready);
}

}  // namespace
}  // namespace tavrin::ui
