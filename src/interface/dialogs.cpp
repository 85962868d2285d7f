/*
 * Supplies the file browser's wording and turns what its window reported into state changes and
 * queued actions. `open_file_browser` creates the browser; later `apply_file_browser_result` reads
 * the browser's mode and directory from the shared UI state, may queue an action and may close it.
 * Listing a new directory is left to the caller, who gets the path back.
 */
#include "interface/dialogs.h"

#include "interface/layout.h"

namespace tavrin {

// The views point at string literals, so they stay valid for the whole run.
FileBrowserTexts file_browser_texts(FileBrowserMode mode) {
  switch (mode) {
    case FileBrowserMode::Import:
      return {"Importieren", "📄 Importieren",
              "Keine Ordner oder importierbaren Dateien (PDF, Xournal++, Rnote, Saber)", "📄",
              "Die Datei wird als neues Notizbuch angelegt. PDF: eine Seite je PDF-Seite, beim Export liegen deine "
              "Notizen über den Originalseiten. Xournal++ (.xopp, .xoj), Rnote (.rnote) und Saber (.sbn2, .sba): "
              "Striche, Formen, Texte und Bilder werden übernommen, bei Xournal++ und Saber auch PDF-Hintergründe."};
    case FileBrowserMode::Pdf:
      return {"PDF einfügen", "📄 PDF einfügen", "Keine Ordner oder PDFs", "📄",
              "Alle Seiten des PDFs kommen nach der aktuellen Seite in dieses Notizbuch, z. B. ein Übungsblatt zu den "
              "Vorlesungsfolien. Seitentitel und Lesezeichen des PDFs werden übernommen."};
    case FileBrowserMode::StorageLocation:
      return {"Speicherort wählen", "📁 Speicherort wählen", "Keine Unterordner", "📁",
              "Die Notizbücher liegen dann im Unterordner „tavrin“ des gewählten Ordners, z. B. im Nextcloud- oder "
              "Google-Drive-Ordner. Ist er noch leer, werden die vorhandenen Notizbücher dorthin kopiert; die alten "
              "bleiben erhalten."};
    case FileBrowserMode::Pictures:
      break;
  }
  return {"Bild einfügen", "🖼 Bild einfügen", "Keine Ordner oder Bilder (PNG, JPEG, GIF, WebP, BMP)", "🖼",
          "Tipp: Screenshots mit Strg+V einfügen oder Bilddateien ins Fenster ziehen."};
}

std::optional<std::filesystem::path> parent_directory(const std::filesystem::path& dir) {
  const std::filesystem::path last = dir.filename();
  if (last.empty()) {
    // "a/b/" ends in an empty name: its last component is the one before the separator.
    const std::filesystem::path trimmed = dir.parent_path();
    // A root is its own parent, which is how "/" ends here with no result. For "/a/b/" `trimmed`
    // is "/a/b" and the answer is "/a".
    if (trimmed == dir || trimmed.filename().empty()) return std::nullopt;
    return trimmed.parent_path();
  }
  // A bare name such as "a" gives an empty path, which is distinct from having no parent.
  if (!dir.has_parent_path()) return std::filesystem::path();
  return dir.parent_path();
}

std::optional<std::filesystem::path> apply_file_browser_result(UiState& ui, ActionList& actions,
                                                               FileBrowserResult result) {
  std::optional<std::filesystem::path> relist;
  if (ui.windows.file_browser && result.go_up) {
    if (auto up = parent_directory(ui.windows.file_browser->dir)) relist = *up;
  }
  // Runs after the step upwards, so a directory to open wins when both were reported.
  if (ui.windows.file_browser && result.open_dir) relist = *result.open_dir;
  if (result.chosen) {
    // Without an open browser a chosen path is still handled, as a picture.
    const FileBrowserMode mode = ui.windows.file_browser ? ui.windows.file_browser->mode : FileBrowserMode::Pictures;
    const std::string path = result.chosen->string();
    // Choosing a storage location leaves `last_browser_dir` alone, so the next import or picture
    // starts where it did before.
    if (mode == FileBrowserMode::StorageLocation) {
      push_action(actions, action::ChangeStorageLocation{path});
    } else {
      // Must come before the reset further down, because the directory is read from the browser
      // itself.
      ui.windows.last_browser_dir = ui.windows.file_browser ? std::optional<std::filesystem::path>(ui.windows.file_browser->dir) : std::nullopt;
      if (mode == FileBrowserMode::Import) {
        push_action(actions, action::ImportFile{path});
      } else if (mode == FileBrowserMode::Pdf) {
        push_action(actions, action::InsertPdfPages{path});
      } else {
        push_action(actions, action::InsertImageFile{path});
      }
    }
    result.close = true;
  }
  if (result.close) {
    ui.windows.file_browser.reset();
    // Nothing is left to list once the browser is gone, so closing cancels a move reported in the
    // same frame.
    relist.reset();
  }
  return relist;
}

void open_file_browser(UiState& ui, FileBrowserMode mode) {
  // Copied before the reset so that the start folder does not depend on what the reset clears; the
  // browser is set afterwards, or the reset would close it again.
  const std::optional<std::filesystem::path> start = ui.windows.last_browser_dir;
  reset_overlay_state(ui);
  // The new browser has already listed its folder, so no relisting is needed here.
  ui.windows.file_browser = new_file_browser(mode, start);
}

}  // namespace tavrin
