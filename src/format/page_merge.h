// Three-way merges of JSON files changed in two places: any JSON value (library, manifest,
// the plain members of a page) and page files, stroke by stroke and comment by comment.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "json/value.h"
#include "model/page_records.h"

namespace tavrin {

// Joins ours and theirs, both grown from base. Never fails; where nothing better decides,
// ours wins. Objects in the result keep their keys in ascending byte order.
JsonValue merge_json(const JsonValue* base, const JsonValue& ours, const JsonValue& theirs);

// Merges two arrays by a key per element (its "id", or the element itself); calls merge_json
// back for elements present on both sides. Always an array.
JsonValue merge_json_arrays(const std::vector<JsonValue>* base, const std::vector<JsonValue>& ours,
                            const std::vector<JsonValue>& theirs,
                            const JsonValue& (*key)(const JsonValue& element));

// The merged page file as compact JSON bytes, or none when the versions cannot be merged
// safely (the caller then keeps a conflict copy).
std::optional<std::string> merge_page(std::optional<std::string_view> base, std::string_view local,
                                      std::string_view remote);

// Record index: id to a copy of the whole record value.
using RecordIndex = std::map<uint64_t, JsonValue>;

// Indexes records by their "id" member, a non-negative integer of the first number kind.
// None when an element is not such a record or two share an id.
std::optional<RecordIndex> index_values_by_id(std::span<const JsonValue> elements);

using IdSet = std::unordered_set<uint64_t>;
IdSet collect_id_set(std::span<const StrokeData> strokes);
inline void id_set_insert(IdSet& set, uint64_t id) { set.insert(id); }

}  // namespace tavrin
