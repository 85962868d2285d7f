/*
 * Reads whole files into strings and answers whether paths exist, turning errno into IoError
 * values. The three public readers share one loop and differ in open flags, size limit and whether
 * the file type is checked. The look-ups are layered: look_up_manifest wraps the error of
 * look_up_path in a message naming the folder.
 */
#include "storage/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/unique_fd.h"
#include "i18n/i18n.h"
#include "storage/error.h"

namespace tavrin {

namespace {

enum class Kinds { Any, RegularOnly };

// Refuses what `fd` refers to unless it is a regular file; a failed fstat refuses as well.
Status<IoError> check_regular(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return make_error(IoError::from_errno(errno));
  if (S_ISDIR(st.st_mode)) return make_error(IoError::from_errno(EISDIR));
  if (!S_ISREG(st.st_mode)) {
    return make_error(IoError::custom(IoErrorKind::InvalidInput, std::string(tr("Keine reguläre Datei"))));
  }
  return Unit{};
}

// Reads the whole file opened with `flags`, failing with EFBIG past `max_bytes`.
Result<std::string, IoError> read_all(const std::filesystem::path& path, int flags, uint64_t max_bytes,
                                      Kinds kinds = Kinds::Any) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags));
  if (fd.get() < 0) return make_error(IoError::from_errno(errno));
  // Checked on the open descriptor and not on the path, so the file examined is the very one read
  // below, even if the path is replaced meanwhile.
  if (kinds == Kinds::RegularOnly) {
    Status<IoError> regular = check_regular(fd.get());
    if (!regular) return make_error(regular.error());
  }
  std::string out;
  struct stat st {};
  // The size serves for an early refusal and to reserve memory. Files under /proc can report 0 and
  // still have content, so the loop reads to the end regardless.
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > max_bytes) return make_error(IoError::from_errno(EFBIG));
    out.reserve(static_cast<size_t>(st.st_size));
  }
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(IoError::from_errno(errno));
    }
    if (n == 0) break;
    // Checked before appending: with a limit of 100 and 90 bytes held, a chunk of 10 fits and one
    // of 11 fails.
    if (out.size() + static_cast<size_t>(n) > max_bytes) return make_error(IoError::from_errno(EFBIG));
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

Result<std::string, IoError> read_file_bytes(const std::filesystem::path& path) {
  // No limit in effect, and a blocking open: a FIFO without a writer holds the caller here.
  return read_all(path, 0, UINT64_MAX);
}

Result<std::string, IoError> read_file_bytes_limited(const std::filesystem::path& path, uint64_t max_bytes) {
  return read_all(path, O_NONBLOCK, max_bytes);
}

Result<std::string, IoError> read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
  return read_all(path, O_NONBLOCK, max_bytes, Kinds::RegularOnly);
}

bool path_exists(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<bool, IoError> look_up_path(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return true;
  // Saved at once, because later calls may overwrite errno.
  const int err = errno;
  if (err == ENOENT || err == ENOTDIR) return false;
  return make_error(IoError::from_errno(err));
}

Result<bool, IoError> look_up_manifest(const std::filesystem::path& dir) {
  Result<bool, IoError> found = look_up_path(dir / "manifest.json");
  // Tests whether the look-up succeeded, not its answer, so a missing manifest also returns here,
  // as false.
  if (found) return found;
  const IoError& why = found.error();
  return make_error(IoError::custom(why.kind, format_named(tr("Der Ordner '{dir}' kann nicht gelesen werden: {e}"),
                                                          {{"dir", dir}, {"e", io_error_text(why)}})));
}

}  // namespace tavrin
