#include "shell/notebook_choice.h"

#include <chrono>

#include "i18n/i18n.h"

namespace tavrin {

NotebookChoice choose_startup_notebook(std::span<const LibraryEntry> newest_first) {
  for (const LibraryEntry& entry : newest_first) {
    if (!entry.damaged) return {entry.name, entry.title};
  }
  return {std::string(kDefaultNotebookDir), std::string(tr(kDefaultNotebookTitle))};
}

uint64_t unix_now_secs() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<uint64_t>(secs);
}

NotebookManifest fresh_manifest(std::string id, std::string title, uint64_t now_secs) {
  NotebookManifest m;
  m.format_version = 9;
  m.id = std::move(id);
  m.title = std::move(title);
  m.created_at = now_secs;
  m.modified_at = now_secs;
  m.current_page_index = 0;
  PageMeta page;
  page.id = 1;
  page.background = Background::Grid5mm;
  m.pages.push_back(page);
  m.page_ids = {1};
  m.next_stroke_id = 1;
  m.next_page_id = 2;
  m.layout = Layout::Continuous;
  return m;
}

}  // namespace tavrin
