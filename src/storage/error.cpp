/*
 * Turns a StorageError into text in two ways: display() gives the user a translated sentence,
 * debug() an untranslated form with type and field names. Both visit the variant with one lambda
 * per alternative, so an alternative added to StorageError without a matching lambda does not
 * compile. The cause inside a sentence comes from io_error_text or json_error_text, which put
 * words in the interface language before the technical ones. Nothing here keeps state, but the
 * result of display() depends on the UI language at the moment of the call.
 */
#include "storage/error.h"

#include <cerrno>

#include "i18n/i18n.h"

namespace tavrin {

namespace {

// Inherits the call operator of every lambda it is built from, so that std::visit picks the one
// for the alternative held by overload resolution.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
// Deduces the bases from the lambdas in the braces, whose types cannot be written out.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Indents every line after the first by four blanks, as nested alternate debug forms are.
std::string indent(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    // A field that is itself spread over lines moves right as a whole: "A(\n1,\n)" becomes "A(\n
    // 1,\n    )".
    if (c == '\n') out += "    ";
  }
  return out;
}

// Fields arrive already formatted; strings must have been quoted by the caller. Plain form:
// PageNotFound(7). Alternate form: each field on its own line, indented by four blanks and
// followed by a comma, the last one too.
std::string tuple_debug(const char* name, std::initializer_list<std::string> fields, bool alternate) {
  std::string out = name;
  out += "(";
  if (alternate) {
    out += "\n";
    for (const std::string& f : fields) out += "    " + indent(f) + ",\n";
  } else {
    bool first = true;
    for (const std::string& f : fields) {
      if (!first) out += ", ";
      out += f;
      first = false;
    }
  }
  out += ")";
  return out;
}

// What went wrong, by the system's error: the German key of the table.
std::string_view io_kind_text(const IoError& error) {
  // Looked up by number before the kind, because the switch has no case that speaks of an
  // oversized file or a failing disk.
  if (error.os_code == EFBIG) return "Die Datei ist zu groß";
  if (error.os_code == EIO) return "Lese- oder Schreibfehler des Datenträgers";
  switch (error.kind) {
    case IoErrorKind::NotFound: return "Datei oder Ordner nicht gefunden";
    case IoErrorKind::PermissionDenied: return "Keine Berechtigung";
    case IoErrorKind::AlreadyExists: return "Existiert bereits";
    case IoErrorKind::IsADirectory: return "Ist ein Ordner";
    case IoErrorKind::NotADirectory: return "Ist kein Ordner";
    case IoErrorKind::DirectoryNotEmpty: return "Der Ordner ist nicht leer";
    case IoErrorKind::StorageFull: return "Kein Speicherplatz mehr frei";
    case IoErrorKind::ReadOnlyFilesystem: return "Schreibgeschütztes Dateisystem";
    case IoErrorKind::FilesystemLoop: return "Zu viele symbolische Links";
    case IoErrorKind::CrossesDevices: return "Nicht über Laufwerksgrenzen hinweg möglich";
    case IoErrorKind::ResourceBusy: return "Wird gerade verwendet";
    case IoErrorKind::TimedOut: return "Zeitüberschreitung";
    // Kinds without words of their own end here; io_error_text still appends the system's message,
    // so the cause is not lost.
    default: return "Fehler des Systems";
  }
}

}  // namespace

std::string io_error_text(const IoError& error) {
  // An error that is not the system's has no errno to explain, and in English the explanation
  // would only say the same twice.
  if (!error.is_os() || ui_is_english()) return error.display();
  // The text of io_kind_text serves as the lookup key for tr, so a wording changed there must
  // change in the table too.
  return std::string(tr(io_kind_text(error))) + " – " + error.display();
}

std::string explained_text(std::string_view german, std::string_view technical) {
  // The technical words are copied into the result, so the caller's view need not outlive the
  // call.
  if (ui_is_english()) return std::string(technical);
  return std::string(tr(german)) + " (" + std::string(technical) + ")";
}

std::string json_error_text(std::string_view technical) { return explained_text("ungültiger JSON-Inhalt", technical); }

std::string not_utf8_text() { return explained_text("kein gültiger UTF-8-Text", "stream did not contain valid UTF-8"); }

std::string StorageError::display() const {
  return std::visit(
      Overloaded{
          [](const Io& e) { return format_named(tr("I/O-Fehler: {e}"), {{"e", io_error_text(e.error)}}); },
          [](const Serialization& e) {
            return format_named(tr("Serialisierungsfehler: {e}"), {{"e", json_error_text(e.error.display())}});
          },
          [](const InvalidManifest& e) {
            // The message goes in without an explanation in front, unlike those of Serialization
            // and CorruptedPage.
            return format_named(tr("Ungültiges Manifest: {msg}"), {{"msg", e.message}});
          },
          [](const CorruptedPage& e) {
            // The message is the page reader's words: the interface's come first.
            return format_named(tr("Beschädigte Seite {id}: {msg}"), {{"id", e.id}, {"msg", json_error_text(e.message)}});
          },
          [](const PageNotFound& e) { return format_named(tr("Seite {id} nicht gefunden"), {{"id", e.id}}); },
          [](const UnsupportedVersion& e) {
            // Both versions are widened from uint32_t to uint64_t, the type the page ids are
            // passed in as well.
            return format_named(
                tr("Notizbuch wurde mit neuerer Version erstellt (Formatversion {found}, unterstützt wird bis "
                   "{supported})"),
                {{"found", static_cast<uint64_t>(e.found)}, {"supported", static_cast<uint64_t>(e.supported)}});
          },
          [](const AlreadyLocked& e) {
            return format_named(tr("Notizbuch ist gesperrt: {msg}"), {{"msg", e.message}});
          },
          [](const PathTraversal& e) {
            return format_named(tr("Ungültiger Pfad (Path Traversal): {msg}"), {{"msg", e.message}});
          },
      },
      v);
}

std::string StorageError::debug(bool alt) const {
  return std::visit(
      Overloaded{
          [&](const Io& e) { return tuple_debug("Io", {e.error.debug(alt)}, alt); },
          [&](const Serialization& e) { return tuple_debug("Serialization", {e.error.debug()}, alt); },
          [&](const InvalidManifest& e) { return tuple_debug("InvalidManifest", {debug_quote(e.message)}, alt); },
          [&](const CorruptedPage& e) {
            return tuple_debug("CorruptedPage", {std::to_string(e.id), debug_quote(e.message)}, alt);
          },
          [&](const PageNotFound& e) { return tuple_debug("PageNotFound", {std::to_string(e.id)}, alt); },
          [&](const UnsupportedVersion& e) {
            // This alternative prints its fields by name in braces, which tuple_debug cannot do,
            // so both layouts are built by hand. With found 11 and supported 10 the alternate one
            // has four lines: the opening brace, "found: 11,", "supported: 10,", the closing
            // brace.
            const std::string found = std::to_string(e.found);
            const std::string supported = std::to_string(e.supported);
            if (alt) {
              return "UnsupportedVersion {\n    found: " + found + ",\n    supported: " + supported + ",\n}";
            }
            return "UnsupportedVersion { found: " + found + ", supported: " + supported + " }";
          },
          [&](const AlreadyLocked& e) { return tuple_debug("AlreadyLocked", {debug_quote(e.message)}, alt); },
          [&](const PathTraversal& e) { return tuple_debug("PathTraversal", {debug_quote(e.message)}, alt); },
      },
      v);
}

}  // namespace tavrin
