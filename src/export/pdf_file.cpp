/*
 * Builds a PDF as a run of numbered objects appended to a buffer, which goes out to a descriptor
 * in large pieces or, without one, stays in memory as the whole file. The header comes first; a
 * number is reserved before its object is written, and objects may follow in any order because
 * their offsets are kept by number. Finished streams can also wait in a spill and be copied in
 * later under a number given then. Finishing comes last: it turns the offsets into the
 * cross-reference table and reports the first write error, which the steps before it only leave in
 * the file.
 */
#include "export/pdf_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/text.h"

namespace tavrin {
namespace {

constexpr size_t kFlushAt = 1 << 20;

// The offset the next byte will have in the finished PDF; it holds with or without a descriptor,
// since unflushed bytes count too.
uint64_t position(const PdfFile& file) { return file.flushed + file.buffer.size(); }

void flush(PdfFile& file) {
  // Without a descriptor nothing is cleared, so the buffer ends up holding the whole PDF. After an
  // error nothing more is written.
  if (file.fd < 0 || file.buffer.empty() || !file.error.empty()) return;
  size_t done = 0;
  while (done < file.buffer.size()) {
    const ssize_t n = ::write(file.fd, file.buffer.data() + done, file.buffer.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file.error = std::strerror(n < 0 ? errno : EIO);
      return;
    }
    done += static_cast<size_t>(n);
  }
  file.flushed += done;
  file.buffer.clear();
}

void put(PdfFile& file, std::string_view bytes) {
  file.buffer.append(bytes);
  if (file.buffer.size() >= kFlushAt) flush(file);
}

void start_object(PdfFile& file, uint32_t number) {
  if (number == 0 || number > file.offsets.size()) return;
  file.offsets[number - 1] = position(file);
  put(file, std::to_string(number));
  put(file, " 0 obj\n");
}

}  // namespace

void free_object(PdfFile& file, uint32_t number) {
  // The mark replaces the offset, so finish_pdf accepts the number as settled and lists it as
  // free.
  if (number > 0 && number <= file.offsets.size()) file.offsets[number - 1] = kFreeObject;
}

// Has to come before any object: with the header in front no object starts at offset 0, which
// leaves 0 to mean "reserved but not written". The bytes above 0x7F tell other programs that the
// file is binary.
void begin_pdf(PdfFile& file) { put(file, "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n"); }

uint32_t reserve_object(PdfFile& file) {
  file.offsets.push_back(0);
  // Numbers start at 1, one past the index in offsets, because object 0 is the head of the free
  // list.
  return static_cast<uint32_t>(file.offsets.size());
}

void write_object(PdfFile& file, uint32_t number, std::string_view body) {
  start_object(file, number);
  put(file, body);
  put(file, "\nendobj\n");
}

PackedStream pack_stream(std::string dict_entries, std::string data, bool deflate) {
  PackedStream out{std::move(dict_entries), std::move(data), false};
  if (deflate) {
    std::string packed = deflate_bytes(out.data, kDeflateLevel);
    // 19 is the length of "/Filter/FlateDecode", so packing must save more than its own dictionary
    // entry costs: 100 bytes stay plain unless they pack to 80 or fewer. An empty result means
    // deflate failed, and the plain data is kept.
    if (!packed.empty() && packed.size() + 19 < out.data.size()) {
      out.data = std::move(packed);
      out.deflated = true;
    }
  }
  return out;
}

namespace {

std::string stream_head(const PackedStream& stream) {
  std::string head = "<<" + stream.dict;
  if (stream.deflated) head += "/Filter/FlateDecode";
  // The length counts the data alone, not the line break that kStreamTail puts before "endstream".
  head += "/Length " + std::to_string(stream.data.size()) + ">>\nstream\n";
  return head;
}

constexpr std::string_view kStreamTail = "\nendstream\nendobj\n";

}  // namespace

void write_packed_stream(PdfFile& file, uint32_t number, const PackedStream& stream) {
  start_object(file, number);
  put(file, stream_head(stream));
  put(file, stream.data);
  put(file, kStreamTail);
}

void write_stream(PdfFile& file, uint32_t number, std::string_view dict_entries, std::string_view data,
                  bool deflate) {
  write_packed_stream(file, number, pack_stream(std::string(dict_entries), std::string(data), deflate));
}

PdfSpill::~PdfSpill() {
  if (fd >= 0) ::close(fd);
}

void open_spill(PdfSpill& spill, const PdfFile& file) {
  // A PDF built in memory gets a spill in memory too; write_spilled relies on the two matching.
  if (file.fd < 0) return;
  std::error_code ec;
  const std::filesystem::path dir = file.spill_dir.empty() ? std::filesystem::temp_directory_path(ec) : file.spill_dir;
  spill.fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (spill.fd < 0) {
    // A file system without nameless files: a named one, unlinked at once.
    std::string name = (dir / ".tavrin-pdf.XXXXXX").string();
    // mkostemp writes the name it chose over the X's, so the unlink below removes the right file.
    spill.fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (spill.fd >= 0) ::unlink(name.c_str());
  }
  if (spill.fd < 0) spill.error = std::strerror(errno);
}

namespace {

void spill_put(PdfSpill& spill, std::string_view bytes) {
  if (!spill.error.empty()) return;
  if (spill.fd < 0) {
    spill.memory.append(bytes);
  } else {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::pwrite(spill.fd, bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(spill.size + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        spill.error = std::strerror(n < 0 ? errno : EIO);
        return;
      }
      done += static_cast<size_t>(n);
    }
  }
  // Advances only after the whole piece is in, as it is also the offset of the next one.
  spill.size += bytes.size();
}

}  // namespace

// The span covers the stream from its dictionary to "endobj" but not the "n 0 obj" line, which
// write_spilled adds once the number is known.
SpillSpan spill_stream(PdfSpill& spill, const PackedStream& stream) {
  const uint64_t at = spill.size;
  spill_put(spill, stream_head(stream));
  spill_put(spill, stream.data);
  spill_put(spill, kStreamTail);
  return {at, spill.size - at};
}

void write_spilled(PdfFile& file, uint32_t number, PdfSpill& spill, SpillSpan span) {
  start_object(file, number);
  if (!spill.error.empty()) {
    if (file.error.empty()) file.error = spill.error;
    return;
  }
  if (spill.fd < 0) {
    put(file, std::string_view(spill.memory).substr(span.at, span.size));
    return;
  }
  if (file.fd < 0) {
    file.error = "spill without a file";
    return;
  }
  // The copy below goes straight to the descriptor, so the buffered bytes, the object's own first
  // line among them, must be there before it.
  flush(file);
  if (!file.error.empty()) return;
  // The kernel copies file to file; where it cannot, through a buffer.
  off_t from = static_cast<off_t>(span.at);
  uint64_t left = span.size;
  while (left > 0) {
    const ssize_t n = ::copy_file_range(spill.fd, &from, file.fd, nullptr, left, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    left -= static_cast<uint64_t>(n);
    // These bytes bypass the buffer, so they are counted here; otherwise every later offset would
    // be too small.
    file.flushed += static_cast<uint64_t>(n);
  }
  std::string chunk;
  // Goes on where the kernel stopped, as copy_file_range has moved `from` past what it copied.
  while (left > 0) {
    chunk.resize(std::min<uint64_t>(left, kFlushAt));
    const ssize_t n = ::pread(spill.fd, chunk.data(), chunk.size(), from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      file.error = std::strerror(n < 0 ? errno : EIO);
      return;
    }
    from += n;
    left -= static_cast<uint64_t>(n);
    chunk.resize(static_cast<size_t>(n));
    put(file, chunk);
    flush(file);
    if (!file.error.empty()) return;
  }
}

Status<std::string> finish_pdf(PdfFile& file, uint32_t catalog, uint32_t info) {
  for (uint64_t offset : file.offsets) {
    if (offset == 0) return make_error(std::string("PDF object reserved but not written"));
  }
  flush(file);
  // A cross-reference stream that carries the trailer: per object its type (1 byte), offset
  // (5 bytes) and generation (2 bytes); the stream itself is the last object.
  const uint32_t xref = reserve_object(file);
  // Set before the table is built, because the table lists this object as well. With three objects
  // before it, it is number 4, Size is 5 and the table takes 40 bytes.
  file.offsets.back() = position(file);
  const size_t size = file.offsets.size() + 1;
  std::string table;
  table.reserve(size * 8);
  const auto entry = [&](uint8_t type, uint64_t field, uint16_t gen) {
    table.push_back(static_cast<char>(type));
    // Highest byte first: offset 300 becomes 00 00 00 01 2C. Five bytes reach just under 1 TiB.
    for (int k = 4; k >= 0; --k) table.push_back(static_cast<char>((field >> (8 * k)) & 0xFF));
    table.push_back(static_cast<char>(gen >> 8));
    table.push_back(static_cast<char>(gen & 0xFF));
  };
  entry(0, 0, 0xFFFF);
  for (uint64_t offset : file.offsets) {
    if (offset == kFreeObject) entry(0, 0, 0);
    else entry(1, offset, 0);
  }
  const std::string dict = "/Type/XRef/Size " + std::to_string(size) + "/W[1 5 2]/Root " + std::to_string(catalog) +
                           " 0 R/Info " + std::to_string(info) + " 0 R";
  const uint64_t at = file.offsets.back();
  write_stream(file, xref, dict, table, true);
  put(file, "startxref\n" + std::to_string(at) + "\n%%EOF\n");
  flush(file);
  if (!file.error.empty()) return make_error(file.error);
  return Unit{};
}

std::string deflate_bytes(std::string_view data, int level) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  // Out in pieces, so the result takes only what it compresses to, never the worst case.
  std::string out;
  char piece[1 << 16];
  int rc = Z_OK;
  // Z_OK means the piece filled up before the end, so another round is needed; Z_STREAM_END ends
  // the loop.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(piece);
    z.avail_out = sizeof piece;
    rc = deflate(&z, Z_FINISH);
    out.append(piece, sizeof piece - z.avail_out);
  }
  deflateEnd(&z);
  // Even empty input packs to a few bytes, so an empty string can stand for failure.
  if (rc != Z_STREAM_END) return {};
  return out;
}

std::string pdf_text_string(std::string_view utf8) {
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  std::string raw;
  if (ascii) {
    raw = utf8;
  } else {
    // Text beyond ASCII is written as UTF-16, high byte first, announced by this byte order mark.
    raw = "\xFE\xFF";
    for (size_t i = 0; i < utf8.size();) {
      char32_t cp = 0;
      const size_t n = utf8_decode(utf8, i, cp);
      if (n == 0) cp = 0xFFFD;
      // A byte that does not decode becomes U+FFFD and is skipped alone, so the loop always moves
      // on.
      i += n == 0 ? 1 : n;
      auto unit = [&](uint32_t u) {
        raw.push_back(static_cast<char>(u >> 8));
        raw.push_back(static_cast<char>(u & 0xFF));
      };
      if (cp >= 0x10000) {
        // Above U+FFFF a surrogate pair is needed: U+1F600 leaves 0xF600, which gives D83D DE00.
        const uint32_t v = cp - 0x10000;
        unit(0xD800 + (v >> 10));
        unit(0xDC00 + (v & 0x3FF));
      } else {
        unit(cp);
      }
    }
  }
  std::string out = "(";
  // Escaping works on the encoded bytes, since half of a UTF-16 unit can look like a delimiter:
  // U+0128 ends in 0x28, an opening bracket. A bare carriage return would be read back as a line
  // feed.
  for (char c : raw) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out.push_back(c);
  }
  out.push_back(')');
  return out;
}

void append_number(std::string& out, float v, int decimals) {
  if (!std::isfinite(v)) v = 0.0f;
  char buf[48];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) {
    out.push_back('0');
    return;
  }
  char* dot = static_cast<char*>(std::memchr(buf, '.', static_cast<size_t>(end - buf)));
  // Zeros are cut only behind a dot, and the cut stops once the dot is gone: 12.50 becomes 12.5
  // and 100.00 becomes 100, not 1.
  if (dot) {
    while (end > dot && (end[-1] == '0' || end[-1] == '.')) {
      const bool was_dot = end[-1] == '.';
      --end;
      if (was_dot) break;
    }
  }
  std::string_view s(buf, static_cast<size_t>(end - buf));
  // A small negative value can round to nothing: -0.001 at two decimals is "-0.00", trimmed to
  // "-0".
  if (s == "-0" || s.empty()) s = "0";
  out.append(s);
}

}  // namespace tavrin
