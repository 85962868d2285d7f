// The Xournal++ reader over any bytes (gzip, ZIP package or XML): parsing either fails with one
// line or gives pages of sizes at least one point, with finite stroke points.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz_check.h"
#include "import/xopp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  auto xml = tavrin::xopp_document_bytes(bytes);
  if (!xml) {
    tavrin::fuzz::require(xml.error().find('\n') == std::string::npos, "errors are one line");
    return 0;
  }
  auto pages = tavrin::parse_xopp_xml(*xml);
  if (!pages) return 0;
  for (const tavrin::XoppPage& page : *pages) {
    tavrin::fuzz::require(page.width >= 1.0f && page.height >= 1.0f, "pages are at least one point");
    for (const tavrin::XoppItem& item : page.items) {
      if (const auto* ink = std::get_if<tavrin::XoppInk>(&item)) {
        tavrin::fuzz::require(!ink->points.empty(), "ink has points");
        for (const auto& p : ink->points) tavrin::fuzz::require(std::isfinite(p.x) && std::isfinite(p.y), "finite points");
      }
    }
  }
  return 0;
}
