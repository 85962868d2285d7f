#include "shell/notebook_choice.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "i18n/i18n.h"
#include "storage/notebook_dir.h"
#include "storage/read_file.h"

namespace tavrin {

NotebookChoice choose_startup_notebook(std::span<const LibraryEntry> newest_first) {
  for (const LibraryEntry& entry : newest_first) {
    if (!entry.damaged) return {entry.name, entry.title};
  }
  return {std::string(kDefaultNotebookDir), std::string(tr(kDefaultNotebookTitle))};
}

namespace {

// "Notizbuch '{title}' konnte nicht geladen werden – neues Notizbuch angelegt" and why.
std::string left_alone_notice(std::string_view title, std::string_view why) {
  return format_named(tr("Notizbuch '{title}' konnte nicht geladen werden – neues Notizbuch angelegt"),
                      {{"title", std::string(title)}}) +
         " (" + std::string(why) + ")";
}

// The newest damaged notebook other than the chosen folder, when no notebook was readable.
const LibraryEntry* damaged_instead(std::span<const LibraryEntry> newest_first, std::string_view chosen) {
  for (const LibraryEntry& entry : newest_first) {
    if (!entry.damaged) return nullptr;
  }
  for (const LibraryEntry& entry : newest_first) {
    if (entry.name != chosen) return &entry;
  }
  return nullptr;
}

}  // namespace

Result<StartupNotebook, AppError> open_startup_notebook(const std::filesystem::path& root, const NotebookChoice& choice,
                                                        std::span<const LibraryEntry> newest_first,
                                                        const TextLayouter& layouter) {
  const std::filesystem::path dir = root / choice.dir_name;
  // Only a folder without a manifest gets a fresh notebook; one that cannot be looked into is
  // opened, so that it fails as what it is and a new notebook is made beside it.
  const Result<bool, IoError> has_manifest = look_up_manifest(dir);
  if (has_manifest && !*has_manifest) {
    std::fprintf(stdout, "[Storage] Erstelle neues Notizbuch in: %s\n", dir.c_str());
    StartupNotebook made{dir, Document::create(), fresh_manifest(choice.dir_name, choice.title, unix_now_secs()), {},
                         true};
    if (auto written = write_new_notebook(dir, made.doc, made.manifest); !written) {
      std::fprintf(stderr, "[Storage] Neues Notizbuch nicht gespeichert: %s\n", written.error().display().c_str());
    }
    // Made because every notebook there is damaged: the user learns which was left alone.
    if (const LibraryEntry* damaged = damaged_instead(newest_first, choice.dir_name)) {
      made.notice = left_alone_notice(damaged->name.empty() ? damaged->title : damaged->name,
                                      damaged->error.value_or(std::string()));
    }
    return made;
  }
  std::fprintf(stdout, "[Storage] Lade Notizbuch aus: %s\n", dir.c_str());
  auto opened = open_notebook(dir, layouter);
  if (opened) return StartupNotebook{dir, std::move(opened->doc), std::move(opened->manifest), {}};
  std::fprintf(stderr, "[Storage-Fehler] Konnte Notizbuch nicht laden (%s). '%s' bleibt unverändert, erstelle neues Notizbuch.\n",
               opened.error().display().c_str(), dir.c_str());
  std::string notice = left_alone_notice(choice.title, opened.error().display());
  auto created = create_notebook_dir(root, choice.title);
  if (!created) return make_error(AppError::from_text(created.error().debug()));
  return StartupNotebook{created->dir, std::move(created->doc), std::move(created->manifest), std::move(notice), true};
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
