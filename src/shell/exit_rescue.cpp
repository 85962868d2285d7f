/*
 * Writes recovery copies only when pages are pending; having none counts as success.
 */
#include "shell/exit_rescue.h"

#include "autosave/recovery.h"

namespace tavrin {

bool rescue_pending_pages(Autosave& autosave) {
  if (autosave.pending_pages.empty()) return true;
  return write_recovery_copies(autosave).ok();
}

}  // namespace tavrin
