// The PDF export of a whole notebook as the user starts it: where the file goes (the Documents
// folder), its name (the title made safe, the first free name reserved at once), and the job
// that runs on its own thread, loads the pages not yet loaded, writes the PDF through a
// temporary file that is renamed over the reserved name when complete, and reports the outcome
// on the export result channel. A failure leaves neither the file nor the temporary behind, and
// no other file is ever replaced.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.h"
#include "base/result.h"
#include "export/pdf_export.h"
#include "geometry/vocabulary.h"
#include "model/document.h"

namespace tavrin {

// What an export sends back: the path of the file written, or the failure's display text.
struct ExportResult {
  enum class Kind : uint8_t { Saved, Failed, Cancelled };  // Cancelled: the text is the path it was for
  Kind kind = Kind::Saved;
  std::string text;
};

// The toast an export result becomes.
std::string export_result_toast(const ExportResult& result);

// The title as a file-name stem: the characters a file system or a shell trips over become
// "_", white space is trimmed, an empty stem is "Notizbuch"; cut to fit a file name.
std::string file_safe_title(std::string_view title);

// Creates `dir` and reserves "{stem}.{ext}", else "{stem}_{n}.{ext}" for the first free n, by
// creating the empty file exclusively. The error is the operating system's text.
Result<std::filesystem::path, std::string> reserve_export_path(const std::filesystem::path& dir,
                                                               std::string_view stem, std::string_view ext);

// Writes the bytes `produce` gives into a temporary beside `target` and renames it over the
// reserved target; on any failure removes both. `produce` writes to the open descriptor. An
// export abandoned meanwhile fails with "Export abgebrochen", renames nothing and sets
// `*abandoned`.
Status<std::string> write_export_file(const std::filesystem::path& target,
                                      const std::function<Status<std::string>(int fd)>& produce,
                                      bool* abandoned = nullptr);

// For the end of the program: removes the reserved file and the temporary of every export
// not finished yet, and keeps those exports from finishing them. Returns how many there were.
size_t abandon_unfinished_exports();
// Cancels the one export writing `target`: it stops at its next page and removes its files
// itself (its name stays taken till then). False when it is not under way.
bool abandon_export(const std::filesystem::path& target);
// Whether the export writing `target` has been abandoned.
bool export_abandoned(const std::filesystem::path& target);

// An export under way, for its progress line: the file it writes, when it began, and the pages
// written of how many (none counted for a page picture).
struct ExportUnderWay {
  std::filesystem::path target;
  std::chrono::steady_clock::time_point started;
  size_t pages_done = 0;
  size_t pages_total = 0;
};
// The exports not finished and not abandoned, oldest first.
std::vector<ExportUnderWay> exports_under_way();

// The copy of a page an export owns: no undo history, and no render vertices where they can be
// made again from the strokes (the export builds them page by page as it writes), so that a
// notebook's copy costs little more than its stored strokes.
Page export_copy(const Page& page);

struct PdfExportJob {
  Sender<ExportResult> results;
  std::filesystem::path notebook_dir;
  Document document;  // a copy: pages not yet loaded are read from notebook_dir
  std::filesystem::path target;  // reserved by reserve_export_path
  std::function<void()> request_redraw;
  Rgba pattern_colour{0.8f, 0.8f, 0.8f, 1.0f};
  AuthorColour author_colour;  // the colour of a comment's author
};

// The job's body: builds and writes the file, prints its line, sends the result, asks for a
// redraw. Runs on the export thread.
void run_pdf_export(PdfExportJob job);

// Copies what the job needs, reserves the file name in `dir` (the Documents folder), prints the
// start line and starts the thread. The error (no name reserved, no thread) is a display text.
Status<std::string> start_pdf_export(const Document& document, const std::filesystem::path& notebook_dir,
                                     const std::filesystem::path& dir, std::string_view title, const Rgba& pattern_colour,
                                     Sender<ExportResult> results, std::function<void()> request_redraw,
                                     AuthorColour author_colour = {});

}  // namespace tavrin
