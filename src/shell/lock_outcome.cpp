/*
 * Turns a lock error into a console line and a toast, worded separately for a notebook that is
 * already locked.
 */
#include "shell/lock_outcome.h"

#include "i18n/i18n.h"

namespace tavrin {

LockFailure lock_failure(const StorageError& error) {
  LockFailure f;
  if (const auto* held = error.get_if<StorageError::AlreadyLocked>()) {
    f.console_line = "[Storage-Lock] " + held->message + "\n";
    f.toast = std::string(tr("⚠ In anderer Instanz geöffnet (Schreibschutz)"));
    return f;
  }
  // Other errors put the same display text into both the console line and the toast.
  const std::string text = error.display();
  f.console_line = "[Storage-Lock] Konnte Lock nicht erwerben: " + text + "\n";
  f.toast = format_named(tr("⚠ Notizbuch konnte nicht gesperrt werden (Schreibschutz): {e}"), {{"e", text}});
  return f;
}

}  // namespace tavrin
