/*
 * Turns failure causes into the texts the interface shows, and keeps a background failure from
 * being told again at every retry by remembering the told causes in the caller's notice.
 */
#include "autosave/failure_notice.h"

#include <algorithm>

#include "i18n/i18n.h"

namespace tavrin {

std::string join_causes(const std::vector<std::string>& causes) {
  std::string joined;
  for (const std::string& c : causes) {
    if (!joined.empty()) joined += ", ";
    joined += c;
  }
  return joined;
}

std::string save_error_text(const std::vector<std::string>& causes) {
  return format_named(tr("Speicherfehler: {messages}"), {{"messages", join_causes(causes)}});
}

SaveReport save_now_report(const Status<AutosaveError>& flushed) {
  if (flushed) return SaveReport{std::string(tr("Gespeichert")), false};
  return SaveReport{save_error_text(flushed.error().messages), true};
}

std::optional<std::string> next_failure_notice(FailureNotice& notice, SaveStatus status,
                                               const std::vector<std::string>& errors) {
  // Only a clean state ends the failure: the status stays a save error between retries.
  if (status == SaveStatus::Saved) notice.told.clear();
  if (status != SaveStatus::SaveError) return std::nullopt;
  if (errors.empty()) return std::nullopt;
  // Only the newest cause is considered. With errors {A, B} and nothing told yet, B is returned
  // and remembered; the next call with the same list returns nothing, until a Saved status empties
  // the memory.
  const std::string& cause = errors.back();
  if (std::find(notice.told.begin(), notice.told.end(), cause) != notice.told.end()) return std::nullopt;
  notice.told.push_back(cause);
  return save_error_text({cause});
}

}  // namespace tavrin
