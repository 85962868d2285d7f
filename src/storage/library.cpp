/*
 * Reads and writes library.json, which holds a set of folder paths and a map from notebook to
 * folder. Loading does not fail: content that cannot be used gives an empty library, and single
 * invalid entries are dropped. It then completes the folder set, so callers can rely on each
 * listed folder and each folder of a notebook having all its ancestors in the set. Saving writes
 * the library as it is given, without these checks.
 */
#include "storage/library.h"

#include <cstdio>

#include "base/text.h"
#include "i18n/i18n.h"
#include "json/document.h"
#include "json/record.h"
#include "json/writer.h"
#include "storage/atomic_write.h"
#include "storage/read_file.h"

namespace tavrin {

namespace json {

// The field number passed to read_field is the position in kFields, so the cases must keep the
// order of that array.
template <>
struct Record<Library> {
  static constexpr std::string_view kExpecting = "struct Library";
  static constexpr Field kFields[] = {{"folders", Need::Default}, {"notebooks", Need::Default}};
  template <class Src>
  static bool read_field(Src& src, int field, Library& out) {
    switch (field) {
      case 0:
        // Cleared first, so that reading the field again replaces the paths instead of adding to
        // them.
        out.folders.clear();
        return src.read_list([&out](Src& s) {
          std::string path;
          if (!s.read_string(path)) return false;
          out.folders.insert(std::move(path));
          return true;
        });
      case 1:
        out.notebooks.clear();
        return src.read_map([&out](Src& s, const std::string& key) {
          std::string folder;
          if (!s.read_string(folder)) return false;
          out.notebooks[key] = std::move(folder);  // a later duplicate key wins
          return true;
        });
    }
    return false;
  }
};

}  // namespace json

namespace {

constexpr size_t kMaxFolderNameChars = 80;

// Counts code points by skipping UTF-8 continuation bytes (10xxxxxx): "ä" is C3 A4, of which only
// C3 counts, giving 1. The text must be valid UTF-8 for the count to be right.
size_t scalar_count(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Adds the path and every ancestor of it.
void add_with_ancestors(std::set<std::string>& folders, std::string path) {
  // "a/b/c" adds "a/b/c", "a/b" and "a". An empty path adds nothing.
  while (!path.empty()) {
    folders.insert(path);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) break;
    path.resize(slash);
  }
}

}  // namespace

// Returns the name without surrounding white space, so callers must go on with the result, not
// with their input. The length is checked after trimming: 80 characters pass, 81 do not.
Result<std::string, std::string> validate_folder_name(std::string_view name) {
  const std::string_view trimmed = trim_unicode_space(name);
  if (trimmed.empty()) return make_error(std::string(tr("Der Ordnername ist leer")));
  if (trimmed.find('/') != std::string_view::npos) {
    return make_error(std::string(tr("Ordnernamen dürfen kein „/“ enthalten")));
  }
  if (scalar_count(trimmed) > kMaxFolderNameChars) {
    return make_error(format_named(tr("Der Ordnername ist zu lang (höchstens {max} Zeichen)"),
                                   {{"max", static_cast<uint64_t>(kMaxFolderNameChars)}}));
  }
  return std::string(trimmed);
}

bool is_valid_folder_path(std::string_view path) {
  if (path.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find('/', start);
    const std::string_view component = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
    auto valid = validate_folder_name(component);
    // A component must already be in trimmed form, so "a/ b" is refused. "a//b", "/a" and "a/"
    // fail because they contain an empty component.
    if (!valid || *valid != component) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Checks the JSON and its shape only; the paths may still be invalid until load_library has
// filtered them.
Result<Library, JsonError> parse_library(std::string_view text) {
  return json::read_json_text<Library>(text, false, json::ReadRecord{});
}

Library load_library(const std::filesystem::path& storage_root) {
  const std::filesystem::path file = storage_root / "library.json";
  Library lib;
  auto bytes = read_regular_file(file, kMaxLibraryFileBytes);
  // A file that cannot be read, is over the size limit or is not UTF-8 leaves the library empty
  // without a message.
  if (bytes && is_valid_utf8(*bytes)) {
    auto parsed = parse_library(*bytes);
    if (parsed) {
      lib = std::move(parsed).value();
    } else {
      std::fprintf(stderr, "[Ordner] '%s' ist ungültig (%s), alle Notizbücher auf oberster Ebene.\n",
                   file.c_str(), parsed.error().display().c_str());
    }
  }
  // Filtering comes before completing the ancestors, otherwise parts of an invalid path would
  // enter the set as folders.
  std::erase_if(lib.folders, [](const std::string& p) { return !is_valid_folder_path(p); });
  std::erase_if(lib.notebooks, [](const auto& entry) {
    // An empty folder is kept: such a notebook lies at the top level.
    return !entry.second.empty() && !is_valid_folder_path(entry.second);
  });
  // Collected in a second set, so that the loop does not walk a set that it is changing.
  std::set<std::string> closed;
  for (const std::string& p : lib.folders) add_with_ancestors(closed, p);
  for (const auto& [name, folder] : lib.notebooks) add_with_ancestors(closed, folder);
  lib.folders = std::move(closed);
  return lib;
}

std::string serialize_library(const Library& library) {
  JsonWriter w;
  w.begin_object();
  w.key("folders");
  w.begin_array();
  // The set is sorted, so equal folder sets give the same text whatever order they were added in.
  for (const std::string& p : library.folders) w.write_string(p);
  w.end_array();
  w.key("notebooks");
  w.begin_object();
  for (const auto& [name, folder] : library.notebooks) {
    w.key(name);
    w.write_string(folder);
  }
  w.end_object();
  w.end_object();
  return w.take();
}

Status<StorageError> save_library(const Library& library, const std::filesystem::path& storage_root) {
  auto written = write_atomic(storage_root / "library.json", serialize_library(library));
  if (!written) return make_error(StorageError(std::move(written).error()));
  return Unit{};
}

}  // namespace tavrin
