// How a stored record is described once for all its readers.
//
// A record type T is described by a specialisation of `json::Record<T>`:
//
//   template <> struct Record<Comment> {
//     static constexpr std::string_view kExpecting = "struct Comment";
//     static constexpr Field kFields[] = {{"id", Need::Required}, ..., {"done", Need::Default}};
//     template <class Src> static bool read_field(Src& src, int field, Comment& out) {
//       switch (field) { case 0: return src.read_u64(out.id); ... }
//       return false;
//     }
//   };
//
// Fields are listed in declaration order, which is also the order of the array form. The
// record starts default-constructed, so a field with a default (or an absent optional field)
// needs nothing when it is missing; a missing required field is "missing field `{name}`"
// (object form) or "invalid length {i}, expected {kExpecting} with {n} elements" (array form).
// In the object form keys match exactly, a key that names no field is skipped with its value,
// and a field given twice is "duplicate field `{name}`"; at most 32 fields.
//
// `Src` is one of the two sources, which offer the same operations:
//   json::Reader      (reader.h): pulls from JSON text or bytes, errors carry a position;
//   json::ValueWalker (walker.h): walks a parsed JsonValue, errors carry none.
// Both provide, each returning false with the error kept in the source:
//   read_u8 / read_u32 / read_u64 / read_f32 / read_f64 / read_bool / read_string (out)
//   read_option(bool& present)        null makes an optional field absent
//   read_record(T&)                   a record by Record<T>, object or array form
//   read_variant_record(T&)           the fields of a struct variant
//   read_list(element)                a JSON array of any length; element(src) per element
//   read_fixed(n, expecting, element) a JSON array of exactly n elements
//   read_unit_enum(names, index)      "Name" or {"Name": null}
//   read_struct_enum(names, variant)  {"Name": {fields}}; variant(src, index) reads the fields
// The helpers below (read_optional, read_record_list, read_f32_array, read_enum) are built on
// these. A whole document is read with json/document.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/messages.h"

namespace tavrin::json {

// Nesting deeper than this many arrays and objects is "recursion limit exceeded".
inline constexpr int kMaxNesting = 127;

enum class Need : uint8_t {
  Required,  // missing: an error
  Default,   // missing: the record's default value; null is an error
  Optional,  // missing or null: absent
};

struct Field {
  std::string_view name;
  Need need;
};

template <class T>
struct Record;  // specialised for each record type

// The index of a key among the fields, or -1 for a key that names no field.
template <size_t N>
int field_index(const Field (&fields)[N], std::string_view key) {
  for (size_t i = 0; i < N; ++i) {
    if (fields[i].name == key) return static_cast<int>(i);
  }
  return -1;
}

// "struct Comment with 7 elements" ("with 1 element" for a single field).
std::string expecting_with_length(std::string_view expecting, size_t count);

// The first required field whose bit is not set in `seen`, or -1.
template <size_t N>
int first_missing_required(const Field (&fields)[N], uint32_t seen) {
  static_assert(N <= 32, "the seen-mask holds 32 fields");
  for (size_t i = 0; i < N; ++i) {
    if (fields[i].need == Need::Required && !(seen & (1u << i))) return static_cast<int>(i);
  }
  return -1;
}

// ---- small readers built on the source operations, shared by all record descriptions ----

// An optional field: null (or a missing key, handled by the record) makes it absent.
template <class Src, class T, class ReadFn>
bool read_optional(Src& src, std::optional<T>& out, ReadFn&& read) {
  bool present = false;
  if (!src.read_option(present)) return false;
  if (!present) {
    out.reset();
    return true;
  }
  out.emplace();
  return read(src, *out);
}

// A list of records.
template <class Src, class T>
bool read_record_list(Src& src, std::vector<T>& out) {
  out.clear();
  return src.read_list([&out](Src& s) {
    out.emplace_back();
    return s.read_record(out.back());
  });
}

// A fixed-length array of f32, [a, b, ...]: "an array of length {n}" in its errors.
template <class Src, size_t N>
bool read_f32_array(Src& src, std::array<float, N>& out, std::string_view expecting) {
  size_t i = 0;
  return src.read_fixed(N, expecting, [&out, &i](Src& s) { return s.read_f32(out[i++]); });
}

template <class Src, class E>
bool read_enum(Src& src, EnumNames names, E& out) {
  uint8_t index = 0;
  if (!src.read_unit_enum(names, index)) return false;
  out = static_cast<E>(index);
  return true;
}

}  // namespace tavrin::json
