// The parsed JSON value: a tree of null, booleans, numbers, strings, arrays and objects.
//
// An object keeps each key once (a later duplicate in the text replaces the earlier value)
// and its members sorted by key in ascending byte order. A number keeps the kind it was
// parsed as: a non-negative integer that fits u64, a negative integer that fits i64, or an
// f64 (every other number, including any literal with a fraction or exponent and -0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"

namespace tavrin {

struct JsonNumber {
  enum class Kind : uint8_t { PosInt, NegInt, Float };
  Kind kind = Kind::PosInt;
  union {
    uint64_t u = 0;  // PosInt
    int64_t i;       // NegInt (always below zero when parsed)
    double f;        // Float
  };

  static JsonNumber from_u64(uint64_t v) {
    JsonNumber n;
    n.kind = Kind::PosInt;
    n.u = v;
    return n;
  }
  // A non-negative value is stored as PosInt, as the parser would.
  static JsonNumber from_i64(int64_t v) {
    if (v >= 0) return from_u64(static_cast<uint64_t>(v));
    JsonNumber n;
    n.kind = Kind::NegInt;
    n.i = v;
    return n;
  }
  static JsonNumber from_f64(double v) {
    JsonNumber n;
    n.kind = Kind::Float;
    n.f = v;
    return n;
  }
};

enum class JsonKind : uint8_t { Null, Bool, Number, String, Array, Object };

struct JsonMember;

// Plain data: only the field that belongs to `kind` is meaningful.
struct JsonValue {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  JsonNumber number;
  std::string string;
  std::vector<JsonValue> array;
  std::vector<JsonMember> object;  // ascending byte order of keys, each key once

  static JsonValue make_null();
  static JsonValue make_bool(bool b);
  static JsonValue make_number(JsonNumber n);
  static JsonValue make_u64(uint64_t v);
  static JsonValue make_i64(int64_t v);
  static JsonValue make_f64(double v);
  static JsonValue make_string(std::string s);
  static JsonValue make_array(std::vector<JsonValue> elements);
  // Members in any order; they are sorted and a later duplicate key replaces an earlier one.
  static JsonValue make_object(std::vector<JsonMember> members);

  bool is_null() const { return kind == JsonKind::Null; }
  bool is_object() const { return kind == JsonKind::Object; }
  bool is_array() const { return kind == JsonKind::Array; }

  // The member of an object with exactly this key, or null when absent or not an object.
  const JsonValue* find(std::string_view key) const;
  JsonValue* find(std::string_view key);
  // Inserts or replaces a member of an object, keeping the key order.
  void set(std::string key, JsonValue value);
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Defined here, not in the class: a JsonValue is built only once JsonMember is complete.
inline JsonValue JsonValue::make_null() { return JsonValue(); }
inline JsonValue JsonValue::make_u64(uint64_t v) { return make_number(JsonNumber::from_u64(v)); }
inline JsonValue JsonValue::make_i64(int64_t v) { return make_number(JsonNumber::from_i64(v)); }
inline JsonValue JsonValue::make_f64(double v) { return make_number(JsonNumber::from_f64(v)); }

// Sorts members by key (ascending bytes) and keeps only the last of equal keys.
void normalize_json_members(std::vector<JsonMember>& members);

// Parses JSON bytes into a value by the reading rules of the records: one value, optionally
// surrounded by white space; strings must be valid UTF-8; at most 127 levels of nesting.
Result<JsonValue, JsonError> parse_json_value(std::string_view bytes);

// Equality of parsed values: same type; numbers only of the same kind and equal value
// (floats by IEEE equality: 1 != 1.0, 0.0 == -0.0); arrays element by element; objects with
// the same keys and equal values.
bool json_value_eq(const JsonValue& a, const JsonValue& b);

// The value as compact JSON bytes: no white space, members in key order, numbers in a form
// that reads back to the same kind and value.
std::string json_value_to_vec(const JsonValue& value);

// Sorts string references in ascending byte order; equal strings keep their relative order.
void sort_str_refs(std::vector<std::string_view>& refs);

}  // namespace tavrin
