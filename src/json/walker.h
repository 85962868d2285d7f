// The walker over a parsed JsonValue: the second source of record descriptions (record.h).
//
// Syntax, positions and the nesting limit belong to the parse that built the tree, so its
// errors carry no position. An object cannot hold a key twice, and its members are visited in
// the tree's key order (ascending bytes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/messages.h"
#include "json/record.h"
#include "json/value.h"

namespace tavrin::json {

class ValueWalker {
 public:
  explicit ValueWalker(const JsonValue& root) : cur_(&root) {}

  // ---- the source operations (record.h) ----
  bool read_u8(uint8_t& out);
  bool read_u32(uint32_t& out);
  bool read_u64(uint64_t& out);
  bool read_f32(float& out);
  bool read_f64(double& out);
  bool read_bool(bool& out);
  bool read_string(std::string& out);
  bool read_option(bool& present) {
    present = !cur_->is_null();
    return true;
  }
  template <class T> bool read_record(T& out);
  template <class T> bool read_variant_record(T& out);
  template <class F> bool read_list(F&& element);
  template <class F> bool read_fixed(size_t n, std::string_view expecting, F&& element);
  bool read_unit_enum(EnumNames names, uint8_t& index);
  template <class F> bool read_struct_enum(EnumNames names, F&& variant);
  // A JSON object of any keys (each key once, in byte order); entry(src, key) reads each value.
  template <class F> bool read_map(F&& entry);

  const JsonError& error() const { return error_; }
  JsonError take_error() { return std::move(error_); }

 private:
  bool fail(std::string message) {
    error_.message = std::move(message);
    return false;
  }
  bool fail_invalid_type(std::string_view expected) { return fail(invalid_type(unexpected_value(*cur_), expected)); }
  bool read_unsigned(uint64_t& out, uint64_t max, std::string_view expected);
  // The variant named by a string or by the one key of an object; `payload` is the object's
  // value, or null for a bare name.
  bool read_variant_name(EnumNames names, uint8_t& index, const JsonValue*& payload);
  template <class T> bool record_members(const JsonValue& object, T& out);

  const JsonValue* cur_;
  JsonError error_;
};

// ---- templates ----

template <class T>
bool ValueWalker::record_members(const JsonValue& object, T& out) {
  using R = Record<T>;
  uint32_t seen = 0;
  for (const JsonMember& m : object.object) {
    const int f = field_index(R::kFields, m.key);
    if (f < 0) continue;
    seen |= 1u << f;
    cur_ = &m.value;
    const bool ok = R::read_field(*this, f, out);
    cur_ = &object;
    if (!ok) return false;
  }
  const int missing = first_missing_required(R::kFields, seen);
  if (missing >= 0) return fail(missing_field(R::kFields[missing].name));
  return true;
}

template <class T>
bool ValueWalker::read_record(T& out) {
  using R = Record<T>;
  const JsonValue& v = *cur_;
  if (v.kind == JsonKind::Object) return record_members(v, out);
  if (v.kind != JsonKind::Array) return fail_invalid_type(R::kExpecting);
  constexpr size_t n = std::size(R::kFields);
  for (size_t i = 0; i < n; ++i) {
    if (i >= v.array.size()) {
      if (R::kFields[i].need == Need::Required) {
        return fail(invalid_length(i, expecting_with_length(R::kExpecting, n)));
      }
      continue;
    }
    cur_ = &v.array[i];
    const bool ok = R::read_field(*this, static_cast<int>(i), out);
    cur_ = &v;
    if (!ok) return false;
  }
  if (v.array.size() > n) return fail(invalid_length(v.array.size(), "fewer elements in array"));
  return true;
}

// A struct variant's fields come only as an object here.
template <class T>
bool ValueWalker::read_variant_record(T& out) {
  if (cur_->kind != JsonKind::Object) return fail_invalid_type("struct variant");
  return record_members(*cur_, out);
}

template <class F>
bool ValueWalker::read_list(F&& element) {
  const JsonValue& v = *cur_;
  if (v.kind != JsonKind::Array) return fail_invalid_type("a sequence");
  for (const JsonValue& e : v.array) {
    cur_ = &e;
    const bool ok = element(*this);
    cur_ = &v;
    if (!ok) return false;
  }
  return true;
}

template <class F>
bool ValueWalker::read_map(F&& entry) {
  const JsonValue& v = *cur_;
  if (v.kind != JsonKind::Object) return fail_invalid_type("a map");
  for (const JsonMember& m : v.object) {
    cur_ = &m.value;
    const bool ok = entry(*this, m.key);
    cur_ = &v;
    if (!ok) return false;
  }
  return true;
}

template <class F>
bool ValueWalker::read_fixed(size_t n, std::string_view expecting, F&& element) {
  const JsonValue& v = *cur_;
  if (v.kind != JsonKind::Array) return fail_invalid_type(expecting);
  for (size_t i = 0; i < n; ++i) {
    if (i >= v.array.size()) return fail(invalid_length(i, expecting));
    cur_ = &v.array[i];
    const bool ok = element(*this);
    cur_ = &v;
    if (!ok) return false;
  }
  if (v.array.size() > n) return fail(invalid_length(v.array.size(), "fewer elements in array"));
  return true;
}

template <class F>
bool ValueWalker::read_struct_enum(EnumNames names, F&& variant) {
  const JsonValue* const outer = cur_;
  uint8_t index = 0;
  const JsonValue* payload = nullptr;
  if (!read_variant_name(names, index, payload)) return false;
  if (!payload) return fail(invalid_type("unit variant", "struct variant"));
  cur_ = payload;
  const bool ok = variant(*this, index);
  cur_ = outer;
  return ok;
}

}  // namespace tavrin::json
