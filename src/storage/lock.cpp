/*
 * Gives a notebook directory to one holder at a time through a flock on a file inside it, and
 * leaves a JSON marker there with the device and the time of opening. The flock alone decides
 * whether opening succeeds; the marker only informs, so another device's marker is handed to the
 * caller and a failed marker write is tolerated. The lock is taken first and the marker read and
 * replaced under it; release goes the other way round. NotebookLock owns the descriptor and
 * remembers which marker it wrote.
 */
#include "storage/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "i18n/i18n.h"
#include "json/document.h"
#include "json/writer.h"
#include "storage/atomic_write.h"
#include "storage/paths.h"

namespace tavrin::json {

template <>
struct Record<OpenMarker> {
  static constexpr std::string_view kExpecting = "struct OpenMarker";
  // The case numbers in read_field are positions in this array, so both must change together.
  static constexpr Field kFields[] = {{"device", Need::Required}, {"since", Need::Required}};
  template <class Src>
  static bool read_field(Src& src, int field, OpenMarker& out) {
    switch (field) {
      case 0: return src.read_string(out.device);
      case 1: return src.read_u64(out.since);
    }
    return false;
  }
};

}  // namespace tavrin::json

namespace tavrin {

namespace {

constexpr const char* kLockFileName = ".lock";
constexpr const char* kMarkerFileName = ".opened_by.json";

uint64_t unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 gives a negative count, which would wrap to a huge value when made
  // unsigned.
  return seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
}

// The marker file as a record; none when it is missing, unreadable (a directory, say) or
// not a marker.
std::optional<OpenMarker> read_marker_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[4096];
  for (;;) {
    // One read may return only part of the file, so the loop runs to end of file and repeats a
    // read interrupted by a signal. A directory can be opened read-only; it is this read that
    // fails for it.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      (void)::close(fd);
      return std::nullopt;
    }
  }
  (void)::close(fd);
  Result<OpenMarker, JsonError> marker = read_open_marker(bytes);
  if (!marker) return std::nullopt;
  return std::move(marker).value();
}

void close_fd(int fd) {
  if (fd >= 0) (void)::close(fd);
}

}  // namespace

Result<OpenMarker, JsonError> read_open_marker(std::string_view bytes) {
  return json::read_json_text<OpenMarker>(bytes, /*check_utf8=*/true, json::ReadRecord{});
}

std::string serialize_open_marker(const OpenMarker& marker) {
  JsonWriter w;
  w.begin_object();
  w.key("device");
  w.write_string(marker.device);
  w.key("since");
  w.write_u64(marker.since);
  w.end_object();
  return w.take();
}

Result<NotebookLock, StorageError> lock_notebook_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return make_error(StorageError(IoError::from_errno(ec.value())));
  (void)::chmod(dir.c_str(), 0700);

  const std::filesystem::path lock_path = dir / kLockFileName;
  // O_CLOEXEC matters for the lock: a flock lasts until every copy of the descriptor is closed, so
  // a child program that inherited it would keep the notebook locked.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return make_error(StorageError(IoError::from_errno(errno)));
  (void)::fchmod(fd, 0600);

  // LOCK_NB makes a held lock fail at once instead of waiting for its holder.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because closing the descriptor may change errno.
    const int code = errno;
    close_fd(fd);
    if (code == EWOULDBLOCK || code == EAGAIN) {
      std::string message = format_named(tr("Notizbuch '{path}' wird bereits von einer anderen Instanz verwendet"),
                                         {{"path", dir}});
      return make_error(StorageError(StorageError::AlreadyLocked{std::move(message)}));
    }
    return make_error(StorageError(IoError::from_errno(code)));
  }

  // From here on the object owns the descriptor, and its destructor closes it.
  NotebookLock lock;
  lock.lock_file = fd;
  lock.lock_path = lock_path;

  const std::string device = device_name();
  const std::filesystem::path marker_path = dir / kMarkerFileName;
  // Has to be read before our own marker replaces it. One that carries this device's name is not
  // reported.
  if (std::optional<OpenMarker> found = read_marker_file(marker_path); found && found->device != device) {
    lock.other_marker = std::move(found);
  }

  const OpenMarker ours{device, unix_seconds_now()};
  // If the write fails, written_marker stays empty and the release leaves the marker file alone.
  if (write_atomic(marker_path, serialize_open_marker(ours))) {
    lock.written_marker = WrittenMarker{marker_path, ours.device, ours.since};
  }
  return lock;
}

// A second call does nothing: the marker record is empty by then and close_fd skips -1.
void release_notebook_lock(NotebookLock& lock) {
  if (lock.written_marker) {
    // Someone else (another device, another instance after us) may have written its own
    // marker since; only ours is removed.
    const WrittenMarker& written = *lock.written_marker;
    std::optional<OpenMarker> on_disk = read_marker_file(written.marker_path);
    // The time tells two openings on one device apart: a marker of ours from second 100 does not
    // match one written at 160, which stays.
    if (on_disk && on_disk->device == written.device && on_disk->since == written.since) {
      std::error_code ignored;
      std::filesystem::remove(written.marker_path, ignored);
    }
    lock.written_marker.reset();
  }
  // Closed only after the marker is dealt with; otherwise another instance could take the lock and
  // write its marker between the comparison and the removal.
  close_fd(lock.lock_file);  // ends the flock; the .lock file stays
  lock.lock_file = -1;
  lock.other_marker.reset();
}

// A moved-from optional still holds a value, so a plain move would leave the source claiming the
// marker. The exchange empties it, and -1 keeps its destructor from closing the descriptor.
NotebookLock::NotebookLock(NotebookLock&& other) noexcept
    : lock_file(std::exchange(other.lock_file, -1)),
      lock_path(std::move(other.lock_path)),
      other_marker(std::exchange(other.other_marker, std::nullopt)),
      written_marker(std::exchange(other.written_marker, std::nullopt)) {}

NotebookLock& NotebookLock::operator=(NotebookLock&& other) noexcept {
  // Without this test, self-assignment would release the very lock it should keep.
  if (this != &other) {
    // The lock held so far is given up first; overwriting lock_file would leave its descriptor
    // open and that notebook locked.
    release_notebook_lock(*this);
    lock_file = std::exchange(other.lock_file, -1);
    lock_path = std::move(other.lock_path);
    other_marker = std::exchange(other.other_marker, std::nullopt);
    written_marker = std::exchange(other.written_marker, std::nullopt);
  }
  return *this;
}

NotebookLock::~NotebookLock() { release_notebook_lock(*this); }

}  // namespace tavrin
