// A small BSON writer for the tests: documents built element by element, so that Saber's
// binary notes and broken documents can be made exactly as a test needs them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tavrin::test {

class Bson {
 public:
  Bson& dbl(std::string_view key, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    head(0x01, key);
    le(bits, 8);
    return *this;
  }
  // A string with its terminating zero, as BSON writers store it.
  Bson& str(std::string_view key, std::string_view v) {
    head(0x02, key);
    le(v.size() + 1, 4);
    body_ += v;
    body_ += '\0';
    return *this;
  }
  Bson& doc(std::string_view key, const Bson& d) { return raw(0x03, key, d.bytes()); }
  // An array: a document whose keys are the positions 0, 1, 2, ...
  Bson& arr(std::string_view key, const Bson& d) { return raw(0x04, key, d.bytes()); }
  Bson& bin(std::string_view key, std::string_view v) {
    head(0x05, key);
    le(v.size(), 4);
    body_ += '\0';
    body_ += v;
    return *this;
  }
  Bson& boolean(std::string_view key, bool v) {
    head(0x08, key);
    body_ += v ? '\1' : '\0';
    return *this;
  }
  Bson& null(std::string_view key) {
    head(0x0A, key);
    return *this;
  }
  Bson& i32(std::string_view key, int32_t v) {
    head(0x10, key);
    le(static_cast<uint32_t>(v), 4);
    return *this;
  }
  Bson& i64(std::string_view key, int64_t v) {
    head(0x12, key);
    le(static_cast<uint64_t>(v), 8);
    return *this;
  }
  // Any element type with the value's bytes as given.
  Bson& raw(uint8_t type, std::string_view key, std::string_view value) {
    head(type, key);
    body_ += value;
    return *this;
  }
  // Array elements keyed by their position.
  Bson& push(const Bson& d) { return doc(next_key(), d); }
  Bson& push_dbl(double v) { return dbl(next_key(), v); }
  Bson& push_i32(int32_t v) { return i32(next_key(), v); }
  Bson& push_bin(std::string_view v) { return bin(next_key(), v); }

  // The document: length, elements, terminating zero.
  std::string bytes() const {
    std::string out;
    const uint64_t n = body_.size() + 5;
    for (int k = 0; k < 4; ++k) out += static_cast<char>((n >> (8 * k)) & 0xFF);
    return out + body_ + '\0';
  }

 private:
  void head(uint8_t type, std::string_view key) {
    body_ += static_cast<char>(type);
    body_ += key;
    body_ += '\0';
    ++count_;
  }
  void le(uint64_t v, int n) {
    for (int k = 0; k < n; ++k) body_ += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  std::string next_key() const { return std::to_string(count_); }

  std::string body_;
  size_t count_ = 0;
};

}  // namespace tavrin::test
