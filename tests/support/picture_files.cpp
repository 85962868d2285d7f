/*
 * Makes small image files and PDFs in memory as test input. The PNG, JPEG, GIF and WebP writers go
 * through the usual libraries, while BMP is assembled byte by byte with the little-endian helpers.
 * The claiming variants state any size the caller asks for in their headers while holding very
 * little pixel data, so a reader's size checks can be tested without huge files. The PDF maker is
 * the exception that works on disk, through the qpdf command. Several makers report failure as an
 * empty string.
 */
#include "support/picture_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>
#include <zlib.h>

namespace tavrin::test {

namespace {

void put_be32(std::string& s, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<char>((v >> shift) & 0xff));
}

void put_le16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}

void put_le32(std::string& s, uint32_t v) {
  put_le16(s, v & 0xffff);
  put_le16(s, v >> 16);
}

// A chunk is length, type, data and CRC. The length counts the data alone, while the CRC covers
// type and data, hence the joined body. An empty IEND therefore has length 0 but still a CRC over
// its four type letters.
void png_chunk(std::string& out, const char* type, const std::string& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  std::string body(type, 4);
  body += data;
  out += body;
  put_be32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string png_with_format(uint32_t w, uint32_t h, uint32_t format, const void* pixels) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = w;
  img.height = h;
  img.format = format;
  png_alloc_size_t size = 0;
  // The first call has no buffer and only reports the size needed; the second one writes. The row
  // stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels, 0, nullptr)) return {};
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels, 0, nullptr)) return {};
  out.resize(size);
  return out;
}

// giflib's output callback: UserData is the string passed to EGifOpen, which must outlive the GIF
// handle. Returning less than len would signal a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int len) {
  static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  return len;
}

}  // namespace

// The pattern depends only on the coordinates, so a test can recompute any pixel. Colour values
// wrap at 256: at x = 40, y = 0 red is 280 - 256 = 24.
std::vector<uint8_t> pattern_rgba(uint32_t w, uint32_t h, bool opaque) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x ^ y) * 3);
      // Alpha alternates in stripes four pixels wide: at y = 10, x = 0..3 gives 128 + 10 = 138 and
      // x = 4..7 gives 255.
      p[3] = opaque ? 255 : static_cast<uint8_t>((x / 4) % 2 ? 255 : 128 + (y % 64));
    }
  }
  return px;
}

std::string png_file(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  return png_with_format(w, h, PNG_FORMAT_RGBA, rgba.data());
}

std::string png_grey_file(uint32_t w, uint32_t h) {
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 13);
  return png_with_format(w, h, PNG_FORMAT_GRAY, grey.data());
}

// Rows are pulled one at a time through the callback, so a large picture needs no full pixel
// buffer. Each returned pointer must hold w * components bytes and stay valid until that scanline
// is written.
std::string jpeg_encode(uint32_t w, uint32_t h, int components, int quality, bool progressive,
                        const std::function<const uint8_t*(uint32_t y)>& row) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The standard error manager ends the process on a fatal libjpeg error, so no error return is
  // handled below.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buf, &size);
  cinfo.image_width = w;
  cinfo.image_height = h;
  cinfo.input_components = components;
  cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Has to come after jpeg_set_defaults, which would reset the scan script, and before compression
  // starts.
  if (progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW rows[1] = {const_cast<uint8_t*>(row(cinfo.next_scanline))};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<const char*>(buf), size);
  // jpeg_mem_dest allocated this buffer with malloc and leaves it to the caller, and
  // jpeg_destroy_compress does not free it.
  std::free(buf);
  return out;
}

std::string jpeg_file(uint32_t w, uint32_t h, uint8_t r, uint8_t g, uint8_t b) {
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (uint32_t x = 0; x < w; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  // A single row serves every scanline, which gives a flat picture. JPEG is lossy, so decoded
  // colours may differ slightly from r, g and b.
  return jpeg_encode(w, h, 3, 90, false, [&](uint32_t) { return row.data(); });
}

std::string gif_file(uint32_t w, uint32_t h) {
  std::string out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, gif_write, &err);
  if (!gif) return {};
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // giflib accepts only a power of two as the number of colours. The screen descriptor takes its
  // own copy of the map, so this one is freed separately at the end.
  ColorMapObject* map = GifMakeMapObject(4, colours);
  EGifPutScreenDesc(gif, static_cast<int>(w), static_cast<int>(h), 8, 0, map);
  EGifPutImageDesc(gif, 0, 0, static_cast<int>(w), static_cast<int>(h), false, nullptr);
  std::vector<GifPixelType> line(w);
  for (uint32_t y = 0; y < h; ++y) {
    // Palette indices in steps three pixels wide, shifted by one each row: row 0 starts 0 0 0 1 1
    // 1, row 1 starts 1 1 1 2 2 2.
    for (uint32_t x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>(((x / 3) + y) % 4);
    EGifPutLine(gif, line.data(), static_cast<int>(w));
  }
  // Closing writes the GIF trailer through gif_write, so it must happen before out is returned.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

std::string webp_lossless_file(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  uint8_t* data = nullptr;
  const size_t size = WebPEncodeLosslessRGBA(rgba.data(), static_cast<int>(w), static_cast<int>(h),
                                             static_cast<int>(w * 4), &data);
  std::string out(reinterpret_cast<const char*>(data), size);
  WebPFree(data);
  return out;
}

std::string bmp_file(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
  // BMP rows are padded to a multiple of four bytes: w = 5 needs 15 bytes and gets 16.
  const uint32_t stride = (w * 3 + 3) / 4 * 4;
  const uint32_t image_size = stride * h;
  std::string out = "BM";
  // The pixels start at offset 54, after a 14-byte file header and a 40-byte info header; the
  // total size adds the padded rows.
  put_le32(out, 54 + image_size);
  put_le32(out, 0);
  put_le32(out, 54);
  put_le32(out, 40);
  put_le32(out, w);
  put_le32(out, h);  // positive: bottom-up rows
  put_le16(out, 1);
  put_le16(out, 24);
  put_le32(out, 0);
  put_le32(out, image_size);
  put_le32(out, 2835);
  put_le32(out, 2835);
  put_le32(out, 0);
  put_le32(out, 0);
  for (uint32_t row = 0; row < h; ++row) {
    // The bottom picture row is written first, to agree with the positive height in the header.
    const uint32_t y = h - 1 - row;
    std::string line(stride, '\0');
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * w + x) * 4;
      // BMP stores blue, green, red. Alpha is dropped, since the file has 24 bits per pixel.
      line[x * 3] = static_cast<char>(p[2]);
      line[x * 3 + 1] = static_cast<char>(p[1]);
      line[x * 3 + 2] = static_cast<char>(p[0]);
    }
    out += line;
  }
  return out;
}

// The chunks and their CRCs are well formed, so a reader gets as far as the claimed size. The four
// raw bytes are too few even for a 1 x 1 RGBA picture, which needs a filter byte and four
// channels.
std::string png_claiming(uint32_t w, uint32_t h) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  put_be32(ihdr, w);
  put_be32(ihdr, h);
  // The explicit length keeps the zero bytes, which would otherwise end the string early.
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  png_chunk(out, "IHDR", ihdr);
  const unsigned char raw[4] = {0, 1, 2, 3};
  unsigned char z[64];
  uLongf zlen = sizeof z;
  compress(z, &zlen, raw, sizeof raw);
  png_chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(z), zlen));
  png_chunk(out, "IEND", "");
  return out;
}

std::string jpeg_claiming(uint16_t w, uint16_t h) {
  std::string j = jpeg_file(16, 16);
  // Finds the baseline frame header, which jpeg_file produces because it does not ask for a
  // progressive file. After the marker come two length bytes and one precision byte, so height
  // starts at offset 5 and width at 7, high byte first.
  const size_t at = j.find("\xFF\xC0", 2);
  if (at == std::string::npos) return {};
  j[at + 5] = static_cast<char>(h >> 8);
  j[at + 6] = static_cast<char>(h & 0xff);
  j[at + 7] = static_cast<char>(w >> 8);
  j[at + 8] = static_cast<char>(w & 0xff);
  return j;
}

std::string gif_claiming(uint16_t w, uint16_t h) {
  std::string g = gif_file(4, 4);
  // The logical screen size follows the six-byte signature, low byte first: 300 is stored as 2C
  // 01. The image descriptor further on still says 4 x 4.
  g[6] = static_cast<char>(w & 0xff);
  g[7] = static_cast<char>(w >> 8);
  g[8] = static_cast<char>(h & 0xff);
  g[9] = static_cast<char>(h >> 8);
  return g;
}

// Objects 1 and 2 are the catalog and the page tree, so pages are numbered from 3: two pages give
// the kids "3 0 R 4 0 R".
std::string qpdf_normalised_pdf(const std::filesystem::path& dir, int pages) {
  std::ostringstream pdf;
  pdf << "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [";
  for (int i = 0; i < pages; ++i) pdf << (3 + i) << " 0 R ";
  pdf << "] /Count " << pages << " >> endobj\n";
  for (int i = 0; i < pages; ++i) {
    pdf << (3 + i) << " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >> endobj\n";
  }
  // No cross-reference table: qpdf rebuilds it and writes a proper file.
  pdf << "trailer << /Root 1 0 R >>\n%%EOF\n";
  const std::filesystem::path in = dir / "hand.pdf";
  const std::filesystem::path out = dir / "normalised.pdf";
  {
    // The inner scope closes the stream, so the whole file is on disk before qpdf opens it.
    std::ofstream f(in, std::ios::binary);
    f << pdf.str();
  }
  // --deterministic-id derives the file's ID from its content instead of the time and file name,
  // so equal input gives repeatable output.
  const std::string cmd = "qpdf --deterministic-id '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
  const int status = std::system(cmd.c_str());
  // Exit status 3 means success with warnings (the rebuilt cross-reference table).
  if (status == -1 || !WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3)) return {};
  std::ifstream f(out, std::ios::binary);
  std::ostringstream bytes;
  bytes << f.rdbuf();
  return bytes.str();
}

}  // namespace tavrin::test
