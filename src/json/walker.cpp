/*
 * Readers for scalars and variant names, working on the tree node that cur_ points at. A node of
 * the wrong kind leaves a message in error_ through fail and gives false, so callers can stop at
 * the first false. Nothing here moves cur_; the templates in the header point it at a child before
 * calling in and set it back afterwards.
 */
#include "json/walker.h"

#include <limits>

namespace tavrin::json {

// The narrowing casts in read_u8 and read_u32 rely on number_to_unsigned refusing values above
// max, which is inclusive.
bool ValueWalker::read_unsigned(uint64_t& out, uint64_t max, std::string_view expected) {
  if (cur_->kind != JsonKind::Number) return fail_invalid_type(expected);
  std::string message;
  if (!number_to_unsigned(cur_->number, max, expected, out, message)) return fail(std::move(message));
  return true;
}

bool ValueWalker::read_u8(uint8_t& out) {
  uint64_t v = 0;
  if (!read_unsigned(v, 0xFF, "u8")) return false;
  out = static_cast<uint8_t>(v);
  return true;
}

bool ValueWalker::read_u32(uint32_t& out) {
  uint64_t v = 0;
  if (!read_unsigned(v, 0xFFFFFFFFu, "u32")) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

bool ValueWalker::read_u64(uint64_t& out) {
  return read_unsigned(out, std::numeric_limits<uint64_t>::max(), "u64");
}

bool ValueWalker::read_f32(float& out) {
  if (cur_->kind != JsonKind::Number) return fail_invalid_type("f32");
  out = number_to_f32(cur_->number);
  return true;
}

bool ValueWalker::read_f64(double& out) {
  if (cur_->kind != JsonKind::Number) return fail_invalid_type("f64");
  out = number_to_f64(cur_->number);
  return true;
}

bool ValueWalker::read_bool(bool& out) {
  if (cur_->kind != JsonKind::Bool) return fail_invalid_type("a boolean");
  out = cur_->boolean;
  return true;
}

bool ValueWalker::read_string(std::string& out) {
  if (cur_->kind != JsonKind::String) return fail_invalid_type("a string");
  out = cur_->string;
  return true;
}

// A bare "A" leaves payload null, while {"A": null} gives a pointer to a null value inside the
// tree; callers tell the two apart by that.
bool ValueWalker::read_variant_name(EnumNames names, uint8_t& index, const JsonValue*& payload) {
  const JsonValue& v = *cur_;
  std::string_view name;
  payload = nullptr;
  if (v.kind == JsonKind::Object) {
    if (v.object.size() != 1) return fail(invalid_value("map", "map with a single key"));
    name = v.object[0].key;
    payload = &v.object[0].value;
  } else if (v.kind == JsonKind::String) {
    name = v.string;
  } else {
    return fail_invalid_type("string or map");
  }
  const int i = variant_index(names, name);
  if (i < 0) return fail(unknown_variant(name, names));
  // The cast holds the index as long as an enum has at most 256 names.
  index = static_cast<uint8_t>(i);
  return true;
}

bool ValueWalker::read_unit_enum(EnumNames names, uint8_t& index) {
  const JsonValue* payload = nullptr;
  if (!read_variant_name(names, index, payload)) return false;
  // The value of a variant without data, written as an object, must be null.
  if (payload && !payload->is_null()) return fail(invalid_type(unexpected_value(*payload), "unit"));
  return true;
}

}  // namespace tavrin::json
