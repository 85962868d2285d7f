// What the fuzz targets share: checks that stop the run with a message when a property of a
// reader does not hold, so that libFuzzer and the replay driver both report it as a crash, and
// the properties every reader of records in JSON keeps:
//   - the bytes form and the text form (for valid UTF-8) accept the same inputs and give the
//     same records or the same error, position included;
//   - a record read from the bytes is read the same from the parsed tree of those bytes
//     (when they parse as a tree);
//   - what the writer makes of a record reads back, and is written again the same.
// Readers that take a file rather than bytes get a scratch folder of the run's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/result.h"
#include "base/text.h"
#include "json/error.h"
#include "json/messages.h"
#include "json/value.h"

namespace tavrin::fuzz {

inline std::string_view bytes_of(const uint8_t* data, size_t size) {
  return size == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// A fresh folder under the temporary folder for this process, removed again when the run ends.
inline const std::filesystem::path& scratch_dir() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    std::string templ = (std::filesystem::temp_directory_path(ec) / "tavrin-fuzz-XXXXXX").string();
    if (ec || ::mkdtemp(templ.data()) == nullptr) {
      std::fprintf(stderr, "[fuzz] property broken: a scratch folder can be made\n");
      std::abort();
    }
    return std::filesystem::path(templ);
  }();
  static const struct Cleanup {
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } cleanup;
  return dir;
}

// Puts the bytes into `file` as its whole content.
inline void write_scratch_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "[fuzz] property broken: a scratch file can be written (%s)\n", file.c_str());
    std::abort();
  }
}

[[noreturn]] inline void fail(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "[fuzz] property broken: %.*s", static_cast<int>(what.size()), what.data());
  if (!detail.empty()) std::fprintf(stderr, " (%.*s)", static_cast<int>(detail.size()), detail.data());
  std::fputc('\n', stderr);
  std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) fail(what, detail);
}

// The error of a refused read, for a message.
template <class T>
std::string error_text(const Result<T, JsonError>& r) {
  return r.ok() ? std::string("accepted") : r.error().display();
}

// Two reads of one input: both accept with equal records, or both refuse with the same error.
template <class T>
void require_same(const Result<T, JsonError>& a, const Result<T, JsonError>& b, std::string_view what) {
  require(a.ok() == b.ok(), what, error_text(a) + " / " + error_text(b));
  if (a.ok()) {
    require(*a == *b, what, "different records");
  } else {
    require(a.error().display() == b.error().display(), what, error_text(a) + " / " + error_text(b));
  }
}

// The text form is only defined for valid UTF-8: it must agree with the bytes form there.
template <class T, class TextRead>
void require_text_form_agrees(std::string_view bytes, const Result<T, JsonError>& from_bytes, TextRead&& text_read) {
  if (!is_valid_utf8(bytes)) return;
  require_same(from_bytes, text_read(bytes), "text and bytes readers agree");
}

// A record accepted from the bytes is accepted, equal, from the parsed tree of the same bytes.
template <class T, class ValueRead>
void require_tree_form_agrees(std::string_view bytes, const Result<T, JsonError>& from_bytes, ValueRead&& value_read) {
  if (!from_bytes) return;
  Result<JsonValue, JsonError> tree = parse_json_value(bytes);
  if (!tree) {
    // A value the record reader skips (an unknown key's) is checked for its syntax only, so a
    // number out of range there is accepted by it and refused by the tree parser.
    require(tree.error().message == json::syntax_text(json::Syntax::NumberOutOfRange),
            "bytes accepted by a record reader parse as a tree", error_text(tree));
    return;
  }
  Result<T, JsonError> from_tree = value_read(*tree);
  require(from_tree.ok(), "record reader accepts the tree of accepted bytes", error_text(from_tree));
  require(*from_tree == *from_bytes, "tree and bytes readers give the same record");
}

// What the writer makes of an accepted record reads back, and writing that again gives the
// same bytes. (Not the same record: the writer turns an infinity into the largest finite value.)
template <class T, class Write, class Read>
void require_round_trip(const Result<T, JsonError>& from_bytes, Write&& write, Read&& read) {
  if (!from_bytes) return;
  const std::string written = write(*from_bytes);
  Result<T, JsonError> again = read(std::string_view(written));
  require(again.ok(), "written record reads back", error_text(again) + " in " + written);
  require(write(*again) == written, "written record is written again the same", written);
}

}  // namespace tavrin::fuzz
