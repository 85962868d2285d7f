// The result of importing a whole file as a new notebook, and the finishing step every reader
// shares: the folder made only once the file is parsed, the pages written, and the folder
// removed again on any later failure.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "model/document.h"
#include "model/manifest_records.h"
#include "model/page_records.h"
#include "model/text_layout.h"

namespace tavrin {

// The kinds of source items an import names when it leaves them out; Other is counted only.
enum class SkippedKind : uint8_t { Picture, Formula, Audio, Other };
inline constexpr size_t kSkippedKindCount = 4;
using SkippedCounts = std::array<uint64_t, kSkippedKindCount>;

struct ImportedNotebook {
  Document document;
  NotebookManifest manifest;
  std::filesystem::path dir;
  std::optional<std::string> missing_pdf;  // a PDF background that could not be used
  uint64_t skipped = 0;                    // source items that were not imported
  std::vector<std::string> notes;          // one line per background or picture left out, saying why
  SkippedCounts skipped_kinds{};           // of `skipped`, those the reader could name
};

// What a reader's conversion gives once the folder exists: its pages and counters.
struct ConvertedPages {
  std::vector<PageData> pages;
  uint64_t next_stroke_id = 1;
  std::optional<std::string> missing_pdf;
  uint64_t skipped = 0;
  SkippedCounts skipped_kinds{};
  std::vector<std::string> notes;
  std::optional<Layout> layout;  // replaces the manifest's layout when set
};

// One more item left out, of a kind the toast can name.
inline void count_skipped(ConvertedPages& out, SkippedKind kind) {
  ++out.skipped;
  ++out.skipped_kinds[static_cast<size_t>(kind)];
}

// Creates the notebook folder under `root` for `title`, lets `convert` fill it (assets go into
// its "assets" folder) and writes the pages; the translated error text of any failure, with
// the folder removed when it was made.
Result<ImportedNotebook, std::string> finish_import(
    const std::filesystem::path& root, std::string_view title, const TextLayouter& layouter,
    const std::function<Result<ConvertedPages, std::string>(const std::filesystem::path& assets)>& convert);

// The size of a foreign page of w x h points in page units, and the scale and horizontal offset
// that fit its content: landscape pages 2970 wide, all others 2100 x 2970.
struct PageFrame {
  float width = 2100.0f;
  float height = 2970.0f;
  float scale = 1.0f;
  float offset_x = 0.0f;
};
PageFrame fit_page(float w, float h);

}  // namespace tavrin
