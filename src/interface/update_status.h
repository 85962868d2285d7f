// What the further-functions area's status row says about the updater: the text of its update
// button for each update state, through the translation table and with its placeholders filled.
#pragma once

#include <string>

#include "update/update_msg.h"

namespace tavrin {

// "🔄  Suche nach Updates …" while checking, "🚀  Update {version} verfügbar" with the release's
// tag, "⏳  Update lädt … {percent} %" with the progress as a whole percentage (clamped to
// 0 … 100), "✔  Update bereit" once downloaded, and "🔄  Updates & Versionen" otherwise.
std::string update_button_text(const UpdateState& state);

}  // namespace tavrin
