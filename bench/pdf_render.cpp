// Rendering a letter-size PDF page at 2560 px (the size of a background page) and building its
// mip chain, the two halves of one job of the PDF render thread.

#include <benchmark/benchmark.h>
#include <cairo/cairo-pdf.h>

#include <cmath>
#include <string>

#include "media/pdf_doc.h"
#include "render/pdf_render.h"

namespace tavrin {
namespace {

// A 612 x 792 pt page with 2000 thin stroked lines and a few filled boxes, like a lecture slide.
std::string letter_pdf() {
  std::string out;
  auto write = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(write, &out, 612, 792);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 0.5);
  for (int i = 0; i < 2000; ++i) {
    const double t = i * 0.37;
    cairo_move_to(cr, 306 + 280 * std::cos(t), 396 + 370 * std::sin(t));
    cairo_line_to(cr, 306 + 200 * std::cos(t * 1.3), 396 + 300 * std::sin(t * 0.7));
  }
  cairo_stroke(cr);
  for (int i = 0; i < 20; ++i) {
    cairo_set_source_rgba(cr, 0.1 * (i % 10), 0.3, 0.8, 0.5);
    cairo_rectangle(cr, 20 + 25 * i, 30 + 30 * i, 80, 40);
    cairo_fill(cr);
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

void BM_RenderLetterPageAt2560(benchmark::State& state) {
  auto doc = open_pdf(letter_pdf());
  if (!doc) {
    state.SkipWithError(doc.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto image = render_pdf_page_fit(*doc, 0, 2560);
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_RenderLetterPageAt2560)->Unit(benchmark::kMillisecond);

void BM_MipChainOf1978x2560(benchmark::State& state) {
  MipLevel level0{std::vector<uint8_t>(size_t{1978} * 2560 * 4, 200), 1978, 2560};
  for (auto _ : state) {
    std::vector<MipLevel> chain = build_mip_chain(level0);
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(BM_MipChainOf1978x2560)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin
