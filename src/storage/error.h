// The error value of the storage layer. Users see it through display(), in the UI language.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "base/io_error.h"
#include "json/error.h"

namespace tavrin {

struct StorageError {
  struct Io { IoError error; };
  struct Serialization { JsonError error; };
  struct InvalidManifest { std::string message; };
  struct CorruptedPage { uint64_t id; std::string message; };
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

}  // namespace tavrin
