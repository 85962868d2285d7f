/*
 * Checks which source a paste takes, how clipboard pictures and text are vetted, and where pasted
 * text lands on the page. The clipboard tests put PNG bytes or text into a FakeClipboard under its
 * kind and call one function on it. A ClipboardState holds the fingerprint and text of the
 * program's own last copy, and choose_paste compares the content with it to tell own from foreign.
 * remember_clipboard_state fills that state from the clipboard, so it has to run after the content
 * was set. The text placement tests work on plain values and need no clipboard.
 */
#include "editing/system_clipboard.h"
#include "support/fake_clipboard.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <map>

#include "support/model_fakes.h"

namespace tavrin {
namespace {

// A clipboard that holds what the test puts there, and refuses past the cap as the service does.
using test::FakeClipboard;

// Every byte gets the value, alpha included, so two pictures differ if either their size or their
// value does. The product starts with size_t, so it is not computed in 32 bits.
Image pixels(uint32_t w, uint32_t h, uint8_t value) {
  return Image{w, h, 4, std::vector<uint8_t>(size_t{w} * h * 4, value)};
}

TEST(SystemClipboard, PasteTakesForeignPictureThenForeignTextThenOwnObjects) {
  const Image own = pixels(2, 2, 7);
  const Image foreign = pixels(3, 1, 9);
  ClipboardState state;
  // The fingerprint comes from the raw pixels while the clipboard holds an encoded PNG. The
  // own-picture cases therefore also need encoding and decoding to give back the same size and
  // bytes.
  state.image_fingerprint = image_fingerprint(own);
  state.read_back_text = "kopiert";
  struct Case {
    const char* name;
    std::optional<Image> picture;
    std::optional<std::string> text;
    bool buffer_empty;
    PasteSource expected;
  } cases[] = {
      {"foreign picture", foreign, std::nullopt, false, PasteSource::Picture},
      {"own picture falls through to the buffer", own, std::nullopt, false, PasteSource::Own},
      {"own picture with an emptied buffer", own, std::nullopt, true, PasteSource::Picture},
      {"foreign text", std::nullopt, std::string("neu"), false, PasteSource::Text},
      {"own text falls through", std::nullopt, std::string("kopiert"), false, PasteSource::Own},
      {"own picture, foreign text", own, std::string("neu"), false, PasteSource::Text},
      {"whitespace counts as no text", std::nullopt, std::string(" \n\t"), false, PasteSource::Own},
      {"nothing", std::nullopt, std::nullopt, true, PasteSource::Own},
  };
  for (const Case& c : cases) {
    FakeClipboard clipboard;
    if (c.picture) clipboard.content[ClipboardKind::Png] = *encode_png(*c.picture);
    if (c.text) clipboard.content[ClipboardKind::Text] = *c.text;
    const PasteChoice choice = choose_paste(&clipboard, state, c.buffer_empty);
    EXPECT_EQ(choice.source, c.expected) << c.name;
  }
  // Without a clipboard there is nothing foreign to prefer, so the program's own objects are the
  // source even though the state is filled.
  EXPECT_EQ(choose_paste(nullptr, state, false).source, PasteSource::Own);
}

TEST(SystemClipboard, ForeignContentIsCheckedBeforeUse) {
  FakeClipboard clipboard;
  clipboard.content[ClipboardKind::Png] = "GIF89a not a png";
  EXPECT_EQ(clipboard_get_image(clipboard), std::nullopt);
  // A PNG header that claims a picture far beyond the decoder's limit.
  Image big = pixels(1, 1, 0);
  std::string png = *encode_png(big);
  // The width starts at byte 16: 8 bytes of signature, 4 of chunk length and 4 of chunk type come
  // before it. Setting its two high bytes turns 1 into 0x7f7f0001, which is 2 139 029 505.
  png[16] = png[17] = 0x7f;  // width in the IHDR chunk
  png[20] = png[21] = 0x7f;  // height
  clipboard.content[ClipboardKind::Png] = png;
  EXPECT_EQ(clipboard_get_image(clipboard), std::nullopt);

  // The byte 0xff cannot occur in UTF-8, so the whole text is refused rather than shortened to
  // "ab".
  clipboard.content[ClipboardKind::Text] = std::string("ab\xff", 3);
  EXPECT_EQ(clipboard_get(clipboard), std::nullopt);
  clipboard.content[ClipboardKind::Text] = std::string(kClipboardTextByteCap + 1, 'a');
  EXPECT_EQ(clipboard_get(clipboard), std::nullopt);
  clipboard.content[ClipboardKind::Text] = "  Text ";
  EXPECT_EQ(clipboard_get(clipboard), "  Text ");
}

// A black RGBA PNG of w x h, deflated row by row so that the file is made without its pixels.
std::string black_png(uint32_t w, uint32_t h) {
  // PNG stores its numbers with the most significant byte first: 8192 is written as 00 00 20 00.
  auto be32 = [](std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  // The length counts the data alone, while the CRC covers the type and the data. That is why the
  // two are joined before crc32 runs.
  auto chunk = [&](std::string& out, const char* type, const std::string& data) {
    be32(out, static_cast<uint32_t>(data.size()));
    const std::string body = type + data;
    out += body;
    be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  };
  std::string header;
  be32(header, w);
  be32(header, h);
  // Bit depth 8 and colour type 6 (RGBA), then zeros for compression, filter and interlace. The
  // explicit length keeps the zero bytes, at which a plain C string would end.
  header += std::string("\x08\x06\x00\x00\x00", 5);
  std::string idat;
  z_stream z{};
  deflateInit(&z, 9);
  // Each PNG row starts with a filter byte, hence the extra 1. Zero there means no filter, so one
  // zeroed row serves for the whole picture.
  std::vector<unsigned char> row(size_t{w} * 4 + 1, 0), out(1 << 16);
  // One turn more than there are rows: the last has no input and only finishes the stream.
  for (uint32_t y = 0; y <= h; ++y) {
    z.next_in = row.data();
    z.avail_in = y < h ? static_cast<uInt>(row.size()) : 0;
    // A completely filled output buffer may mean that deflate holds more, so it is called again
    // until some room is left.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
      idat.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", idat);
  chunk(png, "IEND", "");
  return png;
}

TEST(SystemClipboard, PicturesUpTo512MiBAreTaken) {
  FakeClipboard clipboard;
  // 8192 x 8200 RGBA pixels are 268 697 600 bytes, just past 256 MiB.
  clipboard.content[ClipboardKind::Png] = black_png(8192, 8200);
  std::optional<Image> taken = clipboard_get_image(clipboard);
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken->width, 8192u);
  EXPECT_EQ(taken->height, 8200u);
  // Frees the decoded 256 MiB before the next, larger picture is tried.
  taken.reset();
  // 11600 x 11600 are 538 240 000 bytes, past 512 MiB.
  clipboard.content[ClipboardKind::Png] = black_png(11600, 11600);
  EXPECT_EQ(clipboard_get_image(clipboard), std::nullopt);
}

TEST(SystemClipboard, ReadBackRemembersOwnPictureAndText) {
  FakeClipboard clipboard;
  const Image picture = pixels(2, 3, 200);
  ASSERT_TRUE(clipboard.set_png(*encode_png(picture)));
  ClipboardState state;
  // An older text is set beforehand, so that finding none later proves it was cleared and not
  // merely never set.
  state.read_back_text = "alt";
  remember_clipboard_state(state, &clipboard, "/notes/a");
  EXPECT_EQ(state.image_fingerprint, image_fingerprint(picture));
  EXPECT_EQ(state.read_back_text, std::nullopt);
  EXPECT_EQ(state.source_dir, std::filesystem::path("/notes/a"));
  remember_clipboard_state(state, nullptr, "/notes/b");
  EXPECT_EQ(state.image_fingerprint, std::nullopt);
  // The size is part of the fingerprint: the same bytes in another shape are another picture.
  EXPECT_NE(image_fingerprint(pixels(2, 3, 200)), image_fingerprint(pixels(3, 2, 200)));
}

TEST(SystemClipboard, LineBreaksBecomeLf) {
  EXPECT_EQ(normalise_line_breaks("a\r\nb\rc\nd\r"), "a\nb\nc\nd\n");
  // The first \r stands alone and the following \r\n is a pair, which makes two breaks, not three.
  EXPECT_EQ(normalise_line_breaks("\r\r\n"), "\n\n");
}

TEST(SystemClipboard, TextPastePlace) {
  struct Case {
    std::optional<Vec2> at;
    Vec2 centre;
    PageSize page;
    Vec2 origin;
    float wrap;
  } cases[] = {
      {std::nullopt, {1050, 1485}, kA4PageSize, {450, 1475}, 1550},
      {std::nullopt, {300, 100}, kA4PageSize, {150, 90}, 1850},
      {Vec2{1950, 5}, {0, 0}, kA4PageSize, {1700, 0}, 300},
      {std::nullopt, {50000, 50000}, kEndlessPageSize, {49400, 49990}, 2000},
      {Vec2{0, 40}, {0, 0}, kEndlessPageSize, {0, 30}, 2000},
  };
  for (const Case& c : cases) {
    // The top is half of the 20 above the point and not below 0: 1485 becomes 1475, and 5 becomes
    // 0. On A4 the wrap width ends 100 before the right edge: 2100 - 450 - 100 = 1550. On the
    // endless page it is 2000.
    const TextPastePlace p = text_paste_place(c.at, c.centre, c.page, 20.0f);
    EXPECT_FLOAT_EQ(p.origin.x, c.origin.x);
    EXPECT_FLOAT_EQ(p.origin.y, c.origin.y);
    EXPECT_FLOAT_EQ(p.wrap_width, c.wrap);
  }
}

TEST(SystemClipboard, PastedTextBoxTakesTheTextTool) {
  test::FakeTextLayouter layouter;
  TextToolSettings tool{10.0f, FontFamily::Mono, Rgba{1, 0, 0, 1}};
  std::optional<Stroke> box =
      pasted_text_box("eins\r\nzwei\rdrei", Vec2{100, 100}, Vec2{}, kA4PageSize, tool, layouter, 42);
  ASSERT_TRUE(box);
  ASSERT_TRUE(box->text);
  EXPECT_EQ(box->id, 42u);
  EXPECT_EQ(box->text->content, "eins\nzwei\ndrei");
  EXPECT_FLOAT_EQ(box->text->size, 10.0f * kPageUnitsPerPoint);
  EXPECT_EQ(box->text->font, FontFamily::Mono);
  // From x = 100 on a page 2100 wide, with 100 kept free at the right.
  EXPECT_FLOAT_EQ(box->text->wrap_width, 1900.0f);
  EXPECT_EQ(box->color, (Rgba{1, 0, 0, 1}));
  EXPECT_EQ(pasted_text_box(" \n ", std::nullopt, Vec2{}, kA4PageSize, tool, layouter, 43), std::nullopt);
}

}  // namespace
}  // namespace tavrin
