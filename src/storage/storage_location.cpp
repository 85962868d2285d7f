/*
 * Picks where the notebooks live and copies a library to another root; nothing here deletes from
 * the old one. Both move functions start with prepare_new_root, which refuses a nested target,
 * creates the new root and tells whether it is still free of notebooks. Folders then pass through
 * copy_dir_all, which checks for nesting once and hands over to the recursive copy_tree, while
 * single files go to copy_file_plain. The first failed copy ends a move with its error.
 * carry_own_writes is a separate step that goes by the new folder's listing, so the copied files
 * must be there before it is called.
 */
#include "storage/storage_location.h"

#include <sys/stat.h>

#include <system_error>

#include "format/content_registry.h"
#include "i18n/i18n.h"
#include "storage/fs_ops.h"
#include "storage/library_scan.h"
#include "storage/page_save.h"
#include "storage/paths.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// A path such as /home/a/ has an empty last component, so one step to the parent gives /home/a,
// whose filename can be compared. The has_relative_path test stops at the root: the parent of / is
// / again, and the loop would never end.
fs::path without_trailing_separator(const fs::path& p) {
  fs::path out = p;
  while (!out.has_filename() && out.has_relative_path()) out = out.parent_path();
  return out;
}

// True when `inner` is `outer` or lies below it, both resolved as far as they exist.
bool lies_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
  if (ec) return false;
  // Compared by component, not by text: seen from /a/b, the path /a/b/c is "c", /a/b itself is "."
  // and /a/bc is "../bc", so a folder that merely shares a prefix does not count as inside.
  const fs::path rel = a.lexically_relative(b);
  return !rel.empty() && *rel.begin() != "..";
}

// The caller must have ruled out a target inside the source, as the recursion does not check
// again. A failure returns at once and leaves in place what was copied so far.
Status<IoError> copy_tree(const fs::path& source, const fs::path& target) {
  Status<IoError> made = create_private_dir(target);
  if (!made) return made;
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return make_error(IoError::from_errno(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(IoError::from_errno(ec.value()));
    const fs::path name = it->path().filename();
    // Subfolders come through this same loop, so the two names are left out at any depth.
    if (name == ".lock" || name == ".opened_by.json") continue;
    const fs::path from = source / name;
    // lstat describes the entry itself, so a link to a directory is not S_ISDIR here. The
    // recursion therefore never descends through a link and cannot be led in a circle.
    const std::optional<struct stat> own = lstat_path(from);
    if (!own) return make_error(IoError::from_errno(errno));
    Status<IoError> copied = S_ISDIR(own->st_mode) ? copy_tree(from, target / name) : copy_file_plain(from, target / name);
    if (!copied) return copied;
  }
  return Unit{};
}

}  // namespace

fs::path default_notebooks_dir() {
  if (std::optional<fs::path> data = data_dir()) return *data / "notebooks";
  return fs::path("./data/notebooks");
}

fs::path ensure_app_subfolder(const fs::path& chosen) {
  // Applying this twice adds nothing: /home/a becomes /home/a/tavrin, which then comes back
  // unchanged. A trailing separator is ignored for the comparison only; the returned path keeps
  // it.
  if (without_trailing_separator(chosen).filename() == "tavrin") return chosen;
  return chosen / "tavrin";
}

namespace {

// The new root made, unless it lies inside the old one; false when it already lists notebooks.
Result<bool, IoError> prepare_new_root(const fs::path& old_root, const fs::path& new_root) {
  // The old root itself also counts as lying inside, so a move onto the current place is refused
  // here too.
  if (lies_within(new_root, old_root)) {
    return make_error(IoError::custom(IoErrorKind::InvalidInput, std::string(tr("Der neue Speicherort liegt im alten Speicherort"))));
  }
  Status<IoError> made = create_private_dir(new_root);
  if (!made) return make_error(made.error());
  return scan_library(new_root).empty();
}

bool is_plain_file(const fs::path& p) {
  // Looks through links, unlike lstat_path: a library.json that is a link to a regular file still
  // counts and is copied.
  const std::optional<struct stat> st = stat_path(p);
  return st && S_ISREG(st->st_mode);
}

// Copies one entry of the old root to the same name in the new one: a folder as a tree, else a file.
Status<IoError> copy_entry(const fs::path& from, const fs::path& to) {
  const std::optional<struct stat> own = lstat_path(from);
  if (!own) return make_error(IoError::from_errno(errno));
  return S_ISDIR(own->st_mode) ? copy_dir_all(from, to) : copy_file_plain(from, to);
}

}  // namespace

Result<uint64_t, IoError> move_storage_location(const fs::path& old_root, const fs::path& new_root) {
  Result<bool, IoError> fresh = prepare_new_root(old_root, new_root);
  if (!fresh) return make_error(fresh.error());
  if (!*fresh) return uint64_t{0};

  uint64_t copied = 0;
  for (const LibraryEntry& entry : scan_library(old_root)) {
    // The new root lists no notebook at this point but may still hold something else under this
    // name; that is left alone and not counted.
    if (path_exists(new_root / entry.name)) continue;
    Status<IoError> done = copy_dir_all(old_root / entry.name, new_root / entry.name);
    if (!done) return make_error(done.error());
    ++copied;
  }
  const fs::path library = old_root / "library.json";
  if (is_plain_file(library) && !path_exists(new_root / "library.json")) {
    Status<IoError> done = copy_file_plain(library, new_root / "library.json");
    if (!done) return make_error(done.error());
  }
  return copied;
}

Result<StorageMove, IoError> copy_storage_for_move(const fs::path& old_root, const fs::path& new_root,
                                                   const std::function<void(MoveProgress)>& progress) {
  Result<bool, IoError> fresh = prepare_new_root(old_root, new_root);
  if (!fresh) return make_error(fresh.error());
  StorageMove move;
  // The empty list tells the caller that nothing was copied, so nothing may be removed from the
  // old root.
  if (!*fresh) return move;

  // Everything to copy, in order: the notebooks, the two library files, the trash entries.
  struct Item {
    fs::path name;
    bool notebook = false;
  };
  // The whole list is built before the first copy, so that the total is fixed when progress
  // starts. Three notebooks, library.json and two trash entries give a total of 6.
  std::vector<Item> items;
  for (const LibraryEntry& entry : scan_library(old_root)) {
    // Joined to a root, an empty name would give the root itself, and the whole tree would be
    // copied as one notebook.
    if (!entry.name.empty()) items.push_back({entry.name, true});
  }
  for (const char* file : {"library.json", "stamps.json"}) {
    if (is_plain_file(old_root / file)) items.push_back({file, false});
  }
  std::error_code ec;
  const fs::path trash = old_root / ".trash";
  if (const std::optional<struct stat> st = lstat_path(trash); st && S_ISDIR(st->st_mode)) {
    for (fs::directory_iterator it(trash, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      items.push_back({fs::path(".trash") / it->path().filename(), false});
    }
    // A listing error also ends the loop, so it has to be told apart from a normal end here;
    // otherwise a partial trash list would pass as complete.
    if (ec) return make_error(IoError::from_errno(ec.value()));
  }

  MoveProgress at{0, items.size()};
  // Reported once with 0 done before any work, so six items lead to seven calls, from 0 to 6.
  if (progress) progress(at);
  for (const Item& item : items) {
    const fs::path to = new_root / item.name;
    if (!path_exists(to)) {
      // Only the trash entries are named with a parent, so .trash appears in the new root just
      // when an entry is about to be copied into it.
      if (item.name.has_parent_path()) {
        Status<IoError> made = create_private_dir(to.parent_path());
        if (!made) return make_error(made.error());
      }
      Status<IoError> done = copy_entry(old_root / item.name, to);
      if (!done) return make_error(done.error());
      // Recorded only after the copy succeeded. An item the new root already had is missing from
      // this list, although it counts as done below, so its original must stay.
      move.copied.push_back(item.name);
      if (item.notebook) ++move.notebooks_copied;
    }
    ++at.done;
    if (progress) progress(at);
  }
  return move;
}

void carry_own_writes(const fs::path& old_dir, const fs::path& new_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(new_dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool manifest = name == "manifest.json";
    const bool page = name.starts_with("page_") && name.ends_with(".json");
    if (!manifest && !page) continue;
    OwnWritesRegistry& registry = manifest ? manifest_content_registry() : page_content_registry();
    // The registries are keyed by path, so both sides go through normalize_path. A file without an
    // entry under its old path gets none under the new one.
    if (std::optional<std::string> bytes = own_writes_get(registry, normalize_path(old_dir / name))) {
      record_own_write(registry, normalize_path(new_dir / name), std::move(*bytes));
    }
    // Done for each page, whether or not the registry held an entry for it.
    if (page) carry_made_here_file(old_dir / name, new_dir / name);
  }
}

Status<IoError> copy_dir_all(const fs::path& source, const fs::path& target) {
  // Copying nb to nb/copy would make the target first and then meet it in the source's own
  // listing, going one level deeper each time.
  if (lies_within(target, source)) {
    return make_error(IoError::custom(IoErrorKind::InvalidInput, std::string(tr("Das Ziel liegt im kopierten Ordner"))));
  }
  return copy_tree(source, target);
}

}  // namespace tavrin
