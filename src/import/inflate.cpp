#include "import/inflate.h"

#include <zlib.h>

#include <algorithm>

namespace tavrin {
namespace {

InflateError damaged(std::string message) { return {InflateError::Kind::Damaged, std::move(message)}; }

// Runs one zlib stream from `in` until its end; `used` says how much input it consumed.
// window_bits: 16 + 15 for gzip, -15 for raw deflate.
Result<size_t, InflateError> inflate_one(std::string_view in, int window_bits, uint64_t cap, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) return make_error(damaged("inflateInit2 failed"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  size_t fed = z.avail_in;
  char chunk[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && fed < in.size()) {
      const size_t more = std::min<size_t>(in.size() - fed, UINT32_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      z.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    const size_t produced = sizeof chunk - z.avail_out;
    if (out.size() + produced > cap) {
      inflateEnd(&z);
      return make_error(InflateError{InflateError::Kind::TooLarge, {}});
    }
    out.append(chunk, produced);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size()) {
      inflateEnd(&z);
      return make_error(damaged("unexpected end of compressed data"));
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string msg = z.msg ? z.msg : "invalid compressed data";
      inflateEnd(&z);
      return make_error(damaged(std::move(msg)));
    }
  }
  const size_t used = fed - z.avail_in;
  inflateEnd(&z);
  return used;
}

}  // namespace

bool is_gzip(std::string_view bytes) {
  return bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1F && static_cast<uint8_t>(bytes[1]) == 0x8B;
}

Result<std::string, InflateError> gunzip_capped(std::string_view bytes, uint64_t cap) {
  std::string out;
  std::string_view rest = bytes;
  do {
    if (!is_gzip(rest)) return make_error(damaged("trailing bytes are no gzip member"));
    Result<size_t, InflateError> used = inflate_one(rest, 16 + MAX_WBITS, cap, out);
    if (!used) return make_error(std::move(used).error());
    rest.remove_prefix(*used);
  } while (!rest.empty());
  return out;
}

Result<std::string, InflateError> inflate_raw_capped(std::string_view bytes, uint64_t cap) {
  std::string out;
  Result<size_t, InflateError> used = inflate_one(bytes, -MAX_WBITS, cap, out);
  if (!used) return make_error(std::move(used).error());
  return out;
}

}  // namespace tavrin
