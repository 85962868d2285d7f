/*
 * Picture bytes go in and either 8-bit pixels or an error text comes out; pixels can then be
 * resized and written back as PNG. decode_image picks a decoder from the leading bytes, and each
 * decoder learns the size from the header, passes it through size_check, and only then lets its
 * library produce pixels. Except for BMP, that check sits in allocate, which also creates the
 * buffer the decoder fills. libpng's writer and libjpeg report errors by longjmp, so their code
 * runs in helper functions whose strings and vectors belong to the caller's frame. No data is kept
 * between calls.
 */
#include "media/image_codec.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>
#include <webp/decode.h>
#include <zlib.h>

namespace tavrin {

namespace {

using Bytes = std::string_view;

const unsigned char* data_of(Bytes b) { return reinterpret_cast<const unsigned char*>(b.data()); }

// The decoded size or none when it overflows; compared with the limit before any allocation.
std::optional<uint64_t> decoded_bytes(uint64_t w, uint64_t h, uint64_t channels) {
  uint64_t n = 0;
  // The product is built in two steps and an overflow in either gives none: 2^32 x 2^32 already
  // fails at the first, before the channels count.
  if (__builtin_mul_overflow(w, h, &n) || __builtin_mul_overflow(n, channels, &n)) return std::nullopt;
  return n;
}

std::string size_refusal(uint64_t w, uint64_t h) {
  return "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels exceeds the memory limit";
}

std::string proportion_refusal(uint64_t w, uint64_t h, uint64_t file_bytes) {
  return "picture of " + std::to_string(w) + " x " + std::to_string(h) + " pixels is too large for a file of " +
         std::to_string(file_bytes) + " bytes";
}

// The most pixels one byte of file may stand for, per format: well above the best each format
// packs a picture of one colour into (measured with the reference encoders at 8000 x 8000, and
// the format's own ceiling). PNG: about 3800 at 1 bit per pixel, deflate's ceiling of about
// 1032:1 allows some 8300. JPEG: about 256 grey and 170 in colour, and at least one bit for
// each 8 x 8 block's DC allows at most 512; arithmetic coding has no such floor per block. GIF:
// about 1450, LZW codes of 12 bits standing for at most 4096 pixels allow some 2700. WebP:
// about 25 500 lossless (copies of 4096 pixels). BMP: 8 at 1 bit per pixel, uncompressed.
constexpr uint64_t kPngPixelsPerByte = 16384;
constexpr uint64_t kJpegPixelsPerByte = 2048;
constexpr uint64_t kArithmeticJpegPixelsPerByte = 65536;
constexpr uint64_t kGifPixelsPerByte = 8192;
constexpr uint64_t kWebPPixelsPerByte = 131072;
constexpr uint64_t kBmpPixelsPerByte = 64;

// What a decoder may spend: decoded bytes at most, and the file whose size bounds the picture.
struct Bounds {
  // byte_limit caps width x height x channels, while file_bytes times pixels_per_byte caps width x
  // height alone; a picture must pass both, apart from small ones, which skip the second.
  uint64_t byte_limit = 0;
  uint64_t file_bytes = 0;
  uint64_t pixels_per_byte = 0;
};

// The refusal of a w x h picture of `channels` bytes per pixel, or none when it may be decoded.
std::optional<std::string> size_check(uint64_t w, uint64_t h, uint64_t channels, const Bounds& b) {
  // Zero sides are turned away first, because their product of 0 would pass the tests below.
  if (w == 0 || h == 0) return std::string("picture has no pixels");
  const auto n = decoded_bytes(w, h, channels);
  // The order matters: n may be read only once it is known to exist. The 32-bit tests protect the
  // narrowing into Image's width and height. As an example, a 16384 x 16384 PNG needs 256 MiB in
  // grey and passes a limit of 512 MiB, but in RGBA it needs 1 GiB and is refused.
  if (!n || *n > b.byte_limit || w > std::numeric_limits<uint32_t>::max() ||
      h > std::numeric_limits<uint32_t>::max() || *n > std::numeric_limits<size_t>::max()) {
    return size_refusal(w, h);
  }
  if (!plausible_picture_size(w, h, b.file_bytes, b.pixels_per_byte)) return proportion_refusal(w, h, b.file_bytes);
  return std::nullopt;
}

// Checks the header's size and allocates the pixel buffer; an error message otherwise.
std::optional<std::string> allocate(Image& img, uint64_t w, uint64_t h, uint8_t channels, const Bounds& b) {
  if (auto refused = size_check(w, h, channels, b)) return refused;
  try {
    // size_check has shown that this product neither overflows nor exceeds size_t. The zero fill
    // matters for GIF, where a pixel that is not painted stays fully transparent.
    img.pixels.assign(static_cast<size_t>(w * h * channels), 0);
  } catch (const std::bad_alloc&) {
    return size_refusal(w, h);
  }
  // The sides are set only once the buffer exists, so width, height and channels always describe
  // the bytes in pixels.
  img.width = static_cast<uint32_t>(w);
  img.height = static_cast<uint32_t>(h);
  img.channels = channels;
  return std::nullopt;
}

// ---- PNG --------------------------------------------------------------------------------------

Result<Image, std::string> decode_png(Bytes bytes, uint64_t limit) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string msg = png.message;
    png_image_free(&png);
    return make_error("PNG: " + msg);
  }
  // 8 bits per channel in the file's own channel layout.
  png.format &= ~static_cast<png_uint_32>(PNG_FORMAT_FLAG_LINEAR | PNG_FORMAT_FLAG_COLORMAP);
  const uint8_t channels = static_cast<uint8_t>(PNG_IMAGE_PIXEL_CHANNELS(png.format));
  Image img;
  if (auto err = allocate(img, png.width, png.height, channels, Bounds{limit, bytes.size(), kPngPixelsPerByte})) {
    png_image_free(&png);
    return make_error("PNG: " + *err);
  }
  // A row stride of 0 tells libpng that rows are packed without padding, which is the layout Image
  // promises.
  if (!png_image_finish_read(&png, nullptr, img.pixels.data(), 0, nullptr)) {
    std::string msg = png.message;
    png_image_free(&png);
    return make_error("PNG: " + msg);
  }
  png_image_free(&png);
  return img;
}

// Carries libpng's error text across the longjmp. A text that is still empty after a failure means
// that no handler ran, and encode_png then uses a general message.
struct PngMessage {
  char text[256] = {};
};

// libpng requires that an error handler does not return, so the text is copied and control jumps
// to the setjmp in encode_png_into.
[[noreturn]] void png_on_error(png_structp png, png_const_charp msg) {
  if (auto* m = static_cast<PngMessage*>(png_get_error_ptr(png))) std::snprintf(m->text, sizeof m->text, "%s", msg);
  png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to stderr.
void png_on_warning(png_structp, png_const_charp) {}

void png_on_write(png_structp png, png_bytep data, size_t len) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  bool ok = true;
  // A C++ exception must not travel through libpng's C frames, so it is turned into a flag here.
  // png_error is called only after the catch block has ended, because it leaves by longjmp and
  // would otherwise jump out of an active handler.
  try {
    out->append(reinterpret_cast<const char*>(data), len);
  } catch (...) {
    ok = false;
  }
  if (!ok) png_error(png, "out of memory");
}

// The output is a string in memory, so there is nothing to flush.
void png_on_flush(png_structp) {}

// Writes through pointers only, so nothing in this frame changes after setjmp.
bool encode_png_into(const Image* img, std::string* out, PngMessage* msg) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, msg, png_on_error, png_on_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Errors raised by the libpng calls below, and by the png_error calls in this function, return
  // here a second time. longjmp runs no destructors, which is why this frame holds only pointers
  // and plain numbers.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, png_on_write, png_on_flush);
  // Fixed settings: the bytes, and so the asset name, depend on the pixels alone.
  png_set_compression_level(png, 6);
  png_set_compression_mem_level(png, 8);
  png_set_compression_window_bits(png, 15);
  png_set_compression_strategy(png, Z_FILTERED);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  int color_type = PNG_COLOR_TYPE_RGBA;
  switch (img->channels) {
    case 1: color_type = PNG_COLOR_TYPE_GRAY; break;
    case 2: color_type = PNG_COLOR_TYPE_GRAY_ALPHA; break;
    case 3: color_type = PNG_COLOR_TYPE_RGB; break;
    case 4: color_type = PNG_COLOR_TYPE_RGBA; break;
    // Does not fall through to the header: png_error jumps back to the setjmp branch, which frees
    // both structs and returns false.
    default: png_error(png, "unsupported channel count");
  }
  png_set_IHDR(png, info, img->width, img->height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const size_t stride = static_cast<size_t>(img->width) * img->channels;
  // png_write_row gets a bare pointer and reads a full stride from it, so the buffer's length has
  // to be checked before the first row.
  if (img->pixels.size() < stride * img->height) png_error(png, "pixel buffer too short");
  for (uint32_t y = 0; y < img->height; ++y) {
    png_write_row(png, img->pixels.data() + stride * y);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- JPEG -------------------------------------------------------------------------------------

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char text[JMSG_LENGTH_MAX];
};

// Takes the place of libjpeg's default error_exit, which ends the process.
[[noreturn]] void jpeg_on_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->text);
  std::longjmp(e->jump, 1);
}

// Silences libjpeg's output to stderr. Damage that libjpeg can work around is only a warning to
// it, so such a picture still decodes.
void jpeg_on_message(j_common_ptr) {}

// Called by libjpeg while it reads the input; a file of endless scans is stopped here.
void jpeg_on_progress(j_common_ptr cinfo) {
  // Only the decompress struct has input_scan_number, so the cast below is valid only after this
  // test.
  if (!cinfo->is_decompressor) return;
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= kMaxJpegScans) return;
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  std::snprintf(e->text, sizeof e->text, "picture has more than %d scans", kMaxJpegScans);
  std::longjmp(e->jump, 1);
}

// Expects four bytes per pixel in cmyk and three in img.pixels, both already allocated. Inverted
// means that 255 stands for no ink, and the other kind is first flipped to that form. For example,
// plain c = 100 and k = 55 become 155 and 200, and red is 155 * 200 / 255 = 121. The product is at
// most 255 * 255, so the quotient fits a byte.
void cmyk_to_rgb(Image& img, const std::vector<uint8_t>& cmyk, bool inverted) {
  const size_t n = static_cast<size_t>(img.width) * img.height;
  for (size_t i = 0; i < n; ++i) {
    int c = cmyk[i * 4], m = cmyk[i * 4 + 1], y = cmyk[i * 4 + 2], k = cmyk[i * 4 + 3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    img.pixels[i * 3] = static_cast<uint8_t>(c * k / 255);
    img.pixels[i * 3 + 1] = static_cast<uint8_t>(m * k / 255);
    img.pixels[i * 3 + 2] = static_cast<uint8_t>(y * k / 255);
  }
}

// Lives in decode_jpeg's frame, so the vectors and the string are destroyed normally even when
// libjpeg leaves decode_jpeg_into by longjmp.
struct JpegJob {
  Bytes bytes;
  uint64_t limit = 0;
  Image image;
  std::vector<uint8_t> cmyk;
  std::string error;
};

// All state lives in *job, outside this frame, so nothing here changes after setjmp.
bool decode_jpeg_into(JpegJob* job) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = jpeg_on_progress;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_on_error;
  err.mgr.output_message = jpeg_on_message;
  // Has to come before jpeg_create_decompress, since that call can itself report an error through
  // err.
  if (setjmp(err.jump)) {
    job->error = std::string("JPEG: ") + err.text;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  // Set after the create call, which clears the struct apart from a few fields such as err; set
  // earlier, the scan limit would be lost.
  cinfo.progress = &progress;
  // Limits libjpeg's own working memory, which allocate does not see. A progressive file needs
  // much of it, because its coefficients are kept for the whole picture until the last scan.
  cinfo.mem->max_memory_to_use = static_cast<long>(job->limit);
  jpeg_mem_src(&cinfo, data_of(job->bytes), static_cast<unsigned long>(job->bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
  // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so those pictures are
  // fetched as CMYK and finished by cmyk_to_rgb.
  cinfo.out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
  // Counts the channels of the result, not of libjpeg's rows. A CMYK picture takes 3 bytes per
  // pixel here and 4 more in the side buffer, so the result may use 3/7 of the limit: of 536870912
  // bytes that is 230087532, enough for 76695844 pixels, and both buffers together stay within the
  // limit.
  const uint8_t channels = grey ? 1 : 3;
  // The decoded picture (and the CMYK buffer beside it) is checked before it is allocated.
  const Bounds bounds{cmyk ? job->limit / 7 * 3 : job->limit, job->bytes.size(),
                      cinfo.arith_code ? kArithmeticJpegPixelsPerByte : kJpegPixelsPerByte};
  if (auto e = allocate(job->image, cinfo.image_width, cinfo.image_height, channels, bounds)) {
    job->error = "JPEG: " + *e;
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  if (cmyk) {
    try {
      job->cmyk.assign(static_cast<size_t>(cinfo.image_width) * cinfo.image_height * 4, 0);
    } catch (const std::bad_alloc&) {
      job->error = "JPEG: " + size_refusal(cinfo.image_width, cinfo.image_height);
      jpeg_destroy_decompress(&cinfo);
      return false;
    }
  }
  jpeg_start_decompress(&cinfo);
  // The rows below are written through bare pointers with a stride taken from these output fields,
  // so a mismatch with the allocated size would write past the buffer.
  if (cinfo.output_width != job->image.width || cinfo.output_height != job->image.height ||
      cinfo.output_components != (cmyk ? 4 : channels)) {
    job->error = "JPEG: unexpected output layout";
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  uint8_t* base = cmyk ? job->cmyk.data() : job->image.pixels.data();
  const size_t stride = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
  while (cinfo.output_scanline < cinfo.output_height) {
    // jpeg_read_scanlines advances output_scanline, so the row's address is computed anew before
    // each call.
    JSAMPROW row = base + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  // Adobe's marker goes with ink values stored inverted. It is read from cinfo, so this must come
  // before the destroy call.
  if (cmyk) cmyk_to_rgb(job->image, job->cmyk, cinfo.saw_Adobe_marker);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

Result<Image, std::string> decode_jpeg(Bytes bytes, uint64_t limit) {
  JpegJob job;
  job.bytes = bytes;
  job.limit = limit;
  if (!decode_jpeg_into(&job)) return make_error(std::move(job.error));
  // A member is not moved implicitly on return; without std::move the pixels would be copied.
  return std::move(job.image);
}

// ---- WebP -------------------------------------------------------------------------------------

Result<Image, std::string> decode_webp(Bytes bytes, uint64_t limit) {
  WebPBitstreamFeatures f;
  if (WebPGetFeatures(data_of(bytes), bytes.size(), &f) != VP8_STATUS_OK) return make_error(std::string("WebP: invalid header"));
  // The simple decode functions used below handle still pictures only, so an animation gets its
  // own message here instead of being called damaged.
  if (f.has_animation) return make_error(std::string("WebP: animated pictures are not supported"));
  const uint8_t channels = f.has_alpha ? 4 : 3;
  Image img;
  if (auto e = allocate(img, static_cast<uint64_t>(f.width), static_cast<uint64_t>(f.height), channels,
                        Bounds{limit, bytes.size(), kWebPPixelsPerByte})) {
    return make_error("WebP: " + *e);
  }
  // WebP sides have at most 24 bits, so four channels give a stride of at most 2^26, which fits an
  // int.
  const int stride = static_cast<int>(img.width * channels);
  // The decoder writes straight into img.pixels and is told the buffer's size; it returns null on
  // failure, and the partly filled picture is then dropped.
  const uint8_t* ok = channels == 4
                          ? WebPDecodeRGBAInto(data_of(bytes), bytes.size(), img.pixels.data(), img.pixels.size(), stride)
                          : WebPDecodeRGBInto(data_of(bytes), bytes.size(), img.pixels.data(), img.pixels.size(), stride);
  if (!ok) return make_error(std::string("WebP: damaged picture data"));
  return img;
}

// ---- GIF (the first frame) --------------------------------------------------------------------

struct GifReader {
  Bytes bytes;
  size_t pos = 0;
};

int gif_read(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  // pos never passes the end, so the subtraction cannot wrap. At the end of the file fewer bytes
  // than requested are returned, which giflib takes as a read error.
  const size_t n = std::min(static_cast<size_t>(len < 0 ? 0 : len), r->bytes.size() - r->pos);
  std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

std::string gif_message(int code) {
  const char* s = GifErrorString(code);
  // GifErrorString returns null for codes it does not know.
  return std::string("GIF: ") + (s ? s : "damaged picture data");
}

// Walks the records up to the first image and returns from many places without closing gif;
// decode_gif owns the handle and closes it afterwards.
Result<Image, std::string> decode_gif_frame(GifFileType* gif, const Bounds& bounds) {
  // -1 equals no palette index, so without a transparency extension no index is skipped as
  // transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return make_error(gif_message(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return make_error(std::string("GIF: no picture in the file"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return make_error(gif_message(gif->Error));
      // ext[0] is the block's length, and the data follows: bit 0 of ext[1] says whether there is
      // a transparent colour, and ext[4] is its index. The length is tested before ext[4] is read.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
      // The remaining sub-blocks must be read up to the null that ends them, or their bytes would
      // be taken for the next record's type.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return make_error(gif_message(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return make_error(gif_message(gif->Error));
    const GifImageDesc& d = gif->Image;
    // A frame's own colour table takes precedence over the file's global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return make_error(std::string("GIF: no colour table"));
    // The picture has the size of the canvas, not of the frame; a canvas side given as 0 is
    // replaced by the frame's side.
    const uint64_t cw = gif->SWidth > 0 ? static_cast<uint64_t>(gif->SWidth) : static_cast<uint64_t>(d.Width);
    const uint64_t ch = gif->SHeight > 0 ? static_cast<uint64_t>(gif->SHeight) : static_cast<uint64_t>(d.Height);
    // The frame's rows are decoded even where they fall outside the canvas, so the frame must
    // be as plausible for the file as the canvas.
    if (d.Width > 0 && d.Height > 0 &&
        !plausible_picture_size(static_cast<uint64_t>(d.Width), static_cast<uint64_t>(d.Height), bounds.file_bytes,
                                bounds.pixels_per_byte)) {
      return make_error("GIF: " + proportion_refusal(static_cast<uint64_t>(d.Width),
                                                     static_cast<uint64_t>(d.Height), bounds.file_bytes));
    }
    Image img;
    if (auto e = allocate(img, cw, ch, 4, bounds)) return make_error("GIF: " + *e);
    // Comes after allocate, so a frame without area still gives a transparent picture of the
    // canvas size.
    if (d.Width <= 0 || d.Height <= 0) return img;
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width));
    // Copies the decoded line to canvas row d.Top + row and clips it on all four sides.
    // Transparent indexes and those beyond the colour table leave the pixel at zero. The positions
    // are 64-bit so that adding the frame's offset cannot overflow.
    auto put_row = [&](int row) {
      const int64_t y = static_cast<int64_t>(d.Top) + row;
      if (y < 0 || y >= static_cast<int64_t>(ch)) return;
      for (int i = 0; i < d.Width; ++i) {
        const int64_t x = static_cast<int64_t>(d.Left) + i;
        if (x < 0 || x >= static_cast<int64_t>(cw)) continue;
        const int idx = line[static_cast<size_t>(i)];
        if (idx == transparent || idx >= map->ColorCount) continue;
        uint8_t* px = img.pixels.data() + (static_cast<size_t>(y) * cw + static_cast<size_t>(x)) * 4;
        px[0] = map->Colors[idx].Red;
        px[1] = map->Colors[idx].Green;
        px[2] = map->Colors[idx].Blue;
        px[3] = 255;
      }
    };
    if (d.Interlace) {
      // Interlaced lines arrive in four passes. For a height of 10 the rows come as 0, 8, then 4,
      // then 2, 6, then 1, 3, 5, 7, 9, so each row is filled exactly once.
      static constexpr int kStart[4] = {0, 4, 2, 1};
      static constexpr int kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = kStart[pass]; row < d.Height; row += kStep[pass]) {
          // Lines can only be decoded in the order of the stream; row decides merely where a line
          // lands.
          if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return make_error(gif_message(gif->Error));
          put_row(row);
        }
      }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return make_error(gif_message(gif->Error));
        put_row(row);
      }
    }
    return img;
  }
}

Result<Image, std::string> decode_gif(Bytes bytes, uint64_t limit) {
  // giflib keeps a pointer to reader as UserData, so reader must outlive gif.
  GifReader reader{bytes, 0};
  int code = 0;
  GifFileType* gif = DGifOpen(&reader, gif_read, &code);
  if (!gif) return make_error(gif_message(code));
  // The result is held until the file is closed, so success and failure both release giflib's
  // memory.
  Result<Image, std::string> out = decode_gif_frame(gif, Bounds{limit, bytes.size(), kGifPixelsPerByte});
  DGifCloseFile(gif, &code);
  return out;
}

// ---- BMP --------------------------------------------------------------------------------------

Result<Image, std::string> decode_bmp(Bytes bytes, uint64_t limit) {
  // stb_image takes the length as an int.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return make_error(std::string("BMP: file too large"));
  const int len = static_cast<int>(bytes.size());
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data_of(bytes), len, &w, &h, &comp)) {
    const char* why = stbi_failure_reason();
    return make_error(std::string("BMP: ") + (why ? why : "damaged picture data"));
  }
  // comp is also the channel count requested from the loader, so an unexpected value makes
  // stb_image convert to RGBA.
  if (comp < 1 || comp > 4) comp = 4;
  if (w <= 0 || h <= 0) return make_error("BMP: " + size_refusal(static_cast<uint64_t>(w), static_cast<uint64_t>(h)));
  // stb_image allocates its own pixel buffer, so allocate cannot be used and the check has to
  // stand before the load call.
  if (auto refused = size_check(static_cast<uint64_t>(w), static_cast<uint64_t>(h), static_cast<uint64_t>(comp),
                                Bounds{limit, bytes.size(), kBmpPixelsPerByte})) {
    return make_error("BMP: " + *refused);
  }
  int dw = 0, dh = 0, dc = 0;
  // The buffer holds comp channels per pixel as requested; dc only reports what the file had.
  unsigned char* px = stbi_load_from_memory(data_of(bytes), len, &dw, &dh, &dc, comp);
  if (!px) {
    const char* why = stbi_failure_reason();
    return make_error(std::string("BMP: ") + (why ? why : "damaged picture data"));
  }
  Image img;
  img.width = static_cast<uint32_t>(dw);
  img.height = static_cast<uint32_t>(dh);
  img.channels = static_cast<uint8_t>(comp);
  // The flag delays the error return until stbi_image_free has run, so px is released on both
  // paths.
  bool ok = true;
  try {
    img.pixels.assign(px, px + static_cast<size_t>(dw) * static_cast<size_t>(dh) * static_cast<size_t>(comp));
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  stbi_image_free(px);
  if (!ok) return make_error("BMP: " + size_refusal(static_cast<uint64_t>(dw), static_cast<uint64_t>(dh)));
  return img;
}

// Needs a source with pixels; resize_image handles the empty one before calling this.
Image resize_nearest(const Image& src, uint32_t width, uint32_t height) {
  Image out;
  out.width = width;
  out.height = height;
  out.channels = src.channels;
  out.pixels.resize(static_cast<size_t>(width) * height * src.channels);
  for (uint32_t y = 0; y < height; ++y) {
    // Rounds down, so the result stays below src.height: going from 2 rows to 5 picks 0, 0, 0, 1,
    // 1. The product is 64-bit because two 32-bit sides can overflow 32 bits.
    const uint64_t sy = static_cast<uint64_t>(y) * src.height / height;
    for (uint32_t x = 0; x < width; ++x) {
      const uint64_t sx = static_cast<uint64_t>(x) * src.width / width;
      std::memcpy(out.pixels.data() + (static_cast<size_t>(y) * width + x) * src.channels,
                  src.pixels.data() + (sy * src.width + sx) * src.channels, src.channels);
    }
  }
  return out;
}

}  // namespace

// The two overflows mean opposite things: too many pixels to count is refused, while an allowance
// too large to count exceeds every possible picture. With 16384 pixels per byte, an 8000 x 8000
// picture of 64000000 pixels needs a file of at least 3907 bytes.
bool plausible_picture_size(uint64_t width, uint64_t height, uint64_t file_bytes, uint64_t max_pixels_per_byte) {
  uint64_t pixels = 0;
  if (__builtin_mul_overflow(width, height, &pixels)) return false;
  if (pixels <= kPlausibleAtAnyFileSizePixels) return true;
  uint64_t most = 0;
  if (__builtin_mul_overflow(file_bytes, max_pixels_per_byte, &most)) return true;
  return pixels <= most;
}

std::optional<ImageFormat> detect_image_format(std::string_view b) {
  // The length test guards each comparison, so short or empty input simply matches nothing.
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return ImageFormat::Png;
  if (b.size() >= 3 && b.substr(0, 3) == "\xFF\xD8\xFF") return ImageFormat::Jpeg;
  if (b.size() >= 6 && (b.substr(0, 6) == "GIF87a" || b.substr(0, 6) == "GIF89a")) return ImageFormat::Gif;
  // Bytes 4 to 7 hold the RIFF size and are skipped. The length test must come first, since substr
  // throws when its start lies beyond the end.
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WEBP") return ImageFormat::WebP;
  if (b.size() >= 2 && b.substr(0, 2) == "BM") return ImageFormat::Bmp;
  return std::nullopt;
}

Result<Image, std::string> decode_image(std::string_view bytes, uint64_t byte_limit) {
  const std::optional<ImageFormat> format = detect_image_format(bytes);
  if (!format) return make_error(std::string("unknown or unsupported picture format"));
  switch (*format) {
    case ImageFormat::Png: return decode_png(bytes, byte_limit);
    case ImageFormat::Jpeg: return decode_jpeg(bytes, byte_limit);
    case ImageFormat::Gif: return decode_gif(bytes, byte_limit);
    case ImageFormat::WebP: return decode_webp(bytes, byte_limit);
    case ImageFormat::Bmp: return decode_bmp(bytes, byte_limit);
  }
  // Reached only if a format has no case above.
  return make_error(std::string("unknown or unsupported picture format"));
}

// The smaller ratio applies to both sides: 4000 x 3000 within 1024 gives 0.256 and so 1024 x 768.
// A very thin picture would lose a side, as 10000 x 3 within 100 rounds to 100 x 0, so a side
// below 1 becomes 1.
std::pair<uint32_t, uint32_t> fit_within(uint32_t w, uint32_t h, uint32_t max_side) {
  if (w <= max_side && h <= max_side) return {w, h};
  const double r = std::fmin(static_cast<double>(max_side) / w, static_cast<double>(max_side) / h);
  const auto side = [r](uint32_t v) {
    const double s = std::round(r * static_cast<double>(v));
    return s < 1.0 ? 1u : static_cast<uint32_t>(s);
  };
  return {side(w), side(h)};
}

Image resize_image(const Image& image, uint32_t width, uint32_t height) {
  width = std::max(width, 1u);
  height = std::max(height, 1u);
  constexpr uint32_t kIntMax = static_cast<uint32_t>(std::numeric_limits<int>::max());
  // There is nothing to sample, so the result is a zero-filled picture of the requested size.
  if (image.width == 0 || image.height == 0) {
    Image blank;
    blank.width = width;
    blank.height = height;
    blank.channels = image.channels;
    blank.pixels.assign(static_cast<size_t>(width) * height * image.channels, 0);
    return blank;
  }
  const uint64_t in_stride = static_cast<uint64_t>(image.width) * image.channels;
  const uint64_t out_stride = static_cast<uint64_t>(width) * image.channels;
  // stb takes sizes and strides as int. A row of 600000000 RGBA pixels has 2400000000 bytes, more
  // than an int holds, so such pictures go to the 64-bit nearest-pixel path.
  if (image.width > kIntMax || image.height > kIntMax || in_stride > kIntMax || out_stride > kIntMax) {
    return resize_nearest(image, width, height);
  }
  Image out;
  out.width = width;
  out.height = height;
  out.channels = image.channels;
  out.pixels.resize(static_cast<size_t>(out_stride) * height);
  // The index of the alpha channel within a pixel. stb weights colours by it, so the hidden colour
  // of transparent pixels does not bleed into the edges, and it keeps alpha itself out of the sRGB
  // conversion.
  const int alpha = image.channels == 4 ? 3 : image.channels == 2 ? 1 : STBIR_ALPHA_CHANNEL_NONE;
  const int ok = stbir_resize_uint8_srgb(image.pixels.data(), static_cast<int>(image.width),
                                         static_cast<int>(image.height), static_cast<int>(in_stride),
                                         out.pixels.data(), static_cast<int>(width), static_cast<int>(height),
                                         static_cast<int>(out_stride), image.channels, alpha, 0);
  // A failure inside stb costs quality but not the picture: the caller still gets the requested
  // size.
  if (!ok) return resize_nearest(image, width, height);
  return out;
}

Result<std::string, std::string> encode_png(const Image& image) {
  std::string out;
  PngMessage msg;
  // On failure out may hold the beginning of a PNG; it is dropped here and only the message is
  // returned.
  if (!encode_png_into(&image, &out, &msg)) {
    return make_error(std::string("PNG: ") + (msg.text[0] ? msg.text : "encoding failed"));
  }
  return out;
}

}  // namespace tavrin
