// The outline of a PDF file as page titles: which page each outline entry points at, its title
// as UTF-8 and its nesting level, read with qpdf's object reader. Only reads the PDF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct PdfOutlineTitle {
  size_t page = 0;          // index of the page the entry points at, from 0
  std::string title;        // normalised, never empty
  uint8_t outline_level = 0;  // 0 for the top level, at most 4
};

// The usable outline entries in depth-first order. Entries whose destination names nothing are
// left out; an outline that cannot be read as a whole (a broken entry, an action that goes
// elsewhere, nesting deeper than 100) gives nothing, as does a file qpdf cannot load.
std::vector<PdfOutlineTitle> read_pdf_outline_titles(std::string_view pdf_bytes);

// A PDF text string as UTF-8: UTF-16 with either byte-order mark, UTF-8 with or without one,
// or else PDFDocEncoding. None when the string cannot be decoded.
std::optional<std::string> decode_pdf_text_string(std::string_view bytes);

}  // namespace tavrin
