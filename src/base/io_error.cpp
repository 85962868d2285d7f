/*
 * Builds errors from an errno value or from a kind with a message, and renders them as text.
 * from_errno stores the number and derives the kind; message stays empty, because display and
 * debug fetch the system's text for the number when they are called. Both choose their form by
 * is_os, that is, by a nonzero os_code. debug passes the text through debug_quote, while display
 * returns it raw.
 */
#include "base/io_error.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace tavrin {

IoErrorKind io_error_kind_from_errno(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EACCES:
    // Both numbers share one kind; after from_errno, os_code still tells them apart.
    case EPERM: return IoErrorKind::PermissionDenied;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EISDIR: return IoErrorKind::IsADirectory;
    case ENOTDIR: return IoErrorKind::NotADirectory;
    case ENOTEMPTY: return IoErrorKind::DirectoryNotEmpty;
    case EINTR: return IoErrorKind::Interrupted;
    case EINVAL: return IoErrorKind::InvalidInput;
    case ENOSPC: return IoErrorKind::StorageFull;
    case EROFS: return IoErrorKind::ReadOnlyFilesystem;
    case ELOOP: return IoErrorKind::FilesystemLoop;
    case EXDEV: return IoErrorKind::CrossesDevices;
    case EBUSY: return IoErrorKind::ResourceBusy;
    case EAGAIN: return IoErrorKind::WouldBlock;
    case ETIMEDOUT: return IoErrorKind::TimedOut;
    // InvalidData, WriteZero, UnexpectedEof and Other come from no errno here, so only code that
    // sets the kind itself yields them.
    default: return IoErrorKind::Uncategorized;
  }
}

const char* io_error_kind_name(IoErrorKind kind) {
  switch (kind) {
    case IoErrorKind::NotFound: return "NotFound";
    case IoErrorKind::PermissionDenied: return "PermissionDenied";
    case IoErrorKind::AlreadyExists: return "AlreadyExists";
    case IoErrorKind::IsADirectory: return "IsADirectory";
    case IoErrorKind::NotADirectory: return "NotADirectory";
    case IoErrorKind::DirectoryNotEmpty: return "DirectoryNotEmpty";
    case IoErrorKind::Interrupted: return "Interrupted";
    case IoErrorKind::InvalidInput: return "InvalidInput";
    case IoErrorKind::InvalidData: return "InvalidData";
    case IoErrorKind::WriteZero: return "WriteZero";
    case IoErrorKind::StorageFull: return "StorageFull";
    case IoErrorKind::ReadOnlyFilesystem: return "ReadOnlyFilesystem";
    case IoErrorKind::FilesystemLoop: return "FilesystemLoop";
    case IoErrorKind::CrossesDevices: return "CrossesDevices";
    case IoErrorKind::ResourceBusy: return "ResourceBusy";
    case IoErrorKind::WouldBlock: return "WouldBlock";
    case IoErrorKind::TimedOut: return "TimedOut";
    case IoErrorKind::UnexpectedEof: return "UnexpectedEof";
    case IoErrorKind::Other: return "Other";
    case IoErrorKind::Uncategorized: return "Uncategorized";
  }
  // The switch has no default, so a compiler can warn about an enumerator without a name; this
  // line serves only values outside the enum.
  return "Other";
}

// The code must be nonzero: with 0, is_os() is false and display() returns the empty message.
IoError IoError::from_errno(int code) {
  IoError e;
  e.os_code = code;
  e.kind = io_error_kind_from_errno(code);
  return e;
}

IoError IoError::custom(IoErrorKind kind, std::string message) {
  IoError e;
  e.kind = kind;
  e.message = std::move(message);
  return e;
}

namespace {

std::string os_description(int code) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  const char* s = strerror_r(code, buf, sizeof buf);
  // The text is copied because it may lie in buf, which ends with this call.
  return s ? std::string(s) : std::string("Unknown error");
}

}  // namespace

std::string IoError::display() const {
  if (is_os()) return os_description(os_code) + " (os error " + std::to_string(os_code) + ")";
  return message;
}

// Escaping works byte by byte on the result of utf8_lossy. Bytes from 0x80 up are appended
// unchanged, which keeps multi-byte characters whole.
std::string debug_quote(const std::string& s) {
  std::string out = "\"";
  const std::string valid = utf8_lossy(s);
  for (unsigned char c : valid) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += "\"";
  return out;
}

// The alternate form ends each field with a comma, the last one included, and puts the closing
// brace on its own line.
std::string IoError::debug(bool alternate) const {
  if (is_os()) {
    const std::string code = std::to_string(os_code);
    const std::string msg = debug_quote(os_description(os_code));
    if (alternate) {
      return "Os {\n    code: " + code + ",\n    kind: " + io_error_kind_name(kind) +
             ",\n    message: " + msg + ",\n}";
    }
    return "Os { code: " + code + ", kind: " + io_error_kind_name(kind) + ", message: " + msg + " }";
  }
  if (alternate) {
    return std::string("Custom {\n    kind: ") + io_error_kind_name(kind) +
           ",\n    error: " + debug_quote(message) + ",\n}";
  }
  return std::string("Custom { kind: ") + io_error_kind_name(kind) + ", error: " + debug_quote(message) +
         " }";
}

}  // namespace tavrin
