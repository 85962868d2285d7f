// PDF background pages carried into the export as vectors: the source page of an imported PDF
// becomes a form object of the file being written, with its resources copied from the source,
// and the page draws it fitted to the page's width or height, centred, at the top. Each source
// is read once per export. The forms and what they copy come after every other object of the
// file: each source used brings a block of numbers, one per object it holds, in its own order
// (the objects no form reaches stay free numbers), then each placed background its form and
// the stream that draws it. A source that cannot be read, is encrypted or lacks the page gives
// a message instead; the caller then draws the page as a picture. Content streams are read
// with a size cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "export/pdf_file.h"
#include "model/page_records.h"

namespace tavrin {

// The sources read so far in one export.
struct PdfSources {
  struct Source;
  std::map<std::string, std::shared_ptr<Source>> by_asset;
};

// The most bytes of content a source page may bring along, decoded.
inline constexpr uint64_t kPdfBackgroundContentLimit = 64ull * 1024 * 1024;

// Whether the background can be placed as vectors; the message why not. The source is read on
// first use and kept, with the objects the form will copy.
Status<std::string> check_pdf_background(PdfSources& sources, const std::filesystem::path& assets_dir,
                                         const PdfBackground& background);

// One background placed as vectors (checked first), with the numbers of its objects.
struct FormEntry {
  PdfBackground background;
  PageSize page_size{};
  uint32_t form = 0;       // "TavrinPdf{form}" in the page's XObject resources
  uint32_t placement = 0;  // the content stream that draws the form, first of the page's contents
};

// Numbers the sources of the entries and the entries' objects from `next` on; the next free
// number.
uint32_t number_pdf_backgrounds(PdfSources& sources, std::vector<FormEntry>& entries, uint32_t next);

// Writes, in number order, the source objects the forms reach (freeing the other numbers of
// the sources' blocks), then each entry's form and placement stream.
Status<std::string> write_pdf_backgrounds(PdfFile& file, PdfSources& sources, const std::vector<FormEntry>& entries);

}  // namespace tavrin
