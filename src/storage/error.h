// The error value of the storage layer. Users see it through display(), in the UI language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/io_error.h"
#include "json/error.h"

namespace tavrin {

struct StorageError {
  struct Io { IoError error; };
  struct Serialization { JsonError error; };
  struct InvalidManifest { std::string message; };
  struct CorruptedPage { uint64_t id; std::string message; };  // the page reader's own words
  struct PageNotFound { uint64_t id; };
  struct UnsupportedVersion { uint32_t found; uint32_t supported; };
  struct AlreadyLocked { std::string message; };
  struct PathTraversal { std::string message; };

  using Variant = std::variant<Io, Serialization, InvalidManifest, CorruptedPage, PageNotFound,
                               UnsupportedVersion, AlreadyLocked, PathTraversal>;
  Variant v;

  StorageError(IoError e) : v(Io{std::move(e)}) {}
  StorageError(JsonError e) : v(Serialization{std::move(e)}) {}
  template <typename V, typename = decltype(Variant(std::declval<V>()))>
  StorageError(V variant) : v(std::move(variant)) {}

  template <typename V> bool is() const { return std::holds_alternative<V>(v); }
  template <typename V> const V* get_if() const { return std::get_if<V>(&v); }

  // The translated, filled template, e.g. "Seite 12 nicht gefunden".
  std::string display() const;
  // CorruptedPage(3, "abc"), UnsupportedVersion { found: 11, supported: 10 }, ...
  std::string debug(bool alternate = false) const;
};

// The system's or a reader's words for a failure, as the interface shows them. The reader of JSON
// and the operating system speak English; in German the German words for what went wrong come
// first and theirs follow as the detail: "Kein Speicherplatz mehr frei – No space left on device
// (os error 28)", "ungültiger JSON-Inhalt (expected value at line 1 column 1)". In English
// their words are shown alone. A message the program made itself is shown as it is.
std::string io_error_text(const IoError& error);
std::string json_error_text(std::string_view technical);
// The same for any reader's words: `german` (a key of the table) with `technical` after it in
// parentheses; in English `technical` alone.
std::string explained_text(std::string_view german, std::string_view technical);
// "stream did not contain valid UTF-8", explained: for a file that is not text at all.
std::string not_utf8_text();

}  // namespace tavrin
