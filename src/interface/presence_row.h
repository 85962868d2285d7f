// The buttons of the collaborator presence list, decided without drawing: one per other device
// in the open notebook, named after the person and the page it shows ("{name} · S. {page}"),
// coloured by the person's name, going to that page when the page is in the notebook.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "interface/colours.h"
#include "model/document.h"
#include "storage/presence.h"

namespace tavrin {

struct PresenceButton {
  std::string label;
  std::string tooltip;
  Rgba8 fill;  // the name's badge colour at alpha 220, premultiplied
  std::optional<size_t> page_index;  // none: the page is not (yet) in the notebook
};

std::vector<PresenceButton> presence_buttons(const std::vector<Presence>& presences, const Document& document);

}  // namespace tavrin
