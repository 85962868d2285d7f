// PDF background pages carried into the export as vectors: the source page of an imported PDF
// becomes a form object of the file being written, with its resources and content copied from
// the source (each source read once per export, each of its objects written once however many
// pages use it), and the page draws it fitted to the page's width or height, centred, at the
// top. A source that cannot be read, is encrypted or lacks the page gives a message instead;
// the caller then draws the page as a picture. Content streams are read with a size cap.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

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

// Writes the form object of the background's page and returns the content that places it on a
// page of `page_size` units (to be drawn in the page's own PDF point space) with the form's
// resource name; or the message why it cannot be placed.
struct PlacedForm {
  uint32_t object = 0;
  std::string name;       // "TavrinPdf{object}"
  std::string placement;  // "a b c d e f cm" in PDF points
};
Result<PlacedForm, std::string> place_pdf_background(PdfFile& file, PdfSources& sources,
                                                     const std::filesystem::path& assets_dir,
                                                     const PdfBackground& background, const PageSize& page_size);

}  // namespace tavrin
