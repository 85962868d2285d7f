#include "interface/presence_row.h"

#include "i18n/i18n.h"
#include "interface/badge.h"

namespace tavrin {

std::vector<PresenceButton> presence_buttons(const std::vector<Presence>& presences, const Document& document) {
  std::vector<PresenceButton> buttons;
  for (const Presence& p : presences) {
    PresenceButton b;
    for (size_t i = 0; i < document.pages.size(); ++i) {
      if (document.pages.id(i) == p.page) {
        b.page_index = i;
        break;
      }
    }
    b.label = b.page_index ? format_named(tr("{name} · S. {page}"),
                                          {{"name", p.name}, {"page", static_cast<uint64_t>(*b.page_index + 1)}})
                           : p.name;
    b.tooltip = format_named(tr("Zur Seite von {name}"), {{"name", p.name}});
    const Rgba8 c = badge_colour(p.name);
    b.fill = premultiplied_at(c.r, c.g, c.b, 220);
    buttons.push_back(std::move(b));
  }
  return buttons;
}

}  // namespace tavrin
