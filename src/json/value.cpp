/*
 * Builds, searches, compares and prints JSON trees. Lookup, equality and output all lean on one
 * shared invariant: the members of an object are sorted by key and unique. normalize_json_members
 * establishes it for a whole list, and set keeps it one insertion at a time. Parsing is handed to
 * json::Reader and printing to JsonWriter, with a recursive walk of the tree in between.
 */
#include "json/value.h"

#include <algorithm>

#include "json/reader.h"
#include "json/writer.h"

namespace tavrin {

JsonValue JsonValue::make_bool(bool b) {
  JsonValue v;
  v.kind = JsonKind::Bool;
  v.boolean = b;
  return v;
}

JsonValue JsonValue::make_number(JsonNumber n) {
  JsonValue v;
  v.kind = JsonKind::Number;
  v.number = n;
  return v;
}

JsonValue JsonValue::make_string(std::string s) {
  JsonValue v;
  v.kind = JsonKind::String;
  v.string = std::move(s);
  return v;
}

JsonValue JsonValue::make_array(std::vector<JsonValue> elements) {
  JsonValue v;
  v.kind = JsonKind::Array;
  v.array = std::move(elements);
  return v;
}

JsonValue JsonValue::make_object(std::vector<JsonMember> members) {
  JsonValue v;
  v.kind = JsonKind::Object;
  v.object = std::move(members);
  // Sorting has to happen before the value is handed out, since find and set do a binary search on
  // this vector.
  normalize_json_members(v.object);
  return v;
}

namespace {

// Compares a member with a bare key, in the argument order std::lower_bound uses, so a search
// needs no temporary JsonMember.
bool key_less(const JsonMember& m, std::string_view key) { return std::string_view(m.key) < key; }

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind != JsonKind::Object) return nullptr;
  const auto it = std::lower_bound(object.begin(), object.end(), key, key_less);
  // lower_bound gives the first key not less than the wanted one, so it may be a different key:
  // searching "b" in {a, c} stops at c.
  if (it == object.end() || it->key != key) return nullptr;
  return &it->value;
}

JsonValue* JsonValue::find(std::string_view key) {
  return const_cast<JsonValue*>(static_cast<const JsonValue*>(this)->find(key));
}

// Leaves `kind` untouched, so the value must already be an object, with its members in order.
void JsonValue::set(std::string key, JsonValue value) {
  const auto it = std::lower_bound(object.begin(), object.end(), std::string_view(key), key_less);
  if (it != object.end() && it->key == key) {
    it->value = std::move(value);
    return;
  }
  object.insert(it, JsonMember{std::move(key), std::move(value)});
}

void normalize_json_members(std::vector<JsonMember>& members) {
  if (members.size() < 2) return;
  // Already sorted and unique is the common case for files this program wrote.
  bool sorted = true;
  for (size_t i = 1; i < members.size(); ++i) {
    // Strictly less: equal neighbours also count as unsorted, so that duplicates reach the removal
    // step below.
    if (!(members[i - 1].key < members[i].key)) {
      sorted = false;
      break;
    }
  }
  if (sorted) return;
  const auto by_key = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
  if (members.size() <= 16) {
    // Records are small objects: a stable insertion sort without allocation.
    for (size_t i = 1; i < members.size(); ++i) {
      // An equal key stops the shift, which keeps duplicates in text order.
      for (size_t k = i; k > 0 && by_key(members[k], members[k - 1]); --k) std::swap(members[k], members[k - 1]);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), by_key);
  }
  // Of equal keys the last one (in text order) wins.
  size_t out = 0;
  // Compacts in place: b=1, a=2, b=3 is sorted to a=2, b=1, b=3; b=1 is skipped because its right
  // neighbour has the same key, b=3 moves to index 1, and the size becomes 2.
  for (size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
    // The test avoids moving an element onto itself.
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
}

Result<JsonValue, JsonError> parse_json_value(std::string_view bytes) {
  json::Reader reader(bytes, /*check_utf8=*/true);
  JsonValue value;
  // finish runs only after a successful parse, so the error taken is that of the first step that
  // failed.
  if (!reader.parse_value(value) || !reader.finish()) return make_error(reader.take_error());
  return value;
}

bool json_value_eq(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case JsonKind::Null: return true;
    case JsonKind::Bool: return a.boolean == b.boolean;
    case JsonKind::Number:
      if (a.number.kind != b.number.kind) return false;
      switch (a.number.kind) {
        case JsonNumber::Kind::PosInt: return a.number.u == b.number.u;
        case JsonNumber::Kind::NegInt: return a.number.i == b.number.i;
        // A NaN is unequal even to itself, and so is any tree holding one.
        case JsonNumber::Kind::Float: return a.number.f == b.number.f;
      }
      return false;
    case JsonKind::String: return a.string == b.string;
    case JsonKind::Array:
      if (a.array.size() != b.array.size()) return false;
      for (size_t i = 0; i < a.array.size(); ++i) {
        if (!json_value_eq(a.array[i], b.array[i])) return false;
      }
      return true;
    case JsonKind::Object:
      if (a.object.size() != b.object.size()) return false;
      for (size_t i = 0; i < a.object.size(); ++i) {
        // Comparing by position is enough because both sides are sorted by key.
        if (a.object[i].key != b.object[i].key) return false;
        if (!json_value_eq(a.object[i].value, b.object[i].value)) return false;
      }
      return true;
  }
  return false;
}

namespace {

void write_value(JsonWriter& w, const JsonValue& v) {
  switch (v.kind) {
    case JsonKind::Null: w.write_null(); return;
    case JsonKind::Bool: w.write_bool(v.boolean); return;
    case JsonKind::Number:
      switch (v.number.kind) {
        case JsonNumber::Kind::PosInt: w.write_u64(v.number.u); return;
        case JsonNumber::Kind::NegInt: w.write_i64(v.number.i); return;
        // An integral float keeps its ".0" and so reads back as a float.
        case JsonNumber::Kind::Float: w.write_f64(v.number.f); return;
      }
      return;
    case JsonKind::String: w.write_string(v.string); return;
    case JsonKind::Array:
      w.begin_array();
      for (const JsonValue& e : v.array) write_value(w, e);
      w.end_array();
      return;
    case JsonKind::Object:
      w.begin_object();
      // Members go out in stored order; nothing is sorted here.
      for (const JsonMember& m : v.object) {
        w.key(m.key);
        write_value(w, m.value);
      }
      w.end_object();
      return;
  }
}

}  // namespace

std::string json_value_to_vec(const JsonValue& value) {
  JsonWriter w(JsonWriter::Layout::Compact);
  write_value(w, value);
  return w.take();
}

// Only the views are reordered; the characters they point to stay where they are.
void sort_str_refs(std::vector<std::string_view>& refs) {
  std::stable_sort(refs.begin(), refs.end());
}

}  // namespace tavrin
