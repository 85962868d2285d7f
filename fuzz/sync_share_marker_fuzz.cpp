// The share marker (.share.json of a received notebook) over any bytes: an accepted marker has
// the values the file's JSON tree holds for its keys, and what the writer makes of it reads
// back as the same marker and is written again the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "json/messages.h"
#include "sync/shares_pass.h"

using namespace tavrin;

namespace {

void require_tree_text(const JsonValue& tree, std::string_view key, const std::string& read) {
  const JsonValue* v = tree.find(key);
  fuzz::require(v && v->kind == JsonKind::String && v->string == read, "a marker's text is the file's", key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::bytes_of(data, size);
  const std::filesystem::path folder = fuzz::scratch_dir();
  fuzz::write_scratch_file(folder / ".share.json", bytes);
  const std::optional<ShareMarker> marker = read_share_marker(folder);
  if (!marker) return 0;

  Result<JsonValue, JsonError> tree = parse_json_value(bytes);
  if (tree) {
    fuzz::require(tree->is_object(), "a marker is an object");
    require_tree_text(*tree, "share_id", marker->share_id);
    require_tree_text(*tree, "owner", marker->owner);
    require_tree_text(*tree, "owner_name", marker->owner_name);
    const JsonValue* read_only = tree->find("read_only");
    fuzz::require(read_only ? read_only->kind == JsonKind::Bool && read_only->boolean == marker->read_only
                            : !marker->read_only,
                  "a marker's read_only is the file's, false when missing");
  } else {
    // An ignored key's value is checked for its syntax only, so a number out of range there is
    // accepted by the marker reader and refused by the tree parser.
    fuzz::require(tree.error().message == json::syntax_text(json::Syntax::NumberOutOfRange),
                  "an accepted marker parses as a tree", tree.error().display());
  }

  const std::string written = share_marker_json(*marker);
  fuzz::write_scratch_file(folder / ".share.json", written);
  const std::optional<ShareMarker> again = read_share_marker(folder);
  fuzz::require(again.has_value() && *again == *marker, "a written marker reads back the same", written);
  fuzz::require(share_marker_json(*again) == written, "a marker is written again the same", written);
  return 0;
}
