/*
 * Prepares what the library window shows from the scanned entries and the folder organisation: the
 * notebooks of a folder, counts, breadcrumbs, move targets and detail lines. Folders are paths
 * with "/" between the names, and the empty string is the top level. Nothing here changes the
 * library; each function builds its result anew from its arguments.
 */
#include "interface/library_view.h"

#include <cstdint>

#include "i18n/i18n.h"
#include "storage/library_folders.h"

namespace tavrin {

std::string shown_library_folder(const Library& library, std::string_view folder) {
  // A folder that no longer exists falls back to the top level instead of showing an empty list.
  if (folder.empty() || !library.folders.contains(std::string(folder))) return {};
  return std::string(folder);
}

std::string entry_folder(const Library& library, const LibraryEntry& entry) {
  return library_folder_of(library, entry.name);
}

std::vector<const LibraryEntry*> notebooks_in_folder(const Library& library, const std::vector<LibraryEntry>& entries,
                                                     std::string_view folder) {
  std::vector<const LibraryEntry*> out;
  for (const LibraryEntry& e : entries) {
    // Only notebooks directly in the folder match, unlike the count below, which takes in
    // subfolders. The pointers go into `entries` and dangle once that vector is changed or
    // destroyed.
    if (entry_folder(library, e) == folder) out.push_back(&e);
  }
  return out;
}

size_t folder_notebook_count(const Library& library, const std::vector<LibraryEntry>& entries, std::string_view folder) {
  size_t n = 0;
  for (const LibraryEntry& e : entries) n += is_in_folder_subtree(entry_folder(library, e), folder);
  return n;
}

std::string notebook_count_text(size_t count) {
  if (count == 1) return std::string(tr("1 Notizbuch"));
  return format_named(tr("{n} Notizbücher"), {{"n", static_cast<uint64_t>(count)}});
}

std::vector<Breadcrumb> folder_breadcrumbs(std::string_view folder) {
  std::vector<Breadcrumb> out;
  size_t start = 0;
  while (start < folder.size()) {
    size_t slash = folder.find('/', start);
    if (slash == std::string_view::npos) slash = folder.size();
    // Each crumb pairs one name with the path up to it: "a/b" gives "a" with "a" and "b" with
    // "a/b". An empty folder gives no crumbs.
    out.push_back({std::string(folder.substr(start, slash - start)), std::string(folder.substr(0, slash))});
    start = slash + 1;
  }
  return out;
}

MoveChoice move_choice(const Library& library, const std::vector<LibraryEntry>& entries, const MoveRequest& request) {
  MoveChoice out;
  std::string current;
  const bool folder = request.kind == MoveRequest::Kind::Folder;
  if (folder) {
    out.title = std::string("\U0001F4C1 ") + std::string(folder_name(request.name));
    current = std::string(folder_parent(request.name));
  } else {
    // The name stands as the title unless a scanned entry supplies a better one.
    out.title = request.name;
    for (const LibraryEntry& e : entries) {
      if (e.name == request.name) {
        out.title = e.title;
        break;
      }
    }
    current = library_folder_of(library, request.name);
  }
  // The last field is false for the place where the item already is, so that target stays listed
  // but is marked as no move.
  out.targets.push_back({"", std::string(tr("📚 Oberste Ebene")), 0, !current.empty()});
  for (const std::string& p : folder_tree(library)) {
    // A folder cannot move into its own subtree, as it would then contain itself.
    if (folder && is_in_folder_subtree(p, request.name)) continue;
    size_t depth = 1;
    // One plus the number of slashes: "a/b" has depth 2, below the top level's 0.
    for (char c : p) depth += c == '/';
    out.targets.push_back({p, std::string("\U0001F4C1 ") + std::string(folder_name(p)), depth, p != current});
  }
  return out;
}

std::string notebook_detail_line(const LibraryEntry& entry, const std::vector<std::string>& shared_with) {
  // An error replaces the whole line, page count and sharing note included.
  if (entry.error) return format_named(tr("Fehler: {err}"), {{"err", *entry.error}});
  std::string line = format_named(tr("{count} Seite(n)"), {{"count", entry.page_count}});
  std::string note;
  // A notebook received from someone names its owner only; `shared_with` is then ignored.
  if (entry.shared_by) {
    note = format_named(entry.read_only ? tr("👥 von {owner}, nur ansehen") : tr("👥 von {owner}"),
                        {{"owner", *entry.shared_by}});
  } else if (!shared_with.empty()) {
    std::string names;
    for (const std::string& n : shared_with) names += (names.empty() ? "" : ", ") + n;
    note = format_named(tr("👥 mit {names}"), {{"names", names}});
  }
  if (!note.empty()) line += " \u00B7 " + note;
  return line;
}

std::vector<std::string> share_recipients(const ShareOverview& overview, const std::string& notebook) {
  std::vector<std::string> names;
  // A notebook without shares of its own gives an empty list, for which notebook_detail_line adds
  // no note.
  if (const auto it = overview.own_shares.find(notebook); it != overview.own_shares.end()) {
    for (const OwnShare& share : it->second) names.push_back(share.label);
  }
  return names;
}

}  // namespace tavrin
