// Deflate streams for the import tests, packed at level 9: one gzip member (the form programs
// write their compressed notebooks in), or raw deflate data (the form of ZIP members).
#pragma once

#include <zlib.h>

#include <string>

namespace tavrin::test {

// `window_bits` as zlib takes it: 16 + MAX_WBITS for gzip, -MAX_WBITS for raw deflate.
inline std::string deflate_of(const std::string& data, int window_bits) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline std::string gzip_of(const std::string& data) { return deflate_of(data, 16 + MAX_WBITS); }
inline std::string raw_deflate_of(const std::string& data) { return deflate_of(data, -MAX_WBITS); }

}  // namespace tavrin::test
