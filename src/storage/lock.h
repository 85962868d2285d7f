// The notebook lock and the open marker. The lock is an exclusive flock on {dir}/.lock: a
// second instance on this machine cannot take it and opens the notebook without saving. The
// marker {dir}/.opened_by.json names the device that opened the notebook and when; it travels
// with the file synchronisation, so other devices can tell that the notebook is open here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/error.h"
#include "storage/error.h"

namespace tavrin {

// The record of .opened_by.json: {"device":"…","since":…}; the array form [device, since] is
// read as well.
struct OpenMarker {
  std::string device;
  uint64_t since = 0;  // seconds since the Unix epoch
  friend bool operator==(const OpenMarker&, const OpenMarker&) = default;
};

// The marker this process wrote when it took the lock.
struct WrittenMarker {
  std::filesystem::path marker_path;
  std::string device;
  uint64_t since = 0;
};

// Held while the notebook is open here. Releasing it (destruction) removes the marker when it
// is still the one written here, then closes the file, which ends the flock. Not copyable.
struct NotebookLock {
  int lock_file = -1;  // the open .lock file
  std::filesystem::path lock_path;
  std::optional<OpenMarker> other_marker;  // another device's marker found at locking
  std::optional<WrittenMarker> written_marker;  // absent when writing it failed

  NotebookLock() = default;
  NotebookLock(const NotebookLock&) = delete;
  NotebookLock& operator=(const NotebookLock&) = delete;
  NotebookLock(NotebookLock&& other) noexcept;
  NotebookLock& operator=(NotebookLock&& other) noexcept;
  ~NotebookLock();
};

// Creates the directory when missing (then mode 0700), opens or creates .lock (mode 0600),
// takes the flock without waiting, notes another device's marker and writes this device's.
// Errors: AlreadyLocked when another open file holds the lock; Io for everything else.
Result<NotebookLock, StorageError> lock_notebook_dir(const std::filesystem::path& dir);

// Reads the bytes of .opened_by.json: both keys required, other keys ignored.
Result<OpenMarker, JsonError> read_open_marker(std::string_view bytes);

// The compact JSON text of a marker, keys device then since.
std::string serialize_open_marker(const OpenMarker& marker);

// What releasing does; the lock is empty afterwards. Safe to call on an empty lock.
void release_notebook_lock(NotebookLock& lock);

}  // namespace tavrin
