// What the interface says about saving: the report of a save on demand (a success, or the
// failure's causes marked as an error), and the notice of background save failures, given once
// per cause while the failure lasts, not at every retry (the retries follow each other from 1 s
// up to every 30 s).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "autosave/messages.h"
#include "base/result.h"
#include "model/save_status.h"

namespace tavrin {

// A message for the interface; `error` asks for the failure kind of toast.
struct SaveReport {
  std::string text;
  bool error = false;
};

// The causes of a failed save joined by ", ".
std::string join_causes(const std::vector<std::string>& causes);

// "Speicherfehler: {messages}" (translated) with the causes joined by ", ".
std::string save_error_text(const std::vector<std::string>& causes);

// After a save on demand: "Gespeichert", or the failure's causes as an error.
SaveReport save_now_report(const Status<AutosaveError>& flushed);

// The causes already told while the autosave status stays a save error.
struct FailureNotice {
  std::vector<std::string> told;
};

// After the idle step has drained the worker's answers: the error text to show when the status
// is a save error and its latest cause has not been told in this failure yet. The failure ends
// when everything is saved, so the next one is told again.
std::optional<std::string> next_failure_notice(FailureNotice& notice, SaveStatus status,
                                               const std::vector<std::string>& errors);

}  // namespace tavrin
