/*
 * Wraps the system calls for inspecting, creating, renaming, copying and removing files so that
 * failures come back as values. Removal is the involved part: remove_tree_no_follow splits a path
 * into parent and name, opens the parent, and remove_at then recurses on open directory
 * descriptors instead of paths. Descriptors are held by UniqueFd, so early returns close them; the
 * two places that call release() hand the closing to someone else. Errors are built from errno,
 * which must be read before another call can change it.
 */
#include "storage/fs_ops.h"
#include "base/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Deeper trees than this are not walked: each level holds one open directory.
constexpr int kMaxRemoveDepth = 256;

// Call it directly after the failed call, since any later library call may overwrite errno.
IoError last_os_error() { return IoError::from_errno(errno); }

using Fd = UniqueFd;

// Removes one entry relative to dir_fd, a directory only after its contents. An entry that is
// already gone counts as removed, so something else deleting in the same tree does not make the
// walk fail.
Status<IoError> remove_at(int dir_fd, const char* name, int depth) {
  struct stat st{};
  // Looks at the link itself, so a link to a directory takes the unlink branch below and its
  // target is not entered.
  if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return Unit{};
    return make_error(last_os_error());
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(dir_fd, name, 0) != 0 && errno != ENOENT) return make_error(last_os_error());
    return Unit{};
  }
  // Tested after the branch for non-directories: files at depth 256 are still removed, while a
  // directory there gives ELOOP and stays, as do the directories above it.
  if (depth >= kMaxRemoveDepth) return make_error(IoError::from_errno(ELOOP));

  // O_NOFOLLOW makes the open fail if the name became a link after the fstatat above.
  Fd fd(::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return make_error(last_os_error());
  DIR* listing = ::fdopendir(fd.get());
  if (!listing) return make_error(last_os_error());
  // closedir will close the descriptor, so the Fd must let go of it or it would be closed twice.
  // The number stays usable for the recursion until then.
  const int child_fd = fd.release();  // owned by the listing now
  // The names are collected before anything is deleted, because what readdir returns while entries
  // vanish is not defined.
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure; only an errno set to zero beforehand
  // tells the two apart.
  errno = 0;
  while (const dirent* e = ::readdir(listing)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  std::optional<IoError> first;
  if (errno != 0) first = last_os_error();
  for (const std::string& n : names) {
    Status<IoError> removed = remove_at(child_fd, n.c_str(), depth + 1);
    if (!removed && !first) first = removed.error();
  }
  ::closedir(listing);
  // If a child could not be removed, this fails as well with "not empty"; the earlier error is
  // kept because it names the real cause.
  if (::unlinkat(dir_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT && !first) first = last_os_error();
  if (first) return make_error(*first);
  return Unit{};
}

}  // namespace

std::optional<struct stat> stat_path(const fs::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

std::optional<struct stat> lstat_path(const fs::path& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// Device and inode tell which file it is; size, modification time and change time tell whether it
// was written since. A file replaced by a rename normally shows another inode even with equal size
// and times.
std::optional<WrittenFile> file_identity(const fs::path& path) {
  const std::optional<struct stat> st = lstat_path(path);
  if (!st || !S_ISREG(st->st_mode)) return std::nullopt;
  return WrittenFile{static_cast<uint64_t>(st->st_dev),   static_cast<uint64_t>(st->st_ino),
                     static_cast<uint64_t>(st->st_size),  static_cast<int64_t>(st->st_mtim.tv_sec),
                     static_cast<int64_t>(st->st_mtim.tv_nsec), static_cast<int64_t>(st->st_ctim.tv_sec),
                     static_cast<int64_t>(st->st_ctim.tv_nsec)};
}

Status<IoError> create_dir_all(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return make_error(IoError::from_errno(ec.value()));
  return Unit{};
}

// An existing directory passes create_dir_all too, so its mode is also set to 0700.
Status<IoError> create_private_dir(const fs::path& dir) {
  Status<IoError> made = create_dir_all(dir);
  if (!made) return made;
  (void)::chmod(dir.c_str(), 0700);
  return Unit{};
}

Status<IoError> rename_no_replace(const fs::path& from, const fs::path& to) {
  // The kernel tests and renames in one step, so no file can appear at the target in between.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Unit{};
  // EINVAL can also mean a directory moved into itself; the plain rename below then reports that
  // error again.
  if (errno != EINVAL && errno != ENOSYS) return make_error(last_os_error());
  // A file system without the flag: test first; the window between test and rename is the
  // caller's own directory.
  if (lstat_path(to)) return make_error(IoError::from_errno(EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return make_error(last_os_error());
  return Unit{};
}

Status<IoError> copy_file_plain(const fs::path& from, const fs::path& to) {
  // Not blocking on open: a named pipe would otherwise wait for a writer forever.
  Fd in(::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (in.get() < 0) return make_error(last_os_error());
  struct stat st{};
  if (::fstat(in.get(), &st) != 0) return make_error(last_os_error());
  if (S_ISDIR(st.st_mode)) return make_error(IoError::from_errno(EISDIR));
  // A pipe, a socket or a device (a link to /dev/zero) has no end to copy.
  if (!S_ISREG(st.st_mode)) {
    return make_error(IoError::custom(IoErrorKind::InvalidInput, "'" + from.string() + "' ist keine reguläre Datei"));
  }
  // Keeps the permission, set-id and sticky bits and drops the file type.
  const mode_t mode = st.st_mode & 07777;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (out.get() < 0) return make_error(last_os_error());
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(last_os_error());
    }
    if (n == 0) break;
    // write may take less than it was given: of 65536 bytes it may accept 40000, and the next turn
    // writes the other 25536.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.get(), buf + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return make_error(last_os_error());
      }
      done += w;
    }
  }
  // The mode given to open is cut by the umask and ignored for an existing file, so it is set
  // again here.
  if (::fchmod(out.get(), mode) != 0) return make_error(last_os_error());
  // Some file systems report a failed write only on close, so the result counts. release() keeps
  // the destructor from closing again.
  if (::close(out.release()) != 0) return make_error(last_os_error());
  return Unit{};
}

Status<IoError> remove_tree_at(int dir_fd, const char* name) { return remove_at(dir_fd, name, 0); }

Status<IoError> remove_tree_no_follow(const fs::path& path) {
  // A trailing slash leaves an empty filename: "a/b/" becomes "a/b", then the name is "b". The
  // root cannot be shortened and is refused below for its empty name.
  fs::path p = path;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  const std::string name = p.filename().native();
  if (name.empty() || name == "." || name == "..") return make_error(IoError::from_errno(EINVAL));
  const fs::path parent = p.has_parent_path() ? p.parent_path() : fs::path(".");
  // Links in the parent part are followed as usual; only the last component and what lies below it
  // are not.
  Fd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    if (errno == ENOENT) return Unit{};
    return make_error(last_os_error());
  }
  return remove_at(dir.get(), name.c_str(), 0);
}

}  // namespace tavrin
