/*
 * Generates ink from formulas with no random input, so the same shape gives the same strokes each
 * time. write_big_notebook() builds, serializes and writes one page before it starts the next, and
 * so holds the strokes of a single page in memory. Along the way it gathers the page entries and
 * id counters for the manifest, which it writes last, once the page files are done.
 */
#include "support/big_notebook.h"

#include <cmath>
#include <fstream>
#include <string>

#include "format/manifest_file.h"
#include "format/page_file.h"
#include "model/manifest_records.h"
#include "model/page_records.h"

namespace tavrin::test {

namespace {

namespace fs = std::filesystem;

// Loops written left to right at 200 Hz, about 1.5 units between samples.
SampleData pen_sample(uint32_t i, float x0, float y0) {
  // At i = 200, one second in, s is 4 and the pen has drifted 48 units to the right under the
  // loops.
  const float s = static_cast<float>(i) * 0.02f;
  const float x = 12.0f * s + 25.0f * std::sin(s * 3.0f);
  const float y = 30.0f * std::cos(s * 3.0f) + 5.0f * std::sin(s * 0.7f);
  const float p = 0.6f + 0.3f * std::sin(s * 1.3f);
  return SampleData{x0 + x, y0 + y, p, 0.005 * i};
}

PageData big_page(uint64_t id, uint64_t first_stroke_id, const BigNotebookShape& shape) {
  PageData page;
  page.format_version = 9;
  page.id = id;
  page.background = Background::Grid5mm;
  constexpr uint32_t kPerRow = 10;
  for (uint32_t k = 0; k < shape.strokes_per_page; ++k) {
    StrokeData s;
    s.id = first_stroke_id + k;
    s.color = {0.1f, 0.1f, 0.15f, 1.0f};
    s.width = 5.0f;
    // Stroke 37 lands in column 7 of row 3, at x0 = 1460 and y0 = 500; from stroke 200 on, after
    // 20 rows, the places repeat.
    const float x0 = 60.0f + 200.0f * static_cast<float>(k % kPerRow);
    const float y0 = 80.0f + 140.0f * static_cast<float>((k / kPerRow) % 20);
    s.samples.reserve(shape.samples_per_stroke);
    for (uint32_t i = 0; i < shape.samples_per_stroke; ++i) {
      // The shifted index starts strokes at different points of the curve: k = 3 on page 2 begins
      // at sample 23.
      s.samples.push_back(pen_sample(i + 7 * k + static_cast<uint32_t>(id), x0, y0));
    }
    page.strokes.push_back(std::move(s));
  }
  return page;
}

bool write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

bool write_big_notebook(const fs::path& dir, const BigNotebookShape& shape) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  NotebookManifest m;
  m.format_version = kManifestFormatVersion;
  m.id = dir.filename().string();
  m.title = "Großes Heft";
  uint64_t next_stroke = 1;
  for (uint64_t id = 1; id <= shape.pages; ++id) {
    if (!write_bytes(page_file_path(dir, id), serialize_page(big_page(id, next_stroke, shape)))) return false;
    // Stroke ids run on across pages: with 200 a page, page 2 starts at 201.
    next_stroke += shape.strokes_per_page;
    m.pages.push_back(PageMeta{id, Background::Grid5mm, std::nullopt, false, 0, std::nullopt});
    m.page_ids.push_back(id);
  }
  m.next_stroke_id = next_stroke;
  m.next_page_id = shape.pages + 1;
  return write_bytes(dir / "manifest.json", serialize_manifest(m));
}

}  // namespace tavrin::test
