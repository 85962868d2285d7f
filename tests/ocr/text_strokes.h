// Lines of text rendered from DejaVu Sans for the recognition tests: as grey coverage, and as
// pen strokes that cover the glyphs (one vertical stroke per run of ink in each column), which
// read back through the whole line recognition; and a model folder holding the real network.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "model/stroke.h"
#include "ocr/ocr_model.h"
#include "support/test_models.h"

namespace tavrin {

// Grey coverage of `text` (0 paper, 255 ink) at a pixel size, with the baseline at row `base`.
struct Coverage {
  int width = 0, height = 0;
  std::vector<uint8_t> ink;
};

inline Coverage render(const std::string& text, int pixels, int height, int base) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  EXPECT_EQ(FT_Init_FreeType(&lib), 0);
  EXPECT_EQ(FT_New_Face(lib, TAVRIN_TEST_FONT_SANS, 0, &face), 0);
  FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels));
  Coverage c;
  c.height = height;
  c.width = int(text.size()) * pixels + 16;
  c.ink.assign(size_t(c.width * height), 0);
  int pen = 4;
  for (char ch : text) {
    if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(ch)), FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    for (unsigned r = 0; r < g->bitmap.rows; ++r)
      for (unsigned col = 0; col < g->bitmap.width; ++col) {
        const int x = pen + g->bitmap_left + int(col), y = base - g->bitmap_top + int(r);
        if (x < 0 || y < 0 || x >= c.width || y >= height) continue;
        uint8_t& dst = c.ink[size_t(y * c.width + x)];
        dst = std::max(dst, g->bitmap.buffer[r * unsigned(g->bitmap.pitch) + col]);
      }
    pen += int(g->advance.x >> 6);
  }
  // Cropped to the advance of the last glyph and a margin.
  const int cropped = std::min(c.width, pen + 4);
  std::vector<uint8_t> ink(size_t(cropped * height));
  for (int y = 0; y < height; ++y)
    std::copy_n(c.ink.begin() + y * c.width, cropped, ink.begin() + y * cropped);
  c.width = cropped;
  c.ink = std::move(ink);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return c;
}

// Pen strokes covering the rendered glyphs: one vertical stroke per run of ink in a column,
// `top` page units down.
inline void add_text_strokes(std::vector<Stroke>& strokes, const std::string& text, float top) {
  const Coverage c = render(text, 40, 60, 45);
  for (int x = 0; x < c.width; ++x) {
    int y = 0;
    while (y < c.height) {
      if (c.ink[size_t(y * c.width + x)] < 128) {
        ++y;
        continue;
      }
      const int start = y;
      while (y < c.height && c.ink[size_t(y * c.width + x)] >= 128) ++y;
      std::vector<StrokePoint> pts{{float(x), top + float(start), 0.0, 0.5f}, {float(x), top + float(y - 1), 0.0, 0.5f}};
      Stroke s = Stroke::create(strokes.size() + 1, std::move(pts), {}, Rgba{0.0f, 0.0f, 0.0f, 1.0f});
      s.width = 1.4f;
      strokes.push_back(std::move(s));
    }
  }
}


namespace test {

// The real network and dictionary under the program's file names in `folder` (made if missing).
inline void link_real_model(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(real_recognition_model(), folder / kOcrModelFile);
  std::filesystem::create_symlink(real_recognition_dictionary(), folder / kOcrDictFile);
}

}  // namespace test
}  // namespace tavrin
