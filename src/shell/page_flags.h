// The three page-form flags the interface reads, refreshed before every idle step and window
// event: one endless page, the continuous layout, and whether the single page may switch
// between the A4 and the endless form.
#pragma once

#include "model/document.h"
#include "model/manifest_records.h"

namespace tavrin {

struct PageFlags {
  bool endless_page = false;
  bool continuous_layout = false;
  bool can_switch_endless = false;
  friend bool operator==(const PageFlags&, const PageFlags&) = default;
};

// The manifest's layout when set, else Continuous with the continuous_scroll setting, else
// Paged. The strokes are scanned only for a single endless page.
PageFlags page_flags(const Document& doc, const NotebookManifest& manifest, bool continuous_scroll);

}  // namespace tavrin
