// The tree of a Saber document, `SaberValue`, and the BSON reader that builds it from the
// binary documents of current Saber files. A map keeps its pairs in source order, duplicates
// included; lookups see the first pair of a key. The reader follows the published BSON rules
// (little-endian, length-prefixed documents) and refuses, as a whole, any malformed length,
// missing terminator, unsupported element type or nesting deeper than 64 levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

struct SaberMember;

// Plain data: only the field that belongs to `kind` is meaningful. `text` holds the content
// of a String (UTF-8) and of Bytes.
struct SaberValue {
  enum class Kind : uint8_t { Null, Bool, Int, Float, String, Bytes, Array, Map };
  Kind kind = Kind::Null;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0.0;
  std::string text;
  std::vector<SaberValue> items;     // Array
  std::vector<SaberMember> members;  // Map, in source order

  bool is_map() const { return kind == Kind::Map; }
  bool is_array() const { return kind == Kind::Array; }
  bool is_string() const { return kind == Kind::String; }
};

struct SaberMember {
  std::string key;
  SaberValue value;
};

// Documents and arrays deeper than this below the top level are refused.
inline constexpr int kBsonMaxDepth = 64;
// A read stops after this many values, so that a file of tiny elements cannot blow up into a
// tree many times its size.
inline constexpr size_t kBsonMaxValues = size_t{1} << 24;

// Reads one document at `pos` (advanced past it) at nesting `depth` (0 for the top level);
// a Map, or nothing when the bytes there are not a well-formed document.
std::optional<SaberValue> read_bson_document(std::string_view bytes, size_t& pos, int depth = 0);

}  // namespace tavrin
