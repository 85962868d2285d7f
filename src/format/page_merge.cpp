#include "format/page_merge.h"

#include "format/page_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <unordered_map>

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

constexpr size_t kNone = static_cast<size_t>(-1);

uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// A hash that agrees with json_value_eq: equal values hash alike (0.0 and -0.0 too).
uint64_t json_hash(const JsonValue& v, uint64_t h) {
  h = mix(h, static_cast<uint64_t>(v.kind));
  switch (v.kind) {
    case JsonKind::Null: return h;
    case JsonKind::Bool: return mix(h, v.boolean ? 1 : 0);
    case JsonKind::Number: {
      h = mix(h, static_cast<uint64_t>(v.number.kind));
      if (v.number.kind != JsonNumber::Kind::Float) return mix(h, v.number.u);
      const double f = v.number.f == 0.0 ? 0.0 : v.number.f;
      uint64_t bits = 0;
      static_assert(sizeof bits == sizeof f);
      std::memcpy(&bits, &f, sizeof bits);
      return mix(h, bits);
    }
    case JsonKind::String: return mix(h, std::hash<std::string>{}(v.string));
    case JsonKind::Array:
      for (const JsonValue& e : v.array) h = json_hash(e, h);
      return mix(h, v.array.size());
    case JsonKind::Object:
      for (const JsonMember& m : v.object) h = json_hash(m.value, mix(h, std::hash<std::string>{}(m.key)));
      return mix(h, v.object.size());
  }
  return h;
}

// The hash of a record without its "id": the same stroke under another number hashes alike.
uint64_t content_hash(const JsonValue& item) {
  uint64_t h = 0x51ed27;
  for (const JsonMember& m : item.object) {
    if (m.key != "id") h = json_hash(m.value, mix(h, std::hash<std::string>{}(m.key)));
  }
  return h;
}

// Equal in every member but "id".
bool same_but_id(const JsonValue& a, const JsonValue& b) {
  if (a.object.size() != b.object.size()) return false;
  for (size_t i = 0; i < a.object.size(); ++i) {
    const JsonMember& x = a.object[i];
    const JsonMember& y = b.object[i];
    if (x.key != y.key) return false;
    if (x.key != "id" && !json_value_eq(x.value, y.value)) return false;
  }
  return true;
}

// For every record of `a`, the position of the same record in `b`, or kNone: first the record
// under the same id with the same content, then one with the same content under another id
// (a stroke that one device renumbered). Each record of `b` answers for one of `a` at most.
std::vector<size_t> match_records(const std::vector<JsonValue>& a, const std::vector<JsonValue>& b) {
  std::vector<size_t> match(a.size(), kNone);
  std::vector<bool> used(b.size(), false);
  std::unordered_map<uint64_t, size_t> b_by_id;
  for (size_t j = 0; j < b.size(); ++j) b_by_id.emplace(item_id(b[j]), j);
  for (size_t i = 0; i < a.size(); ++i) {
    auto it = b_by_id.find(item_id(a[i]));
    if (it != b_by_id.end() && json_value_eq(a[i], b[it->second])) {
      match[i] = it->second;
      used[it->second] = true;
    }
  }
  std::unordered_map<uint64_t, std::vector<size_t>> b_by_content;
  for (size_t j = 0; j < b.size(); ++j) {
    if (!used[j]) b_by_content[content_hash(b[j])].push_back(j);
  }
  if (b_by_content.empty()) return match;
  for (size_t i = 0; i < a.size(); ++i) {
    if (match[i] != kNone) continue;
    auto it = b_by_content.find(content_hash(a[i]));
    if (it == b_by_content.end()) continue;
    for (size_t j : it->second) {
      if (!used[j] && same_but_id(a[i], b[j])) {
        match[i] = j;
        used[j] = true;
        break;
      }
    }
  }
  return match;
}

// How a base record lives on in one side: the same record (maybe under another id), a changed
// record under its id, or gone.
struct Descent {
  size_t at = kNone;  // position in the side's list
  bool changed = false;
};

// For every base record its descendant in `side`. A side's record under a base record's id
// counts as that record changed only when the base record has no unchanged copy there and the
// side's record is not itself an unchanged copy of another base record.
std::vector<Descent> descents(const std::vector<JsonValue>& base, const std::vector<JsonValue>& side) {
  std::vector<Descent> out(base.size());
  const std::vector<size_t> same = match_records(base, side);
  std::vector<bool> taken(side.size(), false);
  for (size_t b = 0; b < base.size(); ++b) {
    if (same[b] != kNone) {
      out[b].at = same[b];
      taken[same[b]] = true;
    }
  }
  std::unordered_map<uint64_t, size_t> side_by_id;
  for (size_t j = 0; j < side.size(); ++j) side_by_id.emplace(item_id(side[j]), j);
  for (size_t b = 0; b < base.size(); ++b) {
    if (out[b].at != kNone) continue;
    auto it = side_by_id.find(item_id(base[b]));
    if (it != side_by_id.end() && !taken[it->second]) {
      out[b] = {it->second, true};
      taken[it->second] = true;
    }
  }
  return out;
}

// Merges the records under one name into `merged`; false refuses the whole page merge.
//
// Ids are no identity: each device draws them from its own copy of the notebook's counter, so
// one id may name different strokes on the two sides, and the same stroke may carry different
// ids. A record is therefore followed by its content first and by its id only where its
// content changed. Ink is never dropped for a clash: a record that both sides changed, each
// in its own way, is kept in both versions (the remote one under a fresh id). Only a record
// that one side changed and the other left as it was takes the change, and only a record that
// one side deleted and the other left as it was goes.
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

  const std::vector<size_t> local_to_remote = match_records(local_list, remote_list);
  const std::vector<Descent> in_local = descents(base_list, local_list);
  const std::vector<Descent> in_remote = descents(base_list, remote_list);
  std::vector<size_t> base_of_local(local_list.size(), kNone), base_of_remote(remote_list.size(), kNone);
  for (size_t b = 0; b < base_list.size(); ++b) {
    if (in_local[b].at != kNone) base_of_local[in_local[b].at] = b;
    if (in_remote[b].at != kNone) base_of_remote[in_remote[b].at] = b;
  }

  // The local records in their order, each followed by the remote records inserted after it;
  // after[0] holds those that go to the front.
  std::vector<JsonValue> kept;
  std::vector<std::vector<JsonValue>> after(1);
  std::vector<size_t> remote_place(remote_list.size(), kNone);  // kept position answering for it
  std::unordered_set<uint64_t> used_ids;
  auto keep = [&](JsonValue item, size_t answers_for_remote) {
    used_ids.insert(item_id(item));
    if (answers_for_remote != kNone) remote_place[answers_for_remote] = kept.size();
    kept.push_back(std::move(item));
    after.emplace_back();
  };
  for (size_t i = 0; i < local_list.size(); ++i) {
    const JsonValue& l = local_list[i];
    if (local_to_remote[i] != kNone) {  // the same record on both sides
      keep(l, local_to_remote[i]);
      continue;
    }
    const size_t b = base_of_local[i];
    if (b == kNone) {  // added here
      keep(l, kNone);
      continue;
    }
    const Descent& r = in_remote[b];
    if (!in_local[b].changed) {
      if (r.at == kNone) continue;  // deleted there, left alone here
      if (!r.changed) {
        keep(l, r.at);
        continue;
      }
      // Changed there only: the change in this record's place, under this side's id.
      JsonValue taken = remote_list[r.at];
      taken.set("id", JsonValue::make_u64(item_id(l)));
      keep(std::move(taken), r.at);
      continue;
    }
    // Changed here: kept; a different change there is inserted beside it below.
    keep(l, r.at != kNone && !r.changed ? r.at : kNone);
  }

  size_t group = 0;  // where the next inserted remote record goes
  for (size_t j = 0; j < remote_list.size(); ++j) {
    if (remote_place[j] != kNone) {
      group = remote_place[j] + 1;
      continue;
    }
    const size_t b = base_of_remote[j];
    if (b != kNone && !in_remote[b].changed && in_local[b].at == kNone) continue;  // deleted here only
    JsonValue item = remote_list[j];
    if (used_ids.count(item_id(item)) != 0) {
      if (ids_exhausted) return false;
      item.set("id", JsonValue::make_u64(next_free++));
    }
    used_ids.insert(item_id(item));
    after[group].push_back(std::move(item));
  }

  std::vector<JsonValue> result;
  result.reserve(local_list.size() + remote_list.size());
  for (JsonValue& item : after[0]) result.push_back(std::move(item));
  for (size_t k = 0; k < kept.size(); ++k) {
    result.push_back(std::move(kept[k]));
    for (JsonValue& item : after[k + 1]) result.push_back(std::move(item));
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
