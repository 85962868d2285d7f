// ZIP archives for the tests, written the way any archiver does (stored or deflated members,
// one central directory), with fields that can be made to lie.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/gzip_bytes.h"

namespace tavrin::test {

inline void put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

struct Member {
  std::string name;
  std::string data;
  bool deflate = false;
  int64_t claimed_size = -1;  // the unpacked size written, when it is to lie
  int method = -1;            // the compression method written, when it is to lie
};

// A ZIP archive of the members, written the way any archiver does.
inline std::string zip_of(const std::vector<Member>& members) {
  std::string out, dir;
  for (const Member& m : members) {
    const std::string packed = m.deflate ? raw_deflate_of(m.data) : m.data;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(m.data.data()),
                                                     static_cast<uInt>(m.data.size())));
    const uint32_t size = m.claimed_size >= 0 ? static_cast<uint32_t>(m.claimed_size) : static_cast<uint32_t>(m.data.size());
    const uint32_t offset = static_cast<uint32_t>(out.size());
    const uint32_t method = m.method >= 0 ? static_cast<uint32_t>(m.method) : (m.deflate ? 8u : 0u);
    put32(out, 0x04034b50); put16(out, 20); put16(out, 0); put16(out, method);
    put32(out, 0); put32(out, crc); put32(out, static_cast<uint32_t>(packed.size())); put32(out, size);
    put16(out, static_cast<uint32_t>(m.name.size())); put16(out, 0);
    out += m.name + packed;
    put32(dir, 0x02014b50); put16(dir, 20); put16(dir, 20); put16(dir, 0); put16(dir, method);
    put32(dir, 0); put32(dir, crc); put32(dir, static_cast<uint32_t>(packed.size())); put32(dir, size);
    put16(dir, static_cast<uint32_t>(m.name.size())); put16(dir, 0); put16(dir, 0); put16(dir, 0); put16(dir, 0);
    put32(dir, 0); put32(dir, offset);
    dir += m.name;
  }
  const uint32_t dir_offset = static_cast<uint32_t>(out.size());
  out += dir;
  put32(out, 0x06054b50); put16(out, 0); put16(out, 0);
  put16(out, static_cast<uint32_t>(members.size())); put16(out, static_cast<uint32_t>(members.size()));
  put32(out, static_cast<uint32_t>(dir.size())); put32(out, dir_offset); put16(out, 0);
  return out;
}

}  // namespace tavrin::test
