#include "model/save_status.h"

namespace tavrin {

std::string_view save_status_label(SaveStatus status) {
  switch (status) {
    case SaveStatus::Saved: return "Gespeichert";
    case SaveStatus::Unsaved: return "Ungespeichert";
    case SaveStatus::Saving: return "Speichert...";
    case SaveStatus::SaveError: return "Speicherfehler!";
  }
  return "Speicherfehler!";  // not a status value: never claim the notebook is saved
}

}  // namespace tavrin
