#include "import/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "import/import_progress.h"

namespace tavrin {
namespace {

constexpr size_t kInflateStep = 4u << 20;
// Text (XML, JSON) deflates to a tenth at best as a rule; beyond this ratio the trailer's size
// is not taken for the room.
constexpr uint64_t kMostTrustedRatio = 64;

InflateError damaged(std::string message) { return {InflateError::Kind::Damaged, std::move(message)}; }

// The output while it grows: malloc'd, so that growing a large buffer moves its pages instead
// of copying them. A std::string grows by doubling its capacity, and with the copy of the old
// content a stream refused at a 512 MiB cap would have held 1.25 GB for a moment.
// Sized beforehand from a gzip trailer, it is a string from the start, handed on as it is: a
// large document is not copied once more at the end (the copy beside the room it was inflated
// into held two and a half times the text for a moment).
struct Growing {
  char* data = nullptr;
  size_t size = 0;  // the room allocated
  std::string sized;  // the room, while it is the string sized beforehand
  bool in_sized = false;
  ~Growing() {
    if (!in_sized) std::free(data);
  }
  void size_for(size_t n) {
    sized.resize(n);
    data = sized.data();
    size = n;
    in_sized = true;
  }
  bool grow_to(size_t n) {
    if (in_sized) {
      // More than the trailer said (several members, or a trailer that lies): on in malloc'd room.
      char* moved = static_cast<char*>(std::malloc(n));
      if (moved == nullptr) return false;
      std::memcpy(moved, data, std::min(size, n));
      std::string().swap(sized);
      in_sized = false;
      data = moved;
      size = n;
      return true;
    }
    char* moved = static_cast<char*>(std::realloc(data, n));
    if (moved == nullptr) return false;
    data = moved;
    size = n;
    return true;
  }
  std::string take(size_t length) {
    if (!in_sized) return std::string(data, length);
    sized.resize(length);
    return std::move(sized);
  }
};

// The size a gzip file's last member names in its trailer (the uncompressed length modulo
// 2^32): the whole output when the file is one member, as nearly every one is. None when it is
// 0 or above the cap; the inflation never trusts it beyond the first room it gives.
std::optional<size_t> trailer_size(std::string_view bytes, uint64_t cap) {
  if (bytes.size() < 18) return std::nullopt;
  const auto* tail = reinterpret_cast<const unsigned char*>(bytes.data() + bytes.size() - 4);
  const uint64_t n = uint64_t{tail[0]} | uint64_t{tail[1]} << 8 | uint64_t{tail[2]} << 16 | uint64_t{tail[3]} << 24;
  // A trailer that claims far more than the input could honestly hold is left to the growth, so
  // that a few bytes cannot have a large room zeroed for nothing.
  if (n == 0 || n > cap || n >= SIZE_MAX || n / kMostTrustedRatio > bytes.size()) return std::nullopt;
  return static_cast<size_t>(n);
}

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
  // One byte more than the trailer says: the end of the stream is then seen without growing.
  if (const std::optional<size_t> n = trailer_size(bytes, cap)) out.size_for(*n + 1);
  size_t length = 0;
  std::string_view rest = bytes;
  do {
    if (!is_gzip(rest)) return make_error(damaged("trailing bytes are no gzip member"));
    Result<size_t, InflateError> used = inflate_one(rest, 16 + MAX_WBITS, cap, out, length);
    if (!used) return make_error(std::move(used).error());
    rest.remove_prefix(*used);
  } while (!rest.empty());
  return out.take(length);
}

Result<std::string, InflateError> inflate_raw_capped(std::string_view bytes, uint64_t cap) {
  Growing out;
  size_t length = 0;
  Result<size_t, InflateError> used = inflate_one(bytes, -MAX_WBITS, cap, out, length);
  if (!used) return make_error(std::move(used).error());
  return out.take(length);
}

}  // namespace tavrin
