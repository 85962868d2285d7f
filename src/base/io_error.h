// An I/O error: the operating system's error number, or a kind with the program's own message.
#pragma once

#include <string>

namespace tavrin {

enum class IoErrorKind {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  IsADirectory,
  NotADirectory,
  DirectoryNotEmpty,
  Interrupted,
  InvalidInput,
  InvalidData,
  WriteZero,
  StorageFull,
  ReadOnlyFilesystem,
  FilesystemLoop,
  CrossesDevices,
  ResourceBusy,
  WouldBlock,
  TimedOut,
  UnexpectedEof,
  Other,
  Uncategorized,
};

struct IoError {
  int os_code = 0;  // errno; 0 for an error made by the program
  IoErrorKind kind = IoErrorKind::Other;
  std::string message;  // only for an error made by the program

  static IoError from_errno(int code);
  static IoError custom(IoErrorKind kind, std::string message);

  bool is_os() const { return os_code != 0; }

  // "Permission denied (os error 13)" or the program's message.
  std::string display() const;
  // Os { code: 13, kind: PermissionDenied, message: "Permission denied" } or
  // Custom { kind: InvalidData, error: "..." }; `alternate` spreads the fields over lines.
  std::string debug(bool alternate = false) const;
};

const char* io_error_kind_name(IoErrorKind kind);
IoErrorKind io_error_kind_from_errno(int code);

// A Rust-style quoted debug string: quotes, backslashes and control characters escaped.
std::string debug_quote(const std::string& s);

}  // namespace tavrin
