// The Saber reader over any bytes (archive, BSON or JSON): refusals are one line; an accepted
// document converts into at least one page, pages numbered from 1, stroke ids counted from 1
// without gaps, every point finite. Inline pictures are stored in a scratch folder.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_check.h"
#include "import/saber.h"
#include "text/text_layout.h"

namespace {

const std::filesystem::path& scratch_assets() {
  static const std::filesystem::path assets = tavrin::fuzz::scratch_dir() / "assets";
  return assets;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = tavrin::fuzz::bytes_of(data, size);
  auto file = tavrin::parse_saber_bytes(bytes, "/nonexistent/fuzz.sbn");
  if (!file) {
    tavrin::fuzz::require(!file.error().empty() && file.error().find('\n') == std::string::npos, "errors are one line");
    return 0;
  }
  if (!file->document.is_map()) return 0;
  static const tavrin::BuiltinTextLayouter layouter;
  const tavrin::ConvertedPages out =
      tavrin::convert_saber_pages(file->document, file->assets, scratch_assets(), layouter);
  tavrin::fuzz::require(!out.pages.empty(), "at least one page");
  uint64_t next_id = 1;
  for (size_t i = 0; i < out.pages.size(); ++i) {
    tavrin::fuzz::require(out.pages[i].id == i + 1, "pages are numbered from 1");
    for (const tavrin::StrokeData& s : out.pages[i].strokes) {
      tavrin::fuzz::require(s.id == next_id++, "stroke ids count up without gaps");
      for (const tavrin::SampleData& p : s.samples) {
        tavrin::fuzz::require((std::isfinite(p.x) && std::isfinite(p.y)) || s.image || s.text, "ink points are finite");
      }
    }
  }
  tavrin::fuzz::require(out.next_stroke_id == next_id, "the next stroke id follows the last");
  return 0;
}
