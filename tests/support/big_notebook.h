// A generated notebook in the program's exact on-disk form (page files and manifest.json written
// by the format layer's page and manifest writers), with pages of handwriting-like ink: for the
// memory test of paging through a notebook and its benchmark. Links the format layer.
#pragma once

#include <cstdint>
#include <filesystem>

namespace tavrin::test {

struct BigNotebookShape {
  uint32_t pages = 500;
  uint32_t strokes_per_page = 200;
  uint32_t samples_per_stroke = 100;
};

// Writes the notebook into `dir` (created when missing): page ids 1 ... pages, the first page
// current, Grid5mm A4 pages whose strokes are rows of written loops, each page a little
// different. Returns false when a file could not be written.
bool write_big_notebook(const std::filesystem::path& dir, const BigNotebookShape& shape);

}  // namespace tavrin::test
