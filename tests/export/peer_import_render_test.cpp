// Every notebook file of the peer programs in the shared fixtures imports, and what it holds
// (pages, strokes, filled shapes, texts, pictures) arrives and is drawn: each page is rendered
// headlessly as the PNG page export makes it and looked at where its content lies. The table
// gives what each folder's MANIFEST.md lists for the file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "export/page_image.h"
#include "import/import_file.h"
#include "media/image_codec.h"
#include "model/record_build.h"
#include "storage/assets.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const fs::path kPeers = fs::path(TAVRIN_SHARED_FIXTURES) / "peers";

struct Holds {
  size_t pages = 0, strokes = 0, filled = 0, texts = 0, pictures = 0, pdf_pages = 0;
  uint64_t skipped = 0;
};

struct PeerFile {
  const char* path;
  Holds want;
  const char* manifest;  // what MANIFEST.md says, for the failure message
};

const PeerFile kFiles[] = {
    {"xournalpp/strokes.xopp", {1, 12, 3, 0, 0, 0, 0}, "12 strokes, fill 128/230/255"},
    {"xournalpp/text.xopp", {1, 0, 0, 9, 0, 0, 0}, "9 texts"},
    {"xournalpp/image.xopp", {1, 0, 0, 0, 1, 0, 0}, "1 image"},
    {"xournalpp/layers.xopp", {1, 0, 0, 3, 0, 0, 0}, "3 layers, one text each"},
    {"xournalpp/pages.xopp", {11, 0, 0, 11, 1, 0, 0}, "11 pages, a text each, 1 pixmap background"},
    {"xournalpp/latex.xopp", {1, 0, 0, 1, 0, 0, 0}, "1 teximage x^2"},
    {"xournalpp/suite.xopp", {1, 7, 0, 1, 0, 0, 0}, "7 strokes, 1 text"},
    {"xournalpp/stroke_new.xopp", {1, 1, 0, 0, 0, 0, 0}, "1 stroke (ZIP package)"},
    {"xournalpp/stroke_old.xopp", {1, 1, 0, 0, 0, 0, 0}, "1 stroke"},
    {"xournalpp/pdfBackground_new.xopp", {2, 0, 0, 0, 0, 2, 0}, "2 pages on a 2-page PDF"},
    {"xournalpp/imgBackground_new.xopp", {1, 0, 0, 0, 1, 0, 0}, "1 pixmap background"},
    {"xournalpp/imgAttachment_doc_with_jpg.xopp", {1, 0, 0, 0, 1, 0, 0}, "1 JPEG image"},
    {"xournalpp/test1.xoj", {1, 0, 0, 1, 0, 0, 0}, "1 text 12345"},
    {"xournalpp/stroke_line_return.xoj", {1, 1, 0, 0, 0, 0, 0}, "1 stroke"},
    {"rnote/v0-9-0-test.rnote", {1, 410, 0, 1, 3, 0, 0}, "409 brush + 1 shape, 1 text, 2 vector + 1 bitmap"},
    // The dark paper the document is drawn on comes over as a picture below the ink.
    {"rnote/lecture_note_1.rnote", {1, 501, 0, 0, 1, 0, 0}, "501 strokes, 482 white, on dark paper"},
    {"saber/v9_single_stroke.sbn", {2, 1, 0, 0, 0, 0, 0}, "2 pages, 1 stroke"},
    {"saber/v9_low_point_count.sbn", {1, 3, 0, 0, 0, 0, 0}, "3 strokes"},
    {"saber/v9_quill.sbn", {1, 0, 0, 1, 0, 0, 0}, "quill text"},
    {"saber/v11_image.sbn", {1, 0, 0, 0, 1, 0, 0}, "1 image"},
};

Holds holds(const ImportedNotebook& nb) {
  Holds h;
  h.pages = nb.document.pages.size();
  h.skipped = nb.skipped;
  for (const Page& p : nb.document.pages) {
    if (p.pdf_background) ++h.pdf_pages;
    for (const Stroke& s : p.strokes) {
      if (s.text) ++h.texts;
      else if (s.image) ++h.pictures;
      else ++h.strokes;
      if (s.fill_color) ++h.filled;
    }
  }
  return h;
}

TEST(PeerImportRendering, EveryPeerFileArrivesAsItsManifestListsAndIsDrawn) {
  const BuiltinTextLayouter layouter;
  const Rgba pattern{0.8f, 0.85f, 0.95f, 1.0f};
  for (const PeerFile& f : kFiles) {
    SCOPED_TRACE(std::string(f.path) + " (MANIFEST: " + f.manifest + ")");
    test::TempDir root;
    auto nb = import_file(root.path(), "Peer", kPeers / f.path, layouter);
    ASSERT_TRUE(nb.ok()) << "expected it to import: " << nb.error();
    const Holds got = holds(*nb);
    EXPECT_EQ(got.pages, f.want.pages) << "pages";
    EXPECT_EQ(got.strokes, f.want.strokes) << "strokes";
    EXPECT_EQ(got.filled, f.want.filled) << "filled shapes";
    EXPECT_EQ(got.texts, f.want.texts) << "texts";
    EXPECT_EQ(got.pictures, f.want.pictures) << "pictures";
    EXPECT_EQ(got.pdf_pages, f.want.pdf_pages) << "pages on a PDF";
    EXPECT_EQ(got.skipped, f.want.skipped) << "items left out";

    const fs::path assets = nb->dir / kAssetsFolder;
    for (size_t k = 0; k < nb->document.pages.size(); ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      const Page& page = nb->document.pages[k];
      // The transparent PNG holds only what the page's content draws: no paper, no pattern;
      // a PDF page is the paper, so it is looked for on the PNG with paper.
      const bool on_pdf = page.pdf_background.has_value();
      auto png = page_image_bytes(page, assets, pattern, on_pdf ? ImageExportKind::Png : ImageExportKind::TransparentPng);
      ASSERT_TRUE(png.ok()) << "expected the page to render: " << png.error();
      auto img = decode_image(*png);
      ASSERT_TRUE(img.ok()) << img.error();
      ASSERT_EQ(img->channels, 4);
      size_t drawn = 0, dark = 0, all = 0;
      for (size_t i = 0; i + 3 < img->pixels.size(); i += 4 * 7) {
        ++all;
        const uint8_t* p = &img->pixels[i];
        if (on_pdf ? (p[0] < 128 || p[1] < 128 || p[2] < 128) : p[3] > 16) ++drawn;
        if (p[3] > 240 && p[0] < 60 && p[1] < 60 && p[2] < 60) ++dark;
      }
      const bool content = !page.strokes.empty() || page.pdf_background;
      if (content) EXPECT_GT(drawn, 0u) << "expected the page's content to be drawn";
      if (!content) EXPECT_EQ(drawn, 0u) << "expected an empty page";
      // Each fill is in what the canvas draws: the fan of its area in the fill colour.
      for (const Stroke& s : page.strokes) {
        if (!s.fill_color || !s.shape) continue;
        const size_t corners = s.shape->as<PolygonShape>().vertices.size();
        size_t in_fill = 0;
        for (const Vertex& v : stroke_render_vertices(s)) in_fill += v.color == *s.fill_color;
        EXPECT_GE(in_fill, 2 * (corners + 1)) << "expected stroke " << s.id << " to be drawn filled";
      }
      if (std::string(f.path) == "rnote/lecture_note_1.rnote") {
        EXPECT_GT(dark * 2, all) << "expected the dark paper under most of the page";
      }
    }
  }
}

// The picture beside pages.xopp is its pixmap background (MANIFEST: 50 x 50 RGB).
TEST(PeerImportRendering, ThePictureBesidePagesXoppIsItsBackground) {
  const BuiltinTextLayouter layouter;
  test::TempDir root;
  auto nb = import_file(root.path(), "Peer", kPeers / "xournalpp" / "pages.xopp", layouter);
  ASSERT_TRUE(nb.ok()) << nb.error();
  size_t found = 0;
  for (const Page& page : nb->document.pages) {
    for (const Stroke& s : page.strokes) {
      if (!s.image) continue;
      ++found;
      const std::string bytes = test::read_file(nb->dir / kAssetsFolder / *s.image);
      auto img = decode_image(bytes);
      ASSERT_TRUE(img.ok()) << img.error();
      EXPECT_EQ(img->width, 50u);
      EXPECT_EQ(img->height, 50u);
    }
  }
  EXPECT_EQ(found, 1u) << "expected pages.xopp.bg_1.png as one page's background";
}

}  // namespace
}  // namespace tavrin
