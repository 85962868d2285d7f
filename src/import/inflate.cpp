#include "import/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

#include "import/import_progress.h"

namespace tavrin {
namespace {

constexpr size_t kInflateStep = 4u << 20;

InflateError damaged(std::string message) { return {InflateError::Kind::Damaged, std::move(message)}; }

// The output while it grows: malloc'd, so that growing a large buffer moves its pages instead
// of copying them. A std::string grows by doubling its capacity, and with the copy of the old
// content a stream refused at a 512 MiB cap would have held 1.25 GB for a moment.
struct Growing {
  char* data = nullptr;
  size_t size = 0;  // the room allocated
  ~Growing() { std::free(data); }
  bool grow_to(size_t n) {
    char* moved = static_cast<char*>(std::realloc(data, n));
    if (moved == nullptr) return false;
    data = moved;
    size = n;
    return true;
  }
};

// Runs one zlib stream from `in` until its end, appending to `out` after its first `length`
// bytes; `used` says how much input it consumed. window_bits: 16 + 15 for gzip, -15 for raw
// deflate. zlib writes straight into the free room, which grows by doubling up to one byte past
// the cap.
Result<size_t, InflateError> inflate_one(std::string_view in, int window_bits, uint64_t cap, Growing& out,
                                         size_t& length) {
  z_stream z{};
  if (inflateInit2(&z, window_bits) != Z_OK) return make_error(damaged("inflateInit2 failed"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(std::min<size_t>(in.size(), UINT32_MAX));
  size_t fed = z.avail_in;
  // One byte past the cap is room enough to see that the output is too large.
  const size_t limit = static_cast<size_t>(std::min<uint64_t>(cap, SIZE_MAX - 1)) + 1;
  const auto finish = [&]() { inflateEnd(&z); };
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0 && fed < in.size()) {
      const size_t more = std::min<size_t>(in.size() - fed, UINT32_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      z.avail_in = static_cast<uInt>(more);
      fed += more;
    }
    if (length == out.size) {
      const size_t grown = std::min(limit, std::max<size_t>({out.size * 2, in.size() * 4, 64 * 1024}));
      if (!out.grow_to(std::max(grown, length + 1))) {
        finish();
        return make_error(InflateError{InflateError::Kind::TooLarge, {}});
      }
    }
    // A few MiB at a time, so that an import's progress moves and its cancel is seen at once.
    const size_t room = std::min<size_t>(out.size - length, kInflateStep);
    z.next_out = reinterpret_cast<Bytef*>(out.data + length);
    z.avail_out = static_cast<uInt>(room);
    rc = inflate(&z, Z_NO_FLUSH);
    length += room - z.avail_out;
    if (!import_progress_step(room - z.avail_out)) {
      finish();
      return make_error(damaged("cancelled"));
    }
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
  Growing out;
  size_t length = 0;
  std::string_view rest = bytes;
  do {
    if (!is_gzip(rest)) return make_error(damaged("trailing bytes are no gzip member"));
    Result<size_t, InflateError> used = inflate_one(rest, 16 + MAX_WBITS, cap, out, length);
    if (!used) return make_error(std::move(used).error());
    rest.remove_prefix(*used);
  } while (!rest.empty());
  return std::string(out.data, length);
}

Result<std::string, InflateError> inflate_raw_capped(std::string_view bytes, uint64_t cap) {
  Growing out;
  size_t length = 0;
  Result<size_t, InflateError> used = inflate_one(bytes, -MAX_WBITS, cap, out, length);
  if (!used) return make_error(std::move(used).error());
  return std::string(out.data, length);
}

}  // namespace tavrin
