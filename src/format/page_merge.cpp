#include "format/page_merge.h"

#include "format/page_file.h"

#include <algorithm>
#include <limits>

#include "json/messages.h"

namespace tavrin {

namespace {

const JsonValue& id_key(const JsonValue& element) { return *element.find("id"); }
const JsonValue& self_key(const JsonValue& element) { return element; }

JsonValue merge_objects(const JsonValue* base, const JsonValue& ours, const JsonValue& theirs) {
  std::vector<JsonMember> out;
  out.reserve(std::max(ours.object.size(), theirs.object.size()));
  // Both member lists are sorted by key, so one merge walk visits the union in byte order.
  size_t i = 0, j = 0;
  while (i < ours.object.size() || j < theirs.object.size()) {
    const JsonMember* o = i < ours.object.size() ? &ours.object[i] : nullptr;
    const JsonMember* t = j < theirs.object.size() ? &theirs.object[j] : nullptr;
    if (o && t && o->key == t->key) {
      const JsonValue* b = base ? base->find(o->key) : nullptr;
      out.push_back({o->key, merge_json(b, o->value, t->value)});
      ++i, ++j;
      continue;
    }
    const bool take_ours = o && (!t || o->key < t->key);
    const JsonMember& x = take_ours ? *o : *t;
    take_ours ? ++i : ++j;
    const JsonValue* b = base ? base->find(x.key) : nullptr;
    // Deleted on the other side and left alone here: gone. Otherwise added or changed here,
    // and a change wins over a deletion.
    if (b && json_value_eq(*b, x.value)) continue;
    out.push_back(x);
  }
  JsonValue v;
  v.kind = JsonKind::Object;
  v.object = std::move(out);  // already in key order, each key once
  return v;
}

bool every_element_has_id(const std::vector<JsonValue>& list) {
  return std::all_of(list.begin(), list.end(),
                     [](const JsonValue& e) { return e.is_object() && e.find("id") != nullptr; });
}

bool any_element_nested(const std::vector<JsonValue>& list) {
  return std::any_of(list.begin(), list.end(), [](const JsonValue& e) { return e.is_object() || e.is_array(); });
}

}  // namespace

JsonValue merge_json(const JsonValue* base, const JsonValue& ours, const JsonValue& theirs) {
  if (json_value_eq(ours, theirs)) return ours;
  if (base) {
    if (json_value_eq(ours, *base)) return theirs;
    if (json_value_eq(theirs, *base)) return ours;
  }
  switch (ours.kind) {
    case JsonKind::Number:
      if (theirs.kind == JsonKind::Number && json::number_to_f64(theirs.number) > json::number_to_f64(ours.number)) {
        return theirs;
      }
      return ours;
    case JsonKind::Array: {
      if (!theirs.is_array()) return ours;
      const std::vector<JsonValue>* base_list = base && base->is_array() ? &base->array : nullptr;
      const bool by_id = every_element_has_id(ours.array) && every_element_has_id(theirs.array) &&
                         (!base_list || every_element_has_id(*base_list));
      if (by_id) return merge_json_arrays(base_list, ours.array, theirs.array, id_key);
      if (any_element_nested(ours.array) || any_element_nested(theirs.array) ||
          (base_list && any_element_nested(*base_list))) {
        return ours;
      }
      return merge_json_arrays(base_list, ours.array, theirs.array, self_key);
    }
    case JsonKind::Object:
      if (!theirs.is_object()) return ours;
      return merge_objects(base && base->is_object() ? base : nullptr, ours, theirs);
    default:
      return ours;
  }
}

JsonValue merge_json_arrays(const std::vector<JsonValue>* base, const std::vector<JsonValue>& ours,
                            const std::vector<JsonValue>& theirs,
                            const JsonValue& (*key)(const JsonValue& element)) {
  static const std::vector<JsonValue> kEmpty;
  if (base && base->empty()) base = nullptr;
  const std::vector<JsonValue>& base_list = base ? *base : kEmpty;

  auto find = [key](const std::vector<JsonValue>& list, const JsonValue& k) -> const JsonValue* {
    for (const JsonValue& e : list) {
      if (json_value_eq(key(e), k)) return &e;
    }
    return nullptr;
  };

  bool theirs_leads = false;
  if (base) {
    // The order of the keys that all three lists share.
    auto common_order = [&](const std::vector<JsonValue>& list) {
      std::vector<const JsonValue*> order;
      for (const JsonValue& e : list) {
        const JsonValue& k = key(e);
        if (find(base_list, k) && find(ours, k) && find(theirs, k)) order.push_back(&k);
      }
      return order;
    };
    auto same = [](const std::vector<const JsonValue*>& a, const std::vector<const JsonValue*>& b) {
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!json_value_eq(*a[i], *b[i])) return false;
      }
      return true;
    };
    const auto base_order = common_order(base_list);
    theirs_leads = same(common_order(ours), base_order) && !same(common_order(theirs), base_order);
  }
  const std::vector<JsonValue>& lead = theirs_leads ? theirs : ours;
  const std::vector<JsonValue>& other = theirs_leads ? ours : theirs;

  std::vector<JsonValue> result;
  result.reserve(std::max(ours.size(), theirs.size()));
  for (const JsonValue& e : lead) {
    const JsonValue& k = key(e);
    const JsonValue* f = find(other, k);
    const JsonValue* b = find(base_list, k);
    if (f) {
      result.push_back(theirs_leads ? merge_json(b, *f, e) : merge_json(b, e, *f));
    } else if (!(b && json_value_eq(*b, e))) {
      result.push_back(e);
    }
  }

  auto result_position = [&](const JsonValue& k) -> std::optional<size_t> {
    for (size_t p = 0; p < result.size(); ++p) {
      if (json_value_eq(key(result[p]), k)) return p;
    }
    return std::nullopt;
  };
  for (size_t i = 0; i < other.size(); ++i) {
    const JsonValue& e = other[i];
    const JsonValue& k = key(e);
    if (result_position(k) || find(lead, k)) continue;
    const JsonValue* b = find(base_list, k);
    if (b && json_value_eq(*b, e)) continue;
    // After the nearest predecessor (in its own list) that made it into the result.
    size_t at = 0;
    for (size_t j = i; j-- > 0;) {
      if (auto p = result_position(key(other[j]))) {
        at = *p + 1;
        break;
      }
    }
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), e);
  }
  return JsonValue::make_array(std::move(result));
}

std::optional<RecordIndex> index_values_by_id(std::span<const JsonValue> elements) {
  RecordIndex index;
  for (const JsonValue& e : elements) {
    if (!e.is_object()) return std::nullopt;
    const JsonValue* id = e.find("id");
    if (!id || id->kind != JsonKind::Number || id->number.kind != JsonNumber::Kind::PosInt) return std::nullopt;
    index[id->number.u] = e;
  }
  if (index.size() != elements.size()) return std::nullopt;
  return index;
}

IdSet collect_id_set(std::span<const StrokeData> strokes) {
  IdSet ids;
  ids.reserve(strokes.size());
  for (const StrokeData& s : strokes) id_set_insert(ids, s.id);
  return ids;
}

namespace {

uint64_t item_id(const JsonValue& item) { return item.find("id")->number.u; }

// The list under `name`: null or missing is empty; any other non-array refuses the merge.
bool side_list(const JsonValue* page, std::string_view name, std::vector<JsonValue>& out, bool& has_member) {
  out.clear();
  has_member = false;
  if (!page) return true;
  const JsonValue* v = page->find(name);
  if (!v) return true;
  has_member = true;
  if (v->is_null()) return true;
  if (!v->is_array()) return false;
  out = v->array;
  return true;
}

// Merges the records under one name into `merged`; false refuses the whole page merge.
bool merge_item_list(const JsonValue* base, const JsonValue& local, const JsonValue& remote, std::string_view name,
                     JsonValue& merged) {
  std::vector<JsonValue> base_list, local_list, remote_list;
  bool base_has = false, local_has = false, remote_has = false;
  if (!side_list(base, name, base_list, base_has) || !side_list(&local, name, local_list, local_has) ||
      !side_list(&remote, name, remote_list, remote_has)) {
    return false;
  }
  if (!local_has && !remote_has) return true;

  const auto base_index = index_values_by_id(base_list);
  const auto local_index = index_values_by_id(local_list);
  const auto remote_index = index_values_by_id(remote_list);
  if (!base_index || !local_index || !remote_index) return false;

  uint64_t max_id = 0;
  bool any = false;
  for (const RecordIndex* index : {&*base_index, &*local_index, &*remote_index}) {
    if (!index->empty()) {
      max_id = std::max(max_id, index->rbegin()->first);
      any = true;
    }
  }
  // With the largest id in use there is no free id left for a renumbered item.
  const bool ids_exhausted = any && max_id == std::numeric_limits<uint64_t>::max();
  uint64_t next_free = any && !ids_exhausted ? max_id + 1 : 1;

  auto lookup = [](const RecordIndex& index, uint64_t id) -> const JsonValue* {
    auto it = index.find(id);
    return it == index.end() ? nullptr : &it->second;
  };

  std::vector<JsonValue> result;
  std::vector<uint64_t> conflicts;
  for (const JsonValue& l : local_list) {
    const uint64_t n = item_id(l);
    const JsonValue* r = lookup(*remote_index, n);
    const JsonValue* b = lookup(*base_index, n);
    if (r) {
      if (json_value_eq(*r, l)) {
        result.push_back(l);
      } else if (!b) {
        result.push_back(l);
        conflicts.push_back(n);
      } else if (json_value_eq(*b, l)) {
        result.push_back(*r);
      } else {
        result.push_back(l);
      }
    } else if (!(b && json_value_eq(*b, l))) {
      result.push_back(l);
    }
  }

  auto in_conflict = [&](uint64_t n) { return std::find(conflicts.begin(), conflicts.end(), n) != conflicts.end(); };
  // Equal to r in every member but "id".
  auto same_but_id = [](const JsonValue& candidate, const JsonValue& r) {
    if (!candidate.is_object() || candidate.object.size() != r.object.size()) return false;
    for (const JsonMember& m : candidate.object) {
      if (m.key == "id") continue;
      const JsonValue* rv = r.find(m.key);
      if (!rv || !json_value_eq(m.value, *rv)) return false;
    }
    return true;
  };

  std::optional<size_t> anchor;
  auto insert = [&](JsonValue item) {
    const size_t at = anchor ? *anchor + 1 : 0;
    result.insert(result.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    anchor = at;
  };
  for (const JsonValue& r : remote_list) {
    const uint64_t n = item_id(r);
    if (lookup(*local_index, n)) {
      if (!in_conflict(n)) {
        for (size_t p = 0; p < result.size(); ++p) {
          if (item_id(result[p]) == n) {
            anchor = p;
            break;
          }
        }
        continue;
      }
      if (std::any_of(result.begin(), result.end(), [&](const JsonValue& c) { return same_but_id(c, r); })) continue;
      if (ids_exhausted) return false;
      JsonValue copy = r;
      copy.set("id", JsonValue::make_u64(next_free++));
      insert(std::move(copy));
      continue;
    }
    const JsonValue* b = lookup(*base_index, n);
    if (b && json_value_eq(*b, r)) continue;
    insert(r);
  }

  if (!result.empty()) {
    merged.set(std::string(name), JsonValue::make_array(std::move(result)));
  } else if (name == "strokes") {
    merged.set(std::string(name), JsonValue::make_array({}));
  }
  return true;
}

bool newer_format(const JsonValue* page) {
  if (!page || !page->is_object()) return false;
  const JsonValue* v = page->find("format_version");
  return v && v->kind == JsonKind::Number && v->number.kind == JsonNumber::Kind::PosInt && v->number.u > 10;
}

JsonValue without_lists(const JsonValue& page) {
  JsonValue rest = page;
  std::erase_if(rest.object, [](const JsonMember& m) { return m.key == "strokes" || m.key == "comments"; });
  return rest;
}

}  // namespace

std::optional<std::string> merge_page(std::optional<std::string_view> base_bytes, std::string_view local_bytes,
                                      std::string_view remote_bytes) {
  auto local = parse_json_value(local_bytes);
  auto remote = parse_json_value(remote_bytes);
  if (!local || !remote) return std::nullopt;
  // The reader also takes a page written as an array; such a side has no members to merge by
  // name, and going on would keep only the object side's strokes.
  if (!local->is_object() || !remote->is_object()) return std::nullopt;
  std::optional<JsonValue> base;
  if (base_bytes) {
    auto parsed = parse_json_value(*base_bytes);
    if (parsed && parsed->is_object()) base = std::move(*parsed);
  }
  const JsonValue* base_ptr = base ? &*base : nullptr;

  if (newer_format(&*local) || newer_format(&*remote) || newer_format(base_ptr)) return std::nullopt;
  if (!page_data_from_json_value(*local) || !page_data_from_json_value(*remote)) return std::nullopt;

  const std::optional<JsonValue> base_rest = base ? std::optional<JsonValue>(without_lists(*base)) : std::nullopt;
  JsonValue merged =
      merge_json(base_rest ? &*base_rest : nullptr, without_lists(*local), without_lists(*remote));
  if (!merged.is_object()) return std::nullopt;

  for (std::string_view name : {"strokes", "comments"}) {
    if (!merge_item_list(base_ptr, *local, *remote, name, merged)) return std::nullopt;
  }

  auto page = page_data_from_json_value(merged);
  if (!page) return std::nullopt;
  if (collect_id_set(page->strokes).size() != page->strokes.size()) return std::nullopt;
  return json_value_to_vec(merged);
}

}  // namespace tavrin
