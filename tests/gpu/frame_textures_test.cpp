// The frame's texture work on a real canvas: pictures stored in a notebook's assets folder are
// decoded by the picture thread, shown as the placeholder meanwhile, then uploaded and drawn
// where their stroke puts them; the budget lets go of what is not shown; a picture that cannot
// be read is reported once and shows the placeholder.
#include "gpu/frame_textures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "storage/assets.h"
#include "gpu/canvas_fixture.h"
#include "model/document.h"
#include "render/texture_source.h"
#include "support/pdf_fixtures.h"
#include "support/temp_dir.h"

namespace tavrin::gpu::testing {
namespace {

// Colours are compared exactly, so the tests read pixels well inside a cell, away from the edges
// where multisampling blends neighbours.
constexpr std::array<int, 3> kWhitePx{255, 255, 255};
constexpr std::array<int, 3> kPlaceholderPx{200, 200, 200};

// Joins a canvas to a running picture thread. A test stores pictures, syncs a page that names them
// and calls update() once per frame; the thread's callback raises a shared count, which
// update_until_decoded() waits on between frames. Tests that need a PDF client, a document or
// preview requests fill their own FrameTextureInputs, because update() sets none of these.
class FrameTextures : public CanvasTest {
 protected:
  std::filesystem::path assets() const { return notebook.path() / "assets"; }

  // A stored w × h picture of one colour; its asset name.
  std::string store_picture(uint32_t w, uint32_t h, std::array<uint8_t, 4> colour) {
    std::vector<uint8_t> rgba;
    for (uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    auto stored = store_rgba_as_png(assets(), w, h, rgba);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
    // give. After a failure the name is empty.
    EXPECT_TRUE(stored) << (stored ? "" : stored.error().display());
    return stored ? stored->name : std::string();
  }

  // The corners go round the rectangle starting at (x0, y0), so the third is the one opposite the
  // first; this is not the order of a triangle strip.
  static Stroke picture(uint64_t id, const std::string& name, float x0, float y0, float x1, float y1) {
    return stroke_from_points(id, name, {Vec2{x0, y0}, Vec2{x1, y0}, Vec2{x1, y1}, Vec2{x0, y1}});
  }

  // The decode thread's redraw requests, counted.
  struct Redraws {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
  };

  void SetUp() override {
    CanvasTest::SetUp();
    // The callback captures its own shared_ptr to the counter and not the fixture, so the counter
    // lives as long as the callback does, whichever thread runs it last.
    auto started = start_picture_decoder(picture_texture_levels, [r = redraws] {
      std::lock_guard<std::mutex> lock(r->mutex);
      ++r->count;
      r->changed.notify_all();
    });
    // A fatal failure here makes GoogleTest skip the test body, so a body that runs has a started
    // decoder in pictures.
    ASSERT_TRUE(started) << started.error();
    pictures = std::move(started).value();
  }

  FrameTextureReport update(uint64_t budget = kTextureBudgetBytes) {
    FrameTextureInputs in;
    in.notebook_dir = notebook.path();
    in.pictures = &pictures;
    in.budget = budget;
    return update_frame_textures(*canvas, in);
  }

  // Frames, each after the decode thread's next redraw request, until no picture is awaited;
  // the keys made in all of them.
  std::vector<std::string> update_until_decoded() {
    std::vector<std::string> made;
    // Each round waits 20 s at most, and running out of rounds fails nothing here: the caller
    // notices by the keys absent from the result.
    for (int frame = 0; frame < 100; ++frame) {
      int seen = 0;
      {
        std::lock_guard<std::mutex> lock(redraws->mutex);
        // The count is read before update(). If a picture finishes during that update, say the
        // count goes from 2 to 3, the wait below sees 3 > 2 and returns at once. Read after the
        // update, seen would already be 3 and the wait would sit out its full 20 s.
        seen = redraws->count;
      }
      const FrameTextureReport report = update();
      made.insert(made.end(), report.made.begin(), report.made.end());
      // An empty pending list alone is not enough: a picture may be decoded and still lie in
      // ready, and it takes one more update to turn it into a texture.
      if (pictures.pending.empty() && pictures.ready.empty()) break;
      std::unique_lock<std::mutex> lock(redraws->mutex);
      redraws->changed.wait_for(lock, std::chrono::seconds(20), [&] { return redraws->count > seen; });
    }
    return made;
  }

  std::shared_ptr<Redraws> redraws = std::make_shared<Redraws>();
  PictureDecodeClient pictures;
  test::TempDir notebook;
};

TEST_P(FrameTextures, InsertedPictureIsDrawnAtItsPlace) {
  const std::string blue = store_picture(4, 4, {0, 0, 255, 255});
  // The two pictures fill opposite quarters of the page, so the other two quarters can show that
  // nothing is drawn outside a stroke's rectangle.
  Page page = make_page(1, {64, 64}, Background::Blank,
                        {picture(1, blue, 0, 0, 32, 32), picture(2, blue, 32, 32, 64, 64)});
  canvas->sync_renderer_page(page);
  // At zoom 1 and origin 0 one page unit is one pixel, so (16, 16) and (48, 48) are the middles of
  // the two 32-unit squares.
  look_at(1.0f, {0, 0});

  // While the picture is decoded both places show the placeholder.
  EXPECT_TRUE(update().made.empty());
  EXPECT_EQ(rgb(frame(), 16, 16), kPlaceholderPx);
  EXPECT_EQ(rgb(frame(), 48, 48), kPlaceholderPx);
  EXPECT_EQ(update_until_decoded(), std::vector<std::string>{blue});  // the same picture twice: made once
  ImageLayer& layer = canvas->image_layer;
  ASSERT_TRUE(layer.textures.contains(blue));
  EXPECT_EQ(layer.texture_bytes, layer.textures.at(blue).bytes);
  // 4 × 4 pixels of 4 bytes are 64 bytes. It is a lower bound, so a texture may also count smaller
  // levels.
  EXPECT_GE(layer.texture_bytes, 4u * 4 * 4);
  EXPECT_FALSE(layer.lists.pictures_changed);
  ASSERT_TRUE(layer.vertex_buffer.has_value());
  EXPECT_EQ(layer.vertex_buffer->size, 1024u);  // 2 × 96 bytes needed, at least 1 KiB

  const Image img = frame();
  EXPECT_EQ(rgb(img, 16, 16), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgb(img, 48, 48), (std::array<int, 3>{0, 0, 255}));
  EXPECT_EQ(rgb(img, 48, 16), kWhitePx);  // paper beside the pictures
  EXPECT_EQ(rgb(img, 16, 48), kWhitePx);

  EXPECT_TRUE(update().made.empty());  // cached: nothing is read again

  // The pictures leave the page: the buffer stays for the next ones, nothing is drawn.
  Page empty = make_page(1, {64, 64}, Background::Blank);
  canvas->sync_renderer_page(empty);
  update();
  EXPECT_TRUE(layer.vertex_buffer.has_value());
  EXPECT_EQ(rgb(frame(), 16, 16), kWhitePx);
}

TEST_P(FrameTextures, BudgetLetsGoOfPicturesNoLongerShown) {
  const std::string red = store_picture(8, 8, {255, 0, 0, 255});
  const std::string green = store_picture(4, 4, {0, 255, 0, 255});
  Page both = make_page(1, {64, 64}, Background::Blank, {picture(1, red, 0, 0, 32, 32), picture(2, green, 32, 0, 64, 32)});
  canvas->sync_renderer_page(both);
  update_until_decoded();
  ImageLayer& layer = canvas->image_layer;
  ASSERT_EQ(layer.textures.size(), 2u);
  // Both sizes are copied now, since at(red) would throw once the red picture has been let go
  // further down.
  const uint64_t red_bytes = layer.textures.at(red).bytes;
  const uint64_t green_bytes = layer.textures.at(green).bytes;
  EXPECT_EQ(layer.texture_bytes, red_bytes + green_bytes);

  // Only the green picture is shown now. Within the budget the red one stays cached.
  Page one = make_page(1, {64, 64}, Background::Blank, {picture(2, green, 32, 0, 64, 32)});
  canvas->sync_renderer_page(one);
  // The budget equals the cached bytes exactly, which pins the limit as inclusive: nothing goes
  // until the total is above it.
  update(red_bytes + green_bytes);
  EXPECT_EQ(layer.textures.size(), 2u);

  // Over the budget the one not shown goes; the shown one stays even when it alone is over.
  update(green_bytes - 1);
  EXPECT_FALSE(layer.textures.contains(red));
  ASSERT_TRUE(layer.textures.contains(green));
  EXPECT_EQ(layer.texture_bytes, green_bytes);
  look_at(1.0f, {0, 0});
  EXPECT_EQ(rgb(frame(), 48, 16), (std::array<int, 3>{0, 255, 0}));

  // Shown again, the red picture is read again.
  canvas->sync_renderer_page(both);
  // Only red is made. Green was kept through the tight budget, so it must not be decoded a second
  // time.
  EXPECT_EQ(update_until_decoded(), std::vector<std::string>{red});
}

TEST_P(FrameTextures, UnreadablePictureIsReportedOnceAndShowsThePlaceholder) {
  // 64 characters and an extension form a name that passes the reference check, so this picture
  // and the missing one fail at their files and not at their names.
  const std::string damaged = std::string(64, 'd') + ".png";
  std::filesystem::create_directories(assets());
  test::write_file(assets() / damaged, "no picture inside");
  const std::string missing = std::string(64, 'e') + ".png";
  const std::string outside = "../secret.png";
  // The file exists outside the assets folder, so the failure expected below comes from the
  // reference itself and not from an absent file.
  test::write_file(notebook.path() / "secret.png", "");
  Page page = make_page(1, {64, 64}, Background::Blank,
                        {picture(1, damaged, 0, 0, 32, 32), picture(2, missing, 32, 0, 64, 32),
                         picture(3, outside, 0, 32, 32, 64)});
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});

  ::testing::internal::CaptureStderr();
  const std::vector<std::string> first = update_until_decoded();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  // A failed picture counts as made too: its key gets a placeholder texture, and that cached entry
  // keeps the next frame from trying again.
  EXPECT_EQ(first.size(), 3u);
  for (const std::string& key : {damaged, missing, outside}) {
    EXPECT_NE(printed.find("[Bilder] '" + key + "' kann nicht angezeigt werden: "), std::string::npos) << printed;
  }
  EXPECT_NE(printed.find("Ungültiger Bildverweis '../secret.png'"), std::string::npos) << printed;
  // Each failed key is charged for a placeholder of its own, even though all three look the same.
  EXPECT_EQ(canvas->image_layer.texture_bytes, 3u * kPlaceholderBytes);

  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(update().made.empty());  // not tried again
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  const Image img = frame();
  EXPECT_EQ(rgb(img, 16, 16), kPlaceholderPx);
  EXPECT_EQ(rgb(img, 48, 16), kPlaceholderPx);
  EXPECT_EQ(rgb(img, 16, 48), kPlaceholderPx);
  EXPECT_EQ(rgb(img, 48, 48), kWhitePx);
}

TEST_P(FrameTextures, PictureClaimingAHugeSizeShowsThePlaceholderAndItsFailureOnce) {
  // Asset names carry png or jpg; the decoder goes by the content.
  const std::filesystem::path hostile = std::filesystem::path(TAVRIN_SHARED_FIXTURES) / "hostile";
  const char* fixtures[] = {"small-file-huge-picture-1.jpg", "small-file-huge-picture-2.gif",
                            "small-file-huge-picture-3.jpg", "small-file-huge-picture-4.gif"};
  std::filesystem::create_directories(assets());
  std::vector<Stroke> strokes;
  std::vector<std::string> names;
  for (int i = 0; i < 4; ++i) {
    const std::string bytes = test::read_file(hostile / fixtures[i]);
    // An empty file would fail to decode as well, and the test would then pass without having
    // tried a huge picture.
    ASSERT_FALSE(bytes.empty()) << "missing fixture " << fixtures[i];
    names.push_back(std::string(64, static_cast<char>('1' + i)) + ".png");
    test::write_file(assets() / names.back(), bytes);
    // Lays the four pictures out as a 2 × 2 grid: i = 2 gives (0, 32) and i = 3 gives (32, 32).
    const float x = static_cast<float>(i % 2 * 32), y = static_cast<float>(i / 2 * 32);
    strokes.push_back(picture(static_cast<uint64_t>(i + 1), names.back(), x, y, x + 32, y + 32));
  }
  Page page = make_page(1, {64, 64}, Background::Blank, std::move(strokes));
  canvas->sync_renderer_page(page);
  look_at(1.0f, {0, 0});

  ::testing::internal::CaptureStderr();
  const std::vector<std::string> made = update_until_decoded();
  // This extra frame runs while stderr is still captured, so a repeated report would land in
  // printed and be caught by the search for a second line.
  EXPECT_TRUE(update().made.empty());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(made.size(), 4u);
  for (const std::string& name : names) {
    const std::string line = "[Bilder] '" + name + "' kann nicht angezeigt werden: Bild kann nicht gelesen werden: ";
    const size_t at = printed.find(line);
    EXPECT_NE(at, std::string::npos) << printed;
    // If the line was not found at all, at is npos and at + 1 wraps to 0; the search then covers
    // the whole text again and finds nothing, so only the check above fails.
    EXPECT_EQ(printed.find(line, at + 1), std::string::npos) << "printed twice: " << printed;
  }
  EXPECT_EQ(canvas->image_layer.texture_bytes, 4u * kPlaceholderBytes);
  const Image img = frame();
  for (const auto& [x, y] : {std::pair{16, 16}, {48, 16}, {16, 48}, {48, 48}}) EXPECT_EQ(rgb(img, x, y), kPlaceholderPx);
}

TEST_P(FrameTextures, PdfPageWaitsForItsRenderAndABadReferenceShowsThePlaceholder) {
  struct Case { std::string asset; bool placeholder; };
  // The first name is well formed but has no render to show, so the paper stays white and nothing
  // is printed. The second is refused by its name, which is final, so it gets the placeholder and
  // a message.
  const Case cases[] = {{std::string(64, 'f') + ".pdf", false}, {"doc.pdf", true}};
  for (const Case& c : cases) {
    Page page = make_page(1, {64, 64}, Background::Blank);
    // The PDF page is given as 32 × 32 on a 64 × 64 page. Pixel (32, 32) lies just outside that
    // size, so the placeholder seen there shows that the background is stretched over the page.
    page.pdf_background = PdfBackground{c.asset, 0, 32, 32};
    canvas->sync_renderer_page(page);
    look_at(1.0f, {0, 0});
    ::testing::internal::CaptureStderr();
    const FrameTextureReport report = update();
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report.made.size(), c.placeholder ? 1u : 0u) << c.asset;
    EXPECT_EQ(printed.empty(), !c.placeholder) << printed;
    EXPECT_EQ(rgb(frame(), 32, 32), c.placeholder ? kPlaceholderPx : kWhitePx) << c.asset;
  }
}

TEST_P(FrameTextures, PdfBackgroundIsRenderedThenTheNextPageIsPrefetched) {
  auto client = start_pdf_renderer({});
  ASSERT_TRUE(client) << client.error();
  auto asset = store_pdf_asset(assets(), test::cairo_pdf({{200, 200}, {200, 200}}));
  ASSERT_TRUE(asset);
  std::vector<Page> pages = {make_page(1, {64, 64}, Background::Blank), make_page(2, {64, 64}, Background::Blank)};
  pages[0].pdf_background = PdfBackground{*asset, 0, 200, 200};
  pages[1].pdf_background = PdfBackground{*asset, 1, 200, 200};
  Document doc = Document::from_pages(std::move(pages), 0, 1, 3);
  canvas->sync_renderer_page(doc.pages[0]);
  look_at(1.0f, {0, 0});

  FrameTextureInputs in;
  in.notebook_dir = notebook.path();
  in.pdf = &*client;
  // The document is what tells the update which page follows the shown one; the prefetch key
  // expected below comes from its second page.
  in.document = &doc;
  const std::string key = *asset + "#0";
  FrameTextureReport report = update_frame_textures(*canvas, in);
  EXPECT_TRUE(report.made.empty());               // asked for, not rendered yet
  EXPECT_FALSE(client->prefetch_key.has_value());  // nothing prefetched while a page is missing
  EXPECT_EQ(client->requested, std::vector<std::string>{key});
  // Polls for ten seconds at most (400 × 25 ms). The loop ends on the first frame that makes
  // something, so report is that frame's and not a later, empty one.
  for (int i = 0; i < 400 && report.made.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    report = update_frame_textures(*canvas, in);
  }
  ASSERT_EQ(report.made, std::vector<std::string>{key});
  EXPECT_EQ(client->prefetch_key, *asset + "#1");

  const Image img = frame();  // the red square in the page's top-left quarter
  // The 200-unit PDF page is shrunk to 64 pixels, a factor of 0.32: pixel 16 falls near PDF unit
  // 50 and pixel 48 near 150.
  EXPECT_EQ(rgb(img, 16, 16), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(rgb(img, 48, 48), kWhitePx);
}

TEST_P(FrameTextures, ZoomSetsTheTextBucketAndThePdfRendition) {
  Page page = make_page(1, {2100, 2970}, Background::Blank);
  canvas->sync_renderer_page(page);
  ImageLayer& layer = canvas->image_layer;
  // The texture is put in by hand, past the layer's own accounting, so its bytes have to be
  // entered too; otherwise the total could not come out at 0 when the entry is dropped.
  layer.textures.emplace("text:1", placeholder_texture(canvas->gpu.pipelines.image_sampler));
  layer.texture_bytes = kPlaceholderBytes;
  look_at(1.0f, {0, 0});
  update();
  EXPECT_EQ(canvas->text_zoom_bucket, 1.0f);
  EXPECT_TRUE(layer.textures.contains("text:1"));
  EXPECT_FALSE(layer.lists.hires_pdf);

  look_at(1.1f, {0, 0});  // 2970 × 1.1 > 3200
  update();
  // log2(1.1) is about 0.14, more than half of a quarter step, so the bucket becomes 2^0.25, about
  // 1.19.
  EXPECT_FLOAT_EQ(canvas->text_zoom_bucket, std::exp2(0.25f));
  // The text goes because its bucket changed, not for the budget, which is far from used up.
  EXPECT_FALSE(layer.textures.contains("text:1"));
  EXPECT_EQ(layer.texture_bytes, 0u);
  EXPECT_TRUE(layer.lists.hires_pdf);
  EXPECT_EQ(layer.lists.hires_pdf_size, kHiresPdfSize);
}

TEST_P(FrameTextures, PreviewWithInvalidNameFails) {
  const PdfBackground request{"nope.pdf", 0, 0, 0};
  FrameTextureInputs in;
  in.notebook_dir = notebook.path();
  // The span only points at request, which therefore has to outlive the update call.
  in.preview_requests = std::span(&request, 1);
  ::testing::internal::CaptureStderr();
  const FrameTextureReport report = update_frame_textures(*canvas, in);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(report.previews.size(), 1u);
  EXPECT_FALSE(report.previews[0].ready);
  EXPECT_EQ(report.previews[0].reference, "nope.pdf#0");
  // The whole output is compared, so a second message would fail the test as well. The printed
  // name carries an @256 that the reported reference does not.
  EXPECT_EQ(printed, "[PDF] Vorschau nope.pdf#0@256: Ungültiger Bildverweis 'nope.pdf'\n");
}

INSTANTIATE_TEST_SUITE_P(SampleCounts, FrameTextures, ::testing::Values(4u, 1u), sample_name);

}  // namespace
}  // namespace tavrin::gpu::testing
