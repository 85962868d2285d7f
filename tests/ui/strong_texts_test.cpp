// The texts of the update centre, the release view and the library window that stand out are
// drawn in the bold face, and their neighbours in the regular one: read from the glyphs the
// frame's draw lists hold, so a label that only looks like the right one does not pass.
#include <gtest/gtest.h>

#include <string_view>

#include "i18n/i18n.h"
#include "ui/headless.h"
#include "ui/library_panel.h"
#include "ui/style.h"
#include "ui/update_centre.h"
#include "update/update_settings.h"
#include "update/updater.h"

namespace tavrin {
namespace {

using Kind = InstallKind::Kind;

// True when the last frame drew `text` in `font`: its visible glyphs, each the quad of that
// font's glyph, one after the other as one text call writes them.
bool drawn_in(const ImFont* font, std::string_view text) {
  std::vector<const ImFontGlyph*> glyphs;
  const std::string t = ui::drawable(text);
  for (const char* s = t.c_str(); *s != '\0';) {
    unsigned int c = 0;
    s += ImTextCharFromUtf8(&c, s, nullptr);
    const ImFontGlyph* g = font->FindGlyphNoFallback(static_cast<ImWchar>(c));
    if (g != nullptr && g->Visible) glyphs.push_back(g);
  }
  if (glyphs.empty()) return false;
  const ImDrawData* data = ImGui::GetDrawData();
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = data->CmdLists[l]->VtxBuffer;
    for (int start = 0; start + 4 * static_cast<int>(glyphs.size()) <= v.Size; ++start) {
      bool all = true;
      for (size_t i = 0; i < glyphs.size() && all; ++i) {
        const ImDrawVert& top_left = v[start + 4 * static_cast<int>(i)];
        const ImDrawVert& bottom_right = v[start + 4 * static_cast<int>(i) + 2];
        all = top_left.uv.x == glyphs[i]->U0 && top_left.uv.y == glyphs[i]->V0 && bottom_right.uv.x == glyphs[i]->U1 &&
              bottom_right.uv.y == glyphs[i]->V1;
      }
      if (all) return true;
    }
  }
  return false;
}

struct Face {
  std::string text;
  float size;
  bool strong;
};

class StrongTexts : public ::testing::Test {
 protected:
  test::Headless gui{1280, 850};
  UiState ui;
  ActionList actions;

  void SetUp() override { set_ui_is_english(false); }

  // A window as the program's windows give their bodies (with the touch spacing), for two
  // frames: a scroll area new in the first one shows its contents from the second.
  template <class Body>
  void frames(Body&& body) {
    for (int i = 0; i < 3; ++i) {
      ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos(ImVec2(100, 20));
      ImGui::SetNextWindowSize(ImVec2(520, 800));
      ImGui::Begin("body", nullptr, ImGuiWindowFlags_NoDecoration);
      {
        ui::TouchSpacing spacing;
        body();
      }
      ImGui::End();
      ImGui::Render();
    }
  }

  static void expect_faces(const std::vector<Face>& faces) {
    for (const Face& f : faces) {
      EXPECT_EQ(drawn_in(ui::ui_bold_font(f.size), f.text), f.strong) << f.text << " in the bold face";
      EXPECT_EQ(drawn_in(ui::ui_font(f.size), f.text), !f.strong) << f.text << " in the regular face";
    }
  }
};

TEST_F(StrongTexts, UpdateCentreAndReleaseView) {
  UpdateServerSettings settings;
  settings.public_key = "RWQ-key-for-the-test";  // a build that installs: artefacts are offered
  Updater updater = make_updater(InstallKind{Kind::AppImage, {}}, settings);
  GiteaRelease release;
  release.tag_name = "v0.60.0";
  release.body = "Schneller";
  release.assets = {{1, "tavrin.AppImage", 3250586, 0, "u"}, {2, "tavrin.deb", 3250586, 0, "u"}};
  struct Case {
    UpdateState state;
    std::vector<Face> faces;
  } cases[] = {
      {update_state::Idle{},
       {{"Aktuelle Version:", 14.0f, false}, {"v0.52.1", 14.0f, true}, {"🔄 Nach Updates suchen", 14.0f, true}}},
      {update_state::UpToDate{"0.52.1"}, {{"tavrin ist auf dem neuesten Stand (v0.52.1).", 14.0f, true}}},
      {update_state::Installing{"tavrin.AppImage", 0.5f}, {{"Lade 'tavrin.AppImage' herunter...", 14.0f, true}}},
      {update_state::Ready{"/tmp/dl/tavrin.AppImage", "tavrin.AppImage"},
       {{"'tavrin.AppImage' erfolgreich heruntergeladen!", 14.0f, true},
        {"Gespeichert in: /tmp/dl/tavrin.AppImage", 11.0f, false},
        {"AppImage aktualisieren", 14.0f, true},
        {"📂 Ordner öffnen", 14.0f, false}}},
      {update_state::Error{"Server nicht erreichbar"},
       {{"Abfrage fehlgeschlagen:", 14.0f, true}, {"Server nicht erreichbar", 11.5f, false}}},
      {update_state::Error{"Kein Release ausgewählt. Download abgelehnt.", true},
       {{"Update nicht heruntergeladen:", 14.0f, true}, {"Kein Release ausgewählt. Download abgelehnt.", 11.5f, false}}},
      {update_state::Available{release},
       {{"Neue Version verfügbar: v0.60.0", 14.0f, true},
        {"Änderungen:", 11.5f, true},
        {"Schneller", 11.5f, false},
        {"VERFÜGBARE ARTEFAKTE:", 10.5f, true},
        {"tavrin.AppImage (3.1 MB)", 14.0f, true},
        {"tavrin.deb (3.1 MB)", 14.0f, false}}},
  };
  for (Case& c : cases) {
    updater.state = c.state;
    frames([&] { ui::update_centre(500.0f, ui, updater, actions); });
    expect_faces(c.faces);
  }
}

TEST_F(StrongTexts, LibraryWindow) {
  ui.library_view.library.folders = {"Uni"};
  ui.library_view.library_entries = {{"a", "Physik", {}, {}, 12, 0, false, false}, {"b", "Chemie", {}, {}, 1, 0, false, false}};
  ui.library_view.active_notebook = "a";
  frames([&] { ui::library_panel(ui, 500.0f, actions); });
  expect_faces({{"Notizbücher", 16.0f, true},
                {"Notizbuch", 14.0f, true},
                {"Ordner", 14.0f, true},
                {"Seiten:", 14.0f, false},
                {"Uni", 13.0f, true},
                {"0 Notizbücher", 11.0f, false},
                {"Physik", 13.0f, true},
                {"Aktiv", 13.0f, false},
                {"12 Seite(n)", 11.0f, false},
                {"Chemie", 13.0f, true}});
}

}  // namespace
}  // namespace tavrin
