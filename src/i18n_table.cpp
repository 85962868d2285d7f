// The German-English table behind tr. Keys are compared byte for byte.
#include "i18n.h"

namespace tavrin {

namespace {

// Keys must match the text passed to tr down to the last byte, so a changed dot, space or umlaut
// in either place makes the lookup miss and the German text appears. Both columns need the same
// placeholder names, because format_named fills them by name after the translation, and a name
// without a pair stays visible in braces. Their order may differ between the columns. With number
// 3 and count 10, the row for "Seite {number} / {count}" gives "Page 3 / 10".
constexpr TranslationRow kRows[] = {
    // Storage errors and file writes.
    {"Übergeordnetes Verzeichnis nicht gefunden", "Parent folder not found"},
    {"I/O-Fehler: {e}", "I/O error: {e}"},
    {"Serialisierungsfehler: {e}", "Serialization error: {e}"},
    {"Ungültiges Manifest: {msg}", "Invalid manifest: {msg}"},
    {"Beschädigte Seite {id}: {msg}", "Damaged page {id}: {msg}"},
    {"Seite {id} nicht gefunden", "Page {id} not found"},
    {"Notizbuch wurde mit neuerer Version erstellt (Formatversion {found}, unterstützt wird bis {supported})",
     "Notebook was created with a newer version (format version {found}, supported up to {supported})"},
    {"Notizbuch ist gesperrt: {msg}", "Notebook is locked: {msg}"},
    {"Ungültiger Pfad (Path Traversal): {msg}", "Invalid path (path traversal): {msg}"},
    // Window title: page, save status, tool and background.
    {"Seite {number} / {count}", "Page {number} / {count}"},
    {"Gespeichert", "Saved"},
    {"Ungespeichert", "Unsaved"},
    {"Speichert...", "Saving..."},
    {"Speicherfehler!", "Save error!"},
    {"Stift (Pen)", "Pen"},
    {"Textmarker (Highlighter)", "Highlighter"},
    {"Radierer (Eraser)", "Eraser"},
    {"Formen (Shape)", "Shapes"},
    {"Auswahl / Lasso (Select)", "Select / Lasso"},
    {"Platz schaffen", "Make space"},
    {"Blanko", "Blank"},
    {"Kariert (5mm)", "Grid (5mm)"},
    {"Liniert (7.5mm)", "Lined (7.5mm)"},
    {"Punktraster (5mm)", "Dot grid (5mm)"},
    {"tavrin | [{notebook}] {page}{page_title} | [{status}] | {tool} | Hintergrund: {background} | [Ctrl+Z] Undo [Ctrl+Y] Redo [E] Radierer [Ctrl+E/S] PDF-Export",
     "tavrin | [{notebook}] {page}{page_title} | [{status}] | {tool} | Background: {background} | [Ctrl+Z] Undo [Ctrl+Y] Redo [E] Eraser [Ctrl+E/S] PDF export"},
    // Recognised shapes and the messages that name them.
    {"Gerade", "Line"},
    {"Kreis", "Circle"},
    {"Pfeil", "Arrow"},
    {"Doppelpfeil", "Double arrow"},
    {"Rechteck", "Rectangle"},
    {"Koordinatensystem", "Coordinate system"},
    {"Achsenkreuz", "Axis cross"},
    {"Dreieck", "Triangle"},
    {"Raute (Rhombus)", "Rhombus"},
    {"Fünfeck (Pentagon)", "Pentagon"},
    {"Sechseck (Hexagon)", "Hexagon"},
    {"Achteck (Oktagon)", "Octagon"},
    {"Oktaeder (3D-Kantenmodell)", "Octahedron (3D wireframe)"},
    {"{shape} eingerastet!", "{shape} snapped!"},
    {"{shape_name} ausgerichtet! (Undo mit Strg+Z)", "{shape_name} straightened! (undo with Ctrl+Z)"},
};

}  // namespace

// The span views a constant array with static lifetime, so it and the texts in its rows stay valid
// for the whole run and may be held without copying. Its length comes from the array type, so a
// new row needs no count kept elsewhere.
std::span<const TranslationRow> translation_table() { return kRows; }

}  // namespace tavrin
