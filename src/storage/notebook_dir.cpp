#include "storage/notebook_dir.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "model/snapshot.h"
#include "base/text.h"
#include "format/page_file.h"
#include "i18n/i18n.h"
#include "format/manifest_file.h"
#include "format/content_registry.h"
#include "storage/manifest_read.h"
#include "storage/page_load.h"
#include "storage/page_save.h"
#include "model/record_build.h"
#include "storage/fs_ops.h"
#include "storage/conflict_import.h"
#include "storage/atomic_write.h"

namespace tavrin {

namespace fs = std::filesystem;

namespace {

constexpr float kMinStoredPageSide = 100.0f;
constexpr float kMaxStoredPageSide = 20000.0f;
constexpr int kNameCandidates = 100;  // the name itself and _1 ... _99

void print_error_line(const std::string& line) {
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
}

// Letters and digits of any script: the Alphabetic property or a numeric category.
bool is_unicode_alphanumeric(char32_t cp) {
  const UChar32 c = static_cast<UChar32>(cp);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const int8_t type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Where a damaged file went, as the diagnostics name it: the path, or that it stayed.
std::string quarantine_text(const std::optional<fs::path>& p) {
  if (!p) return "nicht verschoben";
  return p->string();
}

const PageMeta* find_meta(const NotebookManifest& manifest, uint64_t id) {
  for (const PageMeta& m : manifest.pages) {
    if (m.id == id) return &m;
  }
  return nullptr;
}

// A fresh page made the placeholder of the entry (none: of a page with no entry).
void make_placeholder(Page& p, uint64_t id, const PageMeta* meta) {
  p.id = id;
  p.background = meta && meta->background ? *meta->background : Background::Grid5mm;
  p.size = page_size_from_stored(meta ? meta->size : std::nullopt);
  p.loaded = false;
  p.read_only = false;
}

Page placeholder_from_meta(uint64_t id, const PageMeta* meta) {
  Page p;
  make_placeholder(p, id, meta);
  return p;
}

// Values that the page file itself carries win; what it lacks comes from the manifest entry
// (or from the placeholder, which took it from there).
void take_missing_meta(Page& page, const std::optional<std::string>& title, bool bookmarked, uint8_t outline_level) {
  if (!page.title) page.title = title;
  if (!page.bookmarked && bookmarked) page.bookmarked = true;
  if (page.outline_level == 0) page.outline_level = outline_level;
}

PageLoadError load_error(uint64_t id, std::string message, std::optional<fs::path> quarantined = std::nullopt) {
  PageLoadError e;
  e.message = std::move(message);
  if (quarantined) e.quarantine_path = quarantined->string();
  e.page_id = id;
  return e;
}

std::string io_text(const IoError& e) { return format_named(tr("I/O-Fehler: {e}"), {{"e", io_error_text(e)}}); }

// The wall-clock age of a modification time in whole seconds; none when it lies in the future.
std::optional<uint64_t> whole_seconds_since(const WallTime& now, const struct timespec& t) {
  int64_t secs = static_cast<int64_t>(now.secs) - static_cast<int64_t>(t.tv_sec);
  int64_t nanos = static_cast<int64_t>(now.nanos) - static_cast<int64_t>(t.tv_nsec);
  if (nanos < 0) {
    secs -= 1;
    nanos += 1000000000;
  }
  if (secs < 0) return std::nullopt;
  return static_cast<uint64_t>(secs);
}

}  // namespace

namespace {

uint64_t largest_stroke_id(const Page& page) {
  uint64_t largest = 0;
  for (const Stroke& s : page.strokes) largest = std::max(largest, s.id);
  return largest;
}

}  // namespace

bool release_page_content(const fs::path& dir, Page& page) {
  if (!release_page_record(page)) return false;
  forget_recorded_bytes(page_content_registry(), normalize_path(page_file_path(dir, page.id)));
  return true;
}

void raise_stroke_counter(Document& doc, const Page& page) {
  if (page.strokes.empty()) return;
  doc.next_stroke_id = std::max(doc.next_stroke_id, id_after(largest_stroke_id(page)));
}


// ---- names ----

std::string notebook_slug(std::string_view title) {
  std::string out;
  for (size_t i = 0; i < title.size();) {
    char32_t cp = 0;
    const size_t len = utf8_decode(title, i, cp);
    if (len == 0) {  // an invalid byte is dropped like any other non-alphanumeric
      ++i;
      continue;
    }
    if (cp == U' ' || cp == U'-' || cp == U'_') {
      out += '_';
    } else if (cp >= U'A' && cp <= U'Z') {
      out += static_cast<char>(cp - U'A' + U'a');
    } else if (is_unicode_alphanumeric(cp)) {
      out.append(title.substr(i, len));
    }
    i += len;
  }
  const size_t first = out.find_first_not_of('_');
  if (first == std::string::npos) return {};
  const size_t last = out.find_last_not_of('_');
  return out.substr(first, last - first + 1);
}

std::string notebook_dir_name(std::string_view title, uint64_t millis) {
  const std::string slug = notebook_slug(title);
  if (slug.empty()) return "nb_" + std::to_string(millis);
  return slug + "_" + std::to_string(millis);
}

// ---- stray temporary files ----

void remove_stale_temp_files(const fs::path& dir, const WallClock& clock) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  const WallTime now = clock.now();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::path path = it->path();
    const std::string name = path.filename().native();
    if (!is_valid_utf8(name) || name.find(".tmp.") == std::string::npos) continue;
    const std::optional<struct stat> st = stat_path(path);
    if (!st || !S_ISREG(st->st_mode)) continue;
    const std::optional<uint64_t> age = whole_seconds_since(now, st->st_mtim);
    if (!age || *age <= kStaleTempAgeSecs) continue;
    (void)::unlink(path.c_str());
  }
}

// ---- pages ----

PageSize page_size_from_stored(const std::optional<PageSize>& size) {
  if (!size) return kA4PageSize;
  if (*size == kEndlessPageSize) return kEndlessPageSize;
  const float w = (*size)[0];
  const float h = (*size)[1];
  if (std::isfinite(w) && std::isfinite(h) && w >= kMinStoredPageSide && h >= kMinStoredPageSide) {
    return {std::fmin(w, kMaxStoredPageSide), std::fmin(h, kMaxStoredPageSide)};
  }
  return kA4PageSize;
}

Page placeholder_page(uint64_t id, const NotebookManifest& manifest) {
  return placeholder_from_meta(id, find_meta(manifest, id));
}

Result<fs::path, IoError> quarantine_corrupt_page(const fs::path& dir, uint64_t page_id, const WallClock& clock) {
  const std::string name = page_file_name(page_id);
  const fs::path source = dir / name;
  if (!stat_path(source)) return make_error(IoError::custom(IoErrorKind::NotFound, std::string(tr("Datei existiert nicht"))));
  const WallTime first = clock.now();
  fs::path target = dir / (name + ".corrupt-" + std::to_string(first.secs));
  if (path_exists(target)) {
    const WallTime second = clock.now();
    target = dir / (name + ".corrupt-" + std::to_string(first.secs) + "-" + std::to_string(second.nanos));
  }
  // Never onto an existing name: that would delete an earlier quarantined copy.
  Status<IoError> moved = rename_no_replace(source, target);
  if (!moved) return make_error(moved.error());
  return target;
}

// ---- opening ----

namespace {

enum class LoadStage { First, Lazy };

// Puts what reading page `index` gave into the document. On success the page replaces the
// placeholder and its text becomes the merge base; on any failure other than a missing file the
// page is left empty, loaded and read-only, and the result is the failure.
Status<StorageError> install_read(const fs::path& dir, Document& doc, size_t index,
                                  Result<ReadNotebookPage, StorageError> read, const WallClock& clock, LoadStage stage) {
  Page& page = doc.pages[index];
  const uint64_t id = page.id;
  if (read) {
    ReadNotebookPage got = std::move(read).value();
    // A page whose content was given back keeps its history for that content: when the file
    // still holds it, undo goes on where it stood; a file changed meanwhile starts afresh, as
    // the disk watch replaces a page in memory.
    // A large page's text comes packed: compared by its digest and recorded deflated.
    const bool same_content =
        page.record_released &&
        std::visit([&](const auto& text) { return page_bytes_recorded(dir, id, text); }, got.text);
    std::visit([&](auto& text) { record_page_read(dir, id, std::move(text)); }, got.text);
    Page loaded = std::move(got.page);
    take_missing_meta(loaded, page.title, page.bookmarked, page.outline_level);
    // A notebook opened without its lock keeps every page read-only, the later ones too.
    loaded.read_only = loaded.read_only || page.read_only;
    if (same_content) loaded.history = std::move(page.history);
    // The canvas keys what it keeps of a page by its revision: the content read again never
    // passes for what it held before.
    loaded.revision += page.revision;
    // The file may give it another size than the manifest did: the page stack is laid out anew.
    if (loaded.size != page.size) ++doc.layout_revision;
    page = std::move(loaded);
    raise_stroke_counter(doc, page);
    return Unit{};
  }
  const StorageError& err = read.error();
  if (err.is<StorageError::PageNotFound>() && !page.record_released) {
    page.loaded = true;  // a new empty page; read_only stays as it was (false unless locked out)
    return Unit{};
  }
  // A page whose content was given back and whose file is gone now is not an empty new page:
  // it is told as a page that failed to load, and kept from being saved empty over it.
  page.record_released = false;
  page.history.clear();

  PageLoadError recorded;
  const bool first = stage == LoadStage::First;
  if (const auto* io = err.get_if<StorageError::Io>()) {
    print_error_line(first ? "[Storage] I/O-Fehler beim Laden von Seite " + std::to_string(id) + ": " +
                                 io->error.display() + ". Seite wird schreibgeschützt."
                           : "[Storage] I/O-Fehler beim Lazy Loading von Seite " + std::to_string(id) + ": " +
                                 io->error.display());
    recorded = load_error(id, io_text(io->error));
  } else if (const auto* bad = err.get_if<StorageError::CorruptedPage>()) {
    Result<fs::path, IoError> moved = quarantine_corrupt_page(dir, id, clock);
    std::optional<fs::path> where;
    if (moved) where = *moved;
    print_error_line(first ? "[Storage] Erste Seite " + std::to_string(id) + " ist beschädigt (" + bad->message +
                                 "). Quarantänisiert nach: " + quarantine_text(where)
                           : "[Storage] Lazy Loading von Seite " + std::to_string(id) + " fehlgeschlagen (" +
                                 bad->message + "). Quarantäne: " + quarantine_text(where));
    // What is wrong with the file, in the interface's language with the reader's words after it.
    recorded = load_error(id, err.display(), where);
  } else {
    print_error_line(first ? "[Storage] Konnte erste Seite " + std::to_string(id) + " nicht laden: " + err.display() +
                                 ". Erstelle leere Ersatzseite."
                           : "[Storage] Fehler beim Lazy Loading von Seite " + std::to_string(id) + ": " +
                                 err.display());
    recorded = load_error(id, err.display());
  }
  doc.page_map.insert_or_assign(id, std::move(recorded));
  page.loaded = true;
  page.read_only = true;
  page.geometry_dirty = true;
  rebuild_geometry_cache(page);
  return make_error(err);
}

Status<StorageError> load_page_into(const fs::path& dir, Document& doc, size_t index, const TextLayouter& text,
                                    const WallClock& clock, LoadStage stage, const PageBuildLimits& limits) {
  const uint64_t id = doc.pages.id(index);
  return install_read(dir, doc, index, read_notebook_page(dir, id, text, limits), clock, stage);
}

// A page file too big to read while the window waits: left to the page loader. A file whose
// size cannot be looked up, or that is over the size cap and so refused unread, is taken here,
// which reports why at once.
bool read_later(const fs::path& dir, uint64_t id) {
  const std::optional<struct stat> st = stat_path(page_file_path(dir, id));
  if (!st || !S_ISREG(st->st_mode)) return false;
  const uint64_t size = static_cast<uint64_t>(st->st_size);
  return size > kSyncPageLoadBytes && size <= kMaxPageFileBytes;
}

// Page files that the manifest neither lists nor ever handed out the id of (the id is at least
// its next_page_id): pages whose file reached the disk before a manifest listing them did, when
// the program ended in between. Files of lower ids that are not listed are pages the user
// removed, which keep their files and stay removed. In id order.
std::vector<uint64_t> unlisted_new_pages(const fs::path& dir, const NotebookManifest& manifest,
                                         const std::vector<uint64_t>& listed_sorted) {
  std::vector<uint64_t> found;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return found;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::optional<uint64_t> id = parse_page_file_name(it->path().filename().native());
    if (!id || *id < manifest.next_page_id || std::binary_search(listed_sorted.begin(), listed_sorted.end(), *id)) continue;
    const std::optional<struct stat> st = stat_path(it->path());
    if (st && S_ISREG(st->st_mode)) found.push_back(*id);
  }
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace

Result<OpenedNotebook, StorageError> open_notebook(const fs::path& dir, const TextLayouter& text,
                                                   const WallClock& clock) {
  // Before anything is touched in it.
  if (Status<StorageError> own = refuse_linked_notebook(dir); !own) return make_error(std::move(own).error());
  remove_stale_temp_files(dir, clock);

  Result<LoadedManifest, StorageError> read = read_manifest(dir);
  if (!read) return make_error(std::move(read).error());
  LoadedManifest loaded = std::move(read).value();
  record_manifest_read(loaded.registry_key, std::move(loaded.text));
  NotebookManifest manifest = std::move(loaded.manifest);

  // The page list (filled from a bare id list by the reader) with the first entry of each id: a
  // repeated id would give two pages one file, each saved over the other. The first entry
  // decides, as when an outside change is read. Nothing per page beyond two lists of ids and
  // entries is made for it: a long notebook's list is large.
  std::vector<uint64_t> sorted_ids;
  sorted_ids.reserve(manifest.pages.size());
  for (const PageMeta& m : manifest.pages) sorted_ids.push_back(m.id);
  if (!std::is_sorted(sorted_ids.begin(), sorted_ids.end())) std::sort(sorted_ids.begin(), sorted_ids.end());
  const bool repeated = std::adjacent_find(sorted_ids.begin(), sorted_ids.end()) != sorted_ids.end();
  std::vector<const PageMeta*> listed;
  listed.reserve(manifest.pages.size());
  if (repeated) {
    print_error_line("[Storage-Warnung] Das Manifest nennt eine Seite mehrfach; sie wird einmal gezeigt");
    std::unordered_set<uint64_t> seen;
    for (const PageMeta& m : manifest.pages) {
      if (seen.insert(m.id).second) listed.push_back(&m);
    }
  } else {
    for (const PageMeta& m : manifest.pages) listed.push_back(&m);
  }
  const std::vector<uint64_t> adopted = unlisted_new_pages(dir, manifest, sorted_ids);
  sorted_ids = {};
  if (listed.empty() && adopted.empty()) return OpenedNotebook{Document::create(), std::move(manifest)};
  const size_t listed_count = listed.size();

  // Slots only: a page is made whole when it is read or asked for.
  PageList pages;
  pages.reserve(listed_count + adopted.size());
  for (const PageMeta* meta : listed) {
    pages.push_placeholder(meta->id, page_size_from_stored(meta->size),
                           meta->background ? *meta->background : Background::Grid5mm, meta->title, meta->bookmarked,
                           meta->outline_level);
  }
  listed = {};
  for (uint64_t id : adopted) pages.push_back(placeholder_from_meta(id, nullptr));

  const size_t current = manifest.current_page_index < pages.size() ? static_cast<size_t>(manifest.current_page_index) : 0;
  Document doc = Document::from_page_list(std::move(pages), current, manifest.next_stroke_id, manifest.next_page_id);
  // The first page is read at once unless it is large; its failure is recorded in page_map and
  // absorbed.
  if (!read_later(dir, doc.pages.id(0))) {
    (void)load_page_into(dir, doc, 0, text, clock, LoadStage::First, PageBuildLimits{});
  }

  // Adopted pages are read now: their strokes' ids are past the manifest's counter, and must
  // not be handed out again before the page is first shown.
  for (size_t i = listed_count; i < doc.pages.size(); ++i) {
    print_error_line("[Storage-Warnung] Seite " + std::to_string(doc.pages.id(i)) +
                     " stand nicht im Manifest und wurde wieder aufgenommen");
    if (!doc.pages.loaded(i) && !read_later(dir, doc.pages.id(i))) {
      (void)load_page_into(dir, doc, i, text, clock, LoadStage::Lazy, PageBuildLimits{});
    }
  }
  if (!adopted.empty() || repeated) sync_manifest_pages(manifest, doc);

  if (!doc.pages.loaded(doc.current) && !read_later(dir, doc.pages.id(doc.current))) {
    Status<StorageError> cur = ensure_page_loaded(dir, doc, doc.current, text, clock);
    if (!cur) {
      print_error_line("[Storage] Aktuelle Seite " + std::to_string(doc.current + 1) +
                       " konnte nicht geladen werden: " + cur.error().display());
    }
  }
  return OpenedNotebook{std::move(doc), std::move(manifest)};
}

Status<StorageError> ensure_page_loaded(const fs::path& dir, Document& doc, size_t index, const TextLayouter& text,
                                        const WallClock& clock, const PageBuildLimits& limits) {
  if (index >= doc.pages.size()) return make_error(StorageError(StorageError::PageNotFound{index}));
  if (doc.pages.loaded(index)) return Unit{};
  return load_page_into(dir, doc, index, text, clock, LoadStage::Lazy, limits);
}

bool install_loaded_page(const fs::path& dir, Document& doc, uint64_t page_id,
                         Result<ReadNotebookPage, StorageError> read, const WallClock& clock) {
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (doc.pages.id(i) != page_id) continue;
    if (doc.pages.loaded(i)) return false;
    (void)install_read(dir, doc, i, std::move(read), clock, LoadStage::Lazy);
    return true;
  }
  return false;
}

// ---- creating ----

Result<CreatedNotebook, StorageError> create_notebook_dir(const fs::path& parent, std::string_view title,
                                                          const WallClock& clock) {
  Status<IoError> made_parent = create_private_dir(parent);
  if (!made_parent) return make_error(StorageError(made_parent.error()));

  const WallTime now = clock.now();
  const std::string base = notebook_dir_name(title, now.millis());
  std::optional<std::string> name;
  for (int i = 0; i < kNameCandidates; ++i) {
    std::string candidate = i == 0 ? base : base + "_" + std::to_string(i);
    if (!path_exists(parent / candidate)) {
      name = std::move(candidate);
      break;
    }
  }
  if (!name) {
    return make_error(StorageError(IoError::custom(
        IoErrorKind::AlreadyExists, std::string(tr("Konnte nach 100 Versuchen kein eindeutiges Notizbuch-Verzeichnis finden")))));
  }
  const fs::path dir = parent / *name;
  // mkdir, not "create if missing": a directory that appeared since the test is not ours.
  if (::mkdir(dir.c_str(), 0777) != 0) return make_error(StorageError(IoError::from_errno(errno)));
  (void)::chmod(dir.c_str(), 0700);

  CreatedNotebook created{Document::create(), NotebookManifest{}, dir};
  NotebookManifest& m = created.manifest;
  m.id = *name;
  m.title = std::string(title);
  m.created_at = now.secs;
  m.modified_at = now.secs;
  m.current_page_index = 0;
  m.pages = {PageMeta{1, Background::Grid5mm, std::nullopt, false, 0, std::nullopt}};
  m.page_ids = {1};
  m.next_stroke_id = 1;
  m.next_page_id = 2;
  m.format_version = kManifestFormatVersion;
  m.layout = Layout::Continuous;

  Status<StorageError> written = write_new_notebook(dir, created.doc, m);
  if (!written) return make_error(std::move(written).error());
  return created;
}

Status<StorageError> write_new_notebook(const fs::path& dir, const Document& doc, NotebookManifest& manifest) {
  Status<IoError> made = create_private_dir(dir);
  if (!made) return make_error(StorageError(made.error()));
  sync_manifest_pages(manifest, doc);
  std::vector<const Page*> pages;
  for (size_t i = 0; i < doc.pages.size(); ++i) {
    if (doc.pages.loaded(i) && !doc.pages.read_only(i)) pages.push_back(&doc.pages[i]);
  }
  // A long notebook (an import) is written by several threads: each page's text is made,
  // written, synced and hashed for the registry on its own, and save_new_page may run on any
  // thread. More writers than cores: while some wait for the disk to take a page, others make
  // theirs (on two loaded cores, eight writers took a fifth less time than four).
  std::vector<std::optional<StorageError>> failures(pages.size());
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto write_pages = [&] {
    for (size_t i = next++; i < pages.size() && !failed; i = next++) {
      Status<StorageError> saved = save_new_page(dir, snapshot_page(*pages[i]));
      if (!saved) {
        failures[i] = std::move(saved).error();
        failed = true;
      }
    }
  };
  constexpr size_t kPagesPerWriter = 8;
  const size_t helpers = std::min<size_t>(7, pages.size() / kPagesPerWriter);
  std::vector<std::thread> writers;
  for (size_t k = 0; k < helpers; ++k) {
    try {
      writers.emplace_back([&write_pages] {
        pthread_setname_np(pthread_self(), "page-writer");
        write_pages();
      });
    } catch (const std::system_error&) {
      break;  // the pages left are written here
    }
  }
  write_pages();
  for (std::thread& t : writers) t.join();
  // The pages' renames are made durable at once, before the manifest that lists them.
  sync_directory(dir);
  for (std::optional<StorageError>& f : failures) {
    if (f) return make_error(std::move(*f));
  }
  return save_manifest(dir, manifest);
}

}  // namespace tavrin
