/*
 * Holds the start-up help text as a fixed table of lines and writes it to standard output.
 * Printing goes through the same accessor that other callers can use, so both see identical lines.
 * The table carries no line feeds; the printing loop adds one after each entry.
 */
#include "shell/banner.h"

#include <cstdio>

namespace tavrin {

const std::array<std::string_view, kBannerLines>& startup_banner_lines() {
  // The array's size is fixed by kBannerLines, so the two change together: one entry too many does
  // not compile, while one too few leaves an empty view at the end, printed as a blank line.
  static constexpr std::array<std::string_view, kBannerLines> kLines = {
      "=== tavrin (Multi-Color & Objektauswahl/Transformation) bereit ===",
      "Toolbar:",
      "  Stift / Textmarker / Formen (Auto-Snap) / Radierer / Auswählen (Lasso) / Text",
      "  Farbpalette (Multicolor), Strichbreite, Undo/Redo, Zoom, Navigation & PDF-Export",
      "Objektauswahl & Transformation:",
      "  V              : Auswahlwerkzeug (Lasso) umschalten",
      "  Lasso-Drag     : Auswahlrahmen über Striche aufziehen",
      "  Klick/Shift+Kl.: Einzelne Striche auswählen / Auswahl umschalten",
      "  Objekt ziehen  : Striche in Echtzeit verschieben",
      "  Griffe (Ecken) : Ausgewählte Objekte stufenlos skalieren",
      "  Dreh-Griff / R : Objekte stufenlos drehen oder um 90° kippen (R)",
      "  Palette-Klick  : Ausgewählte Objekte direkt umfärben",
      "  Strg + C / V   : Ausgewählte Objekte kopieren & einfügen",
      "  Entf/Backspace : Ausgewählte Objekte löschen (Undo mit Strg+Z)",
      "Text:",
      "  T              : Text-Werkzeug umschalten",
      "  Klick ins Blatt: Neues Textfeld (vorhandenes Textfeld: bearbeiten)",
      "  Esc            : Textbearbeitung beenden",
      "Tastatur- & Maus-Shortcuts:",
      "  Mausrad        : Scrollen (durchgehende Ansicht), sonst Zoom",
      "  Strg + Mausrad : Stufenloser Zoom zentriert auf Cursor",
      "  Mittlere Taste : Canvas verschieben (Pan)",
      "  Leertaste+Drag : Canvas verschieben (Pan)",
      "  Strg + 0       : Zoom zurücksetzen (100% zentriert)",
      "  Draw-and-Hold  : Form am Strichende >400ms halten zum automatischen Einrasten",
      "  Strg + Z / Y   : Transaktionales Undo / Redo für alle Aktionen",
      "  Strg + E       : Vektor-PDF-Export (~/Documents/<Titel>.pdf)",
      "  Strg + S       : Jetzt speichern (Disk Flush)",
      "  ESC            : Dialoge / Menüs schließen oder Selektion aufheben",
      "  Strg + Q       : Beenden (mit sicherem Disk-Flush)",
  };
  return kLines;
}

void print_startup_banner() {
  for (const std::string_view line : startup_banner_lines()) {
    // The length is passed explicitly because a string_view need not end in a null byte; it counts
    // bytes, so multi-byte characters such as "ä" go out whole.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
  }
  // Standard output is usually buffered in blocks when it goes to a pipe or file, so without the
  // flush the banner could appear much later.
  std::fflush(stdout);
}

}  // namespace tavrin
