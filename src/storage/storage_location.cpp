#include "storage/storage_location.h"

#include <sys/stat.h>

#include <system_error>

#include "i18n/i18n.h"
#include "storage/fs_ops.h"
#include "storage/library_scan.h"
#include "storage/paths.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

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
  const fs::path rel = a.lexically_relative(b);
  return !rel.empty() && *rel.begin() != "..";
}

Status<IoError> copy_tree(const fs::path& source, const fs::path& target) {
  Status<IoError> made = create_private_dir(target);
  if (!made) return made;
  std::error_code ec;
  fs::directory_iterator it(source, ec);
  if (ec) return make_error(IoError::from_errno(ec.value()));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return make_error(IoError::from_errno(ec.value()));
    const fs::path name = it->path().filename();
    if (name == ".lock" || name == ".opened_by.json") continue;
    const fs::path from = source / name;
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
  if (without_trailing_separator(chosen).filename() == "tavrin") return chosen;
  return chosen / "tavrin";
}

Result<uint64_t, IoError> move_storage_location(const fs::path& old_root, const fs::path& new_root) {
  if (lies_within(new_root, old_root)) {
    return make_error(IoError::custom(IoErrorKind::InvalidInput, std::string(tr("Der neue Speicherort liegt im alten Speicherort"))));
  }
  Status<IoError> made = create_private_dir(new_root);
  if (!made) return make_error(made.error());
  if (!scan_library(new_root).empty()) return uint64_t{0};

  uint64_t copied = 0;
  for (const LibraryEntry& entry : scan_library(old_root)) {
    if (path_exists(new_root / entry.name)) continue;
    Status<IoError> done = copy_dir_all(old_root / entry.name, new_root / entry.name);
    if (!done) return make_error(done.error());
    ++copied;
  }
  const fs::path library = old_root / "library.json";
  if (const std::optional<struct stat> st = stat_path(library); st && S_ISREG(st->st_mode) && !path_exists(new_root / "library.json")) {
    Status<IoError> done = copy_file_plain(library, new_root / "library.json");
    if (!done) return make_error(done.error());
  }
  return copied;
}

Status<IoError> copy_dir_all(const fs::path& source, const fs::path& target) {
  if (lies_within(target, source)) {
    return make_error(IoError::custom(IoErrorKind::InvalidInput, std::string(tr("Das Ziel liegt im kopierten Ordner"))));
  }
  return copy_tree(source, target);
}

}  // namespace tavrin
