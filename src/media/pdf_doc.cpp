#include "media/pdf_doc.h"

#include <cairo-svg.h>
#include <cairo.h>
#include <poppler.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/floats.h"
#include "i18n/i18n.h"

namespace tavrin {
namespace {

// The one lock of every poppler call in the process. Never destroyed: a detached render thread
// may still use poppler while the process exits.
std::mutex& poppler_mutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

// At exit the lock is taken for good, so a detached render thread stays out of poppler while
// static objects are destroyed (the exit waits for a poppler call under way). Handlers run in
// reverse order of registration, and only objects registered before a handler are destroyed
// after it: so it is registered when poppler is first used and again after the first render,
// which creates poppler's and the font libraries' lazily made objects.
void hold_poppler_at_exit() {
  static std::atomic<bool> held{false};
  if (!held.exchange(true)) poppler_mutex().lock();
}
// Registers the hold once per flag.
void register_exit_hold(std::once_flag& flag) {
  std::call_once(flag, [] { std::atexit(hold_poppler_at_exit); });
}
std::once_flag g_hold_at_first_use;
std::once_flag g_hold_after_first_render;

struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
using PageHandle = std::unique_ptr<PopplerPage, GObjectUnref>;

struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};


uint32_t pixel_length(double points, double scale) {
  const uint32_t px = saturating_cast<uint32_t>(round_half_away(points * scale));
  return px == 0 ? 1 : px;  // a page without area still yields a drawable 1-pixel side
}

}  // namespace

struct PdfDocument::Impl {
  PopplerDocument* doc = nullptr;
  ~Impl() {
    if (doc == nullptr) return;
    std::lock_guard<std::mutex> lock(poppler_mutex());
    g_object_unref(doc);
  }
};

PdfDocument::PdfDocument() = default;
PdfDocument::PdfDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

Result<PdfDocument, std::string> open_pdf(std::string_view bytes) {
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GError* error = nullptr;
  PopplerDocument* doc = nullptr;
  register_exit_hold(g_hold_at_first_use);
  {
    std::lock_guard<std::mutex> lock(poppler_mutex());
    doc = poppler_document_new_from_bytes(data, nullptr, &error);
  }
  g_bytes_unref(data);  // the document keeps its own reference
  if (doc == nullptr) {
    const bool encrypted = error != nullptr && error->domain == POPPLER_ERROR && error->code == POPPLER_ERROR_ENCRYPTED;
    if (error != nullptr) g_error_free(error);
    if (encrypted) {
      return make_error(std::string(tr("Das PDF ist verschlüsselt oder passwortgeschützt und kann nicht geöffnet werden")));
    }
    return make_error(std::string(tr("Die Datei ist kein lesbares PDF")));
  }
  if (error != nullptr) g_error_free(error);
  auto impl = std::make_unique<PdfDocument::Impl>();
  impl->doc = doc;
  return PdfDocument(std::move(impl));
}

uint64_t pdf_page_count(const PdfDocument& doc) {
  if (!doc.is_open()) return 0;
  std::lock_guard<std::mutex> lock(poppler_mutex());
  const int n = poppler_document_get_n_pages(doc.impl()->doc);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

PdfSize pdf_page_shown_size(const PdfDocument& doc, uint64_t index) {
  PdfSize out;
  if (!doc.is_open() || index > static_cast<uint64_t>(INT_MAX)) return out;
  std::lock_guard<std::mutex> lock(poppler_mutex());
  PageHandle page(poppler_document_get_page(doc.impl()->doc, static_cast<int>(index)));
  if (!page) return out;
  poppler_page_get_size(page.get(), &out.width, &out.height);
  return out;
}

PdfSize pdf_visible_size(const PdfBox& media, const PdfBox& crop) {
  // fmax/fmin ignore NaN, so a NaN edge gives way to the other box's edge.
  const double left = fmax_nan(media.left, crop.left);
  const double right = fmin_nan(media.right, crop.right);
  const double bottom = fmax_nan(media.bottom, crop.bottom);
  const double top = fmin_nan(media.top, crop.top);
  return PdfSize{fmax_nan(right, left) - left, fmax_nan(top, bottom) - bottom};
}

double pdf_fit_scale(PdfSize visible, uint32_t target_px) {
  constexpr float kTiny = 1.0f / 4096.0f;  // 2^-12
  constexpr double kA4HeightPt = 841.8898;
  const float w = static_cast<float>(visible.width);
  const float h = static_cast<float>(visible.height);
  double longer = kA4HeightPt;
  if (!(std::fabs(w) <= kTiny) && !(std::fabs(h) <= kTiny)) {
    longer = fmax_nan(fmax_nan(fmax_nan(visible.width, 1.0), fmax_nan(visible.height, 1.0)), 1.0);
  }
  return fmin_nan(static_cast<double>(target_px) / longer, 16.0);
}

namespace {

Result<MipLevel, std::string> render_page(const PdfDocument& doc, uint64_t index, uint32_t target_px, bool opaque) {
  const uint64_t count = pdf_page_count(doc);
  if (index >= count) {
    return make_error(format_named(tr("Seite {number} fehlt im PDF"), {{"number", index + 1}}));
  }

  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface;
  uint32_t width = 0;
  uint32_t height = 0;
  {
    std::lock_guard<std::mutex> lock(poppler_mutex());
    PageHandle page(poppler_document_get_page(doc.impl()->doc, static_cast<int>(index)));
    if (!page) return make_error(pdf_internal_error());

    // Poppler clips the crop box to the media box when it reads the page, so its crop box is
    // the page's media box ∩ crop box. (Poppler-glib gives no media box of its own; a crop box
    // wider or taller than the media box is first widened to the media box's extent by poppler.)
    PopplerRectangle crop{};
    poppler_page_get_crop_box(page.get(), &crop);
    const PdfBox box{crop.x1, crop.y1, crop.x2, crop.y2};
    PdfSize visible = pdf_visible_size(box, box);
    const double scale = pdf_fit_scale(visible, target_px);

    // Poppler renders a page turned by a quarter as it is shown: the image's sides swap.
    double shown_w = 0.0;
    double shown_h = 0.0;
    poppler_page_get_size(page.get(), &shown_w, &shown_h);
    const double crop_w = crop.x2 - crop.x1;
    const double crop_h = crop.y2 - crop.y1;
    if (crop_w != crop_h && shown_w == crop_h && shown_h == crop_w) std::swap(visible.width, visible.height);

    width = pixel_length(visible.width, scale);
    height = pixel_length(visible.height, scale);
    if (width > INT32_MAX || height > INT32_MAX) return make_error(pdf_internal_error());
    surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return make_error(pdf_internal_error());
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    if (opaque) {
      cairo_set_source_rgba(cr.get(), 1.0, 1.0, 1.0, 1.0);
      cairo_paint(cr.get());
    }
    cairo_scale(cr.get(), scale, scale);
    poppler_page_render(page.get(), cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return make_error(pdf_internal_error());
  }
  register_exit_hold(g_hold_after_first_render);
  cairo_surface_flush(surface.get());

  // Cairo keeps premultiplied ARGB in native-endian 32-bit words; on the opaque background
  // alpha is 255 throughout, so the colours are unchanged by the premultiplication.
  MipLevel image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  const unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  uint8_t* out = image.pixels.data();
  for (uint32_t y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t argb = row[x];
      const uint32_t a = argb >> 24;
      // Straight alpha: undo the premultiplication (a no-op on the opaque background).
      const auto straight = [a](uint32_t c) { return static_cast<uint8_t>(a == 0 ? 0 : std::min<uint32_t>(255, (c * 255 + a / 2) / a)); };
      *out++ = straight(argb >> 16 & 0xFF);
      *out++ = straight(argb >> 8 & 0xFF);
      *out++ = straight(argb & 0xFF);
      *out++ = static_cast<uint8_t>(a);
    }
  }
  return image;
}

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

Result<MipLevel, std::string> render_pdf_page_fit(const PdfDocument& doc, uint64_t index, uint32_t target_px) {
  return render_page(doc, index, target_px, true);
}

Result<MipLevel, std::string> render_pdf_page_fit_transparent(const PdfDocument& doc, uint64_t index,
                                                              uint32_t target_px) {
  return render_page(doc, index, target_px, false);
}

Result<std::string, std::string> pdf_page_to_svg(const PdfDocument& doc, uint64_t index) {
  if (index >= pdf_page_count(doc)) {
    return make_error(format_named(tr("Seite {number} fehlt im PDF"), {{"number", index + 1}}));
  }
  std::string svg;
  std::lock_guard<std::mutex> lock(poppler_mutex());
  PageHandle page(poppler_document_get_page(doc.impl()->doc, static_cast<int>(index)));
  if (!page) return make_error(pdf_internal_error());
  double w = 0.0, h = 0.0;
  poppler_page_get_size(page.get(), &w, &h);
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(cairo_svg_surface_create_for_stream(append_to_string, &svg, w, h));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return make_error(pdf_internal_error());
  {
    std::unique_ptr<cairo_t, CairoDestroy> cr(cairo_create(surface.get()));
    // The paper, as the PNG has it: an SVG shown on a dark viewer stays a page.
    cairo_set_source_rgb(cr.get(), 1.0, 1.0, 1.0);
    cairo_paint(cr.get());
    poppler_page_render_for_printing(page.get(), cr.get());
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return make_error(pdf_internal_error());
  }
  cairo_surface_finish(surface.get());
  surface.reset();
  return svg;
}

Result<std::string, std::string> pdf_page_text(const PdfDocument& doc, uint64_t index) {
  if (index >= pdf_page_count(doc)) {
    return make_error(format_named(tr("Seite {number} fehlt im PDF"), {{"number", index + 1}}));
  }
  std::lock_guard<std::mutex> lock(poppler_mutex());
  PageHandle page(poppler_document_get_page(doc.impl()->doc, static_cast<int>(index)));
  if (!page) return make_error(pdf_internal_error());
  char* text = poppler_page_get_text(page.get());
  if (text == nullptr) return std::string();
  std::string out(text);
  g_free(text);
  return out;
}

std::string pdf_internal_error() {
  return std::string(tr("Das PDF kann nicht verarbeitet werden (interner Fehler)"));
}

}  // namespace tavrin
