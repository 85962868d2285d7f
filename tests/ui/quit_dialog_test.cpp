// The unsaved-changes warning without a GPU: its content keeps the width it is given, the
// framed list holds one label per failure text (only its margins when there is none) and wraps
// long ones, the four buttons keep their order and wrap onto a new line when the width runs
// out, and each button does what it says, "Abbrechen" closing the window at the end of its frame.
#include <gtest/gtest.h>

#include "ui/headless.h"
#include "ui/quit_dialog.h"
#include "ui/style.h"
#include "ui/windows.h"
#include "interface/layout.h"

namespace tavrin {
namespace {

using test::Headless;

const char* const kWindow = "⚠ Ungespeicherte Änderungen##dialog";

AutosaveError failure(std::vector<std::string> messages) { return AutosaveError{{3}, std::move(messages)}; }

class QuitDialog : public ::testing::Test {
 protected:
  Headless gui{1280, 850};
  UiState ui;
  Document doc = Document::create();

  // One pass of only the warning, as the window pass draws it; its buttons as reported.
  ui::QuitButtons warning_frame(float width) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ui::QuitButtons buttons{};
    bool close = false;
    ui::dialog_window(ui.frame, SidebarSide::Left, "⚠ Ungespeicherte Änderungen", true,
                      [&] { buttons = ui::quit_unsaved_dialog(width, *ui.windows.quit_dialog, close, gui.actions); });
    if (close) ui.windows.quit_dialog.reset();
    ui::order_layers();
    ImGui::Render();
    return buttons;
  }

  // The framed list alone in a plain window: the size it takes.
  ImVec2 list_size(float width, const AutosaveError& error) {
    ImGui::NewFrame();
    ImGui::Begin("list", nullptr, ImGuiWindowFlags_AlwaysAutoResize);
    ImVec2 size;
    {
      ui::TouchSpacing spacing;  // as inside the dialog: 8 between items
      ui::quit_error_list(width, error);
      size = ImGui::GetItemRectSize();
    }
    ImGui::End();
    ImGui::Render();
    return size;
  }
};

TEST_F(QuitDialog, TheListHoldsOneLabelPerMessageInsideItsMargins) {
  const float empty = list_size(300, failure({})).y;
  EXPECT_FLOAT_EQ(empty, 16.0f) << "nothing but the two margins of 8";
  EXPECT_FLOAT_EQ(list_size(300, failure({})).x, 300.0f);
  const float one = list_size(300, failure({"Seite 3: kein Platz"})).y;
  const float three = list_size(300, failure({"Seite 3: kein Platz", "Seite 4: kein Platz", "Manifest: kein Platz"})).y;
  const float line = one - empty;
  EXPECT_GT(line, 10.0f);
  EXPECT_NEAR(three - empty, 3 * line + 2 * 8.0f, 0.5f) << "three labels with the spacing between them";
  // A long text wraps inside the frame instead of widening it.
  const std::string long_text(400, 'x');
  const ImVec2 wrapped = list_size(300, failure({"Seite 3: " + std::string(40, 'w') + " " + long_text}));
  EXPECT_FLOAT_EQ(wrapped.x, 300.0f);
  EXPECT_GT(wrapped.y, one + line);
}

// A full disk: every retry of page 3 added its text again; the list shows it once, beside the
// manifest's.
TEST_F(QuitDialog, ATextRepeatedByRetriesIsListedOnce) {
  const float two = list_size(300, failure({"Seite 3: kein Platz", "Manifest: kein Platz"})).y;
  const float repeated = list_size(300, failure({"Seite 3: kein Platz", "Manifest: kein Platz", "Seite 3: kein Platz",
                                                 "Seite 3: kein Platz", "Manifest: kein Platz"}))
                             .y;
  EXPECT_FLOAT_EQ(repeated, two);
}

TEST_F(QuitDialog, ContentKeepsItsWidthAndButtonsWrapInOrder) {
  ui.windows.quit_dialog = failure({"Seite 3: Fehler beim Schreiben: Auf dem Gerät ist kein Speicherplatz mehr verfügbar"});
  struct Case {
    float width;
    bool one_line;
  };
  for (const Case& c : {Case{460, true}, Case{200, false}}) {
    gui.resize(c.width + 100.0f, 850);
    ui::QuitButtons b{};
    for (int i = 0; i < 3; ++i) b = warning_frame(c.width);
    const auto rect = gui.window_rect(kWindow);
    ASSERT_TRUE(rect) << c.width;
    EXPECT_FLOAT_EQ(rect->width(), c.width + 40.0f) << "content width exactly W";
    // In order: each button right of the one before on its line, or on a lower line.
    for (size_t i = 1; i < 4; ++i) {
      const bool same_line = b[i].min.y == b[i - 1].min.y;
      if (same_line) {
        EXPECT_GT(b[i].min.x, b[i - 1].max.x) << c.width << " button " << i;
      } else {
        EXPECT_GT(b[i].min.y, b[i - 1].max.y) << c.width << " button " << i;
      }
      EXPECT_LE(b[i].max.x, rect->max_x - 20.0f + 0.5f) << c.width << " button " << i;
    }
    EXPECT_EQ(b[3].min.y == b[0].min.y, c.one_line) << c.width;
  }
}

TEST_F(QuitDialog, EachButtonDoesWhatItSays) {
  struct Case {
    size_t button;
    const char* action;  // none: no action
    bool stays;
  };
  for (const Case& c : {Case{0, nullptr, false}, Case{1, "RetryQuit", true}, Case{2, "EmergencyExport", true},
                        Case{3, "ForceQuit", true}}) {
    ui.windows.quit_dialog = failure({"Seite 3: kein Platz"});
    gui.frames(ui, doc, 3);
    const float w = dialog_width(ui.frame, SidebarSide::Left, 460.0f);
    const ui::QuitButtons b = warning_frame(w);
    gui.actions.clear();
    // The click goes through the whole interface pass.
    const ImVec2 at((b[c.button].min.x + b[c.button].max.x) / 2, (b[c.button].min.y + b[c.button].max.y) / 2);
    gui.click(ui, doc, at.x, at.y);
    EXPECT_EQ(ui.windows.quit_dialog.has_value(), c.stays) << c.button;
    if (c.action) {
      EXPECT_EQ(test::action_names(gui.actions), std::vector<std::string>{c.action}) << c.button;
    } else {
      EXPECT_TRUE(gui.actions.empty()) << c.button;
    }
    gui.move(ui, doc, 1200, 800);
    ui.windows.quit_dialog.reset();
    gui.frames(ui, doc, 2);
  }
}

}  // namespace
}  // namespace tavrin
