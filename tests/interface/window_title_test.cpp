/*
 * Checks the complete window title, from notebook name and page position through save state and
 * tool to the page background and key hints. The fixture supplies a five-page document and puts
 * the language back to German after each test, since the language is shared state. The German and
 * English tests compare whole strings, while the name test walks the enum values through the
 * translation.
 */
#include "interface/window_title.h"

#include <gtest/gtest.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

class WindowTitle : public ::testing::Test {
 protected:
  // Runs after a failed check too, so English does not leak into the next test.
  void TearDown() override { set_ui_is_english(false); }

  // A new document has one page, so four more make five; index 2 is shown as page 3 of 5.
  static Document physik() {
    Document doc = Document::create();
    for (int i = 0; i < 4; ++i) doc.append_page(Background::Lined);
    doc.current = 2;
    doc.pages[2].title = "Skizze";
    return doc;
  }
};

TEST_F(WindowTitle, German) {
  NotebookManifest m;
  m.title = "Physik";
  EXPECT_EQ(window_title(physik(), m, Tool::Highlighter, SaveStatus::Saving),
            "tavrin | [Physik] Seite 3 / 5 – Skizze | [Speichert...] | Textmarker (Highlighter) | "
            "Hintergrund: Liniert (7.5mm) | [Ctrl+Z] Undo [Ctrl+Y] Redo [E] Radierer [Ctrl+E/S] PDF-Export");

  NotebookManifest n;
  n.title = "Neu";
  EXPECT_EQ(window_title(Document::create(), n, Tool::Pen, SaveStatus::Saved),
            "tavrin | [Neu] Seite 1 / 1 | [Gespeichert] | Stift (Pen) | Hintergrund: Kariert (5mm) | "
            "[Ctrl+Z] Undo [Ctrl+Y] Redo [E] Radierer [Ctrl+E/S] PDF-Export");
}

TEST_F(WindowTitle, EnglishKeepsNotebookAndPageTitles) {
  set_ui_is_english(true);
  NotebookManifest m;
  // The braces look like a placeholder and must come out unchanged: text put into the title is not
  // searched for placeholders again.
  m.title = "Physik {page}";
  EXPECT_EQ(window_title(physik(), m, Tool::Select, SaveStatus::SaveError),
            "tavrin | [Physik {page}] Page 3 / 5 – Skizze | [Save error!] | Select / Lasso | "
            "Background: Lined (7.5mm) | [Ctrl+Z] Undo [Ctrl+Y] Redo [E] Eraser [Ctrl+E/S] PDF export");
}

TEST_F(WindowTitle, EveryNameHasAnEnglishText) {
  set_ui_is_english(true);
  // The loop bounds are written out by hand, so an enumerator added after them is not covered
  // until the bound grows.
  for (int t = 0; t <= 6; ++t) {
    const auto tool = static_cast<Tool>(t);
    if (tool == Tool::Text) continue;  // "Text (T)" reads the same in English
    EXPECT_NE(tr(tool_name(tool)), tool_name(tool)) << t;
  }
  for (int b = 0; b <= 3; ++b) {
    const auto bg = static_cast<Background>(b);
    EXPECT_NE(tr(background_label(bg)), background_label(bg)) << b;
  }
  for (int s = 0; s <= 3; ++s) {
    const auto st = static_cast<SaveStatus>(s);
    EXPECT_NE(tr(save_status_label(st)), save_status_label(st)) << s;
  }
}

TEST_F(WindowTitle, NamesTheStatusThenTheTool) {
  NotebookManifest m;
  EXPECT_NE(window_title(Document::create(), m, Tool::MakeSpace, SaveStatus::Unsaved).find("| [Ungespeichert] | Platz schaffen |"),
            std::string::npos);
}

}  // namespace
}  // namespace tavrin
