// The export's files: names made safe and reserved, written whole or not at all, never over
// another file; the job's outcome on the result channel; the page pictures.
#include "export/export_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  for (int i = 0; i < 300; ++i) long_title += "ä";
  const std::string stem = file_safe_title(long_title);
  EXPECT_LE(stem.size(), 200u);
  EXPECT_TRUE(stem.size() % 2 == 0 && stem.substr(0, 2) == "ä");
}

TEST(ReserveExportPath, TakesTheFirstFreeNameAndNeverAnExistingOne) {
  test::TempDir dir;
  test::write_file(dir / "Notizbuch.pdf", "old");
  test::write_file(dir / "Notizbuch_1.pdf", "old");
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
  EXPECT_FALSE(reserve_export_path(dir / "file" / "sub", "N", "pdf"));
}

TEST(WriteExportFile, RenamesWhenCompleteAndLeavesNothingOnFailure) {
  test::TempDir dir;
  auto ok_path = reserve_export_path(dir.path(), "ok", "pdf");
  ASSERT_TRUE(ok_path);
  auto written = write_export_file(ok_path.value(), [](int fd) -> Status<std::string> {
    EXPECT_EQ(::write(fd, "%PDF", 4), 4);
    return Unit{};
  });
  ASSERT_TRUE(written);
  EXPECT_EQ(test::read_file(ok_path.value()), "%PDF");

  auto bad_path = reserve_export_path(dir.path(), "bad", "pdf");
  ASSERT_TRUE(bad_path);
  auto failed = write_export_file(bad_path.value(), [](int fd) -> Status<std::string> {
    EXPECT_EQ(::write(fd, "%PD", 3), 3);
    return make_error(std::string("kaputt"));
  });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "kaputt");
  EXPECT_EQ(test::list_dir(dir.path()), std::vector<std::string>{"ok.pdf"});
}

PageData page_record(uint64_t id) {
  PageData d;
  d.format_version = 9;
  d.id = id;
  d.background = Background::Lined;
  return d;
}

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
  job.request_redraw = [&] { ++redraws; };
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_pdf_export(std::move(job));
  testing::internal::GetCapturedStdout();
  const std::string printed = testing::internal::GetCapturedStderr();
  if (err) *err = printed;
  EXPECT_EQ(redraws, 1);
  std::optional<ExportResult> r;
  EXPECT_EQ(receiver.try_recv(r), TryRecv::Message);
  return r.value_or(ExportResult{});
}

TEST(PdfExportJob, UnloadedPagesAreReadAndAMissingFileGivesAnEmptyPage) {
  test::TempDir dir;
  Document doc;
  Page loaded = page_from_record(page_record(1), BuiltinTextLayouter{});
  Page missing;
  missing.id = 2;
  missing.size = {3000.0f, 2000.0f};
  doc.pages = {loaded, missing};
  auto target = reserve_export_path(dir / "docs", "N", "pdf");
  ASSERT_TRUE(target);
  const ExportResult r = run_job(doc, dir / "nb", target.value());
  EXPECT_EQ(r.kind, ExportResult::Kind::Saved) << r.text;
  EXPECT_EQ(r.text, target.value().string());
  const std::string pdf = test::read_file(target.value());
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_NE(pdf.find("/MediaBox[0 0 850.39374 566.92914]"), std::string::npos) << "the second page keeps its size";
}

TEST(PdfExportJob, ReadOnlyPageFailsAndLeavesNoFile) {
  test::TempDir dir;
  Document doc;
  Page broken;
  broken.id = 7;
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
  d.comments.push_back(Comment{1, "anna", 0, 100.0f, 100.0f, "Notiz", false});
  doc.pages = {page_from_record(d, BuiltinTextLayouter{})};
  auto target = reserve_export_path(dir / "docs", "N", "pdf");
  ASSERT_TRUE(target);
  std::string err;
  const ExportResult r = run_job(doc, dir / "nb", target.value(), &err,
                                 [](std::string_view) -> Rgba { throw std::runtime_error("kein Speicher"); });
  EXPECT_EQ(r.kind, ExportResult::Kind::Failed);
  EXPECT_EQ(r.text, "kein Speicher");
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
  const auto started = start_pdf_export(doc, dir / "nb", dir / "file" / "docs", "N", Rgba{}, std::move(sender), {});
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(started);
  EXPECT_EQ(err, "[Export-Fehler] Konnte PDF nicht exportieren: " + started.error() + "\n");
}

TEST(PageImage, StemsFollowTheKind) {
  EXPECT_EQ(page_image_stem("Skript", 3, ImageExportKind::TransparentPng), "Skript_Seite_3_transparent");
  EXPECT_EQ(page_image_stem("a/b", 1, ImageExportKind::Png), "a_b_Seite_1");
  EXPECT_EQ(page_image_stem("", 1, ImageExportKind::Svg), "_Seite_1");
}

TEST(PageImage, PngAt200DpiTransparentAndSvg) {
  test::TempDir dir;
  PageData d = page_record(1);
  StrokeData s;
  s.color = {0, 0, 0, 1};
  s.width = 10;
  for (int i = 0; i < 40; ++i) s.samples.push_back({500.0f + 20 * i, 1000.0f, 0.5f, 0.01 * i});
  d.strokes.push_back(s);
  const Page page = page_from_record(d, BuiltinTextLayouter{});
  const Rgba pattern{0.5f, 0.6f, 0.9f, 1.0f};

  auto png = page_image_bytes(page, dir / "assets", pattern, ImageExportKind::Png);
  ASSERT_TRUE(png) << png.error();
  auto img = decode_image(png.value());
  ASSERT_TRUE(img);
  EXPECT_EQ(img.value().width, 1654u);  // 210 mm at 200 dpi
  EXPECT_EQ(img.value().height, 2339u);
  EXPECT_EQ(img.value().pixels[3], 255);

  auto clear = page_image_bytes(page, dir / "assets", pattern, ImageExportKind::TransparentPng);
  ASSERT_TRUE(clear) << clear.error();
  auto clear_img = decode_image(clear.value());
  ASSERT_TRUE(clear_img);
  ASSERT_EQ(clear_img.value().channels, 4);
  EXPECT_EQ(clear_img.value().pixels[3], 0) << "no paper behind the content";
  const size_t ink = (static_cast<size_t>(787) * clear_img.value().width + 600) * 4;  // on the stroke
  EXPECT_GT(clear_img.value().pixels[ink + 3], 200);

  auto svg = page_image_bytes(page, dir / "assets", pattern, ImageExportKind::Svg);
  ASSERT_TRUE(svg) << svg.error();
  EXPECT_NE(svg.value().find("<svg"), std::string::npos);
  // The SVG is a page on paper, like the PNG: drawn on black, its corners stay white.
  auto shown = render_svg_picture(svg.value(), 210.0f, 297.0f);
  ASSERT_TRUE(shown);
  const size_t last = (static_cast<size_t>(shown->height) * shown->width - 1) * 4;
  for (size_t at : {size_t{0}, last}) {
    EXPECT_EQ(shown->rgba[at + 3], 255) << "opaque at " << at;
    EXPECT_EQ(shown->rgba[at], 255) << "white at " << at;
  }
}

}  // namespace
}  // namespace tavrin
