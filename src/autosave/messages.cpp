/*
 * Formats a failed flush as one text, with page ids joined by commas and messages by semicolons;
 * without pages the id list still reads "[]".
 */
#include "autosave/messages.h"

#include "i18n/i18n.h"

namespace tavrin {

std::string AutosaveError::display() const {
  std::string ids = "[";
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0) ids += ", ";
    ids += std::to_string(pages[i]);
  }
  ids += "]";
  std::string joined;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (i > 0) joined += "; ";
    joined += messages[i];
  }
  return format_named(tr("Autosave fehlgeschlagen für Seiten {pages}: {messages}"),
                      {{"pages", ids}, {"messages", joined}});
}

}  // namespace tavrin
