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

// The caret keys of a field with right-to-left text, on the lines as shown: Home and End go to
// where a reader's line begins and ends, Ctrl+arrows from word to word across the screen, Up
// and Down to what stands nearest above or below. Positions count characters; the stored order
// would give other answers in every case but the first.
TEST_F(ShapedFieldFrames, CaretKeysGoByTheScreen) {
  const struct {
    const char* text;
    size_t from;
    CaretKey key;
    size_t to;
  } cases[] = {
      // A Hebrew line: it begins at its right end, with its first letter.
      {"שלום עולם", 4, CaretKey::Home, 0},
      {"שלום עולם", 0, CaretKey::WordLeft, 5},
      {"שלום עולם", 5, CaretKey::WordLeft, 9},
      {"שלום עולם", 9, CaretKey::WordRight, 5},
      {"שלום עולם", 5, CaretKey::WordRight, 0},
      {"שלום עולם", 0, CaretKey::WordRight, 0},
      // A Hebrew paragraph ending in English: it ends at the screen's left, before "and".
      {"עברית and English", 0, CaretKey::End, 6},
      {"עברית and English", 12, CaretKey::Home, 0},
      {"עברית and English", 6, CaretKey::WordRight, 10},
      // An English paragraph ending in Hebrew ends at the right edge of the Hebrew word, which
      // is its first letter's.
      {"abc שלום", 0, CaretKey::End, 4},
      {"abc שלום", 6, CaretKey::Home, 0},
      // Up and Down: the Hebrew word's right end is past the end of the short "ab" below it, its
      // left end over the start; the end of a long line is nearest to the word's right end.
      {"שלום\nab", 0, CaretKey::Down, 7},
      {"שלום\nab", 4, CaretKey::Down, 5},
      {"שלום\nab", 5, CaretKey::Up, 4},
      {"שלום\nabcdefghij", 15, CaretKey::Up, 0},
      {"שלום\nab", 2, CaretKey::Up, 2},
      {"שלום\nab", 6, CaretKey::Down, 6},
      // Latin lines move as the toolkit moves them.
      {"abc def\nxy", 0, CaretKey::WordRight, 4},
      {"abc def\nxy", 7, CaretKey::WordLeft, 4},
      {"abc def\nxy", 7, CaretKey::Home, 0},
      {"abc def\nxy", 0, CaretKey::End, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from) + " key " +
                 std::to_string(static_cast<int>(c.key)));
    size_t to = 0;
    frame([&] {
      const FieldLines lines = field_lines(c.text);
      const auto [l, p] = lines.locate(c.from);
      to = caret_target(lines, c.from, c.key, lines.lines[l].x[p]);
    });
    EXPECT_EQ(to, c.to);
  }
}

// A double click selects the word drawn under the pointer; in the editor the lines of a Hebrew
// paragraph end where the widest line ends, and the caret goes with them.
TEST_F(ShapedFieldFrames, ADoubleClickSelectsTheWordUnderThePointerAndHebrewLinesEndRight) {
  frame([&] {
    const ShownLine line = shown_line("שלום עולם");
    ASSERT_TRUE(line.shaped && line.rtl);
    // The left word on the screen is the second one stored.
    EXPECT_EQ(word_at(line, (line.span[6].first + line.span[6].second) / 2), (std::pair<size_t, size_t>{5, 9}));
    EXPECT_EQ(word_at(line, line.span[1].first), (std::pair<size_t, size_t>{0, 4}));
    EXPECT_EQ(word_at(line, (line.span[4].first + line.span[4].second) / 2), (std::pair<size_t, size_t>{4, 5}));

    const FieldLines aligned = field_lines("abcdefghijk\nשלום\nab", true);
    const float widest = aligned.lines[0].width;
    EXPECT_NEAR(aligned.lines[1].x[0], widest, 0.01f) << "the Hebrew line does not end at the widest line's end";
    EXPECT_NEAR(aligned.lines[1].offset + aligned.lines[1].width, widest, 0.01f);
    EXPECT_EQ(aligned.lines[2].offset, 0.0f);
    EXPECT_EQ(aligned.lines[2].x[0], 0.0f);
    const FieldLines plain = field_lines("abcdefghijk\nשלום", false);
    EXPECT_EQ(plain.lines[1].offset, 0.0f);
  });
}

// The keys in a real field: End and Home on a Hebrew paragraph that ends in English, Ctrl+Left
// over its words, and a double click on a word.
TEST_F(ShapedFieldFrames, HomeEndWordStepsAndDoubleClickInAField) {
  text = "עברית and English";
  ShownLine line;
  frame([&] { line = shown_line(text); });
  ASSERT_NO_FATAL_FAILURE(take_keyboard());
  const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
  const auto cursor = [&] { return static_cast<size_t>(state.Stb.cursor); };
  press(ImGuiKey_End);
  EXPECT_EQ(cursor(), 6u) << "End is not at the screen's left end";
  press(ImGuiKey_Home);
  EXPECT_EQ(cursor(), 0u);
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  press(ImGuiKey_LeftArrow);
  EXPECT_EQ(cursor(), 10u) << "Ctrl+Left does not go to the next word on the screen";
  io.AddKeyEvent(ImGuiMod_Shift, true);
  press(ImGuiKey_LeftArrow);
  io.AddKeyEvent(ImGuiMod_Shift, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  EXPECT_EQ(cursor(), 6u);
  EXPECT_EQ(std::min(state.Stb.select_start, state.Stb.select_end), 6);
  EXPECT_EQ(std::max(state.Stb.select_start, state.Stb.select_end), 10);
  io.AddKeyEvent(ImGuiMod_Shift, true);
  press(ImGuiKey_Home);
  io.AddKeyEvent(ImGuiMod_Shift, false);
  EXPECT_EQ(cursor(), 0u);
  EXPECT_EQ(state.Stb.select_start, 10) << "Shift+Home does not keep where the selection began";
  EXPECT_EQ(state.Stb.select_end, 0);

  // The Hebrew word stands at the right: a double click on it selects it, not what is stored
  // under the same x.
  const float at = kFieldX + kMargin + (line.span[2].first + line.span[2].second) / 2;
  io.AddMousePosEvent(at, kFieldY + 15.0f);
  field_frame();
  for (int k = 0; k < 2; ++k) {
    io.AddMouseButtonEvent(0, true);
    field_frame();
    io.AddMouseButtonEvent(0, false);
    field_frame();
  }
  EXPECT_EQ(std::min(state.Stb.select_start, state.Stb.select_end), 0);
  EXPECT_EQ(std::max(state.Stb.select_start, state.Stb.select_end), 5);
}

// Hebrew pasted into a field of Latin letters is drawn in visual order in the very frame that
// takes the paste, as typed letters are.
TEST_F(ShapedFieldFrames, PastedHebrewIsShownInVisualOrderInTheFrameThatTakesIt) {
  text = "ab ";
  ASSERT_NO_FATAL_FAILURE(take_keyboard());
  press(ImGuiKey_End);
  ImGui::SetClipboardText("שלום");
  ImGuiIO& io = ImGui::GetIO();
  io.AddKeyEvent(ImGuiMod_Ctrl, true);
  io.AddKeyEvent(ImGuiKey_V, true);
  field_frame();
  ASSERT_EQ(text, "ab שלום");
  EXPECT_EQ(drawn().chars, visual_glyphs(text));
  io.AddKeyEvent(ImGuiKey_V, false);
  io.AddKeyEvent(ImGuiMod_Ctrl, false);
  field_frame();
  EXPECT_EQ(drawn().chars, visual_glyphs(text));
}

}  // namespace
}  // namespace tavrin::ui
