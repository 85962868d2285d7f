// The text box editor: where it stands and how large it is over the box, the colour it types in,
// and, in real toolkit frames with scripted pointer input, the keyboard it takes for a box opened
// by a click on the page.
#include "ui/text_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>

#include "media/builtin_faces.h"
#include "text/text_layout.h"
#include "ui/canvas_overlay.h"
#include "ui/headless.h"
#include "ui/shaped_field.h"
#include "ui/style.h"

namespace tavrin::ui {
namespace {

// q: the editor's font height in whole pixels over its exact height.
float pixel_rounding(float font_px, float ppp = 1.0f) {
  const ParsedFace& face = ensure_builtin_face(FontFamily::Sans);
  const float h = ppp * font_px * static_cast<float>(face.ascender - face.descender) / face.units_per_em;
  return std::fmax(std::round(h), 1.0f) / h;
}

TextEditorPlace place_of(const std::string& content, float size = 10.0f, float wrap = 300.0f, float scale = 1.0f,
                         Vec2 u = {1, 0}, Vec2 v = {0, 1}) {
  const TextEdit edit{TextBox{content, size, FontFamily::Sans, wrap}, Rgba{0, 0, 0, 1}, false};
  return text_editor_place(edit, Vec2{100, 50}, u, v, ViewTransform{5, 7, scale}, 1.0f, 0, false);
}

TEST(TextEditorPlace, SizeFollowsTheBoxAndTheView) {
  const TextEditorPlace empty = place_of("");
  EXPECT_FLOAT_EQ(empty.font_px, 10.0f);
  EXPECT_FLOAT_EQ(empty.width, 30.0f * pixel_rounding(10.0f));  // three em at least
  EXPECT_FLOAT_EQ(empty.top_left.x, 105.0f);
  EXPECT_FLOAT_EQ(empty.top_left.y, 57.0f);

  // One em wider than the widest line, at most the wrap width.
  const std::string line = "a fairly long line of text";
  const float widest = widest_line(layout_text_box(TextBox{line, 10.0f, FontFamily::Sans, 300.0f}, false));
  ASSERT_GT(widest, 20.0f);
  EXPECT_FLOAT_EQ(place_of(line).width, (widest + 10.0f) * pixel_rounding(10.0f));
  EXPECT_FLOAT_EQ(place_of(std::string(200, 'w')).width, 300.0f * pixel_rounding(10.0f));

  // The font follows the y axis and the zoom, held to 2 .. 400 px.
  EXPECT_FLOAT_EQ(place_of("", 10.0f, 300.0f, 2.0f, {1, 0}, {0, 1.5f}).font_px, 30.0f);
  EXPECT_FLOAT_EQ(place_of("", 10.0f, 300.0f, 0.01f).font_px, 2.0f);
  EXPECT_FLOAT_EQ(place_of("", 10.0f, 300.0f, 100.0f).font_px, 400.0f);
}

TEST(TextEditorPlace, DarkPaperLiftsDarkText) {
  const struct {
    Rgba colour;
    uint8_t paper;
    bool adapt;
    Rgba8 shown;
  } cases[] = {
      {{0, 0, 0, 1}, 4, true, {255, 255, 255, 255}},
      {{0, 0, 0, 1}, 3, true, {255, 255, 255, 255}},
      {{1, 0, 0, 1}, 4, true, {255, 0, 0, 255}},
      {{0, 0, 0, 1}, 4, false, {0, 0, 0, 255}},
      {{0, 0, 0, 1}, 0, true, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    const TextEdit edit{TextBox{"", 10.0f, FontFamily::Sans, 300.0f}, c.colour, false};
    EXPECT_EQ(text_editor_place(edit, {}, {1, 0}, {0, 1}, ViewTransform{}, 1.0f, c.paper, c.adapt).colour, c.shown)
        << int(c.paper) << c.adapt;
  }
}

// The caret as the last frame drew it: the vertices in the text colour (an empty field draws no
// glyphs), the middle of their span and the clip rectangle of their draw command.
struct DrawnCaret {
  float x = 0.0f;
  ImVec4 clip;
};

std::optional<DrawnCaret> drawn_caret(ImU32 text_colour) {
  const ImDrawData* data = ImGui::GetDrawData();
  for (const ImDrawList* list : data->CmdLists) {
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      float x0 = FLT_MAX, x1 = -FLT_MAX;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) {
        const ImDrawIdx index = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)];
        const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + index)];
        if (v.col != text_colour) continue;
        x0 = std::min(x0, v.pos.x);
        x1 = std::max(x1, v.pos.x);
      }
      if (x0 <= x1) return DrawnCaret{(x0 + x1) / 2.0f, cmd.ClipRect};
    }
  }
  return std::nullopt;
}

// A box opened by a press on the page at (640, 400): the editor appears while the button is down.
class TextEditorFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    ui.frame.view_transform = ViewTransform{100, 0, 1.0f};
    gui.bodies.overlays = [this](UiState& u, ActionList& a, const FrameInputs&) {
      OverlayInputs in{doc, {}, std::nullopt, std::nullopt, {}};
      in.text_editor = [this](UiState& v) {
        TextEditorPlace place;
        place.top_left = Vec2{640, 380};
        place.width = 200.0f;
        place.font_px = 24.0f;
        place.colour = kTextColour;
        escape_pressed = draw_text_box_editor(v, place) || escape_pressed;
      };
      draw_overlays(u, a, in);
    };
  }

  void frame() { gui.frame(ui, doc); }

  // The editor's field has the keyboard: it is the toolkit's active item and edits text.
  static bool field_has_keyboard() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != 0 && g.InputTextState.ID == g.ActiveId && g.WantTextInputNextFrame == 1;
  }

  static constexpr Rgba8 kTextColour = rgb8(201, 31, 77);  // no other colour of the interface
  test::Headless gui{1280, 850};
  UiState ui;
  Document doc = Document::create();
  bool escape_pressed = false;
};

TEST_F(TextEditorFocus, ABoxOpenedByAClickHasTheKeyboardBeforeAnyKey) {
  // How the click's press and release reach the frames: apart, together (a quick click on a slow
  // frame), and a press held for a few frames.
  const struct {
    const char* name;
    int frames_down;  // frames between the press and the release; 0: both before one frame
  } clicks[] = {{"apart", 1}, {"together", 0}, {"held", 5}};
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.name);
    ui.tools.text_edit.reset();
    ImGui::GetIO().AddMousePosEvent(640, 400);
    frame();
    frame();
    ASSERT_FALSE(field_has_keyboard()) << "the field of the case before is gone";
    ImGuiIO& io = ImGui::GetIO();
    io.AddMouseButtonEvent(0, true);
    ui.tools.text_edit = TextEdit{TextBox{"", 24.0f, FontFamily::Sans, 300.0f}, Rgba{0, 0, 0, 1}, false};
    ui.tools.refocus_edit = true;
    for (int i = 0; i < c.frames_down; ++i) frame();
    io.AddMouseButtonEvent(0, false);
    // The frames the toolkit needs for the release and the activation.
    for (int i = 0; i < 4; ++i) frame();
    EXPECT_TRUE(field_has_keyboard());
    EXPECT_FALSE(ui.tools.refocus_edit) << "the request is spent once the field has the keyboard";
    // Its caret is drawn where the area shows it, at the start of the empty line.
    const std::optional<DrawnCaret> caret = drawn_caret(im_colour(kTextColour));
    ASSERT_TRUE(caret) << "no caret drawn";
    EXPECT_NEAR(caret->x, 640.5f, 1.0f);
    EXPECT_TRUE(caret->x > caret->clip.x && caret->x < caret->clip.z)
        << "the caret at " << caret->x << " is clipped to " << caret->clip.x << " .. " << caret->clip.z;

    // The first character typed lands in the box, and the field keeps the keyboard.
    io.AddInputCharacter('$');
    frame();
    EXPECT_EQ(ui.tools.text_edit->box.content, "$");
    for (int i = 0; i < 3; ++i) {
      frame();
      EXPECT_TRUE(field_has_keyboard()) << "frame " << i << " after the key";
    }
  }
  EXPECT_FALSE(escape_pressed);
}

// A drag over a Hebrew word from its right end selects the letters it passes on the screen, the
// word's first ones, as a click and the arrows place the caret by the screen.
TEST_F(TextEditorFocus, ADragInARightToLeftLineSelectsWhatItPassesOnTheScreen) {
  const std::string word = "שלום";
  // Where the caret positions stand, in the editor's font; measured before the editor opens, as
  // a frame without it would take its keyboard away.
  ShownLine line;
  ImGui::NewFrame();
  ImGui::Begin("##measure");
  ImFont* font = ui_font(24.0f);
  ImGui::PushFont(font);
  ImGui::SetWindowFontScale(24.0f / font->FontSize);
  line = shown_line(word);
  ImGui::SetWindowFontScale(1.0f);
  ImGui::PopFont();
  ImGui::End();
  ImGui::EndFrame();
  ASSERT_TRUE(line.shaped);
  ASSERT_GT(line.x[0], line.x[3] + 4.0f);
  ui.tools.text_edit = TextEdit{TextBox{word, 24.0f, FontFamily::Sans, 300.0f}, Rgba{0, 0, 0, 1}, false};
  ui.tools.refocus_edit = true;
  for (int i = 0; i < 4; ++i) frame();
  ASSERT_TRUE(field_has_keyboard());

  const float left = 640.0f, y = 392.0f;
  ImGuiIO& io = ImGui::GetIO();
  io.AddMousePosEvent(left + line.x[0] - 1.0f, y);
  frame();
  io.AddMouseButtonEvent(0, true);
  frame();
  const ImGuiInputTextState& state = ImGui::GetCurrentContext()->InputTextState;
  EXPECT_EQ(state.Stb.cursor, 0) << "the press at the right end is not before the first letter";
  for (const float to : {line.x[1] - 1.0f, line.x[3] + 1.0f}) {
    io.AddMousePosEvent(left + to, y);
    frame();
  }
  io.AddMouseButtonEvent(0, false);
  frame();
  EXPECT_EQ(std::min(state.Stb.select_start, state.Stb.select_end), 0);
  EXPECT_EQ(std::max(state.Stb.select_start, state.Stb.select_end), 3);
  io.AddInputCharacter('x');
  frame();
  EXPECT_EQ(ui.tools.text_edit->box.content, "xם");
}

}  // namespace
}  // namespace tavrin::ui
