// The export's files: names made safe and reserved, written whole or not at all, never over
// another file; the job's outcome on the result channel; the page pictures.
#include "export/export_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <stdexcept>

#include "export/page_image.h"
#include "import/svg.h"
#include "i18n/i18n.h"
#include "media/image_codec.h"
#include "model/record_build.h"
#include "storage/error.h"
#include "support/temp_dir.h"
#include "text/text_layout.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

// Each forbidden character becomes one underscore, so the six between a and b give six. Outer
// spaces are dropped, and if nothing is left the name is "Notizbuch". Dots, inner spaces and
// umlauts stay.
TEST(FileSafeTitle, ReplacesTrimsAndCuts) {
  struct Case {
    std::string title;
    std::string stem;
  };
  const std::vector<Case> cases{
      {"Mathe: Blatt 3/4?", "Mathe_ Blatt 3_4_"},
      {"   ", "Notizbuch"},
      {"", "Notizbuch"},
      {" a\"*<>|\\b ", "a______b"},
      {"v1.2 Übung", "v1.2 Übung"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_safe_title(c.title), c.stem) << c.title;
  // A long title is cut on a character boundary so that name, counter and extension fit.
  std::string long_title;
  // Each "ä" takes two bytes in UTF-8, so the title has 600 bytes. An even length after the cut
  // means that no character was split.
  for (int i = 0; i < 300; ++i) long_title += "ä";
  const std::string stem = file_safe_title(long_title);
  EXPECT_LE(stem.size(), 200u);
  EXPECT_TRUE(stem.size() % 2 == 0 && stem.substr(0, 2) == "ä");
}

TEST(ReserveExportPath, TakesTheFirstFreeNameAndNeverAnExistingOne) {
  test::TempDir dir;
  test::write_file(dir / "Notizbuch.pdf", "old");
  test::write_file(dir / "Notizbuch_1.pdf", "old");
  // A folder of that name blocks it just as a file does, so the counter moves on to 3.
  fs::create_directory(dir / "Notizbuch_2.pdf");
  auto first = reserve_export_path(dir.path(), "Notizbuch", "pdf");
  ASSERT_TRUE(first);
  EXPECT_EQ(first.value(), dir / "Notizbuch_3.pdf");
  // The name is taken at once: a second export started before the first writes gets another.
  auto second = reserve_export_path(dir.path(), "Notizbuch", "pdf");
  ASSERT_TRUE(second);
  EXPECT_EQ(second.value(), dir / "Notizbuch_4.pdf");
  EXPECT_EQ(test::read_file(dir / "Notizbuch.pdf"), "old");
  // A folder that cannot be created is the system's error.
  test::write_file(dir / "file", "x");
  // "file" is a regular file, so no folder can be made beneath it.
  EXPECT_FALSE(reserve_export_path(dir / "file" / "sub", "N", "pdf"));
}

TEST(WriteExportFile, RenamesWhenCompleteAndLeavesNothingOnFailure) {
  test::TempDir dir;
  auto ok_path = reserve_export_path(dir.path(), "ok", "pdf");
  ASSERT_TRUE(ok_path);
  // The name is already on disk from the reservation. The callback writes to a temporary through
  // the descriptor, and only its success lets the temporary take the reserved name.
  auto written = write_export_file(ok_path.value(), [](int fd) -> Status<std::string> {
    EXPECT_EQ(::write(fd, "%PDF", 4), 4);
    return Unit{};
  });
  ASSERT_TRUE(written);
  EXPECT_EQ(test::read_file(ok_path.value()), "%PDF");

  auto bad_path = reserve_export_path(dir.path(), "bad", "pdf");
  ASSERT_TRUE(bad_path);
  // The callback fails after three bytes have been written. Its error is passed on unchanged, and
  // both the partial temporary and the reserved name have to go, so only the first export's file
  // remains.
  auto failed = write_export_file(bad_path.value(), [](int fd) -> Status<std::string> {
    EXPECT_EQ(::write(fd, "%PD", 3), 3);
    return make_error(std::string("kaputt"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "kaputt");
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"ok.pdf"});
}

// The end of the program while exports run: what they began is removed, and an export that
// goes on afterwards neither finishes nor brings its file back.
TEST(WriteExportFile, AnAbandonedExportLeavesNothingAndFinishesNothing) {
  test::TempDir dir;
  auto reserved = reserve_export_path(dir.path(), "reserved", "pdf");
  auto writing = reserve_export_path(dir.path(), "writing", "pdf");
  ASSERT_TRUE(reserved && writing);
  // The program's end is played out inside the callback, the one moment when a reservation without
  // a writer, a reservation being written and a temporary exist together.
  Status<std::string> written = write_export_file(writing.value(), [&](int fd) -> Status<std::string> {
    EXPECT_EQ(::write(fd, "%PDF", 4), 4);
    // Both reserved names and the temporary are there until the program ends.
    EXPECT_EQ(test::list_dir(dir.path()).size(), 3u);
    // The call takes no folder and so is not bound to this test's directory. That is why at least
    // two are expected, not exactly two.
    EXPECT_GE(abandon_unfinished_exports(), 2u);
    EXPECT_TRUE(test::list_dir(dir.path()).empty());
    EXPECT_TRUE(export_abandoned(writing.value()));
    // The callback reports success although its export was abandoned. write_export_file has to
    // notice that itself and must not bring the removed file back by renaming.
    return Unit{};
  });
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Export abgebrochen");
  EXPECT_TRUE(test::list_dir(dir.path()).empty());
  // An export started after that one finishes as ever.
  auto later = reserve_export_path(dir.path(), "writing", "pdf");
  ASSERT_TRUE(later);
  // This is the path abandoned above. Reserving it again must not inherit the old mark, or every
  // later export to that name would fail. Writing nothing is a success too.
  EXPECT_TRUE(write_export_file(later.value(), [](int) -> Status<std::string> { return Unit{}; }));
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"writing.pdf"});

  // A cancel while it runs: listed as under way until then, it stops, removes its own files and
  // says that it was abandoned.
  auto cancelled = reserve_export_path(dir.path(), "cancelled", "pdf");
  ASSERT_TRUE(cancelled);
  // Set through the last argument of write_export_file, so that a caller can tell a cancel from an
  // ordinary error without comparing messages.
  bool was_abandoned = false;
  const auto listed = [&] {
    for (const ExportUnderWay& e : exports_under_way()) {
      if (e.target == cancelled.value()) return true;
    }
    return false;
  };
  // Unlike the program's end, a single cancel leaves the reserved name on disk while the callback
  // runs, so no other export can take it meanwhile. The files go when write_export_file returns.
  // The first cancel takes the export off the list, and a second finds nothing to cancel.
  Status<std::string> stopped = write_export_file(cancelled.value(), [&](int) -> Status<std::string> {
    EXPECT_TRUE(listed());
    EXPECT_TRUE(abandon_export(cancelled.value()));
    EXPECT_FALSE(listed());
    EXPECT_TRUE(fs::exists(cancelled.value())) << "the name stays taken while the export runs";
    EXPECT_FALSE(abandon_export(cancelled.value())) << "once";
    return Unit{};
  }, &was_abandoned);
  EXPECT_FALSE(stopped);
  EXPECT_TRUE(was_abandoned);
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"writing.pdf"});
}

// The size is left at its default, which the picture test below shows to be 210 by 297 mm.
PageData page_record(uint64_t id) {
  PageData d;
  d.format_version = 9;
  d.id = id;
  d.background = Background::Lined;
  return d;
}

// Runs the export on the calling thread and returns the one result it sent. Anything printed to
// stderr goes to err if that is given.
ExportResult run_job(Document doc, const fs::path& notebook, const fs::path& target, std::string* err = nullptr,
                     AuthorColour author_colour = {}) {
  auto [sender, receiver] = make_channel<ExportResult>();
  PdfExportJob job;
  job.results = std::move(sender);
  job.notebook_dir = notebook;
  job.document = std::move(doc);
  job.target = target;
  job.author_colour = std::move(author_colour);
  int redraws = 0;
  // The counter is captured by reference, which holds because run_pdf_export returns before this
  // function does.
  job.request_redraw = [&] { ++redraws; };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_pdf_export(std::move(job));
  testing::internal::GetCapturedStdout();
  const std::string printed = testing::internal::GetCapturedStderr();
  if (err) *err = printed;
  // One redraw per job, whether it succeeded or failed: the tests for both outcomes pass through
  // here.
  EXPECT_EQ(redraws, 1);
  std::optional<ExportResult> r;
  // try_recv does not wait, so the result must have been sent by the time run_pdf_export returns.
  EXPECT_EQ(receiver.try_recv(r), TryRecv::Message);
  return r.value_or(ExportResult{});
}

TEST(PdfExportJob, UnloadedPagesAreReadAndAMissingFileGivesAnEmptyPage) {
  test::TempDir dir;
  Document doc;
  Page loaded = page_from_record(page_record(1), BuiltinTextLayouter{});
  // Only the id and the size are set, and no file for the page exists under "nb". The export has
  // to go and look for it, and then keeps the size for an empty page.
  Page missing;
  missing.id = 2;
  missing.size = {3000.0f, 2000.0f};
  doc.pages = {loaded, missing};
  // The "docs" folder does not exist yet, so reserving the name also creates it.
  auto target = reserve_export_path(dir / "docs", "N", "pdf");
  ASSERT_TRUE(target);
  const ExportResult r = run_job(doc, dir / "nb", target.value());
  EXPECT_EQ(r.kind, ExportResult::Kind::Saved) << r.text;
  EXPECT_EQ(r.text, target.value().string());
  const std::string pdf = test::read_file(target.value());
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  // Page units divided by 3.5277777 give PDF points: 3000 becomes 850.39374 and 2000 becomes
  // 566.92914.
  EXPECT_NE(pdf.find("/MediaBox[0 0 850.39374 566.92914]"), std::string::npos) << "the second page keeps its size";
}

TEST(PdfExportJob, ReadOnlyPageFailsAndLeavesNoFile) {
  test::TempDir dir;
  Document doc;
  Page broken;
  broken.id = 7;
  // The flag stands for a page that could not be loaded. Exporting it as an empty page would hide
  // the loss, so the whole job fails and names the page by its id.
  broken.read_only = true;
  doc.pages = {broken};
  auto target = reserve_export_path(dir.path(), "N", "pdf");
  ASSERT_TRUE(target);
  const ExportResult r = run_job(doc, dir / "nb", target.value());
  EXPECT_EQ(r.kind, ExportResult::Kind::Failed);
  EXPECT_EQ(r.text, format_named(tr("Beschädigte Seite {id}: {msg}"),
                                 {{"id", uint64_t{7}}, {"msg", std::string(tr("Seite konnte nicht geladen werden"))}}));
  EXPECT_EQ(export_result_toast(r), format_named(tr("Export fehlgeschlagen: {err}"), {{"err", r.text}}));
  EXPECT_TRUE(test::list_dir(dir.path()).empty());
}

TEST(PdfExportJob, AnExceptionWhileBuildingIsAFailureAndLeavesNoFile) {
  test::TempDir dir;
  Document doc;
  PageData d = page_record(1);
  // The comment makes the export ask for its author's colour, and the callback passed below throws
  // at that point, in the middle of building the PDF.
  d.comments.push_back(Comment{1, "anna", 0, 100.0f, 100.0f, "Notiz", false});
  doc.pages = {page_from_record(d, BuiltinTextLayouter{})};
  auto target = reserve_export_path(dir / "docs", "N", "pdf");
  ASSERT_TRUE(target);
  std::string err;
  const ExportResult r = run_job(doc, dir / "nb", target.value(), &err,
                                 [](std::string_view) -> Rgba { throw std::runtime_error("kein Speicher"); });
  EXPECT_EQ(r.kind, ExportResult::Kind::Failed);
  EXPECT_EQ(r.text, "kein Speicher");
  // The exception's text reaches the user through the result and the log through stderr. It must
  // not escape from run_pdf_export.
  EXPECT_EQ(err, "[Export-Fehler] Konnte PDF nicht exportieren: kein Speicher\n");
  EXPECT_TRUE(test::list_dir(dir / "docs").empty()) << "neither the empty PDF nor its temporary remain";
}

TEST(PdfExportJob, AnExportThatCannotStartSaysSo) {
  test::TempDir dir;
  test::write_file(dir / "file", "x");
  Document doc;
  auto [sender, receiver] = make_channel<ExportResult>();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  // The target folder would lie beneath a regular file, so reserving a name fails. The error comes
  // back from the call itself, and the same text is printed.
  const auto started = start_pdf_export(doc, dir / "nb", dir / "file" / "docs", "N", Rgba{}, std::move(sender), {});
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(started);
  EXPECT_EQ(err, "[Export-Fehler] Konnte PDF nicht exportieren: " + started.error() + "\n");
}

TEST(PageImage, StemsFollowTheKind) {
  EXPECT_EQ(page_image_stem("Skript", 3, ImageExportKind::TransparentPng), "Skript_Seite_3_transparent");
  // The title's characters are replaced as in file_safe_title, but an empty title stays empty here
  // instead of becoming "Notizbuch".
  EXPECT_EQ(page_image_stem("a/b", 1, ImageExportKind::Png), "a_b_Seite_1");
  EXPECT_EQ(page_image_stem("", 1, ImageExportKind::Svg), "_Seite_1");
}

TEST(PageImage, PngAt200DpiTransparentAndSvg) {
  test::TempDir dir;
  PageData d = page_record(1);
  StrokeData s;
  s.color = {0, 0, 0, 1};
  s.width = 10;
  // A level line at y = 1000 from x = 500 to 500 + 20 × 39 = 1280, long enough for a single pixel
  // to be picked on it further down.
  for (int i = 0; i < 40; ++i) s.samples.push_back({500.0f + 20 * i, 1000.0f, 0.5f, 0.01 * i});
  d.strokes.push_back(s);
  const Page page = page_from_record(d, BuiltinTextLayouter{});
  const Rgba pattern{0.5f, 0.6f, 0.9f, 1.0f};

  auto png = page_image_bytes(page, dir / "assets", pattern, ImageExportKind::Png);
  ASSERT_TRUE(png) << png.error();
  auto img = decode_image(png.value());
  ASSERT_TRUE(img);
  // 210 / 25.4 × 200 is 1653.5 and 297 / 25.4 × 200 is 2338.6, both rounded to the nearest pixel.
  EXPECT_EQ(img.value().width, 1654u);  // 210 mm at 200 dpi
  EXPECT_EQ(img.value().height, 2339u);
  EXPECT_EQ(img.value().pixels[3], 255);

  auto clear = page_image_bytes(page, dir / "assets", pattern, ImageExportKind::TransparentPng);
  ASSERT_TRUE(clear) << clear.error();
  auto clear_img = decode_image(clear.value());
  ASSERT_TRUE(clear_img);
  ASSERT_EQ(clear_img.value().channels, 4);
  EXPECT_EQ(clear_img.value().pixels[3], 0) << "no paper behind the content";
  // At 1654 pixels for 2100 page units, row 787 lies at y = 999 and column 600 at x = 762, which
  // is on the line drawn above. The factor 4 skips whole pixels, and the + 3 below picks the
  // alpha.
  const size_t ink = (static_cast<size_t>(787) * clear_img.value().width + 600) * 4;  // on the stroke
  EXPECT_GT(clear_img.value().pixels[ink + 3], 200);

  auto svg = page_image_bytes(page, dir / "assets", pattern, ImageExportKind::Svg);
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_NE(svg.value().find("<svg"), std::string::npos);
  // The SVG is a page on paper, like the PNG: drawn on black, its corners stay white.
  auto shown = render_svg_picture(svg.value(), 210.0f, 297.0f);
  ASSERT_TRUE(shown);
  // The byte offset of the bottom right pixel. Together with offset 0 it covers two opposite
  // corners, so paper that is too small or shifted would show up.
  const size_t last = (static_cast<size_t>(shown->height) * shown->width - 1) * 4;
  for (size_t at : {size_t{0}, last}) {
    EXPECT_EQ(shown->rgba[at + 3], 255) << "opaque at " << at;
    EXPECT_EQ(shown->rgba[at], 255) << "white at " << at;
  }
}

// A filled shape on a page: the fill shows inside it in every export, solid or as hatch bars,
// as it does on the canvas. Each case is looked at in the PDF (as poppler renders it), the PNG
// and the SVG.
struct FillLook {
  // The pixels run row by row without padding, four bytes each, so rgba holds width × height × 4
  // bytes.
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // The share of pixels in the middle of the shape (the inner half of its box) that show the
  // fill colour, and the colour at the centre.
  double fill_share(float page_w, float x0, float y0, float x1, float y1, const std::array<int, 3>& want) const {
    // One scale serves both axes, so the picture must have the page's proportions. At 1654 pixels
    // for 2100 units it is about 0.788, and a shape from 500 to 1500 is examined from pixel 590 up
    // to 984, well clear of its outline.
    const double k = width / page_w;
    const auto ax = static_cast<uint32_t>((x0 + (x1 - x0) / 4) * k), bx = static_cast<uint32_t>((x1 - (x1 - x0) / 4) * k);
    const auto ay = static_cast<uint32_t>((y0 + (y1 - y0) / 4) * k), by = static_cast<uint32_t>((y1 - (y1 - y0) / 4) * k);
    size_t hit = 0, all = 0;
    for (uint32_t y = ay; y < by; ++y) {
      for (uint32_t x = ax; x < bx; ++x) {
        const uint8_t* px = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        ++all;
        bool near = px[3] > 200;
        // A tolerance of 40 per channel lets through rounding and slight differences between the
        // renderers, yet keeps full red (255, 0, 0) apart from half-opaque red (255, 128, 128).
        for (int c = 0; c < 3; ++c) near = near && std::abs(px[c] - want[c]) < 40;
        hit += near;
      }
    }
    // A box too small to hold a pixel yields 0 instead of a division by zero.
    return all ? static_cast<double>(hit) / static_cast<double>(all) : 0.0;
  }
};

// Brings three-channel and four-channel pictures to RGBA, so that one measurement serves them all.
// Pictures without alpha count as opaque. The buffer must hold at least w × h × channels bytes.
FillLook look_of_rgb(const std::vector<uint8_t>& rgb_or_rgba, uint32_t w, uint32_t h, int channels) {
  FillLook l{w, h, {}};
  l.rgba.reserve(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    for (int c = 0; c < 3; ++c) l.rgba.push_back(rgb_or_rgba[i * channels + c]);
    l.rgba.push_back(channels == 4 ? rgb_or_rgba[i * channels + 3] : 255);
  }
  return l;
}

// The PDF as poppler draws it at 50 dpi (a binary PPM read back).
std::optional<FillLook> poppler_look(const std::string& pdf, const fs::path& dir) {
  test::write_file(dir / "fill.pdf", pdf);
  // With -singlefile the output is called fill.ppm, without a page number. The quotes keep a path
  // with spaces in one piece.
  const std::string cmd = "pdftoppm -r 50 -singlefile '" + (dir / "fill.pdf").string() + "' '" + (dir / "fill").string() + "' 2>&1";
  // A missing pdftoppm also ends here, as the shell then returns an error. The caller's assertion
  // reports it.
  if (std::system(cmd.c_str()) != 0) return std::nullopt;
  const std::string ppm = test::read_file(dir / "fill.ppm");
  uint32_t w = 0, h = 0, max = 0;
  int used = 0;
  // %n stores how many characters were read and does not count towards the return value, so 3
  // means that both sizes and the maximum were found. A maximum of 255 means one byte per sample.
  if (std::sscanf(ppm.c_str(), "P6 %u %u %u%n", &w, &h, &max, &used) != 3 || max != 255) return std::nullopt;
  // Exactly one white-space byte separates the header from the pixels. Skipping more would swallow
  // pixel bytes that happen to look like white space.
  const size_t at = static_cast<size_t>(used) + 1;
  // Refuses a truncated file, since look_of_rgb reads w × h × 3 bytes without checking.
  if (ppm.size() < at + static_cast<size_t>(w) * h * 3) return std::nullopt;
  const std::vector<uint8_t> rgb(ppm.begin() + static_cast<std::ptrdiff_t>(at), ppm.end());
  return look_of_rgb(rgb, w, h, 3);
}

TEST(FilledShapes, TheFillShowsInThePdfThePngAndTheSvg) {
  struct Case {
    const char* name;
    RecognizedShape shape;
    FillStyle style;
    Rgba fill;
    // For hatching the lower bound proves that bars are there and the upper one that gaps remain,
    // so a fill drawn solid by mistake fails as well.
    double least, most;  // share of the inner area in the fill colour
  };
  const float x0 = 500, y0 = 600, x1 = 1500, y1 = 1600;
  const RectangleShape rect{{Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}}};
  // A filled Xournal++ stroke comes in as a polygon of its points.
  PolygonShape polygon;
  for (const Vec2 v : rect.corners) polygon.vertices.push_back(v);
  polygon.vertices.push_back(rect.corners[0]);
  // With a radius of 520 the ellipse covers the whole measured square, whose corners lie 250 × √2,
  // about 354, from the centre. It can therefore meet the same bounds as the rectangle.
  const EllipseShape ellipse{{1000, 1100}, 520, 520, 0};
  const Rgba red{1, 0, 0, 1};
  const std::vector<Case> cases{
      {"solid rectangle", RecognizedShape(rect), FillStyle::Solid, red, 0.95, 1.0},
      {"solid ellipse (Rnote)", RecognizedShape(ellipse), FillStyle::Solid, red, 0.95, 1.0},
      {"filled Xournal++ stroke at half opacity", RecognizedShape(polygon), FillStyle::Solid, {1, 0, 0, 0.5f}, 0.0, 0.0},
      {"hatched", RecognizedShape(rect), FillStyle::Hatched, red, 0.05, 0.6},
      {"cross-hatched", RecognizedShape(rect), FillStyle::CrossHatched, red, 0.1, 0.8},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageData d = page_record(1);
    // Ruled lines would run through the measured area and lower the share of the fill colour, so
    // the paper is blank.
    d.background = Background::Blank;
    StrokeData s;
    s.color = {0, 0, 0, 1};
    s.width = 6;
    s.tool = StrokeTool::Shape;
    s.shape = c.shape;
    // Each case gets the rectangle's corners as its samples, the ellipse too. The geometry that
    // differs between the cases is in the shape.
    for (const Vec2 v : rect.corners) s.samples.push_back({v.x, v.y, 1.0f, 0.0});
    s.fill_color = c.fill;
    s.fill_style = c.style;
    d.strokes.push_back(s);
    const Page page = page_from_record(d, BuiltinTextLayouter{});
    // Half opacity over white paper is a light red; full opacity is red.
    const std::array<int, 3> want = c.fill[3] < 1.0f ? std::array<int, 3>{255, 128, 128} : std::array<int, 3>{255, 0, 0};
    // The half-opacity row has 0.0 for both bounds in the table. They are replaced here by those
    // of a solid fill, measured against the light red.
    const double least = c.fill[3] < 1.0f ? 0.95 : c.least, most = c.fill[3] < 1.0f ? 1.0 : c.most;

    auto pdf = page_to_pdf_document(page, dir / "assets", {0.8f, 0.8f, 0.8f, 1.0f});
    ASSERT_TRUE(pdf) << pdf.error();
    // The folder serves all cases: fill.pdf and fill.ppm are overwritten each time, and only the
    // look in memory is used afterwards.
    const std::optional<FillLook> printed = poppler_look(pdf.value(), dir.path());
    ASSERT_TRUE(printed) << "pdftoppm (poppler-utils) renders the PDF";
    // The 2100 is the page width in page units. It makes the shares comparable although the PDF,
    // the PNG and the SVG are drawn at different resolutions.
    const double in_pdf = printed->fill_share(2100, x0, y0, x1, y1, want);
    EXPECT_GE(in_pdf, least) << "PDF";
    EXPECT_LE(in_pdf, most) << "PDF";

    auto png = page_image_bytes(page, dir / "assets", {0.8f, 0.8f, 0.8f, 1.0f}, ImageExportKind::Png);
    ASSERT_TRUE(png) << png.error();
    auto img = decode_image(png.value());
    ASSERT_TRUE(img);
    const FillLook png_look = look_of_rgb(img.value().pixels, img.value().width, img.value().height, img.value().channels);
    const double in_png = png_look.fill_share(2100, x0, y0, x1, y1, want);
    EXPECT_GE(in_png, least) << "PNG";
    EXPECT_LE(in_png, most) << "PNG";

    auto svg = page_image_bytes(page, dir / "assets", {0.8f, 0.8f, 0.8f, 1.0f}, ImageExportKind::Svg);
    ASSERT_TRUE(svg) << svg.error();
    // Rendered in the page's proportions of 2100 to 2970, as fill_share needs for its single
    // scale.
    auto shown = render_svg_picture(svg.value(), 2100.0f, 2970.0f);
    ASSERT_TRUE(shown);
    const FillLook svg_look{shown->width, shown->height, shown->rgba};
    const double in_svg = svg_look.fill_share(2100, x0, y0, x1, y1, want);
    EXPECT_GE(in_svg, least) << "SVG";
    EXPECT_LE(in_svg, most) << "SVG";
  }
}

}  // namespace
}  // namespace tavrin
