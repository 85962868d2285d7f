/*
 * Replaces a file's content by way of a temporary file in the same directory. The order carries
 * the guarantee: write all bytes, fsync, rename over the target, then sync the directory. After
 * the temporary file has been created, an error up to the rename goes through one exit that
 * removes it. The only state shared between calls is a counter for temporary names.
 */
#include "storage/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/text.h"
#include "i18n/i18n.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

// Keeps names apart when two threads read the same clock value; relaxed order is enough, as only
// distinct numbers matter.
std::atomic<uint64_t> g_temp_counter{0};

uint64_t wall_clock_nanos() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

// Creates the directory and its missing ancestors with the default mode.
Status<IoError> create_dir_all(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return make_error(IoError::from_errno(ec.value()));
  return Unit{};
}

void close_quietly(int fd) {
  // A failed close after fsync has nothing left to report.
  (void)::close(fd);
}

}  // namespace

std::string atomic_temp_name(const fs::path& target, long pid, uint64_t nanos, uint64_t counter) {
  const std::string name = target.filename().native();
  // Names that are empty, dots or not UTF-8 are replaced by "file". Otherwise "a.json" with 12,
  // 500 and 0 gives "a.json.tmp.12.500.0".
  const bool plain = !name.empty() && name != "." && name != ".." && is_valid_utf8(name);
  return (plain ? name : std::string("file")) + ".tmp." + std::to_string(pid) + "." + std::to_string(nanos) +
         "." + std::to_string(counter);
}

void sync_directory(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    (void)::fsync(fd);
    close_quietly(fd);
  }
}

Status<IoError> write_atomic(const fs::path& target, std::string_view bytes, DirectorySync directory) {
  if (target.empty() || target == target.root_path()) {
    return make_error(
        IoError::custom(IoErrorKind::NotFound, std::string(tr("Übergeordnetes Verzeichnis nicht gefunden"))));
  }
  // A bare file name lives in the current directory, which is neither created nor re-moded.
  const fs::path parent = target.parent_path();
  if (!parent.empty()) {
    if (auto r = create_dir_all(parent); !r) return r;
    (void)::chmod(parent.c_str(), 0700);
  }

  const uint64_t counter = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
  const fs::path temp = parent / atomic_temp_name(target, static_cast<long>(::getpid()), wall_clock_nanos(), counter);

  // O_EXCL fails on an existing name rather than writing into a file another writer may own, which
  // is also why the error return below does not unlink.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(IoError::from_errno(errno));

  // The error is built from errno by the caller, before close and unlink can change it.
  auto fail = [&](IoError e, bool close_fd) -> Status<IoError> {
    if (close_fd) close_quietly(fd);
    (void)::unlink(temp.c_str());
    return make_error(std::move(e));
  };

  size_t written = 0;
  while (written < bytes.size()) {
    // A write may be partial: if 4 of 10 bytes are taken, the next call starts at offset 4 with 6
    // left.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(IoError::from_errno(errno), true);
    }
    // Without this, a write that makes no progress would loop forever.
    if (n == 0) return fail(IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"), true);
    written += static_cast<size_t>(n);
  }
  for (;;) {
    // Must precede the rename, or a crash could leave the new name on incomplete content.
    if (::fsync(fd) == 0) break;
    if (errno == EINTR) continue;
    return fail(IoError::from_errno(errno), true);
  }
  close_quietly(fd);

  // The descriptor is already closed, so false prevents a second close, which could hit one
  // another thread has just opened.
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(IoError::from_errno(errno), false);
  (void)::chmod(target.c_str(), 0600);

  // Make the rename itself durable.
  if (directory == DirectorySync::Each) sync_directory(parent);
  return Unit{};
}

}  // namespace tavrin
