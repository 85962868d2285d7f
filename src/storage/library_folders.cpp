/*
 * Treats the folder tree as text: a folder is a path string in a sorted set, and a notebook's
 * filing is a map entry that repeats one of those strings. The functions that take a storage root
 * hand a lambda to run_cycle, which loads the record, lets the lambda change it or refuse with a
 * message, saves unless it refused, and loads again for the caller. The queries and in-memory
 * changes take a Library and touch no file. Parents, children and subtrees are derived from the
 * path text, so renaming or moving a folder means rewriting the paths below it and the notebook
 * entries that name them.
 */
#include "storage/library_folders.h"

#include <algorithm>
#include <functional>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "i18n/i18n.h"

namespace tavrin {
namespace {

// The root locale keeps the order independent of the user's language; Turkish rules, for one,
// would lower "I" to a dotless i. The key serves comparison only, so "Zoo" sorts after "apple"
// although its bytes come first.
std::string lower_key(std::string_view name) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

// An empty parent is the top level and gets no slash: "" and "A" give "A", while "A/B" and "C"
// give "A/B/C". A leading slash would make an empty first component, which is not a valid folder
// path.
std::string joined(std::string_view parent, std::string_view name) {
  if (parent.empty()) return std::string(name);
  std::string out(parent);
  out += '/';
  out += name;
  return out;
}

std::string exists_here_message(std::string_view name) {
  return format_named(tr("Den Ordner „{name}“ gibt es hier schon"), {{"name", std::string(name)}});
}

// One operation's cycle: the file as it is now, the change (a message stops it before the
// save), the save, then the file read again for the interface.
FolderOutcome run_cycle(const std::filesystem::path& root,
                        const std::function<std::optional<std::string>(Library&, std::string&)>& change) {
  FolderOutcome out;
  Library library = load_library(root);
  out.message = change(library, out.path);
  // A refusal skips the save, so anything the change already did to `library` is dropped with this
  // local copy.
  if (!out.message) {
    if (auto saved = save_library(library, root); !saved) {
      out.message = format_named(tr("Ordner nicht gespeichert: {e}"), {{"e", saved.error().display()}});
    }
  }
  // Reached after success, refusal and failed save alike. out.path can be filled although a
  // message is set, for example when the save failed, so it counts as a result only when ok()
  // holds.
  out.library = load_library(root);
  return out;
}

}  // namespace

// The returned view points into the caller's string, which must outlive it. "A/B/C" gives "A/B";
// "A" has no slash and gives "", the value that stands for the top level.
std::string_view folder_parent(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view folder_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The character after the shared prefix decides: "Work/2024" lies under "Work", but "Workshop" has
// an "h" there and does not. An empty `folder` does not stand for the whole tree here; it matches
// "" but not "Work".
bool is_in_folder_subtree(std::string_view path, std::string_view folder) {
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

bool folder_name_less(std::string_view a, std::string_view b) { return lower_key(a) < lower_key(b); }

// Each key is computed once per sibling instead of in every comparison. The set delivers paths in
// byte order and the sort is stable, so "Alpha" stays ahead of "alpha", whose key is the same.
std::vector<std::string> child_folders(const Library& library, std::string_view parent) {
  std::vector<std::pair<std::string, std::string>> keyed;  // key, path; in byte order of the paths
  for (const std::string& p : library.folders) {
    if (folder_parent(p) == parent) keyed.emplace_back(lower_key(folder_name(p)), p);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [key, path] : keyed) out.push_back(std::move(path));
  return out;
}

// Walks down from the top level, so a folder is listed only if all its ancestors are in the set;
// load_library adds missing ones. Each folder taken from the stack costs a pass over the whole
// set.
std::vector<std::string> folder_tree(const Library& library) {
  std::vector<std::string> out;
  // An explicit stack: a tree read from a file may be deep.
  std::vector<std::string> stack;
  auto push_children = [&](std::string_view parent) {
    std::vector<std::string> kids = child_folders(library, parent);
    // Pushed in reverse so that the first sibling lies on top and is taken next: "A" and "B" with
    // "A/x" below give A, A/x, B.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(std::move(*it));
  };
  push_children("");
  while (!stack.empty()) {
    // Kept in a local because push_children reads the path while it decides what to add to the
    // stack, and growing the stack may move its elements.
    std::string p = std::move(stack.back());
    stack.pop_back();
    out.push_back(p);
    push_children(p);
  }
  return out;
}

std::string library_folder_of(const Library& library, std::string_view notebook) {
  const auto it = library.notebooks.find(std::string(notebook));
  return it == library.notebooks.end() ? std::string() : it->second;
}

std::optional<std::string> set_notebook_folder(Library& library, std::string_view notebook, std::string_view folder) {
  // The top level is stored as a missing entry, not as an empty path, and erasing an entry that
  // does not exist is fine. The notebook name itself is not checked against the disk in either
  // branch.
  if (folder.empty()) {
    library.notebooks.erase(std::string(notebook));
    return std::nullopt;
  }
  if (!library.folders.contains(std::string(folder))) return std::string(tr("Den Ordner gibt es nicht mehr"));
  library.notebooks[std::string(notebook)] = std::string(folder);
  return std::nullopt;
}

// Swaps the leading `old_path` for `new_path` and keeps the rest: moving "A" to "B/A" turns "A/x"
// into "B/A/x". If `new_path` were taken, the set would silently merge both folders into one.
void rewrite_folder_paths(Library& library, std::string_view old_path, std::string_view new_path) {
  std::vector<std::string> moved;  // ascending byte order, as the set holds them
  // Collected first, because erasing the current element would invalidate the loop's iterator and
  // inserted paths could be visited too.
  for (const std::string& p : library.folders) {
    if (is_in_folder_subtree(p, old_path)) moved.push_back(p);
  }
  // A `new_path` below `old_path` would lose its own parent here: "A" to "A/B" erases "A" and
  // leaves "A/B" without it.
  for (const std::string& p : moved) {
    library.folders.erase(p);
    library.folders.insert(std::string(new_path) + p.substr(old_path.size()));
  }
  for (auto& [notebook, folder] : library.notebooks) {
    if (is_in_folder_subtree(folder, old_path)) folder = std::string(new_path) + folder.substr(old_path.size());
  }
}

FolderOutcome create_folder(const std::filesystem::path& root, std::string_view parent, std::string_view name) {
  return run_cycle(root, [&](Library& lib, std::string& result) -> std::optional<std::string> {
    auto valid = validate_folder_name(name);
    if (!valid) return valid.error();
    // The record has just been read from disk, so a parent the interface still shows may be gone
    // by now. The top level has no entry to look for.
    if (!parent.empty() && !lib.folders.contains(std::string(parent))) {
      return std::string(tr("Der übergeordnete Ordner existiert nicht mehr"));
    }
    std::string path = joined(parent, *valid);
    // Names are compared byte for byte, so "Work" and "work" can stand side by side.
    if (lib.folders.contains(path)) return exists_here_message(*valid);
    lib.folders.insert(path);
    result = std::move(path);
    return std::nullopt;
  });
}

FolderOutcome rename_folder(const std::filesystem::path& root, std::string_view path, std::string_view new_name) {
  return run_cycle(root, [&](Library& lib, std::string& result) -> std::optional<std::string> {
    auto valid = validate_folder_name(new_name);
    if (!valid) return valid.error();
    if (!lib.folders.contains(std::string(path))) return std::string(tr("Den Ordner gibt es nicht mehr"));
    std::string renamed = joined(folder_parent(path), *valid);
    // The same name, or one that differs only by outer spaces, gives the old path again. Without
    // this test the folder would collide with itself; instead the call succeeds and the record is
    // saved as it is.
    if (renamed != path) {
      if (lib.folders.contains(renamed)) return exists_here_message(*valid);
      rewrite_folder_paths(lib, path, renamed);
    }
    result = std::move(renamed);
    return std::nullopt;
  });
}

FolderOutcome delete_folder(const std::filesystem::path& root, std::string_view path) {
  return run_cycle(root, [&](Library& lib, std::string& result) -> std::optional<std::string> {
    result = std::string(path);
    if (lib.folders.erase(std::string(path)) == 0) return std::nullopt;  // gone already: saved unchanged
    const std::string parent(folder_parent(path));
    // The slash keeps "A/Bc" from passing as a child of "A/B", and is cut off together with the
    // deleted path when a child is lifted.
    const std::string prefix = std::string(path) + "/";
    // Removes one component: with "A/B" deleted, "A/B/C/D" becomes "A/C/D"; with top-level "A"
    // deleted, "A/x" becomes "x".
    auto lifted = [&](const std::string& p) { return joined(parent, std::string_view(p).substr(prefix.size())); };
    std::vector<std::string> below;
    for (const std::string& p : lib.folders) {
      if (p.starts_with(prefix)) below.push_back(p);
    }
    for (const std::string& p : below) {
      lib.folders.erase(p);
      lib.folders.insert(lifted(p));  // merges with a folder of that path already there
    }
    for (auto& [notebook, folder] : lib.notebooks) {
      // A notebook in the folder itself lacks the slash of `prefix`, so it needs its own case.
      if (folder == path) {
        folder = parent;
      } else if (folder.starts_with(prefix)) {
        folder = lifted(folder);
      }
    }
    // After a top-level folder is deleted, its direct notebooks carry "" as their folder. The top
    // level is expressed by having no entry, so these go.
    std::erase_if(lib.notebooks, [](const auto& entry) { return entry.second.empty(); });
    return std::nullopt;
  });
}

FolderOutcome move_folder(const std::filesystem::path& root, std::string_view path, std::string_view target) {
  return run_cycle(root, [&](Library& lib, std::string& result) -> std::optional<std::string> {
    if (!lib.folders.contains(std::string(path))) return std::string(tr("Den Ordner gibt es nicht mehr"));
    if (!target.empty() && !lib.folders.contains(std::string(target))) {
      return std::string(tr("Den Zielordner gibt es nicht mehr"));
    }
    // Refuses the folder itself as target as well as anything below it. The empty target passes,
    // since it is shorter than the path of an existing folder.
    if (is_in_folder_subtree(target, path)) return std::string(tr("Ein Ordner kann nicht in sich selbst verschoben werden"));
    const std::string_view name = folder_name(path);
    std::string moved = joined(target, name);
    // Moving "A/B" to target "A" gives "A/B" again; that counts as success, not as a name already
    // taken.
    if (moved != path) {
      if (lib.folders.contains(moved)) {
        return format_named(tr("Im Zielordner gibt es schon einen Ordner „{name}“"), {{"name", std::string(name)}});
      }
      rewrite_folder_paths(lib, path, moved);
    }
    result = std::move(moved);
    return std::nullopt;
  });
}

FolderOutcome move_notebook_to_folder(const std::filesystem::path& root, std::string_view notebook,
                                      std::string_view folder) {
  return run_cycle(root, [&](Library& lib, std::string& result) {
    result = std::string(folder);
    return set_notebook_folder(lib, notebook, folder);
  });
}

// An empty `folder` is not a no-op: it removes an entry left in library.json under the same
// directory name.
FolderOutcome file_new_notebook_in_folder(const std::filesystem::path& root, std::string_view notebook,
                                          std::string_view folder) {
  return move_notebook_to_folder(root, notebook, folder);
}

FolderOutcome file_imported_notebook_in_folder(const std::filesystem::path& root, std::string_view notebook,
                                               std::string_view folder) {
  return move_notebook_to_folder(root, notebook, folder);
}

}  // namespace tavrin
