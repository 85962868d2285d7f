#include "import/inflate.h"

#include <zlib.h>

#include <algorithm>

namespace tavrin {
namespace {

InflateError damaged(std::string message) { return {InflateError::Kind::Damaged, std::move(message)}; }

// Runs one zlib stream from `in` until its end, appending to `out`; `used` says how much input
// it consumed. window_bits: 16 + 15 for gzip, -15 for raw deflate. zlib writes straight into
// the string's free room, which grows by doubling up to the cap: copying through a small
// buffer and appending cost as much as the inflating itself on large documents.
Result<size_t, InflateError> inflate_one(std::string_view in, int window_bits, uint64_t cap, std::string& out) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) return make_error(damaged("inflateInit2 failed"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  size_t fed = z.avail_in;
  size_t length = out.size();  // the bytes of `out` written so far; the rest is room
  // One byte past the cap is room enough to see that the output is too large.
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(cap, SIZE_MAX - 1)) + 1;
  const auto finish = [&]() {
    out.resize(length);
    inflateEnd(&z);
  };
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && fed < in.size()) {
      const size_t more = std::min<size_t>(in.size() - fed, UINT32_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      z.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    if (length == out.size()) {
      const size_t grown = std::min(limit, std::max<size_t>({out.size() * 2, in.size() * 4, 64 * 1024}));
      out.resize(std::max(grown, length + 1));
    }
    const size_t room = std::min<size_t>(out.size() - length, UINT32_MAX);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + length);
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    length += room - z.avail_out;
    if (length > cap) {
      finish();
      return make_error(InflateError{InflateError::Kind::TooLarge, {}});
    }
    if (rc == Z_STREAM_END) break;
    if (rc == Z_BUF_ERROR && z.avail_in == 0 && fed == in.size()) {
      finish();
      return make_error(damaged("unexpected end of compressed data"));
    }
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      std::string msg = z.msg ? z.msg : "invalid compressed data";
      finish();
      return make_error(damaged(std::move(msg)));
    }
  }
  const size_t used = fed - z.avail_in;
  finish();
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
