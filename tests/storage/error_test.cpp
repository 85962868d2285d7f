#include "storage/error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

struct LanguageGuard {
  bool saved = ui_is_english();
  ~LanguageGuard() { set_ui_is_english(saved); }
};

// The reader's and the system's words are English: in German the German words for what went
// wrong come first.
TEST(StorageErrorDisplay, GermanAndEnglish) {
  LanguageGuard guard;
  struct Case {
    StorageError error;
    const char* german;
    const char* english;
  };
  const Case cases[] = {
      {StorageError::PageNotFound{12}, "Seite 12 nicht gefunden", "Page 12 not found"},
      {StorageError::UnsupportedVersion{11, 10},
       "Notizbuch wurde mit neuerer Version erstellt (Formatversion 11, unterstützt wird bis 10)",
       "Notebook was created with a newer version (format version 11, supported up to 10)"},
      {StorageError::CorruptedPage{3, "expected value at line 1 column 1"},
       "Beschädigte Seite 3: ungültiger JSON-Inhalt (expected value at line 1 column 1)",
       "Damaged page 3: expected value at line 1 column 1"},
      {StorageError::CorruptedPage{4, "stream did not contain valid UTF-8"},
       "Beschädigte Seite 4: ungültiger JSON-Inhalt (stream did not contain valid UTF-8)",
       "Damaged page 4: stream did not contain valid UTF-8"},
      {JsonError{"missing field `id`", 1, 5},
       "Serialisierungsfehler: ungültiger JSON-Inhalt (missing field `id` at line 1 column 5)",
       "Serialization error: missing field `id` at line 1 column 5"},
      {JsonError{"invalid type", 0, 0}, "Serialisierungsfehler: ungültiger JSON-Inhalt (invalid type)",
       "Serialization error: invalid type"},
      {IoError::from_errno(EACCES), "I/O-Fehler: Keine Berechtigung – Permission denied (os error 13)",
       "I/O error: Permission denied (os error 13)"},
      {IoError::from_errno(ENOSPC), "I/O-Fehler: Kein Speicherplatz mehr frei – No space left on device (os error 28)",
       "I/O error: No space left on device (os error 28)"},
      {IoError::custom(IoErrorKind::NotFound, "Übergeordnetes Verzeichnis nicht gefunden"),
       "I/O-Fehler: Übergeordnetes Verzeichnis nicht gefunden", "I/O error: Übergeordnetes Verzeichnis nicht gefunden"},
      {StorageError::InvalidManifest{"x"}, "Ungültiges Manifest: x", "Invalid manifest: x"},
      {StorageError::AlreadyLocked{"y"}, "Notizbuch ist gesperrt: y", "Notebook is locked: y"},
      {StorageError::PathTraversal{"z"}, "Ungültiger Pfad (Path Traversal): z", "Invalid path (path traversal): z"},
  };
  for (const Case& c : cases) {
    set_ui_is_english(false);
    EXPECT_EQ(c.error.display(), c.german);
    set_ui_is_english(true);
    EXPECT_EQ(c.error.display(), c.english);
  }
}

TEST(StorageErrorDebug, PlainAndAlternateForms) {
  struct Case {
    StorageError error;
    const char* plain;
    const char* alternate;
  };
  const Case cases[] = {
      {StorageError::CorruptedPage{3, "a\"b\\c"}, "CorruptedPage(3, \"a\\\"b\\\\c\")",
       "CorruptedPage(\n    3,\n    \"a\\\"b\\\\c\",\n)"},
      {StorageError::UnsupportedVersion{11, 10}, "UnsupportedVersion { found: 11, supported: 10 }",
       "UnsupportedVersion {\n    found: 11,\n    supported: 10,\n}"},
      {StorageError::PageNotFound{5}, "PageNotFound(5)", "PageNotFound(\n    5,\n)"},
      {StorageError::InvalidManifest{"m\n"}, "InvalidManifest(\"m\\n\")", "InvalidManifest(\n    \"m\\n\",\n)"},
      {IoError::from_errno(ENOENT), "Io(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })",
       "Io(\n    Os {\n        code: 2,\n        kind: NotFound,\n        message: \"No such file or directory\",\n    },\n)"},
      {JsonError{"EOF while parsing a value", 1, 0},
       "Serialization(Error(\"EOF while parsing a value\", line: 1, column: 0))",
       "Serialization(\n    Error(\"EOF while parsing a value\", line: 1, column: 0),\n)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error.debug(false), c.plain);
    EXPECT_EQ(c.error.debug(true), c.alternate);
  }
}

}  // namespace
}  // namespace tavrin
