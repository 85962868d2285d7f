// What start-up does when the open notebook cannot be locked. Either way the notebook is shown
// read-only with autosave off and a toast that says why: without the lock nothing may be
// written, and edits that are silently never saved would be lost work.
#pragma once

#include <string>

#include "storage/error.h"

namespace tavrin {

struct LockFailure {
  std::string console_line;  // for standard error, with its line feed
  std::string toast;         // translated and filled
};

LockFailure lock_failure(const StorageError& error);

}  // namespace tavrin
