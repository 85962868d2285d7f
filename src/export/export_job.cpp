/*
 * Exports a notebook as a PDF on a detached thread and keeps a table of running exports, so that
 * they can be listed or cancelled from outside. start_pdf_export reserves a file name, copies the
 * pages and starts run_pdf_export, which hands the pages to the PDF writer and sends a result at
 * the end. write_export_file writes to a temporary beside the target and renames it over the
 * reserved name. The table g_unfinished, keyed by the reserved path, ties these together: an entry
 * lives from the reservation until the file is finished or removed.
 */
#include "export/export_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "base/text.h"
#include "export/pdf_export.h"
#include "i18n/i18n.h"
#include "model/record_build.h"
#include "storage/error.h"
#include "storage/page_load.h"
#include "text/text_layout.h"

namespace tavrin {
namespace fs = std::filesystem;
namespace {

// Room left in a 255-byte file name for "_{n}" and the extension.
constexpr size_t kMaxStemBytes = 200;

// The unit is chosen before rounding: 1500 µs prints as 1.5ms, while 999.96 µs still prints as
// 1000.0µs.
std::string elapsed_text(std::chrono::steady_clock::duration d) {
  const double us = std::chrono::duration<double, std::micro>(d).count();
  char buf[48];
  if (us >= 1e6) std::snprintf(buf, sizeof buf, "%.1fs", us / 1e6);
  else if (us >= 1e3) std::snprintf(buf, sizeof buf, "%.1fms", us / 1e3);
  else std::snprintf(buf, sizeof buf, "%.1fµs", us);
  return buf;
}

void print_export_failure(const std::string& message) {
  std::fprintf(stderr, "[Export-Fehler] Konnte PDF nicht exportieren: %s\n", message.c_str());
}

// Gives the page with its content in memory, reading its file only if it is not loaded yet. A
// read-only page is an error before anything is read.
Result<Page, std::string> loaded_page(const fs::path& notebook_dir, Page page) {
  if (page.read_only) {
    return make_error(format_named(tr("Beschädigte Seite {id}: {msg}"),
                                   {{"id", page.id}, {"msg", std::string(tr("Seite konnte nicht geladen werden"))}}));
  }
  if (page.loaded) return page;
  auto record = load_page_file_tracked(notebook_dir, page.id);
  if (!record) {
    // A page without a file is no failure: it is exported blank with its own size, background and
    // title. Other load errors are passed on.
    if (!record.error().is<StorageError::PageNotFound>()) return make_error(record.error().display());
    Page empty;
    empty.id = page.id;
    empty.size = page.size;
    empty.background = page.background;
    empty.title = page.title;
    empty.loaded = true;
    return empty;
  }
  Page read = page_from_record(record.value(), BuiltinTextLayouter{});
  // The title in the file wins; the one held in memory only fills a gap.
  if (!read.title) read.title = page.title;
  return read;
}

}  // namespace

// Only the clone is stripped of its history and geometry; the page passed in stays as it is.
Page export_copy(const Page& page) {
  Page copy = page.clone();
  copy.history = History{};
  release_page_geometry(copy);
  return copy;
}

// The meaning of `text` depends on the kind: a path for Saved and Cancelled, the error message for
// Failed.
std::string export_result_toast(const ExportResult& result) {
  if (result.kind == ExportResult::Kind::Saved) return format_named(tr("Gespeichert: {path}"), {{"path", result.text}});
  if (result.kind == ExportResult::Kind::Cancelled) {
    return format_named(tr("Export abgebrochen: {name}"), {{"name", fs::path(result.text).filename().string()}});
  }
  return format_named(tr("Export fehlgeschlagen: {err}"), {{"err", result.text}});
}

// Replaces characters one for one, so "a/b:c" becomes "a_b_c", then repairs the UTF-8 and trims
// it. The replacing can work on bytes because the characters sought are ASCII, which never occur
// inside a multi-byte UTF-8 sequence.
std::string file_safe_title(std::string_view title) {
  std::string out;
  for (char c : title) {
    const bool bad = c == '\0' || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
                     c == '|' || c == '\\';
    out.push_back(bad ? '_' : c);
  }
  out = std::string(trim_unicode_space(utf8_lossy(out)));
  if (out.size() > kMaxStemBytes) {
    // The cut moves back to the start of a character, so none is split: a three-byte character
    // starting at byte 199 is dropped whole and 199 bytes remain. The second trim is for a cut
    // that lands just after a space.
    size_t cut = kMaxStemBytes;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
    out = std::string(trim_unicode_space(out));
  }
  return out.empty() ? "Notizbuch" : out;
}

namespace {

// The files of the exports under way: each reserved name with the temporary it is written
// through, so that what an export began can be removed when the program ends before it does.
struct UnfinishedExport {
  std::string temp;  // empty until the temporary is made
  // Once set, this is not cleared; the entry stays listed until the export's guard erases it.
  bool abandoned = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  size_t pages_done = 0, pages_total = 0;
};
// Guards the map and also the file steps that must agree with it: creating the reserved name,
// making the temporary, renaming and removing. It is not recursive, so a function that locks it
// must not be called with it held.
std::mutex g_unfinished_mutex;
std::map<std::string, UnfinishedExport> g_unfinished;  // by reserved path

void forget_unfinished(const fs::path& target) {
  const std::lock_guard lock(g_unfinished_mutex);
  g_unfinished.erase(target.string());
}

}  // namespace

// Returns true only for the call that sets the mark; a path that is not listed or is already
// marked gives false.
bool abandon_export(const fs::path& target) {
  // The export removes its files itself as it stops; till then its name stays taken, so a new
  // export cannot be given the same name while this one still runs.
  const std::lock_guard lock(g_unfinished_mutex);
  const auto it = g_unfinished.find(target.string());
  if (it == g_unfinished.end() || it->second.abandoned) return false;
  it->second.abandoned = true;
  return true;
}

// Turns false again once the stopped export has removed its entry, so it tells of a cancellation
// still in progress, not of a past one.
bool export_abandoned(const fs::path& target) {
  const std::lock_guard lock(g_unfinished_mutex);
  const auto it = g_unfinished.find(target.string());
  return it != g_unfinished.end() && it->second.abandoned;
}

std::vector<ExportUnderWay> exports_under_way() {
  std::vector<ExportUnderWay> out;
  {
    const std::lock_guard lock(g_unfinished_mutex);
    for (const auto& [target, entry] : g_unfinished) {
      if (!entry.abandoned) out.push_back({target, entry.started, entry.pages_done, entry.pages_total});
    }
  }
  // The map yields the entries by path, so they are put in order of start, oldest first. This
  // works on the copies, after the lock is released.
  std::sort(out.begin(), out.end(), [](const ExportUnderWay& a, const ExportUnderWay& b) { return a.started < b.started; });
  return out;
}

// Marks and unlinks under one hold of the lock, so no rename in write_export_file can come
// between. The entries stay listed: a thread still running finds the mark and gives up. The result
// counts only the exports marked by this call.
size_t abandon_unfinished_exports() {
  const std::lock_guard lock(g_unfinished_mutex);
  size_t removed = 0;
  for (auto& [target, entry] : g_unfinished) {
    if (entry.abandoned) continue;
    entry.abandoned = true;
    if (!entry.temp.empty()) ::unlink(entry.temp.c_str());
    ::unlink(target.c_str());
    ++removed;
  }
  return removed;
}

Result<fs::path, std::string> reserve_export_path(const fs::path& dir, std::string_view stem, std::string_view ext) {
  std::error_code ec;
  // An error here is not reported by itself; if the directory is missing, the open below fails and
  // gives the reason.
  fs::create_directories(dir, ec);
  for (uint64_t n = 0;; ++n) {
    const std::string name = std::string(stem) + (n ? "_" + std::to_string(n) : "") + "." + std::string(ext);
    const fs::path path = dir / name;
    // Held over both the creation and the listing, so that a guard removing an older export of the
    // same name cannot erase the new entry.
    const std::lock_guard lock(g_unfinished_mutex);
    // O_EXCL makes creating the file the test for a free name, with no gap between looking and
    // taking. For the stem "notes" it tries notes.pdf, notes_1.pdf, notes_2.pdf and so on; an
    // error other than EEXIST ends the search.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      g_unfinished[path.string()] = UnfinishedExport{};
      return path;
    }
    if (errno != EEXIST) return make_error(std::string(std::strerror(errno)));
  }
}

namespace {

// Removes the temporary and the reserved name unless the file was completed, also when the
// writing is left by an exception.
struct ExportFileGuard {
  // Holds the mkostemp pattern until the file is made; it must be cleared when none was made, so
  // that the destructor has no temporary to unlink.
  std::string temp;
  fs::path target;
  int fd = -1;
  // Set only after the rename. The destructor then leaves the file alone, and the map entry must
  // already have been erased.
  bool done = false;
  ~ExportFileGuard() {
    if (fd >= 0) ::close(fd);
    if (done) return;
    // Under the lock, so that the name is free only once it is no longer listed.
    const std::lock_guard lock(g_unfinished_mutex);
    if (!temp.empty()) ::unlink(temp.c_str());
    ::unlink(target.c_str());
    g_unfinished.erase(target.string());
  }
};

std::string abandoned_text() { return std::string(tr("Export abgebrochen")); }

}  // namespace

Status<std::string> write_export_file(const fs::path& target, const std::function<Status<std::string>(int fd)>& produce,
                                      bool* abandoned) {
  // Declared before the locks of this function, so it is destroyed after they are released. Its
  // destructor takes the same mutex and would otherwise lock it twice in one thread.
  ExportFileGuard guard{(target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string(), target};
  // Reads the map without locking, so call it only with the mutex held. A target that is not
  // listed counts as not abandoned.
  const auto abandoned_now = [&] {
    const auto it = g_unfinished.find(target.string());
    const bool gone = it != g_unfinished.end() && it->second.abandoned;
    if (gone && abandoned) *abandoned = true;
    return gone;
  };
  {
    const std::lock_guard lock(g_unfinished_mutex);
    const auto it = g_unfinished.find(target.string());
    if (abandoned_now()) {
      guard.temp.clear();
      return make_error(abandoned_text());
    }
    // Replaces the Xs in guard.temp with the name actually made. The temporary lies in the
    // target's directory, which lets the later rename stay within one file system.
    guard.fd = ::mkostemp(guard.temp.data(), O_CLOEXEC);
    if (guard.fd < 0) {
      const std::string err = std::strerror(errno);
      guard.temp.clear();
      return make_error(err);
    }
    // From here abandon_unfinished_exports can find the temporary and remove it too.
    if (it != g_unfinished.end()) it->second.temp = guard.temp;
  }
  ::fchmod(guard.fd, 0644);
  // Runs without the lock, so other exports can be listed, started or cancelled during the long
  // write. The descriptor is closed below, so `produce` must leave it open.
  Status<std::string> written = produce(guard.fd);
  // Synced before the rename, so that the final name is not given to content that has not reached
  // the disk.
  if (written && ::fsync(guard.fd) != 0) written = make_error(std::string(std::strerror(errno)));
  // Taken out of the guard first, so that the descriptor is not closed a second time. A failing
  // close counts only if nothing failed earlier; the first error is kept.
  const int fd = std::exchange(guard.fd, -1);
  if (::close(fd) != 0 && written) written = make_error(std::string(std::strerror(errno)));
  // The rename and the abandoning exclude each other: the file is either finished or gone.
  const std::lock_guard lock(g_unfinished_mutex);
  const auto it = g_unfinished.find(target.string());
  // Tested again because the mark may have been set during the write; it overrides a finished
  // write as well as another error.
  if (abandoned_now()) {
    written = make_error(abandoned_text());
  } else if (written) {
    // Replaces the empty reserved file in one step, so the target name never shows a half-written
    // PDF.
    if (::rename(guard.temp.c_str(), target.c_str()) != 0) {
      written = make_error(std::string(std::strerror(errno)));
    } else {
      guard.done = true;
      if (it != g_unfinished.end()) g_unfinished.erase(it);
    }
  }
  return written;
}

// Owns the job and reports its outcome through job.results, whether the export was saved,
// cancelled or failed.
void run_pdf_export(PdfExportJob job) {
  const auto start = std::chrono::steady_clock::now();
  const size_t count = job.document.pages.size();
  PdfExportInput input;
  input.page_count = count;
  input.assets_dir = job.notebook_dir / "assets";
  input.pattern_colour = job.pattern_colour;
  input.author_colour = job.author_colour;
  // Each page is taken out of the copy as it is written, so the copy shrinks as the file grows.
  bool abandoned = false;
  input.page = [&](size_t i) -> Result<Page, std::string> {
    // An abandoned export stops at the next page: its file is gone already.
    {
      const std::lock_guard lock(g_unfinished_mutex);
      const auto it = g_unfinished.find(job.target.string());
      if (it != g_unfinished.end()) {
        if (it->second.abandoned) {
          abandoned = true;
          return make_error(abandoned_text());
        }
        // Asking for page i means that i pages come before it: with 10 pages, the request for
        // index 3 shows 3 of 10.
        it->second.pages_done = i;
        it->second.pages_total = count;
      }
    }
    // The page is moved out, so each index can be fetched with its content only once.
    return loaded_page(job.notebook_dir, std::move(job.document.pages[i]));
  };
  // The export thread's boundary: whatever is thrown while the file is built (memory, the PDF
  // library) is reported like any failure, and the file's guard has removed what was begun.
  Status<std::string> status = Unit{};
  try {
    status = write_export_file(job.target, [&](int fd) {
      PdfFile file;
      file.fd = fd;
      file.spill_dir = job.target.parent_path();
      return write_notebook_pdf(file, input);
    }, &abandoned);
  } catch (const std::exception& e) {
    status = make_error(std::string(e.what()));
  }
  ExportResult result;
  // A cancelled export also comes back as an error; only the flag tells it from a real failure.
  // The flag is set either by the page callback or by write_export_file.
  if (!status && abandoned) {
    std::printf("[Export] PDF-Export abgebrochen: '%s'\n", job.target.c_str());
    std::fflush(stdout);
    result = {ExportResult::Kind::Cancelled, job.target.string()};
  } else if (status) {
    std::printf("[Export] PDF erfolgreich exportiert: '%s' (%s für %zu Seiten)\n", job.target.c_str(),
                elapsed_text(std::chrono::steady_clock::now() - start).c_str(), count);
    std::fflush(stdout);
    result = {ExportResult::Kind::Saved, job.target.string()};
  } else {
    print_export_failure(status.error());
    result = {ExportResult::Kind::Failed, status.error()};
  }
  // Sent before the redraw is requested, so that the result is already waiting when the redraw
  // comes.
  job.results.send(std::move(result));
  if (job.request_redraw) job.request_redraw();
}

// The returned status covers only reserving the name and starting the thread; how the writing went
// arrives later through `results`.
Status<std::string> start_pdf_export(const Document& document, const fs::path& notebook_dir, const fs::path& dir,
                                     std::string_view title, const Rgba& pattern_colour, Sender<ExportResult> results,
                                     std::function<void()> request_redraw, AuthorColour author_colour) {
  auto target = reserve_export_path(dir, file_safe_title(title), "pdf");
  if (!target) {
    print_export_failure(target.error());
    return make_error(target.error());
  }
  PdfExportJob job;
  job.results = std::move(results);
  job.notebook_dir = notebook_dir;
  job.document.pages.reserve(document.pages.size());
  // Copied before the thread starts, so that it works on its own pages and not on the caller's
  // document.
  for (const Page& p : document.pages) job.document.pages.push_back(export_copy(p));
  job.document.current = document.current;
  job.document.next_stroke_id = document.next_stroke_id;
  job.document.next_page_id = document.next_page_id;
  job.target = target.value();
  job.request_redraw = std::move(request_redraw);
  job.pattern_colour = pattern_colour;
  job.author_colour = std::move(author_colour);
  std::printf("[Export] Starte PDF-Vektorexport nach '%s' (im Hintergrundthread)...\n", job.target.c_str());
  std::fflush(stdout);
  try {
    std::thread([job = std::move(job)]() mutable { run_pdf_export(std::move(job)); }).detach();
  } catch (const std::system_error& e) {
    ::unlink(target.value().c_str());
    // No guard exists until the thread runs, so the reserved name is given up here. The path comes
    // from `target` because `job` has been moved into the lambda.
    forget_unfinished(target.value());
    print_export_failure(e.what());
    return make_error(std::string(e.what()));
  }
  return Unit{};
}

}  // namespace tavrin
