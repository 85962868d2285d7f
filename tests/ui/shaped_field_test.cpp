// The interface's text fields with right-to-left and joined text, in real toolkit frames: what
// the field draws reads in the visual order and forms of the shared layout, the caret stands and
// moves by the screen, typed letters land in the stored text where the caret shows, and a drag
// selects what it passes over on the screen. Latin text stays the toolkit's own.
#include "ui/shaped_field.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "text/text_layout.h"
#include "ui/headless.h"
#include "ui/style.h"
#include "ui/text_field.h"

namespace tavrin::ui {
namespace {

std::u32string chars_of(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    const size_t k = utf8_decode(s, i, cp);
    i += k == 0 ? 1 : k;
    out.push_back(cp);
  }
  return out;
}

constexpr Rgba8 kInk = rgb8(201, 31, 77);  // no other colour of the interface
constexpr float kFieldX = 40.0f, kFieldY = 30.0f, kMargin = 8.0f;

// A window holding one field, the text in a colour of its own, in frames of our own.
class ShapedFieldFrames : public ::testing::Test {
 protected:
  ShapedFieldFrames() {
    // The letters the tests type and the joined forms they are shown in, in the atlas.
    std::u32string extra;
    for (const char* s : {"שלהום", "العربية", "سلام"}) extra += chars_of(s) + chars_of(visual_text(s));
    ImGuiIO& io = ImGui::GetIO();
    build_ui_fonts(*io.Fonts, 1.0f, std::vector<char32_t>(extra.begin(), extra.end()));
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }

  void frame(const std::function<void()>& body) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(600, 300));
    ImGui::Begin("##fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos(ImVec2(kFieldX, kFieldY));
    ImGui::PushFont(ui_font(20.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, im_colour(kInk));
    body();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::End();
    ImGui::Render();
  }

  void field_frame() {
    frame([&] {
      TextFieldOptions options;
      options.width = 300.0f;
      options.margin = ImVec2(kMargin, kMargin);
      (void)text_field("##field", text, options);
    });
  }

  // The field has the keyboard, after a click into it.
  void take_keyboard() {
    ImGuiIO& io = ImGui::GetIO();
    io.AddMousePosEvent(kFieldX + 290.0f, kFieldY + 10.0f);
    field_frame();
    io.AddMouseButtonEvent(0, true);
    field_frame();
    io.AddMouseButtonEvent(0, false);
    field_frame();
    ASSERT_NE(ImGui::GetActiveID(), 0u) << "the field did not take the keyboard";
  }

  void type(std::string_view s) {
    for (const char32_t c : chars_of(s)) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    // Two frames: the toolkit hands characters on a frame after a key that came before them.
    field_frame();
    field_frame();
  }
  void press(ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(key, true);
    field_frame();
    ImGui::GetIO().AddKeyEvent(key, false);
    field_frame();
  }

  // The characters the last frame drew in the ink's colour, from left to right, read back from
  // the atlas's glyphs (a glyph's top-left corner names it), and the middle of what else it drew
  // in the ink: the caret, when one is drawn.
  struct Drawn {
    std::u32string chars;
    std::optional<float> caret;
  };
  static Drawn drawn() {
    ImFont* font = ui_font(20.0f);
    std::map<std::pair<float, float>, char32_t> top_left;
    std::set<std::pair<float, float>> corners;
    for (const ImFontGlyph& g : font->Glyphs) {
      top_left[{g.U0, g.V0}] = static_cast<char32_t>(g.Codepoint);
      corners.insert({{g.U0, g.V0}, {g.U1, g.V0}, {g.U1, g.V1}, {g.U0, g.V1}});
    }
    std::vector<std::pair<float, char32_t>> glyphs;
    float x0 = FLT_MAX, x1 = -FLT_MAX;
    const ImU32 ink = im_colour(kInk);
    for (const ImDrawList* list : ImGui::GetDrawData()->CmdLists) {
      for (const ImDrawVert& v : list->VtxBuffer) {
        if (v.col != ink) continue;
        const auto it = top_left.find({v.uv.x, v.uv.y});
        if (it != top_left.end()) {
          glyphs.emplace_back(v.pos.x, it->second);
        } else if (!corners.contains({v.uv.x, v.uv.y})) {
          x0 = std::min(x0, v.pos.x);
          x1 = std::max(x1, v.pos.x);
        }
      }
    }
    Drawn out;
    std::sort(glyphs.begin(), glyphs.end());
    for (const auto& [x, c] : glyphs) out.chars.push_back(c);
    if (x0 <= x1) out.caret = (x0 + x1) / 2.0f;
    return out;
  }

  // What the layout shows for a text, without the spaces (they draw no glyph).
  static std::u32string visual_glyphs(std::string_view s) {
    std::u32string v = chars_of(visual_text(s));
    std::erase(v, U' ');
    return v;
  }

  test::Headless gui{800, 400};
  std::string text;
};

TEST_F(ShapedFieldFrames, AFieldShowsItsTextInVisualOrderAndJoinedFormsAndLatinAsTheToolkitDoes) {
  const struct {
    const char* text;
    bool shaped;
  } cases[] = {
      {"שלום", true},
      {"العربية", true},
      {"abc שלום", true},
      {"Notizen", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    text = c.text;
    field_frame();
    field_frame();
    const std::u32string expected = visual_glyphs(c.text);
    if (c.shaped) {
      ASSERT_NE(expected, chars_of(c.text)) << "the case needs no reordering";
    }
    EXPECT_EQ(drawn().chars, expected);
  }
}

// In a Hebrew word the caret runs from right to left: after the word it stands at the word's
// left end, the right arrow takes it back over letters, and a letter typed there goes between
// them in the stored text.
TEST_F(ShapedFieldFrames, TheCaretFollowsTheScreenAndTypingKeepsTheStoredOrder) {
  ASSERT_NO_FATAL_FAILURE(take_keyboard());
  type("שלום");
  ASSERT_EQ(text, "שלום");
  const Drawn typed = drawn();
  ASSERT_TRUE(typed.caret) << "no caret drawn";
  const float text_left = kFieldX + kMargin;
  EXPECT_NEAR(*typed.caret, text_left + 0.5f, 1.5f) << "the caret is not at the word's left end";

  press(ImGuiKey_RightArrow);
  press(ImGuiKey_RightArrow);
  type("ה");
  EXPECT_EQ(text, "שלהום");
  // The letter typed stands to the caret's right: Shift+Right selects it, the next letter
  // replaces it.
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);
  press(ImGuiKey_RightArrow);
  ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
  type("ר");
  EXPECT_EQ(text, "שלרום");
}

// A drag over a Hebrew word from its right end selects the letters it passes on the screen, which
// are the word's first ones; and a click puts the caret where it points.
TEST_F(ShapedFieldFrames, ADragSelectsWhatItPassesOnTheScreen) {
  text = "שלום";
  // Measured first: a frame without the field would take its keyboard away.
  ShownLine line;
  frame([&] { line = shown_line(text); });
  ASSERT_TRUE(line.shaped);
  ASSERT_NO_FATAL_FAILURE(take_keyboard());
  const float left = kFieldX + kMargin;
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(left + line.x[0] - 1.0f, kFieldY + 15.0f);
  field_frame();
  io.AddMouseButtonEvent(0, true);
  field_frame();
  const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
  EXPECT_EQ(state.Stb.cursor, 0) << "the click at the right end is not before the first letter";
  for (const float to : {line.x[1] - 1.0f, line.x[3] + 1.0f}) {
    io.AddMousePosEvent(left + to, kFieldY + 15.0f);
    field_frame();
  }
  io.AddMouseButtonEvent(0, false);
  field_frame();
  EXPECT_EQ(std::min(state.Stb.select_start, state.Stb.select_end), 0);
  EXPECT_EQ(std::max(state.Stb.select_start, state.Stb.select_end), 3);
  type("x");
  EXPECT_EQ(text, "xם");
}

}  // namespace
}  // namespace tavrin::ui
