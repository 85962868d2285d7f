/*
 * Turns a single page into picture bytes by first writing it as a PDF in memory, then reopening
 * that PDF and converting its first page to SVG or rendering it to pixels for PNG. The background
 * job wraps this conversion: it claims a file name on the caller's thread, then makes and writes
 * the picture on a detached one. Failures up to the thread's start come back as the return value;
 * later outcomes go through the result channel, one message per job.
 */
#include "export/page_image.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <thread>

#include "export/pdf_export.h"
#include "i18n/i18n.h"
#include "media/image_codec.h"
#include "media/pdf_doc.h"

namespace tavrin {
namespace fs = std::filesystem;

Result<std::string, std::string> page_to_pdf_document(const Page& page, const fs::path& assets_dir,
                                                      const Rgba& pattern_colour, const AuthorColour& author_colour) {
  PdfExportInput input;
  input.page_count = 1;
  input.assets_dir = assets_dir;
  input.pattern_colour = pattern_colour;
  input.author_colour = author_colour;
  // The index is ignored because the page count is 1. The lambda refers to the caller's page, so
  // the input must not be used after this function returns.
  input.page = [&](size_t) -> Result<Page, std::string> { return page.clone(); };
  PdfFile file;
  auto written = write_notebook_pdf(file, input);
  if (!written) return make_error(written.error());
  return std::move(file.buffer);
}

Result<std::string, std::string> page_image_bytes(const Page& page, const fs::path& assets_dir,
                                                  const Rgba& pattern_colour, ImageExportKind kind,
                                                  const AuthorColour& author_colour) {
  Page copy = page.clone();
  // Paper and background must go before the PDF is written; afterwards they would be drawn content
  // like the ink. Only the copy changes.
  if (kind == ImageExportKind::TransparentPng) {
    copy.pdf_background.reset();
    copy.background = Background::Blank;
  }
  auto pdf = page_to_pdf_document(copy, assets_dir, pattern_colour, author_colour);
  if (!pdf) return pdf;
  auto doc = open_pdf(pdf.value());
  if (!doc) return make_error(format_named(tr("PDF nicht lesbar: {e}"), {{"e", doc.error()}}));
  if (pdf_page_count(doc.value()) == 0) return make_error(std::string(tr("PDF ohne Seite")));
  if (kind == ImageExportKind::Svg) return pdf_page_to_svg(doc.value(), 0);
  const Page cut = cut_endless_page(copy.clone());
  // A page unit is 0.1 mm, so 254 units make an inch. An A4 page 2970 units high gives about 841.9
  // points and a target of 2339 pixels. The size is taken from the cut page, since an endless
  // page's own height would not match the PDF.
  const float longer_pt = std::max(cut.size[0], cut.size[1]) * 72.0f / 254.0f;
  const auto target = static_cast<uint32_t>(std::lround(longer_pt * kPageImageDpi / 72.0f));
  auto pixels = kind == ImageExportKind::Png ? render_pdf_page_fit(doc.value(), 0, target)
                                             : render_pdf_page_fit_transparent(doc.value(), 0, target);
  if (!pixels) return make_error(pixels.error());
  Image img{pixels.value().width, pixels.value().height, 4, std::move(pixels.value().pixels)};
  // Four bytes per pixel are expected; the cast makes the product be computed in size_t.
  if (img.pixels.size() != static_cast<size_t>(img.width) * img.height * 4) {
    return make_error(std::string(tr("Pixeldaten passen nicht zur Bildgröße")));
  }
  return encode_png(img);
}

std::string page_image_stem(std::string_view title, size_t number, ImageExportKind kind) {
  const char* suffix = kind == ImageExportKind::TransparentPng ? "_transparent" : "";
  // Title "Physik", number 3 and the transparent kind give "Physik_Seite_3_transparent" if the
  // pattern is untranslated.
  return file_safe_title(format_named(tr("{title}_Seite_{number}{suffix}"),
                                      {{"title", std::string(title)}, {"number", std::to_string(number)}, {"suffix", suffix}}));
}

Status<std::string> start_page_image_export(ImageExportKind kind, const Page& page, size_t number,
                                            const fs::path& notebook_dir, const fs::path& dir, std::string_view title,
                                            const Rgba& pattern_colour, Sender<ExportResult> results,
                                            std::function<void()> request_redraw, AuthorColour author_colour) {
  auto target = reserve_export_path(dir, page_image_stem(title, number, kind), kind == ImageExportKind::Svg ? "svg" : "png");
  if (!target) return make_error(target.error());
  try {
    // The thread outlives this call, so the lambda owns all it uses, including its own copy of the
    // page.
    std::thread([kind, page = export_copy(page), assets = notebook_dir / "assets", path = target.value(), pattern_colour,
                 results = std::move(results), request_redraw = std::move(request_redraw),
                 author_colour = std::move(author_colour)]() mutable {
      // The thread's boundary: what is thrown while the picture is made is its failure.
      Status<std::string> status = Unit{};
      bool abandoned = false;
      try {
        status = write_export_file(path, [&](int fd) -> Status<std::string> {
          auto bytes = page_image_bytes(page, assets, pattern_colour, kind, author_colour);
          if (!bytes) return make_error(bytes.error());
          const std::string& b = bytes.value();
          for (size_t done = 0; done < b.size();) {
            // A write may take only part of the data, so the loop resumes at the first unwritten
            // byte. An interrupted call is repeated; a return of 0 sets no errno and is reported
            // as EIO.
            const ssize_t n = ::write(fd, b.data() + done, b.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return make_error(std::string(std::strerror(n < 0 ? errno : EIO)));
            done += static_cast<size_t>(n);
          }
          return Unit{};
        }, &abandoned);
      } catch (const std::exception& e) {
        status = make_error(std::string(e.what()));
      }
      // Abandonment counts only together with a failure; a successful write is reported as saved.
      if (!status && abandoned) {
        results.send(ExportResult{ExportResult::Kind::Cancelled, path.string()});
      } else {
        results.send(status ? ExportResult{ExportResult::Kind::Saved, path.string()}
                            : ExportResult{ExportResult::Kind::Failed, status.error()});
      }
      // Runs after the send, so the result is already in the channel when the redraw is asked for.
      if (request_redraw) request_redraw();
    }).detach();
  } catch (const std::system_error& e) {
    ::unlink(target.value().c_str());
    // The thread never started, so nothing will arrive on the channel and the reserved file has
    // been removed.
    return make_error(std::string(e.what()));
  }
  return Unit{};
}

}  // namespace tavrin
