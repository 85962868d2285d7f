// The current page as a picture file: a PNG with paper and pattern at 200 dpi, a transparent
// PNG of the content alone, or an SVG. Each is made from the page's one-page PDF, built by the
// same writer as the PDF export, so a page looks the same in all of them. The job runs on its
// own thread and reports on the export result channel; it prints nothing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/channel.h"
#include "base/result.h"
#include "export/export_job.h"
#include "export/pdf_export.h"
#include "geometry/vocabulary.h"
#include "model/page.h"

namespace tavrin {

enum class ImageExportKind : uint8_t { Png, TransparentPng, Svg };

inline constexpr float kPageImageDpi = 200.0f;

// The one-page PDF of a page (an endless page cut to its content first).
Result<std::string, std::string> page_to_pdf_document(const Page& page, const std::filesystem::path& assets_dir,
                                                      const Rgba& pattern_colour, const AuthorColour& author_colour = {});

// The picture file's bytes for the kind.
Result<std::string, std::string> page_image_bytes(const Page& page, const std::filesystem::path& assets_dir,
                                                  const Rgba& pattern_colour, ImageExportKind kind,
                                                  const AuthorColour& author_colour = {});

// The file-name stem "{title}_Seite_{number}{suffix}" (translated), made safe.
std::string page_image_stem(std::string_view title, size_t number, ImageExportKind kind);

// Reserves the file name in `dir` and starts the thread. The error is a display text.
Status<std::string> start_page_image_export(ImageExportKind kind, const Page& page, size_t number,
                                            const std::filesystem::path& notebook_dir,
                                            const std::filesystem::path& dir, std::string_view title,
                                            const Rgba& pattern_colour, Sender<ExportResult> results,
                                            std::function<void()> request_redraw, AuthorColour author_colour = {});

}  // namespace tavrin
