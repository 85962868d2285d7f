// The German-English table behind tr. Keys are compared byte for byte.
#include "i18n.h"

namespace tavrin {

namespace {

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
};

}  // namespace

std::span<const TranslationRow> translation_table() { return kRows; }

}  // namespace tavrin
