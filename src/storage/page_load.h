// Reading a page file of a notebook directory, page_{id}.json, into its record, with the
// registry of what this process last read (the base of a later merge); and reading it whole
// into the page it holds, within the budget of render vertices, on any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "format/content_registry.h"
#include "model/page.h"
#include "model/page_records.h"
#include "model/record_build.h"
#include "model/text_layout.h"
#include "storage/error.h"

namespace tavrin {

// Far above any page a person writes; a larger file is refused unread.
inline constexpr uint64_t kMaxPageFileBytes = 256ull * 1024 * 1024;

struct LoadedPageFile {
  PageData page;
  std::string text;  // the whole file exactly as read
};

// Reads directory/page_{id}.json. Errors:
//   PageNotFound      the file does not exist (ENOENT);
//   Io                its metadata cannot be read for another reason (permissions, a loop of
//                     symbolic links, ...), it cannot be opened or read, it is not a regular
//                     file (a FIFO is neither waited for nor read), it holds more than
//                     kMaxPageFileBytes (EFBIG);
//   CorruptedPage     it is not UTF-8 or does not read as a page (also written to standard
//                     error as "[Storage-Warnung] Seite {} in '{}' ist beschädigt: {}"), with
//                     the reader's words ("stream did not contain valid UTF-8");
//   UnsupportedVersion its format_version is above 10.
// The id inside the file is not compared with the one in its name.
Result<LoadedPageFile, StorageError> load_page_file(const std::filesystem::path& notebook_dir, uint64_t page_id);

// load_page_file, and on success the text read is recorded in the page-content registry under
// the normalised path of the page file. Errors are load_page_file's; the registry is then
// left alone.
Result<PageData, StorageError> load_page_file_tracked(const std::filesystem::path& notebook_dir, uint64_t page_id);

// A page file above this many bytes is read into its packed form: a page that large would push
// every other plain entry out of the registry's budget (kPlainRecordBudget), and would wait for
// its entry as tens of megabytes of plain text.
inline constexpr uint64_t kPackedPageTextBytes = kPlainRecordBudget / 2;

// A page file read and built: the page, and the text as read, which whoever installs the page
// records as the merge base (record_page_read). The text of a file above the threshold comes
// deflated, with its digest (PackedBytes), or plain when deflating failed.
struct ReadNotebookPage {
  Page page;
  std::variant<std::string, PackedBytes> text;
};

// load_page_file, then the page built within `limits` (record_build.h). A text above
// kPackedPageTextBytes is deflated and hashed on a second thread while it is parsed and built.
// Touches no registry and no shared state, so it runs on any thread. Errors: load_page_file's;
// Io with the translated text "Die Datei ist zu groß" when the page needs more render vertices
// than the budget (the file stays where it is, as one above kMaxPageFileBytes does); Io
// Interrupted once `limits.stop` was seen set, for a caller that drops the result anyway.
Result<ReadNotebookPage, StorageError> read_notebook_page(const std::filesystem::path& notebook_dir, uint64_t page_id,
                                                          const TextLayouter& text, const PageBuildLimits& limits = {});

// Records the text of a page file as read in the page-content registry, as
// load_page_file_tracked does; packed, it is stored deflated as it is.
void record_page_read(const std::filesystem::path& notebook_dir, uint64_t page_id, std::string text);
void record_page_read(const std::filesystem::path& notebook_dir, uint64_t page_id, PackedBytes text);

// True when the page-content registry's entry for the page file says these are the bytes this
// process last read or wrote there (by length and digest; nothing is inflated).
bool page_bytes_recorded(const std::filesystem::path& notebook_dir, uint64_t page_id, std::string_view text);
bool page_bytes_recorded(const std::filesystem::path& notebook_dir, uint64_t page_id, const PackedBytes& text);

}  // namespace tavrin
