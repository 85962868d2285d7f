// The save state the window title shows. The autosave queue and the idle step move it.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavrin {

enum class SaveStatus : uint8_t { Saved = 0, Unsaved = 1, Saving = 2, SaveError = 3 };

// The German label ("Gespeichert", ...); callers pass it through tr.
std::string_view save_status_label(SaveStatus status);

}  // namespace tavrin
