/*
 * Decodes BSON bytes into a SaberValue tree by recursive descent: read_document walks the elements
 * of one document, read_element decodes each value and calls read_document again for nested maps
 * and arrays. One BsonInput is shared by the whole recursion, so the position and the value count
 * run on across all levels. A failure at any depth returns nothing through every caller, so no
 * partial tree gets out.
 */
#include "import/bson.h"

#include <cstring>

#include "base/text.h"

namespace tavrin {
namespace {

struct BsonInput {
  std::string_view bytes;
  size_t pos = 0;
  size_t values = 0;

  // Compares against the bytes left instead of adding n to pos, which could overflow for a huge n;
  // the first test keeps the subtraction from wrapping.
  bool has(size_t n) const { return pos <= bytes.size() && bytes.size() - pos >= n; }
  // Does no bounds check, so has(n) must hold before the call. The bytes 2C 01 00 00 give 0x2C |
  // 0x01 << 8 = 300.
  uint64_t le(size_t n) {
    uint64_t v = 0;
    for (size_t k = 0; k < n; ++k) v |= uint64_t{static_cast<uint8_t>(bytes[pos + k])} << (8 * k);
    pos += n;
    return v;
  }
  std::optional<int32_t> i32() {
    if (!has(4)) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(le(4)));
  }
  std::optional<int64_t> i64() {
    if (!has(8)) return std::nullopt;
    return static_cast<int64_t>(le(8));
  }
  std::optional<std::string_view> take(size_t n) {
    if (!has(n)) return std::nullopt;
    const std::string_view out = bytes.substr(pos, n);
    pos += n;
    return out;
  }
};

SaberValue scalar(SaberValue::Kind kind) {
  SaberValue v;
  v.kind = kind;
  return v;
}

std::optional<SaberValue> read_document(BsonInput& in, int depth, bool as_array);

// The value of one element of type `type`; nothing when it cannot be read.
std::optional<SaberValue> read_element(BsonInput& in, uint8_t type, int depth) {
  using K = SaberValue::Kind;
  switch (type) {
    case 0x01: {
      std::optional<int64_t> bits = in.i64();
      if (!bits) return std::nullopt;
      SaberValue v = scalar(K::Float);
      // The eight bytes are the bit pattern of a double, so they are copied over, not converted as
      // a number.
      std::memcpy(&v.real, &*bits, sizeof v.real);
      return v;
    }
    case 0x02: {
      std::optional<int32_t> len = in.i32();
      if (!len || *len < 0) return std::nullopt;
      std::optional<std::string_view> raw = in.take(static_cast<size_t>(*len));
      if (!raw) return std::nullopt;
      std::string_view s = *raw;
      // The stored length counts the closing zero: "abc" has length 4. Only that one zero is
      // dropped, and a text without it is taken whole.
      if (!s.empty() && s.back() == '\0') s.remove_suffix(1);
      SaberValue v = scalar(K::String);
      v.text = utf8_lossy(s);
      return v;
    }
    case 0x03: return read_document(in, depth + 1, false);
    case 0x04: return read_document(in, depth + 1, true);
    case 0x05: {
      std::optional<int32_t> len = in.i32();
      // The extra byte is the subtype, which the length does not count.
      if (!len || *len < 0 || !in.take(1)) return std::nullopt;
      std::optional<std::string_view> raw = in.take(static_cast<size_t>(*len));
      if (!raw) return std::nullopt;
      SaberValue v = scalar(K::Bytes);
      v.text.assign(*raw);
      return v;
    }
    // These types have no payload, so the position stays where it is.
    case 0x06: case 0x0A: case 0x7F: case 0xFF: return scalar(K::Null);
    case 0x07:
      // The twelve bytes are skipped, not kept, so that the next element starts at the right
      // place.
      if (!in.take(12)) return std::nullopt;
      return scalar(K::Null);
    case 0x08: {
      std::optional<std::string_view> b = in.take(1);
      if (!b) return std::nullopt;
      SaberValue v = scalar(K::Bool);
      v.boolean = (*b)[0] != '\0';
      return v;
    }
    case 0x09: case 0x11: case 0x12: {
      std::optional<int64_t> n = in.i64();
      if (!n) return std::nullopt;
      SaberValue v = scalar(K::Int);
      v.integer = *n;
      return v;
    }
    case 0x10: {
      std::optional<int32_t> n = in.i32();
      if (!n) return std::nullopt;
      SaberValue v = scalar(K::Int);
      v.integer = *n;
      return v;
    }
    default: return std::nullopt;  // regular expressions, code, decimal128, ...
  }
}

std::optional<SaberValue> read_document(BsonInput& in, int depth, bool as_array) {
  if (depth > kBsonMaxDepth) return std::nullopt;
  const size_t start = in.pos;
  std::optional<int32_t> len = in.i32();
  // The length includes its own four bytes and the closing zero, hence the minimum of 5. Since i32
  // succeeded, start lies within the bytes and the subtraction cannot wrap.
  if (!len || *len < 5 || static_cast<size_t>(*len) > in.bytes.size() - start) return std::nullopt;
  const size_t end = start + static_cast<size_t>(*len);
  SaberValue out = scalar(as_array ? SaberValue::Kind::Array : SaberValue::Kind::Map);
  for (;;) {
    std::optional<std::string_view> type_byte = in.take(1);
    if (!type_byte) return std::nullopt;
    const uint8_t type = static_cast<uint8_t>((*type_byte)[0]);
    if (type == 0) {
      // Elements are not held to end while they are read; one that ran past it is caught here,
      // since the position never moves back.
      if (in.pos != end) return std::nullopt;
      return out;
    }
    const size_t zero = in.bytes.find('\0', in.pos);
    if (zero == std::string_view::npos) return std::nullopt;
    const std::string_view key = in.bytes.substr(in.pos, zero - in.pos);
    in.pos = zero + 1;
    // Counts elements over the whole tree, not per document.
    if (++in.values > kBsonMaxValues) return std::nullopt;
    std::optional<SaberValue> value = read_element(in, type, depth);
    if (!value) return std::nullopt;
    if (as_array) {
      out.items.push_back(std::move(*value));  // the keys are positions; their text is ignored
    } else {
      out.members.push_back(SaberMember{utf8_lossy(key), std::move(*value)});
    }
  }
}

}  // namespace

std::optional<SaberValue> read_bson_document(std::string_view bytes, size_t& pos, int depth) {
  BsonInput in{bytes, pos};
  std::optional<SaberValue> doc = read_document(in, depth, false);
  // The caller's position moves only on success, so after a failure it still points at the
  // document's start.
  if (doc) pos = in.pos;
  return doc;
}

}  // namespace tavrin
